// DOS file handles over the drive back ends: open, create, read, write, seek,
// close, and the name operations (delete, rename, attributes, same file).
//
// Handles are numbered from 5 (0-4 are DOS's standard devices) up to
// kMaxHandles - 1. Each keeps the drive it belongs to, so that a critical
// error names the right drive.
#include "platform/dos_internal.h"

#include <csignal>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr int kFirstHandle = 5;
constexpr int kMaxHandles = 64;
constexpr uint32_t kMaxChunk = 0x7FFFF000;  // one back-end call at most

struct Handle {
    std::unique_ptr<DriveFile> file;
    int drive = 0;
};

std::vector<Handle>& handles() {
    static std::vector<Handle> h(kMaxHandles);
    return h;
}

// Fault injection for tests (see dos_fault_inject).
struct Fault {
    int kinds = 0;
    long countdown = 0;
    int error = 0;
    bool persist = false;
    long hits = 0;
    long short_bytes = 0;             // written by an injected full-disk write
    int crash_kinds = 0;              // crash points (dos_fault_crash)
    long crash_countdown = 0;
    long torn_bytes = -1;
    long calls[6] = {};               // per kind bit, for dos_fault_calls
};

Fault fault;

int kind_slot(int kind) {
    int slot = 0;
    while (slot < 5 && !(kind & (1 << slot))) ++slot;
    return slot;
}

// Ends the process at a crash point; nothing is closed or flushed.
[[noreturn]] void crash_now() {
    ::raise(SIGKILL);
    ::_exit(137);
}

// Counts the call and runs a crash point that falls on it.
void fault_count(int kind) {
    ++fault.calls[kind_slot(kind)];
    if ((fault.crash_kinds & kind) && --fault.crash_countdown <= 0) crash_now();
}

// True when this call of the kind is to fail; err is then the error to give.
bool fault_fires(int kind, int& err) {
    fault_count(kind);
    if (!(fault.kinds & kind)) return false;
    if (--fault.countdown > 0) return false;
    if (!fault.persist) fault.kinds = 0;
    ++fault.hits;
    err = fault.error;
    return true;
}

// The open handle h, or null with dos_error 6.
Handle* handle_of(int h) {
    if (h < kFirstHandle || h >= kMaxHandles || !handles()[h].file) {
        dos_error = DOSERR_INVALID_HANDLE;
        return nullptr;
    }
    return &handles()[h];
}

// Puts an opened file into a free handle; -1 with dos_error 4 when none is.
int new_handle(std::unique_ptr<DriveFile> file, int drive) {
    for (int h = kFirstHandle; h < kMaxHandles; ++h)
        if (!handles()[h].file) {
            handles()[h].file = std::move(file);
            handles()[h].drive = drive;
            return h;
        }
    file->close();
    return dos_fail(DOSERR_TOO_MANY_OPEN);
}

// Runs a back-end call for a resolved path, with the drive's ready check.
int on_drive(const DosResolved& r, bool writing, const std::function<int()>& op) {
    return dos_crit_run(r.drive, writing, [&] {
        const int ready = r.backend->check_ready();
        return ready ? ready : op();
    });
}

// Resolves a path naming a file (no wildcards, not a directory form).
int resolve_file(const char* path, DosResolved& r, bool creating) {
    int err = dos_resolve(path, false, r);
    if (err == DOSERR_FILE_NOT_FOUND && creating) err = DOSERR_PATH_NOT_FOUND;
    if (err == 0 && r.trailing_sep) err = DOSERR_PATH_NOT_FOUND;
    if (err == 0 && !r.named) err = DOSERR_ACCESS_DENIED;  // a directory or the root
    return err;
}

int create_file(const char* path, uint8_t attrib, bool exclusive) {
    DosResolved r;
    int err = resolve_file(path, r, true);
    if (err) return dos_fail(err);
    if (fault_fires(DOS_FAULT_OPEN, err)) return dos_fail(err);
    std::unique_ptr<DriveFile> file;
    const int res = on_drive(r, true, [&] { return r.backend->create(r.path, attrib, exclusive, file); });
    if (res) return dos_fail(res);
    return new_handle(std::move(file), r.drive);
}

int rename_files(const char* from, const char* to, bool replacing) {
    DosResolved a;
    DosResolved b;
    int err = resolve_file(from, a, false);
    if (err == 0) err = resolve_file(to, b, true);
    if (err == 0 && a.drive != b.drive) err = DOSERR_NOT_SAME_DEVICE;
    if (err) return dos_fail(err);
    if (fault_fires(DOS_FAULT_NAME, err)) return dos_fail(err);
    return dos_fail(on_drive(a, true, [&] {
        return replacing ? a.backend->replace(a.path, b.path) : a.backend->rename(a.path, b.path);
    }));
}

}  // namespace

