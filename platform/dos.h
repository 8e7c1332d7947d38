// DOS services over Linux: drives, files, directories, program execution, the
// printer port, the system clock and the critical-error hook. Everything above
// platform/ reaches the machine through this header (files and system) and
// platform/video.h (screen, keyboard, sound). It speaks DOS terms only: DOS
// paths ("A:\GAMES\*.*", case-insensitive, 8.3 names), DOS handles, DOS error
// codes, packed DOS dates and times.
//
// Failures: a function returns -1 (or null / false where said) and sets
// dos_error to the real DOS error code. Disk errors DOS would raise as
// critical errors (drive not ready, write protect, read or write fault,
// general failure) first go to the registered critical-error handler; its
// answer Retry repeats the operation, Ignore makes it fail with its DOS error,
// Abort runs the exit hooks and ends the program (exit code 1).
//
// Paths: an optional drive letter and colon, then components separated by
// backslashes (a forward slash is taken as one too); "." and ".." are
// resolved, and ".." at a drive's root stays at the root, as in DOS. Each
// component is an 8.3 name (letters are upper-cased; "!#$%&'()-@^_`{}~",
// digits, letters and bytes 80h-FFh). An over-long or invalid name is
// refused, never shortened onto another name: 2 when it is the last
// component of a lookup, 3 when it is a directory on the way or a name being
// created. A directory part over 64 bytes, or a path text over 127 bytes,
// gives 3. A path ending in a backslash names no file (3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// DOS error codes (the real ones) used by the program.
enum : int {
    DOSERR_OK = 0,
    DOSERR_INVALID_FUNCTION = 1,
    DOSERR_FILE_NOT_FOUND = 2,
    DOSERR_PATH_NOT_FOUND = 3,
    DOSERR_TOO_MANY_OPEN = 4,
    DOSERR_ACCESS_DENIED = 5,
    DOSERR_INVALID_HANDLE = 6,
    DOSERR_NO_MEMORY = 8,
    DOSERR_INVALID_ACCESS = 12,
    DOSERR_INVALID_DRIVE = 15,
    DOSERR_CURRENT_DIRECTORY = 16,  // cannot remove the current directory
    DOSERR_NOT_SAME_DEVICE = 17,
    DOSERR_NO_MORE_FILES = 18,
    DOSERR_WRITE_PROTECT = 19,
    DOSERR_NOT_READY = 21,
    DOSERR_WRITE_FAULT = 29,
    DOSERR_READ_FAULT = 30,
    DOSERR_GENERAL_FAILURE = 31,
    DOSERR_SHARING_VIOLATION = 32,
    DOSERR_DISK_FULL = 39,  // reported by a short write on a full disk
    DOSERR_FILE_EXISTS = 80,
};

// The last DOS error of a failed call (unchanged by a call that succeeds).
extern int dos_error;

// DOS file attributes.
enum : uint8_t {
    DOSATTR_READONLY = 0x01,
    DOSATTR_HIDDEN = 0x02,
    DOSATTR_SYSTEM = 0x04,
    DOSATTR_VOLUME = 0x08,
    DOSATTR_DIRECTORY = 0x10,
    DOSATTR_ARCHIVE = 0x20,
};

// ---- Drives and directories -------------------------------------------------

// Sets up the drive table from the environment and makes C: current at its
// root. C: is always the start directory (ZELNOR_DRIVE_C is not read). The
// value of ZELNOR_DRIVE_x is a host directory (an existing one, or any path
// ending in "/"), else a FAT image file or block device (also a path not yet
// there: a medium not inserted is "not ready"). Unmapped A: and B: raise
// "not ready"; unmapped higher letters are error 15. Called once at start;
// calling it again closes every handle and re-reads the environment (tests).
void dos_init_drives();

// Current drive, 0 = A:. dos_setdrive returns the number of logical drives
// (at least 5), or -1 with dos_error 15 for a letter that is not a drive.
int dos_getdrive();
int dos_setdrive(int drive);
int dos_lastdrive();  // number of logical drives

