// A host directory as a DOS drive.
//
// Names: a host name that is already a valid upper-case 8.3 name (ASCII only)
// is shown as itself. Every other host name gets an alias: the first six
// valid characters of its base name (leading dots dropped), "~", a number,
// and up to three valid characters of its extension (after the last dot),
// e.g. "read me.txt" -> "README~1.TXT". Aliases are handed out in host byte
// order with the lowest free number, after the names shown as themselves, so
// one set of names always gives the same aliases. A DOS name is looked up as
// a shown name first, then as a host name without regard to case.
//
// Attributes: 0x10 for a directory, archive for a regular file, read-only when
// the file has no write permission bit or the user cannot write it, hidden for
// a leading ".". Other kinds of host file (devices, pipes, sockets, dangling
// links) are not shown.
//
// Symbolic links are followed beneath the root only: every host path is
// resolved one component at a time (links read and spliced in, at most 40),
// and a link that leads out of the root, by ".." or by an absolute target,
// makes its path access denied and its entry unlisted. The paths handed to
// the host then hold no link at all, and the final open refuses one (a link
// put there after the resolution is not followed).
//
// Durability: close fsyncs a file written since it was opened; creating,
// renaming and deleting fsync the directory.
//
// Sharing: a file opened for writing holds an exclusive flock and a file
// opened with deny-write a shared one, so a second writer (this or another
// process) gets 32. Delete, rename and replace take the exclusive flock of
// each file they would remove or rename for the time of the call, so they get
// 32 too while any such opener holds it.
#include "platform/dos_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kWriteProtect = crit_result(CRIT_WRITE_PROTECT);
constexpr int kReadFault = crit_result(CRIT_READ_FAULT);
constexpr int kWriteFault = crit_result(CRIT_WRITE_FAULT);
constexpr int kNotReady = crit_result(CRIT_NOT_READY);
constexpr uint32_t kClusterBytes = 32768;  // 64 sectors of 512 bytes
constexpr uint64_t kMaxClusters = 65535;   // caps a drive near 2 GB, as DOS does
constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFu;
constexpr int kMaxLinks = 40;              // links followed in one path, as the kernel allows

// Maps a host errno to the DOS error of a lookup or an open.
int dos_errno(int e, bool writing) {
    switch (e) {
    case ENOENT: return DOSERR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return DOSERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOSERR_TOO_MANY_OPEN;
    case ENOMEM: return DOSERR_NO_MEMORY;
    case EROFS: return kWriteProtect;
    case EIO: return writing ? kWriteFault : kReadFault;
    case ENXIO:
    case ENODEV: return kNotReady;
    case EXDEV: return DOSERR_NOT_SAME_DEVICE;
    case EEXIST: return DOSERR_FILE_EXISTS;
    default: return DOSERR_ACCESS_DENIED;  // EACCES, EPERM, EISDIR, ETXTBSY, ENOSPC ...
    }
}

// The packed DOS date and time of a host time, clamped to 1980-2107.
void pack_time(time_t t, uint16_t& date, uint16_t& time) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) tm = std::tm{};
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        date = 1 << 5 | 1;
        time = 0;
        return;
    }
    if (year > 2107) {
        date = uint16_t(127 << 9 | 12 << 5 | 31);
        time = uint16_t(23 << 11 | 59 << 5 | 29);
        return;
    }
    date = uint16_t((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

// The host time of a packed DOS date and time (local time).
time_t unpack_time(uint16_t date, uint16_t time) {
    std::tm tm{};
    tm.tm_year = (date >> 9) + 80;
    tm.tm_mon = std::clamp((date >> 5 & 15) - 1, 0, 11);
    tm.tm_mday = std::clamp(date & 31, 1, 31);
    tm.tm_hour = std::min(time >> 11, 23);
    tm.tm_min = std::min(time >> 5 & 63, 59);
    tm.tm_sec = std::min((time & 31) * 2, 59);
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// True when a host name is shown as itself: a valid upper-case 8.3 name.
bool shown_as_itself(const std::string& host) {
    std::string upper = host;
    if (!dos_name_valid(upper, false) || upper != host) return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// The valid ASCII characters of s, upper-cased, at most max of them.
std::string alias_part(std::string_view s, size_t max) {
    std::string out;
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && u != '.' && dos_name_char(u) && out.size() < max) out += c;
    }
    return dos_upper(out);
}

// The non-empty components of a host path ("a//b/" -> a, b).
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (slash > at) out.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return out;
}

// The text of a symbolic link, or false.
bool read_link(const std::string& path, std::string& out) {
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return false;
        if (size_t(n) < buf.size()) {
            out.assign(buf.data(), size_t(n));
            return true;
        }
        if (buf.size() >= 65536) return false;
        buf.resize(buf.size() * 2);
    }
}

