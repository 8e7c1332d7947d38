// Copying and moving one file through the DOS file services.
#include "filemgr/filemgr.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "screen/screen.h"

namespace {

// The copy buffer: what a large DOS memory block gives. The first read asks
// for one byte less than 64 KB, as the paragraph count of the largest block
// DOS can hand out; every later read asks for what the previous write wrote.
constexpr size_t kCopyBlock = 65535;

// The run time's text for a DOS error, as a failed read or write reports it.
const char* dos_error_text(int code)
{
    switch (code) {
    case DOSERR_ACCESS_DENIED: return "Permission denied";
    case DOSERR_INVALID_HANDLE: return "Bad file number";
    case DOSERR_WRITE_PROTECT: return "Write protect error";
    case DOSERR_NOT_READY: return "Drive not ready";
    case DOSERR_WRITE_FAULT: return "Write fault";
    case DOSERR_READ_FAULT: return "Read fault";
    case DOSERR_GENERAL_FAILURE: return "General failure";
    case DOSERR_DISK_FULL: return "No space left on device";
    case DOSERR_SHARING_VIOLATION: return "in use by another program";
    default: return "Error 0";
    }
}

// Closes a handle when it is open.
struct Handle {
    int fd = -1;
    ~Handle() { close(); }
    int close()
    {
        int r = 0;
        if (fd >= 0)
            r = dos_close(fd);
        fd = -1;
        return r;
    }
};

// The read or write failure report: "Error: <text>" written as console
// output at column 1 of row 22, and a key. Console output keeps the colours
// of the cells it lands on: those of the message box's top line.
void report_io_failure(int code)
{
    msg_line(" ");
    beep_error();
    cursor_goto(1, 22);
    scr_printf(1, 22, BLUE, WHITE, "Error: %s", dos_error_text(code));
    key_wait();
}

// Free bytes of the drive of a full DOS path ("B:\X.TXT"), or -1 when the
// drive cannot tell.
int64_t free_bytes_of(const char* path)
{
    const int letter = std::toupper(static_cast<unsigned char>(path[0]));
    if (letter < 'A' || letter > 'Z' || path[1] != ':')
        return -1;
    DosDiskFree f;
    if (dos_getdiskfree(letter - 64, f) != 0)
        return -1;
    return static_cast<int64_t>(f.avail_clusters) * f.sectors_per_cluster * f.bytes_per_sector;
}

// The user's word on a copy that cannot go ahead, then a key.
void refuse(const char* text, void (*signal)())
{
    signal();
    msg_line(text);
    key_wait();
    msg_line(" ");
}

// Creates the destination as a new file; when it exists, asks whether to
// overwrite it and then creates it anew (replaced is then true). 0 with the
// handle in out, 1 when the user declined, or the DOS error of the create.
int create_destination(const char* destination, Handle& out, bool& replaced)
{
    replaced = false;
    out.fd = dos_creatnew(destination, 0);
    if (out.fd >= 0)
        return 0;
    if (dos_error != DOSERR_FILE_EXISTS)
        return dos_error;
    char question[160];
    std::snprintf(question, sizeof question, "%s exists .. OVERWRITE? <Y/N> ..", destination);
    msg_line(question);
    beep_error();
    for (;;) {
        const int k = key_wait();
        if (k == 'N' || k == 'n') {
            msg_line(" ");
            return 1;
        }
        if (k == 'Y' || k == 'y')
            break;
    }
    out.fd = dos_creat(destination, 0);
    replaced = true;
    msg_line(" ");
    return out.fd < 0 ? dos_error : 0;
}

// Copies every byte of in to out: 0, or the DOS error of the read or write
// that failed. A short write means the destination is full: the copy is then
// incomplete and must not be taken for a finished one.
int copy_data(int in, int out, std::vector<char>& buffer)
{
    size_t chunk = buffer.size();
    for (;;) {
        const long got = dos_read(in, buffer.data(), chunk);
        if (got < 0)
            return dos_error;
        if (got == 0)
            return 0;
        const long put = dos_write(out, buffer.data(), static_cast<size_t>(got));
        if (put != got)
            return put < 0 ? dos_error : DOSERR_DISK_FULL;
        chunk = static_cast<size_t>(put);
    }
}

// The size of a file, or -1 with dos_error.
long size_of(const char* path)
{
    Handle probe;
    probe.fd = dos_open(path, DOS_O_RDONLY);
    return probe.fd < 0 ? -1 : dos_filelength(probe.fd);
}

// A move whose source cannot be deleted after the copy: the copy is taken
// back when it was a new file, so that nothing has changed, and the user is
// told why. (A replaced destination cannot be given its old contents back;
// then the copy stays beside the source.) The DOS error of the delete.
int move_not_finished(const char* destination, bool replaced)
{
    const int why = dos_error;
    if (!replaced)
        dos_unlink(destination);
    char text[160];
    std::snprintf(text, sizeof text, "Source not deleted (%s): %s .. Press any key",
                  dos_error_text(why), replaced ? "both kept" : "NOT moved");
    refuse(text, beep_error);
    return why;
}

// Sets the date and time of a closed file: 0 or the DOS error.
int stamp_file(const char* path, uint16_t date, uint16_t time)
{
    Handle stamp;
    stamp.fd = dos_open(path, DOS_O_RDWR);
    if (stamp.fd < 0 || dos_setftime(stamp.fd, date, time) != 0 || stamp.close() != 0)
        return dos_error;
    return 0;
}

}  // namespace