// Current directory of a drive (0 = current drive, 1 = A:, ...) without drive
// and leading backslash ("" at the root, "GAMES\DOOM" below it).
int dos_getcwd(int drive, std::string& dir);
// Sets the current directory of the path's drive (not the current drive): 0,
// or -1 with 3 (no such directory), 15.
int dos_chdir(const char* path);
// 0, or -1 with 5 (the name exists), 3 (no parent, a bad name, over 64 bytes).
int dos_mkdir(const char* path);
// 0, or -1 with 5 (not empty, the root), 16 (the drive's current directory),
// 3 (no such directory).
int dos_rmdir(const char* path);

// Free space of a drive (0 = current, 1 = A:, ...), as DOS reports it. A
// host directory reports clusters of 64 sectors of 512 bytes, at most 65535
// of them (just under 2 GB); an image its own geometry.
struct DosDiskFree {
    uint32_t total_clusters = 0;
    uint32_t avail_clusters = 0;
    uint32_t sectors_per_cluster = 0;
    uint32_t bytes_per_sector = 0;
};
int dos_getdiskfree(int drive, DosDiskFree& out);

// True when drive (0 = A:) is a removable drive (A: or B: or an image/device).
bool dos_drive_removable(int drive);

// ---- Directory search ---------------------------------------------------------

// The DOS directory-entry fields of one find-first / find-next result. The
// search state lives in `state` (opaque to callers).
struct DosFind {
    uint8_t attrib = 0;
    uint16_t wr_time = 0;  // packed DOS time: hours<<11 | minutes<<5 | seconds/2
    uint16_t wr_date = 0;  // packed DOS date: (year-1980)<<9 | month<<5 | day
    uint32_t size = 0;
    char name[13] = {};  // "NAME.EXT", NUL-terminated; a volume label as DOS returns it
    std::shared_ptr<void> state;
};

// find-first with an attribute mask (DOS rules: plain files always match;
// hidden, system and directory entries only when their bit is in the mask; the
// volume label only when 0x08 is in the mask; a mask of exactly 0x08 finds the
// label alone). Wildcards "*" and "?" in the last component only, matched as
// DOS does over the 8 + 3 name fields. The directory is read once, at
// find-first. 0 found, -1 with dos_error 2 (no match), 3 (path not found, or
// the pattern ends in a backslash), 15, a critical error's code on Ignore.
// find-next: 0, or -1 with dos_error 18 (no more files).
int dos_findfirst(const char* pattern, uint8_t attrib, DosFind& f);
int dos_findnext(DosFind& f);

// ---- Files ----------------------------------------------------------------------