struct NameMap {
    std::string host;
    std::string dos;
};

// The DOS names of every host name of a directory, in host byte order.
std::vector<NameMap> map_names(std::vector<std::string> hosts) {
    std::sort(hosts.begin(), hosts.end());
    std::vector<NameMap> out(hosts.size());
    std::set<std::string> used;
    for (size_t i = 0; i < hosts.size(); ++i) {
        out[i].host = hosts[i];
        if (shown_as_itself(hosts[i])) {
            out[i].dos = hosts[i];
            used.insert(hosts[i]);
        }
    }
    // The next number to try for each base and extension: every lower one is
    // taken, so the scan never starts again from 1.
    std::map<std::string, unsigned> next_number;
    for (NameMap& m : out) {
        if (!m.dos.empty()) continue;
        std::string_view h = m.host;
        while (!h.empty() && h.front() == '.') h.remove_prefix(1);
        const size_t dot = h.rfind('.');
        std::string base = alias_part(h.substr(0, dot), 6);
        const std::string ext = dot == std::string_view::npos ? "" : alias_part(h.substr(dot + 1), 3);
        if (base.empty()) base = "_";
        unsigned& first = next_number[base + "." + ext];
        for (unsigned n = std::max(first, 1u); n < 1000000; ++n) {
            const std::string tail = "~" + std::to_string(n);
            std::string alias = base.substr(0, std::min(base.size(), 8 - tail.size())) + tail;
            if (!ext.empty()) alias += "." + ext;
            if (used.insert(alias).second) {
                m.dos = alias;
                first = n + 1;
                break;
            }
        }
    }
    return out;
}

// The host names of a directory ("." and ".." left out), or a DOS error.
int read_host_names(const std::string& dir, std::vector<std::string>& out) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? DOSERR_PATH_NOT_FOUND : dos_errno(errno, false);
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return DOSERR_NO_MEMORY;
    }
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    const int err = errno;
    ::closedir(d);
    return err ? dos_errno(err, false) : 0;
}

