// Internal to the DOS layer (platform/dos_*.cpp, lpt_*.cpp, sys_*.cpp): the
// drive table, DOS path resolution, 8.3 names and the critical-error loop.
#pragma once

#include "platform/drive_backend.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- 8.3 names (dos_name.cpp) ----

// True for a byte DOS accepts in a file name (wildcards excluded).
bool dos_name_char(unsigned char c);
// Checks one path component and upper-cases it (ASCII letters only). With
// wild, "*" and "?" are accepted. False for "", ".", "..", an over-long name
// or extension, a second dot or a byte DOS refuses.
bool dos_name_valid(std::string& name, bool wild);
// DOS wildcard match of a valid upper-case pattern against an entry name
// (both split into an 8-byte name and a 3-byte extension, as DOS does).
bool dos_name_match(std::string_view pattern, std::string_view name);
// Upper-cases the ASCII letters of s.
std::string dos_upper(std::string_view s);

// ---- Paths and drives (dos_drive.cpp) ----

// A DOS path resolved against a drive's current directory.
struct DosResolved {
    int drive = 0;                  // 0 = A:
    DriveBackend* backend = nullptr;
    DosPath path;                   // components below the root
    bool trailing_sep = false;      // the text ended in a backslash
    bool named = false;             // the text ended in a name (not "", ".", "..", "\")
    bool wild = false;              // the last component holds "*" or "?"
};

// Resolves a DOS path. Wildcards are accepted in the last component only when
// wild_last. Returns 0 or a DOS error code: 15 invalid drive, 2 an invalid
// last name, 3 an invalid directory name, a doubled backslash or a path over
// the DOS lengths. Nothing is looked up on the drive.
int dos_resolve(const char* text, bool wild_last, DosResolved& out);

// The backend of drive (0 = A:), or null with the DOS error in err (15).
DriveBackend* dos_drive_backend(int drive, int& err);
// The current directory of drive (0 = A:).
DosPath& dos_drive_cwd(int drive);
// The start directory (drive C:'s host directory, with no trailing slash).
const std::string& dos_start_dir();

// Runs op (a back-end call) until it no longer returns a critical result or
// the handler answers otherwise: Retry repeats, Ignore gives the DOS error of
// the critical code, Abort ends the program. Returns 0 or a DOS error code.
int dos_crit_run(int drive, bool writing, const std::function<int()>& op);
// The DOS error code of a critical-error code (19 + code, as DOS maps them).
constexpr int dos_crit_error(int crit_code) { return DOSERR_WRITE_PROTECT + crit_code; }

// Sets dos_error and returns -1 when err is not 0, else returns 0.
int dos_fail(int err);

// Puts a back end in place of a drive's (fault-injection tests).
void dos_set_backend(int drive, std::unique_ptr<DriveBackend> backend);

// Closes every DOS handle (tests reset the drive table with it).
void dos_close_all();

}  // namespace platform

namespace platform {
// Runs argv[0] (a host path) with argv, in host directory dir unless it is
// empty, around the console hooks; the exit code (128 + signal when killed),
// or -1 with dos_error (dos_exec.cpp).
// banner and pause as for dos_exec (null: none).
int dos_spawn_wait(const std::vector<std::string>& argv, const std::string& dir,
                   const char* banner = nullptr, const char* pause = nullptr);
}  // namespace platform