// DOS_SHARE_DENY_WRITE is a sharing mode, OR'ed into DOS_O_RDONLY (DOS's
// "deny write"): the reader holds a shared lock, so that nobody opens the
// file for writing, deletes, renames or replaces it while it is open, and the
// open itself fails with 32 while another opener holds the file for writing.
enum : int { DOS_O_RDONLY = 0, DOS_O_WRONLY = 1, DOS_O_RDWR = 2, DOS_SHARE_DENY_WRITE = 0x20 };
enum : int { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

// A handle is a number from 5 to 63 (4: too many open). A file opened for
// writing holds an exclusive advisory lock: a second opener for writing (or
// for reading with DOS_SHARE_DENY_WRITE), in this or another process, gets
// dos_error 32; plain readers are let in. Errors: 2 no such file, 3 no such
// directory, 5 a directory, a read-only file opened for writing, 12 a bad
// access code, 15, 32, and critical errors' codes.
int dos_open(const char* path, int access);
// Create or truncate. An existing file (found without regard to case, or by
// its alias) keeps its host name and is truncated only once its lock is
// held; a new file gets its upper-case DOS name. DOSATTR_READONLY makes the
// new file read-only (the handle still writes); other bits are not kept on a
// host directory.
int dos_creat(const char* path, uint8_t attrib);
int dos_creatnew(const char* path, uint8_t attrib);  // fails with 80 if it exists
// Bytes read / written, or -1 (5 on a handle not opened for it, 6 a bad
// handle). A short write means the disk is full; dos_error is then left
// alone. Writing 0 bytes writes nothing (use dos_truncate to cut a file).
long dos_read(int handle, void* buf, size_t n);
long dos_write(int handle, const void* buf, size_t n);
long dos_lseek(int handle, long offset, int whence);  // new position or -1
int dos_close(int handle);  // commits (flushes) a file written since it was opened
// Commits a file without closing it (DOS "commit file"): what was written so
// far is on the disk when it returns.
int dos_commit(int handle);
// Delete, rename and replace fail with 32, changing nothing, while another
// opener (this process or another) holds a file they would remove or rename
// open for writing or with DOS_SHARE_DENY_WRITE: nothing is removed under
// another program.
int dos_unlink(const char* path);
// Renames a file or directory within one drive; fails with 5 when "to"
// exists, 17 across drives.
int dos_rename(const char* from, const char* to);
// Renames a file over an existing file "to" in one step (the whole-file
// replacement: new contents written beside, flushed, then renamed over the
// old one, which is never deleted first). Like dos_rename when "to" is absent;
// 5 when "to" is a directory or read-only.
int dos_replace(const char* from, const char* to);
bool dos_exists(const char* path);
int dos_getattr(const char* path, uint8_t& attrib);
int dos_getftime(int handle, uint16_t& date, uint16_t& time);
int dos_setftime(int handle, uint16_t date, uint16_t time);
// Narrows the host permission bits of the file open as copy to those of the
// file open as source (the owner keeps writing), so that a copy is never open
// to more users than its source. Nothing happens where either has no such
// bits (FAT drives). 0, or -1 with dos_error.
int dos_copy_access(int source, int copy);
long dos_filelength(int handle);
// Sets the file's length to the current position (DOS: write of 0 bytes).
int dos_truncate(int handle);
// True when both paths name one and the same file (any drive letter or alias).
bool dos_same_file(const char* a, const char* b);
// True when the medium of the path's drive cannot be written (an image or
// device opened read-only, a host file system mounted read-only), found
// without raising the critical error a write would; false when it can be,
// or when that cannot be told (no medium, a bad drive).
bool dos_write_protected(const char* path);

// Tests: fault injection. Counting from the next call, the nth call of one of
// the kinds in `kinds` fails before it touches the file, with -1 and
// dos_error = error (or, for a write with error 0, as a short write of 0
// bytes: a full disk); with persist, every later call of those kinds fails
// too. dos_fault_inject(0, 0, 0) turns it off. dos_fault_hits counts the
// calls that were made to fail since the last dos_fault_inject.
enum : int {
    DOS_FAULT_OPEN = 1,   // dos_open, dos_creat, dos_creatnew
    DOS_FAULT_READ = 2,
    DOS_FAULT_WRITE = 4,
    DOS_FAULT_SEEK = 8,   // dos_lseek, dos_filelength
    DOS_FAULT_CLOSE = 16,
    DOS_FAULT_NAME = 32,  // dos_unlink, dos_rename, dos_replace
};
void dos_fault_inject(int kinds, long nth, int error, bool persist = false);
long dos_fault_hits();
// Tests: calls of one kind (a single DOS_FAULT_ bit) made since the last
// dos_fault_inject or dos_fault_crash, whether or not a fault was injected
// (a workload is run once to learn its range of N).
long dos_fault_calls(int kind);
// Tests: an injected full-disk write (error 0) with bytes > 0 writes what
// lies over the file's present length (that needs no new space) and `bytes`
// bytes past its end before it comes back short, as a disk that fills
// part-way through a write does (a write that fits is then not cut short).
// 0 (the default) writes nothing. Reset by dos_fault_inject.
void dos_fault_short_bytes(long bytes);
// Tests: crash points. Counting from the next call, the nth call of one of
// the kinds ends the process at once with SIGKILL, before it touches the
// file, as a power cut or a killed program would; nothing is closed or
// flushed. With torn_bytes >= 0 a write first writes that many bytes of its
// buffer (at most the whole request), as a write cut off part-way. Used in a
// forked child; dos_fault_inject(0, 0, 0) turns it off.
void dos_fault_crash(int kinds, long nth, long torn_bytes = -1);

// ---- System date and time ---------------------------------------------------------

struct DosDate { int year = 1980; int month = 1; int day = 1; int day_of_week = 0; };
struct DosTime { int hour = 0; int minute = 0; int second = 0; int hundredths = 0; };
void dos_getdate(DosDate& d);
void dos_gettime(DosTime& t);
// BIOS tick count: ticks since local midnight at 1193180/65536 a second.
uint32_t bios_ticks();
// Tests: freezes the clock at a local date and time (seconds since local
// midnight of that date), or gives the real clock back with enabled = false.
void dos_fake_clock(bool enabled, const DosDate& d = {}, double seconds_of_day = 0);

// ---- Critical errors ----------------------------------------------------------------

// Critical-error codes as DOS passes them to the handler.
enum : int {
    CRIT_WRITE_PROTECT = 0,
    CRIT_UNKNOWN_UNIT = 1,
    CRIT_NOT_READY = 2,
    CRIT_UNKNOWN_COMMAND = 3,
    CRIT_CRC = 4,
    CRIT_SEEK = 6,
    CRIT_UNKNOWN_MEDIA = 7,
    CRIT_SECTOR_NOT_FOUND = 8,
    CRIT_OUT_OF_PAPER = 9,
    CRIT_WRITE_FAULT = 10,
    CRIT_READ_FAULT = 11,
    CRIT_GENERAL_FAILURE = 12,
};
// Handler answers, as DOS defines them.
enum : int { CRIT_IGNORE = 0, CRIT_RETRY = 1, CRIT_ABORT = 2 };

// device_word: bit 15 clear for a disk (low byte = drive, 0 = A:), bit 8 set for
// a write; device_name: "A:" or "PRN".
using DosCritHandler = int (*)(int device_word, int error_code, const char* device_name);
void dos_set_crit_handler(DosCritHandler handler);  // null: every critical error fails (Ignore)
// Called when an operation whose critical error was answered Retry has then
// ended without another one (the handler can put back what its prompt took
// off the screen). Null: none.
void dos_set_crit_retried_hook(void (*hook)());
// Called on Abort (and by the termination path) before the program ends: closes
// databases, gives the terminal back. Registered hooks run last-registered first.
void dos_add_exit_hook(void (*hook)());
// Runs the exit hooks once and ends the process with the code.
[[noreturn]] void dos_exit(int code);

// ---- Host paths of command-line tools ------------------------------------------------

// Outcomes of dos_host_path.
enum class DosHostPath {
    ok,
    no_directory,   // the directory part does not exist
    not_directory,  // the directory part is not a directory
    bad_name,       // the last part is not an 8.3 name, and no file of that name is there
    no_name,        // the path names no file ("", ".", "..", or it ends in "/")
    no_drive,       // every letter from D: to Z: is mapped already
    write_failed,   // dos_host_write_file only: the file could not be written (dos_error)
};

// The DOS path of a path a user gave a command-line tool. A path that begins
// with a drive letter and a colon is a DOS path and comes back as it is.
// Anything else is a host path, absolute or relative to the start directory:
// the host directory holding its last part becomes a drive (C: for the start
// directory; else a free letter from Z: down, named in the environment as
// ZELNOR_DRIVE_x, so that a new reading of the drive table keeps it; one
// letter per directory), and the result is "X:\NAME". NAME is the DOS name
// of the host file when look_up and the file is there (its alias for a long
// name), else the last part upper-cased, which must then be an 8.3 name.
DosHostPath dos_host_path(const char* path, bool look_up, std::string& dos_path);

// Writes data as the whole of the file a user named to a command-line tool,
// under exactly the name given, as every Linux tool does ("label.pdf",
// "Tray 2 labels.pdf": any length, any letter case), a host path absolute or
// relative to the start directory. The bytes go to a new file beside it that
// then takes the name in one step, so a failed write leaves the file that was
// there (its mode kept when replaced; a link is written through) and no part
// of the new one. A device or a pipe (/dev/stdout) is written as it is. A
// path with a drive letter is a DOS path, written through its drive. ok, a
// problem of the path as dos_host_path names it, or write_failed with
// dos_error (5 denied or a directory, 39 disk full, ...).
DosHostPath dos_host_write_file(const char* path, const void* data, size_t size);

// ---- Programs and the command interpreter ----------------------------------------------

// Hands the terminal to a child and takes it back (set by the video back end).
void dos_set_console_hooks(void (*release)(), void (*reclaim)());
// Runs the program file itself with the arguments split into words (a .BAT
// file is given to the interpreter as a file argument); never through a shell
// command line. Words are separated by blanks and tabs; double quotes group
// blanks into a word and are dropped; nothing else is special. The child
// starts in the host directory of the current DOS directory. Returns the exit
// code (128 + the signal when killed), or -1 with dos_error (2, 3, 5 for a
// directory, a file without execute permission or one on an image drive,
// 11 not a program, 15, 8).
//
// banner (if any) is written on the console once the terminal is the
// child's, before it starts; pause (if any) is written after it ended, and a
// key is then awaited on the console before the screen comes back, so that
// the user can read what the program left there.
int dos_exec(const char* program, const char* args, const char* banner = nullptr,
             const char* pause = nullptr);
// Runs the command interpreter (COMSPEC, else SHELL, else /bin/sh) interactively.
int dos_shell(const char* banner = nullptr);

// ---- Printer port LPT1 ----------------------------------------------------------------------

enum : uint8_t {
    LPT_TIMEOUT = 0x01,
    LPT_IO_ERROR = 0x08,
    LPT_SELECTED = 0x10,
    LPT_OUT_OF_PAPER = 0x20,
    LPT_ACK = 0x40,
    LPT_NOT_BUSY = 0x80,
};
// BIOS printer status byte: 0x90 while the destination takes bytes, 0x18
// (I/O error) when it cannot be opened or written, 0x30 (out of paper) on a
// full disk. The destination is ZELNOR_LPT1: a path (bytes appended) or
// "|command" (run by /bin/sh -c with the bytes on its standard input);
// unset, LPT1.PRN in the start directory.
uint8_t lpt_status();
// Sends one byte; returns the status after it.
uint8_t lpt_send(uint8_t byte);
// Ends a print job (a pipe is closed so that the spooler prints it).
void lpt_end_job();

// Rendered print jobs. With ZELNOR_LPT1=pdf:PATH or pdf|COMMAND the port
// keeps each job's bytes and, at lpt_end_job, hands them to the renderer the
// program registered; the document it makes goes to a new file (PATH, or PATH
// with "-1", "-2", ... before its extension when PATH exists) or into
// COMMAND's standard input. The file is created, or the command started, at
// the job's first status check, so that a destination that cannot be used
// gives the I/O-error status before anything is printed. The renderer
// returns false (with error set) when it cannot make the document; nothing
// is then left at the destination. An empty job leaves nothing either.
using LptRenderer = bool (*)(const uint8_t* job, size_t size, std::string& document,
                             std::string& error);
void lpt_set_renderer(LptRenderer renderer);
// Whether ZELNOR_LPT1 asks for rendered jobs ("pdf:" or "pdf|").
bool lpt_renders();
// The message of the last job whose document could not be made or written
// ("" when the last job went out).
const std::string& lpt_render_error();

// ---- Signals ------------------------------------------------------------------------------

// Installs the signal handling (SIGTERM/SIGHUP as a quit request; SIGINT,
// SIGQUIT and SIGPIPE ignored). Called before the screen starts.
void sys_signals_install();
// True once a hang-up or termination signal has arrived.
bool sys_quit_requested();