// Flushes a directory so that a created, renamed or deleted name persists.
void sync_dir(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The DOS entry of a stat result; false for a kind of file DOS cannot show.
bool entry_of(const std::string& host_name, const std::string& full, const struct stat& st,
              DirItem& out) {
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    out.attrib = S_ISDIR(st.st_mode) ? DOSATTR_DIRECTORY : DOSATTR_ARCHIVE;
    if (S_ISREG(st.st_mode) &&
        ((st.st_mode & 0222) == 0 || (::access(full.c_str(), W_OK) != 0 && errno == EACCES)))
        out.attrib |= DOSATTR_READONLY;
    if (!host_name.empty() && host_name[0] == '.') out.attrib |= DOSATTR_HIDDEN;
    out.size = S_ISREG(st.st_mode) ? uint32_t(std::min<uint64_t>(st.st_size, kMaxFileBytes)) : 0;
    pack_time(st.st_mtime, out.date, out.time);
    return true;
}

// An open host file.
class HostFile final : public DriveFile {
public:
    HostFile(int fd, bool written) : fd_(fd), written_(written) {}
    ~HostFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    // The file position is kept here and every transfer is one positioned
    // call (pread / pwrite): a block read or write of the engine then costs
    // one system call instead of a seek, a status and a transfer.
    int read(void* buf, uint32_t n, uint32_t& got) override {
        got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd_, static_cast<char*>(buf) + got, n - got, off_t(pos_ + got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return errno == EIO ? kReadFault : DOSERR_ACCESS_DENIED;
            if (r == 0) break;
            got += uint32_t(r);
        }
        pos_ += got;
        return 0;
    }

    int write(const void* buf, uint32_t n, uint32_t& put) override {
        put = 0;
        if (pos_ + n > kMaxFileBytes) n = uint32_t(kMaxFileBytes - pos_);
        int result = 0;
        while (put < n) {
            const ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + put, n - put, off_t(pos_ + put));
            if (r < 0 && errno == EINTR) continue;
            if (r > 0) written_ = true;
            if (r < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
            if (r < 0) {
                result = errno == EIO ? kWriteFault : errno == EROFS ? kWriteProtect : DOSERR_ACCESS_DENIED;
                break;
            }
            if (r == 0) break;
            put += uint32_t(r);
        }
        pos_ += put;
        return result;
    }

    int seek(int64_t offset, int whence, uint32_t& pos) override {
        if (whence < DOS_SEEK_SET || whence > DOS_SEEK_END) return DOSERR_INVALID_FUNCTION;
        int64_t origin = whence == DOS_SEEK_SET ? 0 : int64_t(pos_);
        if (whence == DOS_SEEK_END) {
            struct stat st {};
            if (::fstat(fd_, &st) != 0) return DOSERR_ACCESS_DENIED;
            origin = st.st_size;
        }
        const int64_t target = origin + offset;
        if (target < 0 || uint64_t(target) > kMaxFileBytes) return DOSERR_INVALID_FUNCTION;
        pos_ = uint64_t(target);
        pos = uint32_t(target);
        return 0;
    }

    int length(uint32_t& size) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return DOSERR_ACCESS_DENIED;
        size = uint32_t(std::min<uint64_t>(st.st_size, kMaxFileBytes));
        return 0;
    }

    int truncate_here() override {
        if (::ftruncate(fd_, off_t(pos_)) != 0)
            return errno == EIO ? kWriteFault : errno == EROFS ? kWriteProtect : DOSERR_ACCESS_DENIED;
        written_ = true;
        return 0;
    }

    int get_time(uint16_t& date, uint16_t& time) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return DOSERR_ACCESS_DENIED;
        pack_time(st.st_mtime, date, time);
        return 0;
    }

    int set_time(uint16_t date, uint16_t time) override {
        struct timespec ts[2] = {{0, UTIME_OMIT}, {unpack_time(date, time), 0}};
        if (::futimens(fd_, ts) != 0) return errno == EROFS ? kWriteProtect : DOSERR_ACCESS_DENIED;
        return 0;
    }

    bool host_mode(uint32_t& mode) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return false;
        mode = st.st_mode & 07777;
        return true;
    }

    int narrow_mode(uint32_t keep) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return DOSERR_ACCESS_DENIED;
        const mode_t now = st.st_mode & 07777;
        if ((now & ~keep) == 0) return 0;
        if (::fchmod(fd_, now & keep) != 0) return errno == EROFS ? kWriteProtect : DOSERR_ACCESS_DENIED;
        return 0;
    }

    int commit() override {
        if (fd_ < 0 || !written_) return 0;
        return ::fsync(fd_) != 0 && errno != EINVAL ? kWriteFault : 0;
    }

    int close() override {
        if (fd_ < 0) return 0;
        if (written_ && ::fsync(fd_) != 0 && errno != EINVAL) return kWriteFault;
        written_ = false;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || errno == EINTR ? 0 : kWriteFault;
    }

private:
    int fd_ = -1;
    bool written_ = false;
    uint64_t pos_ = 0;  // the DOS file position
};

class HostBackend final : public DriveBackend {
public:
    HostBackend(std::string root, bool removable) : root_(std::move(root)), removable_(removable) {
        while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    }

    int check_ready() override {
        struct stat st {};
        return ::stat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : kNotReady;
    }

