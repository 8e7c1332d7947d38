// Path arguments of the verbs, in plain words when they are wrong.
#include "tools/lib/zdb_path.h"

#include <cstdio>

#include "platform/dos.h"
#include "tools/lib/zdb_text.h"

namespace {

// The directory part of a host path as the user wrote it ("." for none).
std::string dir_part(const std::string& arg) {
    // Only a forward slash counts as a separator here, so "cat/a.db" gives "cat" and an argument
    // without a slash gives ".".
    const size_t slash = arg.rfind('/');
    if (slash == std::string::npos) return ".";
    // A slash at position 0 needs its own case: for "/cat" the substr would be empty and the
    // message would name no directory.
    return slash == 0 ? "/" : arg.substr(0, slash);
}

// Accepts the four letter-case mixes of the extension. The size test must come first, since size()
// - 3 is unsigned and would wrap on a shorter string.
bool ends_with_db(const std::string& s) {
    if (s.size() < 3) return false;
    const std::string ext = s.substr(s.size() - 3);
    return ext == ".DB" || ext == ".db" || ext == ".Db" || ext == ".dB";
}

struct Problem {
    int code;
    const char* words;
};

constexpr Problem kProblems[] = {
    {DOSERR_FILE_NOT_FOUND, "no such file"},
    {DOSERR_PATH_NOT_FOUND, "no such directory"},
    {DOSERR_TOO_MANY_OPEN, "too many open files"},
    {DOSERR_ACCESS_DENIED, "permission denied, or a directory"},
    {DOSERR_INVALID_DRIVE, "no such drive"},
    {DOSERR_WRITE_PROTECT, "write-protected"},
    {DOSERR_NOT_READY, "drive not ready"},
    {DOSERR_WRITE_FAULT, "write fault"},
    {DOSERR_READ_FAULT, "read fault"},
    {DOSERR_GENERAL_FAILURE, "general failure"},
    {DOSERR_SHARING_VIOLATION, "in use by another program"},
    {DOSERR_DISK_FULL, "disk full"},
    {DOSERR_FILE_EXISTS, "file exists"},
};

}  // namespace

// Searches the table in order and puts its words before the code; a code without an entry comes
// back as the bare "DOS error N".
std::string zdb_dos_problem(int dos_error) {
    const std::string code = "DOS error " + std::to_string(dos_error);
    for (const Problem& p : kProblems)
        if (p.code == dos_error) return std::string(p.words) + " (" + code + ")";
    return code;
}

namespace {

// The plain-words message of a path problem; false.
bool path_problem(const std::string& arg, DosHostPath r, bool base) {
    // Each failing case prints through zdb_fail, and the comma operator drops that result so that
    // the function yields false. The ok case prints nothing.
    switch (r) {
        case DosHostPath::ok: return true;
        case DosHostPath::no_directory: return zdb_fail("no such directory: " + dir_part(arg)), false;
        case DosHostPath::not_directory: return zdb_fail("not a directory: " + dir_part(arg)), false;
        case DosHostPath::no_name: return zdb_fail("not a file name: " + arg), false;
        case DosHostPath::no_drive:
            return zdb_fail(arg + ": no drive letter left for its directory (ZELNOR_DRIVE_D to _Z are all set)"), false;
        case DosHostPath::bad_name:
            return zdb_fail(base ? "not a database name: " + arg +
                                       " (at most 8 letters, digits, _ or -, and no other dot)"
                                 : "not a file name DOS can take: " + arg +
                                       " (at most 8 characters, a dot and 3 more)"),
                   false;
        // Reads the global dos_error, so no other DOS call may come between the failed write and
        // this message.
        case DosHostPath::write_failed:
            return zdb_fail(arg + ": cannot write: " + zdb_dos_problem(dos_error)), false;
    }
    return false;
}

}  // namespace

bool zdb_dos_path(const std::string& arg, ZdbPathKind kind, std::string& dos) {
    const bool base = kind != ZdbPathKind::file;
    // The extension comes off before conversion: "CAT.db" becomes "CAT", and the check below can
    // append ".DB" without doubling it. Messages still show arg as typed.
    const std::string path = base && ends_with_db(arg) ? arg.substr(0, arg.size() - 3) : arg;
    if (!path_problem(arg, dos_host_path(path.c_str(), !base, dos), base)) return false;
    // Runs only after the conversion has filled dos. A plain base skips this test, so the name of
    // a database not yet created passes.
    if (kind == ZdbPathKind::old_base && !dos_exists((dos + ".DB").c_str()))
        return zdb_fail("no such database: " + arg + " (zelnor-db create " + arg + " makes one)"),
               false;
    return true;
}

int zdb_write_output(const std::string& arg, const std::string& data) {
    if (arg == "-") {
        // The fwrite count is not examined; the fflush and ferror below report a failed write,
        // because the stream's error flag stays set.
        std::fwrite(data.data(), 1, data.size(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) return zdb_fail("write error on output");
        return 0;
    }
    return path_problem(arg, dos_host_write_file(arg.c_str(), data.data(), data.size()), false) ? 0 : 2;
}