void dos_close_all() {
    for (Handle& h : handles())
        if (h.file) {
            h.file->close();
            h.file.reset();
        }
}

}  // namespace platform

using namespace platform;

int dos_open(const char* path, int access) {
    const bool shared = access == (DOS_O_RDONLY | DOS_SHARE_DENY_WRITE);
    if (!shared && (access < DOS_O_RDONLY || access > DOS_O_RDWR)) return dos_fail(DOSERR_INVALID_ACCESS);
    DosResolved r;
    int err = resolve_file(path, r, false);
    if (err) return dos_fail(err);
    if (fault_fires(DOS_FAULT_OPEN, err)) return dos_fail(err);
    const OpenAccess how = access == DOS_O_WRONLY ? OpenAccess::write
                           : access == DOS_O_RDWR ? OpenAccess::read_write : OpenAccess::read;
    std::unique_ptr<DriveFile> file;
    const int res = on_drive(r, how != OpenAccess::read, [&] {
        return shared ? r.backend->open_shared(r.path, file) : r.backend->open(r.path, how, file);
    });
    if (res) return dos_fail(res);
    return new_handle(std::move(file), r.drive);
}

int dos_creat(const char* path, uint8_t attrib) { return create_file(path, attrib, false); }

int dos_creatnew(const char* path, uint8_t attrib) { return create_file(path, attrib, true); }

long dos_read(int handle, void* buf, size_t n) {
    Handle* h = handle_of(handle);
    if (!h) return -1;
    int injected = 0;
    if (fault_fires(DOS_FAULT_READ, injected)) return dos_fail(injected);
    size_t done = 0;
    while (done < n) {
        const uint32_t want = uint32_t(std::min<size_t>(n - done, kMaxChunk));
        uint32_t got = 0;
        const int err = dos_crit_run(h->drive, false, [&] {
            return h->file->read(static_cast<char*>(buf) + done, want, got);
        });
        if (err) return dos_fail(err);
        done += got;
        if (got < want) break;
    }
    return long(done);
}

long dos_write(int handle, const void* buf, size_t n) {
    Handle* h = handle_of(handle);
    if (!h) return -1;
    if ((fault.crash_kinds & DOS_FAULT_WRITE) && fault.torn_bytes >= 0 && fault.crash_countdown == 1) {
        // A write cut off part-way: its first bytes reach the file, then the end.
        uint32_t put = 0;
        h->file->write(static_cast<const char*>(buf),
                       uint32_t(std::min<size_t>(n, size_t(fault.torn_bytes))), put);
    }
    int injected = 0;
    if (fault_fires(DOS_FAULT_WRITE, injected)) {
        if (injected) return dos_fail(injected);
        // A full disk still takes bytes over the file's present length (they
        // need no new space), and short_bytes more past its end.
        uint32_t put = 0;
        uint32_t pos = 0, len = 0;
        if (fault.short_bytes > 0 && h->file->seek(0, DOS_SEEK_CUR, pos) == 0 &&
            h->file->length(len) == 0) {
            const size_t room = size_t(len > pos ? len - pos : 0) + size_t(fault.short_bytes);
            h->file->write(static_cast<const char*>(buf), uint32_t(std::min(n, room)), put);
        }
        return long(put);
    }
    size_t done = 0;
    while (done < n) {
        const uint32_t want = uint32_t(std::min<size_t>(n - done, kMaxChunk));
        const size_t start = done;
        bool full = false;
        // A fault part-way keeps what was written; Retry goes on with the rest.
        const int err = dos_crit_run(h->drive, true, [&] {
            const uint32_t left = want - uint32_t(done - start);
            uint32_t put = 0;
            const int r = h->file->write(static_cast<const char*>(buf) + done, left, put);
            done += put;
            if (r == 0 && put < left) full = true;
            return r;
        });
        if (err) return dos_fail(err);
        if (full) break;
    }
    return long(done);
}

long dos_lseek(int handle, long offset, int whence) {
    Handle* h = handle_of(handle);
    if (!h) return -1;
    uint32_t pos = 0;
    int injected = 0;
    if (fault_fires(DOS_FAULT_SEEK, injected)) return dos_fail(injected);
    const int err = dos_crit_run(h->drive, false, [&] { return h->file->seek(offset, whence, pos); });
    if (err) return dos_fail(err);
    return long(pos);
}

int dos_close(int handle) {
    Handle* h = handle_of(handle);
    if (!h) return -1;
    int err = 0;
    if (fault_fires(DOS_FAULT_CLOSE, err)) {
        h->file->close();  // the file is closed all the same, as DOS does
        h->file.reset();
        return dos_fail(err);
    }
    err = dos_crit_run(h->drive, true, [&] { return h->file->close(); });
    h->file.reset();
    return dos_fail(err);
}