    int list(const DosPath& dir, std::vector<DirItem>& out) override {
        std::string host;
        int r = locate(dir, host);
        if (r) return r == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : r;
        std::vector<std::string> names;
        if ((r = read_host_names(host, names))) return r;
        out.clear();
        if (!dir.empty()) {
            for (const char* dot : {".", ".."}) {
                struct stat st {};
                const std::string p = std::string(dot) == "." ? host : host + "/..";
                DirItem item;
                if (::stat(p.c_str(), &st) == 0 && entry_of("", p, st, item)) {
                    item.name = dot;
                    out.push_back(item);
                }
            }
        }
        const std::vector<std::string> dir_real = components(host.substr(root_.size()));
        for (const NameMap& m : map_names(std::move(names))) {
            struct stat st {};
            std::vector<std::string> real = dir_real;
            if (resolve(real, m.host) != 0) continue;  // a link out of the root
            const std::string full = join(real);
            DirItem item;
            if (::stat(full.c_str(), &st) != 0 || !entry_of(m.host, full, st, item)) continue;
            item.name = m.dos;
            out.push_back(item);
        }
        return 0;
    }

    int find(const DosPath& path, DirItem& out) override {
        std::string host;
        std::string named;
        const int r = locate(path, host, &named);
        if (r) return r;
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0) return dos_errno(errno, false);
        out = DirItem{};
        const size_t slash = named.rfind('/');
        if (!entry_of(path.empty() ? "" : named.substr(slash + 1), host, st, out))
            return DOSERR_FILE_NOT_FOUND;
        out.name = path.empty() ? "" : path.back();
        return 0;
    }

    int open(const DosPath& file, OpenAccess access, std::unique_ptr<DriveFile>& out) override {
        std::string host;
        int r = locate(file, host);
        if (r) return r;
        const bool writing = access != OpenAccess::read;
        const int flags = access == OpenAccess::read ? O_RDONLY
                          : access == OpenAccess::write ? O_WRONLY : O_RDWR;
        int fd = -1;
        if ((r = open_regular(host, flags, writing ? LOCK_EX : 0, fd))) return r;
        out = std::make_unique<HostFile>(fd, false);
        return 0;
    }

    int open_shared(const DosPath& file, std::unique_ptr<DriveFile>& out) override {
        std::string host;
        int r = locate(file, host);
        if (r) return r;
        int fd = -1;
        if ((r = open_regular(host, O_RDONLY, LOCK_SH, fd))) return r;
        out = std::make_unique<HostFile>(fd, false);
        return 0;
    }

    int create(const DosPath& file, uint8_t attrib, bool exclusive,
               std::unique_ptr<DriveFile>& out) override {
        if (file.empty()) return DOSERR_ACCESS_DENIED;
        std::string dir;
        int r = locate(DosPath(file.begin(), file.end() - 1), dir);
        if (r) return r == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : r;
        std::string name;
        r = child(dir, file.back(), name);
        if (r == 0) {
            if (exclusive) return DOSERR_FILE_EXISTS;
            std::string target;  // through a link only to a file beneath the root
            if ((r = locate(file, target))) return r;
            int fd = -1;
            if ((r = open_regular(target, O_RDWR, LOCK_EX, fd))) return r == DOSERR_FILE_NOT_FOUND ? DOSERR_ACCESS_DENIED : r;
            if (::ftruncate(fd, 0) != 0) {
                const int e = errno;
                ::close(fd);
                return dos_errno(e, true);
            }
            out = std::make_unique<HostFile>(fd, true);
            return 0;
        }
        if (r != DOSERR_FILE_NOT_FOUND) return r;
        const mode_t mode = (attrib & DOSATTR_READONLY) ? 0444 : 0666;
        const std::string full = dir + "/" + file.back();
        const int fd = ::open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0) {
            if (errno == EEXIST) return exclusive ? DOSERR_FILE_EXISTS : DOSERR_ACCESS_DENIED;
            return errno == ENOENT ? DOSERR_PATH_NOT_FOUND : dos_errno(errno, true);
        }
        ::flock(fd, LOCK_EX | LOCK_NB);  // new: nobody else can hold it yet
        sync_dir(dir);
        out = std::make_unique<HostFile>(fd, true);
        return 0;
    }

    int remove(const DosPath& file) override {
        std::string host;
        std::string named;  // a link is removed, never its target
        int r = locate(file, host, &named);
        if (r) return r;
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0) return dos_errno(errno, true);
        if (!S_ISREG(st.st_mode)) return DOSERR_ACCESS_DENIED;
        DirItem item;
        entry_of("", host, st, item);
        if (item.attrib & DOSATTR_READONLY) return DOSERR_ACCESS_DENIED;
        Claim claim;
        if ((r = claim.take(host))) return r;
        if (::unlink(named.c_str()) != 0) return dos_errno(errno, true);
        sync_dir(named.substr(0, named.rfind('/')));
        return 0;
    }

    int rename(const DosPath& from, const DosPath& to) override { return move(from, to, false); }
    int replace(const DosPath& from, const DosPath& to) override { return move(from, to, true); }

    int make_dir(const DosPath& dir) override {
        if (dir.empty()) return DOSERR_ACCESS_DENIED;
        std::string parent;
        int r = locate(DosPath(dir.begin(), dir.end() - 1), parent);
        if (r) return r == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : r;
        std::string name;
        r = child(parent, dir.back(), name);
        if (r == 0) return DOSERR_ACCESS_DENIED;
        if (r != DOSERR_FILE_NOT_FOUND) return r;
        if (::mkdir((parent + "/" + dir.back()).c_str(), 0777) != 0)
            return errno == EEXIST ? DOSERR_ACCESS_DENIED : dos_errno(errno, true);
        sync_dir(parent);
        return 0;
    }

    int remove_dir(const DosPath& dir) override {
        if (dir.empty()) return DOSERR_ACCESS_DENIED;
        std::string host;
        int r = locate(dir, host);
        if (r) return r == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : r;
        struct stat st {};
        if (::lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSERR_PATH_NOT_FOUND;
        if (::rmdir(host.c_str()) != 0)
            return errno == ENOENT || errno == ENOTDIR ? DOSERR_PATH_NOT_FOUND : dos_errno(errno, true);
        sync_dir(host.substr(0, host.rfind('/')));
        return 0;
    }

    int disk_free(DosDiskFree& out) override {
        struct statvfs v {};
        if (::statvfs(root_.c_str(), &v) != 0) return kNotReady;
        const uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
        const uint64_t total = std::min<uint64_t>(uint64_t(v.f_blocks) * unit / kClusterBytes, kMaxClusters);
        const uint64_t avail = std::min<uint64_t>(uint64_t(v.f_bavail) * unit / kClusterBytes, total);
        out.total_clusters = uint32_t(total);
        out.avail_clusters = uint32_t(avail);
        out.sectors_per_cluster = kClusterBytes / 512;
        out.bytes_per_sector = 512;
        return 0;
    }

    bool removable() const override { return removable_; }

    bool write_protected() override {
        struct statvfs v {};
        return ::statvfs(root_.c_str(), &v) == 0 && (v.f_flag & ST_RDONLY) != 0;
    }

    bool identity(const DosPath& file, uint64_t& dev, uint64_t& ino) override {
        std::string host;
        struct stat st {};
        if (locate(file, host) != 0 || ::stat(host.c_str(), &st) != 0) return false;
        dev = st.st_dev;
        ino = st.st_ino;
        return true;
    }

    std::string host_path(const DosPath& file) override {
        std::string host;
        return locate(file, host) == 0 ? host : std::string();
    }

private:
    // The host name of DOS name in host directory dir: 0, 2 or a DOS error.
    int child(const std::string& dir, const std::string& dos, std::string& host) {
        struct stat st {};
        if (shown_as_itself(dos) && ::lstat((dir + "/" + dos).c_str(), &st) == 0) {
            host = dos;
            return 0;
        }
        std::vector<std::string> names;
        const int r = read_host_names(dir, names);
        if (r) return r;
        if (dos.find('~') == std::string::npos) {
            // Not an alias: only a host name that differs in case can match;
            // the first in byte order wins, as in a listing.
            const std::string* best = nullptr;
            for (const std::string& n : names)
                if (dos_upper(n) == dos && (!best || n < *best)) best = &n;
            if (!best) return DOSERR_FILE_NOT_FOUND;
            host = *best;
            return 0;
        }
        const std::vector<NameMap> map = map_names(std::move(names));
        for (const NameMap& m : map)
            if (m.dos == dos) {
                host = m.host;
                return 0;
            }
        for (const NameMap& m : map)
            if (dos_upper(m.host) == dos) {
                host = m.host;
                return 0;
            }
        return DOSERR_FILE_NOT_FOUND;
    }

    // The host path of the components real beneath the root.
    std::string join(const std::vector<std::string>& real) const {
        std::string out = root_;
        for (const std::string& c : real) out += "/" + c;
        return out;
    }

    // Appends host name to the resolved components real, following links
    // beneath the root: 0 (the last name may be missing, a dangling link
    // inside the root leaves its target's name), 5 when a link leads out of
    // the root, 3 when a directory on the way is missing or a loop.
    int resolve(std::vector<std::string>& real, const std::string& name) const {
        std::deque<std::string> todo{name};
        int links = 0;
        while (!todo.empty()) {
            std::string c = std::move(todo.front());
            todo.pop_front();
            if (c == ".") continue;
            if (c == "..") {
                if (real.empty()) return DOSERR_ACCESS_DENIED;
                real.pop_back();
                continue;
            }
            struct stat st {};
            const std::string p = join(real) + "/" + c;
            if (::lstat(p.c_str(), &st) != 0) {
                if (errno == ENOENT && todo.empty()) {
                    real.push_back(std::move(c));
                    return 0;
                }
                return errno == ENOENT || errno == ENOTDIR ? DOSERR_PATH_NOT_FOUND : dos_errno(errno, false);
            }
            if (S_ISLNK(st.st_mode)) {
                std::string target;
                if (++links > kMaxLinks || !read_link(p, target)) return DOSERR_PATH_NOT_FOUND;
                std::vector<std::string> parts = components(target);
                if (!target.empty() && target[0] == '/') {
                    if (!strip_root(parts)) return DOSERR_ACCESS_DENIED;
                    real.clear();
                }
                todo.insert(todo.begin(), parts.begin(), parts.end());
                continue;
            }
            if (!todo.empty() && !S_ISDIR(st.st_mode)) return DOSERR_PATH_NOT_FOUND;
            real.push_back(std::move(c));
        }
        return 0;
    }

    // Removes the root from the front of an absolute link's components;
    // false when the link points elsewhere. The root counts as given and as
    // the host resolves it.
    bool strip_root(std::vector<std::string>& parts) const {
        std::vector<std::vector<std::string>> roots{components(root_)};
        if (char* real = ::realpath(root_.c_str(), nullptr)) {
            roots.push_back(components(real));
            std::free(real);
        }
        for (const std::vector<std::string>& r : roots)
            if (parts.size() >= r.size() && std::equal(r.begin(), r.end(), parts.begin())) {
                parts.erase(parts.begin(), parts.begin() + std::ptrdiff_t(r.size()));
                return true;
            }
        return false;
    }

    // The host path of a DOS path, with every link resolved beneath the root;
    // named, when given, receives the path that names the last component
    // itself (a link there not followed, though where it leads was checked).
    // 2 when the last component is missing, 3 when a directory on the way
    // is, 5 when a link leads out of the root.
    int locate(const DosPath& path, std::string& host, std::string* named = nullptr) {
        std::vector<std::string> real;
        for (size_t i = 0; i < path.size(); ++i) {
            std::string name;
            const std::vector<std::string> parent = real;
            int r = child(join(real), path[i], name);
            if (r) return r == DOSERR_FILE_NOT_FOUND && i + 1 < path.size() ? DOSERR_PATH_NOT_FOUND : r;
            if ((r = resolve(real, name))) return r;
            if (i + 1 == path.size() && named) *named = join(parent) + "/" + name;
        }
        host = join(real);
        if (named && path.empty()) *named = host;
        return 0;
    }

    // Holds the exclusive flock of a regular file while a delete or rename of
    // it runs, so that nothing is removed under an opener holding its lock
    // (32). A file that cannot be opened, or a file system without locks, is
    // not refused here: the operation itself reports what is wrong.
    class Claim {
    public:
        Claim() = default;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim() {
            if (fd_ >= 0) ::close(fd_);
        }
        int take(const std::string& host) {
            struct stat st {};
            if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
            fd_ = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
            if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return 0;
            return DOSERR_SHARING_VIOLATION;
        }

    private:
        int fd_ = -1;
    };

    // Opens a regular file (never blocking on a pipe) and takes the flock
    // `lock` (0, LOCK_SH or LOCK_EX; an exclusive one means writing).
    static int open_regular(const std::string& host, int flags, int lock, int& fd_out) {
        const bool writing = lock == LOCK_EX;
        const int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) return dos_errno(errno, writing);
        struct stat st {};
        int r = 0;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            r = DOSERR_ACCESS_DENIED;
        else if (writing && (st.st_mode & 0222) == 0)
            r = DOSERR_ACCESS_DENIED;  // read-only even for root
        else if (lock != 0 && ::flock(fd, lock | LOCK_NB) != 0)
            r = errno == EWOULDBLOCK ? DOSERR_SHARING_VIOLATION : DOSERR_ACCESS_DENIED;
        else if (::fcntl(fd, F_SETFL, flags) != 0)
            r = DOSERR_ACCESS_DENIED;
        if (r) {
            ::close(fd);
            return r;
        }
        fd_out = fd;
        return 0;
    }

    // Renames a file or directory; over an existing file only when replacing.
    int move(const DosPath& from, const DosPath& to, bool replacing) {
        if (from.empty() || to.empty()) return DOSERR_ACCESS_DENIED;
        std::string src_real;
        std::string src;  // a link is renamed itself
        int r = locate(from, src_real, &src);
        if (r) return r;
        std::string dir;
        r = locate(DosPath(to.begin(), to.end() - 1), dir);
        if (r) return r == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : r;
        std::string name;
        r = child(dir, to.back(), name);
        if (r != 0 && r != DOSERR_FILE_NOT_FOUND) return r;
        const bool exists = r == 0;
        const std::string dst = dir + "/" + (exists ? name : to.back());
        std::string dst_real = dst;
        if (exists && (r = locate(to, dst_real))) return r;  // a link out of the root
        if (exists && dst == src) return 0;
        Claim src_claim, dst_claim;
        if (int busy = src_claim.take(src_real)) return busy;
        if (exists && replacing)
            if (int busy = dst_claim.take(dst_real)) return busy;
        if (exists) {
            struct stat st {};
            struct stat ss {};
            if (!replacing || ::stat(dst_real.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                ::stat(src_real.c_str(), &ss) != 0 || !S_ISREG(ss.st_mode) || (st.st_mode & 0222) == 0)
                return DOSERR_ACCESS_DENIED;
            if (::rename(src.c_str(), dst.c_str()) != 0) return dos_errno(errno, true);
        } else if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS)
                return errno == EEXIST ? DOSERR_ACCESS_DENIED : dos_errno(errno, true);
            if (::link(src.c_str(), dst.c_str()) == 0)
                ::unlink(src.c_str());
            else if (::rename(src.c_str(), dst.c_str()) != 0)
                return dos_errno(errno, true);
        }
        sync_dir(dir);
        const std::string src_dir = src.substr(0, src.rfind('/'));
        if (src_dir != dir) sync_dir(src_dir);
        return 0;
    }

    std::string root_;
    bool removable_ = false;
};

}  // namespace

std::string host_dos_name(const std::string& dir, const std::string& host_name) {
    std::vector<std::string> names;
    if (read_host_names(dir, names) != 0) return {};
    for (const NameMap& m : map_names(std::move(names)))
        if (m.host == host_name) return m.dos;
    return {};
}

std::unique_ptr<DriveBackend> make_host_backend(const std::string& host_dir, bool removable) {
    return std::make_unique<HostBackend>(host_dir, removable);
}

}  // namespace platform
