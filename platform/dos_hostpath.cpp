// Host paths given to the command-line tools, as DOS paths: the directory of
// each becomes a drive of its own, so that the engine, which speaks DOS paths
// only, reaches any host directory (above the start directory too) and a long
// directory name never meets the DOS path lengths.
#include "platform/dos_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kFirstFreeLetter = 'D';

// Directories mapped by this run, by their real host path.
std::map<std::string, char>& mapped_dirs() {
    static std::map<std::string, char> dirs;
    return dirs;
}

std::string drive_variable(char letter) { return std::string("ZELNOR_DRIVE_") + letter; }

// The letter of host directory dir (a real path): C: for the start directory,
// a letter mapped earlier, else the highest free one, mapped now. 0 when no
// letter is free.
char letter_for(const std::string& dir) {
    char start_real[PATH_MAX];
    if (::realpath(dos_start_dir().c_str(), start_real) && dir == start_real) return 'C';
    const auto known = mapped_dirs().find(dir);
    if (known != mapped_dirs().end()) return known->second;
    for (char l = 'Z'; l >= kFirstFreeLetter; --l) {
        const char* v = std::getenv(drive_variable(l).c_str());
        if (v && *v) continue;
        ::setenv(drive_variable(l).c_str(), (dir + "/").c_str(), 1);
        dos_set_backend(l - 'A', make_host_backend(dir, false));
        mapped_dirs()[dir] = l;
        return l;
    }
    return 0;
}

bool has_drive_letter(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' &&
           ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// The real host directory holding the last part of host path p (relative
// paths from the start directory) and that last part.
DosHostPath host_dir_of(const std::string& p, std::string& real_dir, std::string& name) {
    const size_t slash = p.rfind('/');
    name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return DosHostPath::no_name;
    std::string dir = slash == std::string::npos ? "." : p.substr(0, slash);
    if (dir.empty()) dir = "/";
    if (dir[0] != '/') dir = dos_start_dir() + "/" + dir;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return DosHostPath::no_directory;
    if (!S_ISDIR(st.st_mode)) return DosHostPath::not_directory;
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real)) return DosHostPath::no_directory;
    real_dir = real;
    return DosHostPath::ok;
}

// write_failed with dos_error set to the DOS error of a failed host write.
DosHostPath write_failed(int e) {
    switch (e) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: dos_error = DOSERR_DISK_FULL; break;
    case EROFS: dos_error = DOSERR_WRITE_PROTECT; break;
    case EIO: dos_error = DOSERR_WRITE_FAULT; break;
    case ENOENT:
    case ENOTDIR: dos_error = DOSERR_PATH_NOT_FOUND; break;
    default: dos_error = DOSERR_ACCESS_DENIED; break;  // EACCES, EPERM, EISDIR ...
    }
    return DosHostPath::write_failed;
}

bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// A DOS path with a drive letter, written through its drive; a file that
// could not be written whole is removed.
DosHostPath write_dos_file(const std::string& path, const void* data, size_t size) {
    const int fd = dos_creat(path.c_str(), 0);
    if (fd < 0) return DosHostPath::write_failed;
    const long n = dos_write(fd, data, size);
    int error = n == long(size) ? 0 : n < 0 ? dos_error : DOSERR_DISK_FULL;  // short: disk full
    if (dos_close(fd) != 0 && error == 0) error = dos_error;
    if (error == 0) return DosHostPath::ok;
    dos_unlink(path.c_str());
    dos_error = error;
    return DosHostPath::write_failed;
}

}  // namespace

}  // namespace platform

using namespace platform;

DosHostPath dos_host_path(const char* path, bool look_up, std::string& dos_path) {
    const std::string p = path ? path : "";
    if (has_drive_letter(p)) {
        dos_path = p;
        return DosHostPath::ok;
    }
    std::string real, name;
    const DosHostPath where = host_dir_of(p, real, name);
    if (where != DosHostPath::ok) return where;
    std::string dos_name = look_up ? host_dos_name(real, name) : "";
    if (dos_name.empty()) {
        dos_name = name;
        if (!dos_name_valid(dos_name, false)) return DosHostPath::bad_name;
    }
    const char letter = letter_for(real);
    if (!letter) return DosHostPath::no_drive;
    dos_path = std::string(1, letter) + ":\\" + dos_name;
    return DosHostPath::ok;
}

DosHostPath dos_host_write_file(const char* path, const void* data, size_t size) {
    const std::string p = path ? path : "";
    if (has_drive_letter(p)) return write_dos_file(p, data, size);
    std::string real, name;
    const DosHostPath where = host_dir_of(p, real, name);
    if (where != DosHostPath::ok) return where;
    std::string target = real + "/" + name;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return write_failed(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe (/dev/stdout, a FIFO) takes the bytes as they are.
        const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return write_failed(errno);
        const bool written = write_all(fd, data, size);
        const int error = errno;
        if (::close(fd) != 0 && written) return write_failed(errno);
        return written ? DosHostPath::ok : write_failed(error);
    }
    char link_real[PATH_MAX];
    if (exists && ::realpath(target.c_str(), link_real)) target = link_real;  // through a link
    const size_t slash = target.rfind('/');
    const std::string temp_stem = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".";
    std::string temp;
    int fd = -1;
    for (int n = 0; fd < 0 && n < 100; ++n) {
        temp = temp_stem + std::to_string(::getpid()) + "-" + std::to_string(n);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return write_failed(errno);
    bool ok = write_all(fd, data, size) && (!exists || ::fchmod(fd, st.st_mode & 07777) == 0) &&
              ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        return write_failed(error);
    }
    return DosHostPath::ok;
}