int dos_commit(int handle) {
    Handle* h = handle_of(handle);
    if (!h) return -1;
    return dos_fail(dos_crit_run(h->drive, true, [&] { return h->file->commit(); }));
}

int dos_unlink(const char* path) {
    DosResolved r;
    int err = resolve_file(path, r, false);
    if (err) return dos_fail(err);
    if (fault_fires(DOS_FAULT_NAME, err)) return dos_fail(err);
    return dos_fail(on_drive(r, true, [&] { return r.backend->remove(r.path); }));
}

int dos_rename(const char* from, const char* to) { return rename_files(from, to, false); }

int dos_replace(const char* from, const char* to) { return rename_files(from, to, true); }

bool dos_exists(const char* path) {
    uint8_t attrib = 0;
    const int saved = dos_error;
    const bool found = dos_getattr(path, attrib) == 0 && !(attrib & DOSATTR_DIRECTORY);
    if (found) dos_error = saved;
    return found;
}

int dos_getattr(const char* path, uint8_t& attrib) {
    DosResolved r;
    int err = dos_resolve(path, false, r);
    if (err == 0 && r.trailing_sep) err = DOSERR_PATH_NOT_FOUND;
    if (err) return dos_fail(err);
    DirItem item;
    err = on_drive(r, false, [&] { return r.backend->find(r.path, item); });
    if (err) return dos_fail(err);
    attrib = item.attrib;
    return 0;
}

int dos_getftime(int handle, uint16_t& date, uint16_t& time) {
    Handle* h = handle_of(handle);
    if (!h) return -1;
    return dos_fail(dos_crit_run(h->drive, false, [&] { return h->file->get_time(date, time); }));
}

int dos_setftime(int handle, uint16_t date, uint16_t time) {
    Handle* h = handle_of(handle);
    if (!h) return -1;
    return dos_fail(dos_crit_run(h->drive, true, [&] { return h->file->set_time(date, time); }));
}

int dos_copy_access(int source, int copy) {
    Handle* from = handle_of(source);
    Handle* to = from ? handle_of(copy) : nullptr;
    if (!to) return -1;
    uint32_t mode = 0;
    if (!from->file->host_mode(mode)) return 0;
    return dos_fail(to->file->narrow_mode((mode & 0777) | 0200));
}

long dos_filelength(int handle) {
    Handle* h = handle_of(handle);
    if (!h) return -1;
    int injected = 0;
    if (fault_fires(DOS_FAULT_SEEK, injected)) return dos_fail(injected);
    uint32_t size = 0;
    const int err = dos_crit_run(h->drive, false, [&] { return h->file->length(size); });
    if (err) return dos_fail(err);
    return long(size);
}

int dos_truncate(int handle) {
    Handle* h = handle_of(handle);
    if (!h) return -1;
    return dos_fail(dos_crit_run(h->drive, true, [&] { return h->file->truncate_here(); }));
}

bool dos_same_file(const char* a, const char* b) {
    DosResolved ra;
    DosResolved rb;
    if (resolve_file(a, ra, false) != 0 || resolve_file(b, rb, false) != 0) return false;
    uint64_t dev_a = 0, ino_a = 0, dev_b = 0, ino_b = 0;
    if (ra.drive == rb.drive && ra.path == rb.path) return true;
    if (ra.backend->check_ready() != 0 || rb.backend->check_ready() != 0) return false;
    if (!ra.backend->identity(ra.path, dev_a, ino_a) || !rb.backend->identity(rb.path, dev_b, ino_b))
        return false;
    return dev_a == dev_b && ino_a == ino_b;
}

bool dos_write_protected(const char* path) {
    DosResolved r;
    const int err = dos_resolve(path, false, r);
    return (err == 0 || err == DOSERR_FILE_NOT_FOUND) && r.backend && r.backend->write_protected();
}

void dos_fault_inject(int kinds, long nth, int error, bool persist) {
    fault = Fault{};
    fault.kinds = nth > 0 ? kinds : 0;
    fault.countdown = nth;
    fault.error = error;
    fault.persist = persist;
}

long dos_fault_hits() { return fault.hits; }

long dos_fault_calls(int kind) { return fault.calls[kind_slot(kind)]; }

void dos_fault_short_bytes(long bytes) { fault.short_bytes = bytes; }

void dos_fault_crash(int kinds, long nth, long torn_bytes) {
    fault = Fault{};
    fault.crash_kinds = nth > 0 ? kinds : 0;
    fault.crash_countdown = nth;
    fault.torn_bytes = torn_bytes;
}