int file_copy(const char* source, const char* destination, int mode)
{
    std::vector<char> buffer;
    try {
        buffer.resize(kCopyBlock);
    } catch (const std::bad_alloc&) {
        return DOSERR_NO_MEMORY;
    }
    const long size = size_of(source);
    if (size < 0)
        return dos_error;
    // A read-only file cannot be deleted: moving it would only copy it.
    uint8_t attrib = 0;
    if (mode == 2 && dos_getattr(source, attrib) == 0 && (attrib & DOSATTR_READONLY) != 0) {
        refuse("Cannot MOVE a READ-ONLY file ... Press any key", beep_error);
        return DOSERR_ACCESS_DENIED;
    }
    // A copy onto the source itself (another drive letter or alias of the
    // same file) would truncate the only copy of the data before reading it.
    if (dos_exists(destination) && dos_same_file(source, destination)) {
        refuse("Cannot COPY FILE onto itself ... Press any key", beep_error);
        return -1;
    }
    const int64_t room = free_bytes_of(destination);
    if (room >= 0 && size > room) {
        refuse("Not enough disk space available .. Press any key", beep_bell);
        return -1;
    }

    Handle in;
    in.fd = dos_open(source, DOS_O_RDONLY);
    uint16_t date = 0;
    uint16_t time = 0;
    if (in.fd < 0 || dos_getftime(in.fd, date, time) != 0)
        return dos_error;
    Handle out;
    bool replaced = false;
    const int created = create_destination(destination, out, replaced);
    if (created != 0)
        return created == 1 ? 0 : created;
    // Before any byte is written: a private file's copy stays private.
    int failure = dos_copy_access(in.fd, out.fd) == 0 ? 0 : dos_error;
    if (failure == 0)
        failure = copy_data(in.fd, out.fd, buffer);
    // Closing commits the data; a failed close means it did not reach the disk.
    if (out.close() != 0 && failure == 0)
        failure = dos_error;
    if (failure != 0) {
        dos_unlink(destination);
        report_io_failure(failure);
        return -1;
    }
    in.close();

    // A copy without the source's stamp is not what was asked for: a move
    // then keeps its source.
    const int stamped = stamp_file(destination, date, time);
    if (stamped != 0)
        return stamped;
    if (mode == 2 && dos_unlink(source) != 0)
        return move_not_finished(destination, replaced);
    return 0;
}
