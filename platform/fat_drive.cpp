// FAT drives: the medium's state between operations, path lookup in
// directories, and time stamps from the DOS clock.
#include "platform/fat_drive.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool names_equal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

MediumId medium_id(const struct stat& st) {
    return MediumId{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                    int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}
bool same_id(const MediumId& a, const MediumId& b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime_s == b.mtime_s &&
           a.mtime_ns == b.mtime_ns;
}

}  // namespace

// ---- Time stamps ---------------------------------------------------------------------

// The current local date and time of the DOS clock (so that a test's fake
// clock stamps files too), packed as DOS keeps them (1980-2107).
void fat_now(uint16_t& date, uint16_t& time) {
    DosDate d, again;
    DosTime t;
    dos_getdate(d);
    dos_gettime(t);
    dos_getdate(again);
    if (again.day != d.day) {  // midnight passed between the two readings
        d = again;
        dos_gettime(t);
    }
    if (d.year < 1980) d = DosDate{1980, 1, 1, 0}, t = DosTime{};
    if (d.year > 2107) d = DosDate{2107, 12, 31, 0}, t = DosTime{23, 59, 58, 0};
    date = uint16_t((d.year - 1980) << 9 | d.month << 5 | d.day);
    time = uint16_t(t.hour << 11 | t.minute << 5 | t.second / 2);
}

void fat_stamp(uint8_t* e, uint16_t date, uint16_t time) {
    fat_put16(e + kEntTime, time);
    fat_put16(e + kEntDate, date);
}
void fat_stamp_now(uint8_t* e) {
    uint16_t d = 0, t = 0;
    fat_now(d, t);
    fat_stamp(e, d, t);
}

// ---- The medium --------------------------------------------------------------------------

int ImageDrive::open_medium(const struct stat& st, int& fd, bool& read_only, uint64_t& bytes) {
    // No write permission bit means read-only, even for root.
    read_only = (st.st_mode & 0222) == 0;
    fd = ::open(path_.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0 && !read_only && (errno == EROFS || errno == EACCES || errno == EPERM)) {
        read_only = true;
        fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return kNotReady;
    bytes = uint64_t(st.st_size);
    if (device_) {
        int ro = 0;
        if (::ioctl(fd, BLKROGET, &ro) == 0 && ro) read_only = true;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) bytes = 0;
    }
    if (bytes == 0) {
        ::close(fd);
        fd = -1;
        return kNotReady;
    }
    return 0;
}

int ImageDrive::mount(const struct stat& st) {
    int fd = -1;
    bool read_only = false;
    uint64_t bytes = 0;
    if (int r = open_medium(st, fd, read_only, bytes)) return r;
    auto v = std::make_shared<FatVolume>(fd, read_only);
    int r = v->mount(bytes);
    // An empty diskette drive answers the first read with an I/O error.
    if (device_ && r == crit_result(CRIT_READ_FAULT)) r = kNotReady;
    if (r != 0) return r;
    vol = std::move(v);
    id_ = medium_id(st);
    if (device_) id_.ino = uint64_t(st.st_rdev);
    return 0;
}

int ImageDrive::use() {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        vol.reset();
        return kNotReady;
    }
    device_ = S_ISBLK(st.st_mode);
    if (vol) {
        // An idle device is opened afresh; a device with open files and an
        // image file are the same medium while they look the same.
        bool same = device_ ? vol.use_count() > 1 && uint64_t(st.st_rdev) == id_.ino
                            : same_id(medium_id(st), id_);
        if (same) {
            uint8_t boot[512] = {};
            same = vol->read_at(0, boot, sizeof boot) == 0 &&
                   std::memcmp(boot, vol->boot().data(), sizeof boot) == 0;
        }
        if (same) return 0;
        vol.reset();
    }
    return mount(st);
}

void ImageDrive::touch() {
    struct stat st {};
    if (vol && ::fstat(vol->fd(), &st) == 0 && !device_) id_ = medium_id(st);
}

// ---- Lookup ------------------------------------------------------------------------------

// Index of the in-use slot named `name` (files and directories; labels, "."
// and ".." never match), or -1.
long fat_find_name(const FatDir& dir, const std::string& name) {
    for (const FatSlot& s : dir.slots) {
        if (fat_slot_is_end(s)) break;
        if (!fat_slot_in_use(s) || fat_is_label(s) || s.raw[0] == '.') continue;
        if (names_equal(fat_slot_name(s), name)) return long(s.index);
    }
    return -1;
}

// Finds the directory `path[0..depth)`: its first cluster (0 = root), or 3.
int fat_find_dir(FatVolume& v, const DosPath& path, size_t depth, uint32_t& cluster) {
    cluster = 0;
    for (size_t i = 0; i < depth; ++i) {
        FatDir d;
        if (int r = v.read_dir(cluster, d)) return r;
        const long at = fat_find_name(d, path[i]);
        if (at < 0 || !fat_is_dir(d.slots[size_t(at)])) return DOSERR_PATH_NOT_FOUND;
        cluster = fat_first_cluster(d.slots[size_t(at)].raw);
        if (cluster == 0) return crit_result(CRIT_READ_FAULT);  // a sub-directory without clusters
    }
    return 0;
}

// Reads the parent directory of `file` and finds the file's slot in it: 0
// with index set, 2 when the name is missing, 3 when the parent is.
int fat_find_entry(FatVolume& v, const DosPath& file, FatDir& parent, long& index) {
    index = -1;
    if (file.empty()) return DOSERR_FILE_NOT_FOUND;
    uint32_t cluster = 0;
    if (int r = fat_find_dir(v, file, file.size() - 1, cluster)) return r;
    if (int r = v.read_dir(cluster, parent)) return r;
    index = fat_find_name(parent, file.back());
    return index < 0 ? DOSERR_FILE_NOT_FOUND : 0;
}

// Marks a slot and the long-name parts before it deleted: the short entry
// first, so that an interruption leaves at worst orphaned long-name parts.
int fat_delete_slot(FatVolume& v, FatDir& dir, size_t index) {
    FatSlot& s = dir.slots[index];
    s.raw[0] = 0xE5;
    if (int r = v.write_slot(s)) return r;
    for (size_t i = s.lfn_first; i < index; ++i) {
        dir.slots[i].raw[0] = 0xE5;
        if (int r = v.write_slot(dir.slots[i])) return r;
    }
    return 0;
}

}  // namespace platform
