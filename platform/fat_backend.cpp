// FAT12/FAT16 images and block devices as drives: path lookup, directory
// listing, files and the directory operations over a FatVolume.
//
// The medium is mounted lazily and checked again at the start of every
// operation: an image file that is gone is "not ready"; one whose device,
// inode, size or modification time changed, or whose boot sector differs, is a
// new medium, so the cached FAT is dropped and the volume mounted afresh. A
// block device with no file open is opened afresh for every operation, so the
// kernel's disk-change check runs. Files opened on a medium that has since
// changed fail with "general failure" instead of writing into the new one.
#include "platform/fat_volume.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <new>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kNotReady = crit_result(CRIT_NOT_READY);
constexpr int kWriteProtect = crit_result(CRIT_WRITE_PROTECT);
constexpr int kChanged = crit_result(CRIT_GENERAL_FAILURE);
constexpr uint8_t kCreateAttribs = DOSATTR_READONLY | DOSATTR_HIDDEN | DOSATTR_SYSTEM;

// The current local date and time of the DOS clock (so that a test's fake
// clock stamps files too), packed as DOS keeps them (1980-2107).
void dos_now(uint16_t& date, uint16_t& time) {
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

void stamp(uint8_t* e, uint16_t date, uint16_t time) {
    fat_put16(e + kEntTime, time);
    fat_put16(e + kEntDate, date);
}
void stamp_now(uint8_t* e) {
    uint16_t d = 0, t = 0;
    dos_now(d, t);
    stamp(e, d, t);
}

bool is_label(const FatSlot& s) { return (s.raw[kEntAttr] & DOSATTR_VOLUME) != 0; }
bool is_dir(const FatSlot& s) { return (s.raw[kEntAttr] & DOSATTR_DIRECTORY) != 0; }
uint32_t first_cluster(const uint8_t* e) { return fat_get16(e + kEntCluster); }
uint32_t entry_size(const uint8_t* e) { return fat_get32(e + kEntSize); }

bool names_equal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// Index of the in-use slot named `name` (files and directories; labels, "."
// and ".." never match), or -1.
long find_name(const FatDir& dir, const std::string& name) {
    for (const FatSlot& s : dir.slots) {
        if (fat_slot_is_end(s)) break;
        if (!fat_slot_in_use(s) || is_label(s) || s.raw[0] == '.') continue;
        if (names_equal(fat_slot_name(s), name)) return long(s.index);
    }
    return -1;
}

// Runs fn, turning an allocation failure into DOS error 8.
template <typename Fn>
int guarded(Fn&& fn) {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return DOSERR_NO_MEMORY;
    }
}

// ---- The drive's shared state -------------------------------------------------------

// What identifies the medium between two operations.
struct MediumId {
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtime_s = 0, mtime_ns = 0;
};

MediumId medium_id(const struct stat& st) {
    return MediumId{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                    int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}
bool same_id(const MediumId& a, const MediumId& b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime_s == b.mtime_s &&
           a.mtime_ns == b.mtime_ns;
}

class ImageDrive {
public:
    explicit ImageDrive(std::string path) : path_(std::move(path)) {}

    // Makes sure the current medium is mounted; 0 or a critical result.
    int use();
    // Records the medium's new size and time after a write of our own.
    void touch();
    std::shared_ptr<FatVolume> vol;

private:
    int mount(const struct stat& st);
    int open_medium(const struct stat& st, int& fd, bool& read_only, uint64_t& bytes);

    std::string path_;
    MediumId id_;
    bool device_ = false;
};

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

// Finds the directory `path[0..depth)`: its first cluster (0 = root), or 3.
int find_dir(FatVolume& v, const DosPath& path, size_t depth, uint32_t& cluster) {
    cluster = 0;
    for (size_t i = 0; i < depth; ++i) {
        FatDir d;
        if (int r = v.read_dir(cluster, d)) return r;
        const long at = find_name(d, path[i]);
        if (at < 0 || !is_dir(d.slots[size_t(at)])) return DOSERR_PATH_NOT_FOUND;
        cluster = first_cluster(d.slots[size_t(at)].raw);
        if (cluster == 0) return crit_result(CRIT_READ_FAULT);  // a sub-directory without clusters
    }
    return 0;
}

// Reads the parent directory of `file` and finds the file's slot in it: 0
// with index set, 2 when the name is missing, 3 when the parent is.
int find_entry(FatVolume& v, const DosPath& file, FatDir& parent, long& index) {
    index = -1;
    if (file.empty()) return DOSERR_FILE_NOT_FOUND;
    uint32_t cluster = 0;
    if (int r = find_dir(v, file, file.size() - 1, cluster)) return r;
    if (int r = v.read_dir(cluster, parent)) return r;
    index = find_name(parent, file.back());
    return index < 0 ? DOSERR_FILE_NOT_FOUND : 0;
}

// Marks a slot and the long-name parts before it deleted: the short entry
// first, so that an interruption leaves at worst orphaned long-name parts.
int delete_slot(FatVolume& v, FatDir& dir, size_t index) {
    FatSlot& s = dir.slots[index];
    s.raw[0] = 0xE5;
    if (int r = v.write_slot(s)) return r;
    for (size_t i = s.lfn_first; i < index; ++i) {
        dir.slots[i].raw[0] = 0xE5;
        if (int r = v.write_slot(dir.slots[i])) return r;
    }
    return 0;
}

// ---- Files ---------------------------------------------------------------------------

class FatFile final : public DriveFile {
public:
    FatFile(std::shared_ptr<ImageDrive> drive, const FatSlot& slot, OpenAccess access)
        : drive_(std::move(drive)), vol_(drive_->vol), entry_off_(slot.offset), access_(access) {
        std::memcpy(name_, slot.raw, 11);
        if (access_ != OpenAccess::read) vol_->writers.insert(entry_off_);
    }
    ~FatFile() override { close(); }

    int read(void* buf, uint32_t n, uint32_t& got) override;
    int write(const void* buf, uint32_t n, uint32_t& put) override;
    int seek(int64_t offset, int whence, uint32_t& pos) override;
    int length(uint32_t& size) override;
    int truncate_here() override;
    int get_time(uint16_t& date, uint16_t& time) override;
    int set_time(uint16_t date, uint16_t time) override;
    int close() override;

private:
    int begin();
    int file_chain(std::vector<uint32_t>& out);
    int transfer(const std::vector<uint32_t>& chain, uint32_t from, uint32_t n, uint8_t* rd,
                 const uint8_t* wr, bool zeros);
    int extend_and_write(uint32_t start, const uint8_t* data, uint32_t n, uint32_t& put);
    int shrink(uint32_t new_size);
    int save_entry();

    std::shared_ptr<ImageDrive> drive_;
    std::shared_ptr<FatVolume> vol_;
    uint64_t entry_off_ = 0;
    uint8_t name_[11] = {};
    uint8_t entry_[32] = {};
    OpenAccess access_ = OpenAccess::read;
    uint32_t pos_ = 0;
    bool written_ = false;
    bool time_set_ = false;
    bool closed_ = false;
};

// Checks the medium and re-reads the file's directory entry, which other
// handles of the same file may have changed.
int FatFile::begin() {
    if (closed_) return DOSERR_INVALID_HANDLE;
    if (int r = drive_->use()) return r;
    if (drive_->vol != vol_) return kChanged;
    if (int r = vol_->read_at(entry_off_, entry_, 32)) return r;
    if (std::memcmp(entry_, name_, 11) != 0) return DOSERR_INVALID_HANDLE;  // deleted or renamed
    return 0;
}

int FatFile::file_chain(std::vector<uint32_t>& out) {
    if (int r = vol_->chain(first_cluster(entry_), out)) return r;
    const uint32_t cb = vol_->layout().cluster_bytes;
    // A size beyond the chain is damage: refuse rather than read other files.
    if (uint64_t(out.size()) * cb < entry_size(entry_)) return crit_result(CRIT_READ_FAULT);
    return 0;
}

// Reads into rd, writes wr, or writes zeros over bytes [from, from + n) of
// the file, whose clusters are `chain`.
int FatFile::transfer(const std::vector<uint32_t>& chain, uint32_t from, uint32_t n, uint8_t* rd,
                      const uint8_t* wr, bool zeros) {
    const uint32_t cb = vol_->layout().cluster_bytes;
    uint64_t pos = from;
    uint32_t done = 0;
    while (done < n) {
        const size_t k = size_t(pos / cb);
        if (k >= chain.size()) return crit_result(CRIT_READ_FAULT);
        const uint32_t in = uint32_t(pos % cb);
        const uint32_t part = std::min<uint32_t>(cb - in, n - done);
        const uint64_t off = vol_->cluster_offset(chain[k]) + in;
        int r = rd ? vol_->read_at(off, rd + done, part)
                   : zeros ? vol_->write_zeros(off, part) : vol_->write_at(off, wr + done, part);
        if (r != 0) return r;
        done += part;
        pos += part;
    }
    return 0;
}

int FatFile::save_entry() {
    int r = vol_->write_at(entry_off_, entry_, 32);
    drive_->touch();
    return r;
}

int FatFile::read(void* buf, uint32_t n, uint32_t& got) {
    got = 0;
    return guarded([&] {
        if (int r = begin()) return r;
        if (access_ == OpenAccess::write) return int(DOSERR_ACCESS_DENIED);
        const uint32_t size = entry_size(entry_);
        if (pos_ >= size || n == 0) return 0;
        const uint32_t count = std::min(n, size - pos_);
        std::vector<uint32_t> chain;
        if (int r = file_chain(chain)) return r;
        if (int r = transfer(chain, pos_, count, static_cast<uint8_t*>(buf), nullptr, false)) return r;
        got = count;
        pos_ += count;
        return 0;
    });
}

// Writes n bytes at `start` (zeros over any gap after the old end), taking
// as many new clusters as the disk has: put tells how many bytes were
// written. Data first, then the FAT, then the entry's cluster and size.
int FatFile::extend_and_write(uint32_t start, const uint8_t* data, uint32_t n, uint32_t& put) {
    put = 0;
    if (uint64_t(start) + n > 0xFFFFFFFFu) n = 0xFFFFFFFFu - start;
    const uint32_t size = entry_size(entry_);
    const uint32_t cb = vol_->layout().cluster_bytes;
    std::vector<uint32_t> chain;
    if (int r = file_chain(chain)) return r;
    const uint64_t end = uint64_t(start) + n;
    const uint64_t need = (end + cb - 1) / cb;
    const uint32_t last = chain.empty() ? 0 : chain.back();
    std::vector<uint32_t> taken;
    if (need > chain.size()) taken = vol_->allocate(uint32_t(need - chain.size()), last);
    chain.insert(chain.end(), taken.begin(), taken.end());
    const uint64_t reach = std::min<uint64_t>(end, uint64_t(chain.size()) * cb);
    if (reach < start || (reach == start && n > 0)) {
        vol_->undo_allocate(taken, last);
        return 0;  // no room even for the first byte
    }
    int r = 0;
    if (start > size) r = transfer(chain, size, start - size, nullptr, nullptr, true);
    if (r == 0 && data) r = transfer(chain, start, uint32_t(reach - start), nullptr, data, false);
    if (r != 0) {
        vol_->undo_allocate(taken, last);
        return r;
    }
    if (!taken.empty())
        if (int rf = vol_->flush_fat()) return rf;
    if (first_cluster(entry_) == 0 && !chain.empty()) fat_put16(entry_ + kEntCluster, chain[0]);
    fat_put32(entry_ + kEntSize, std::max<uint32_t>(size, uint32_t(reach)));
    entry_[kEntAttr] |= DOSATTR_ARCHIVE;
    written_ = true;
    if (int re = save_entry()) return re;
    put = uint32_t(reach - start);
    return 0;
}

int FatFile::write(const void* buf, uint32_t n, uint32_t& put) {
    put = 0;
    return guarded([&] {
        if (int r = begin()) return r;
        if (access_ == OpenAccess::read) return int(DOSERR_ACCESS_DENIED);
        if (n == 0) return 0;
        if (int r = extend_and_write(pos_, static_cast<const uint8_t*>(buf), n, put)) return r;
        pos_ += put;
        return 0;
    });
}

int FatFile::seek(int64_t offset, int whence, uint32_t& pos) {
    return guarded([&] {
        int64_t base = 0;
        if (whence == DOS_SEEK_CUR) {
            base = pos_;
        } else if (whence == DOS_SEEK_END) {
            if (int r = begin()) return r;
            base = entry_size(entry_);
        } else if (whence != DOS_SEEK_SET) {
            return int(DOSERR_INVALID_FUNCTION);
        }
        const int64_t to = base + offset;
        if (to < 0 || to > int64_t(0xFFFFFFFF)) return int(DOSERR_INVALID_FUNCTION);
        pos_ = uint32_t(to);
        pos = pos_;
        return 0;
    });
}

int FatFile::length(uint32_t& size) {
    return guarded([&] {
        if (int r = begin()) return r;
        size = entry_size(entry_);
        return 0;
    });
}

// Cuts the file to new_size: the entry first, then the freed clusters.
int FatFile::shrink(uint32_t new_size) {
    std::vector<uint32_t> chain;
    if (int r = file_chain(chain)) return r;
    const uint32_t cb = vol_->layout().cluster_bytes;
    const size_t keep = (uint64_t(new_size) + cb - 1) / cb;
    fat_put32(entry_ + kEntSize, new_size);
    if (keep == 0) fat_put16(entry_ + kEntCluster, 0);
    entry_[kEntAttr] |= DOSATTR_ARCHIVE;
    written_ = true;
    if (int r = save_entry()) return r;
    if (keep >= chain.size()) return 0;
    vol_->free_chain(chain, keep);
    int r = vol_->flush_fat();
    drive_->touch();
    return r;
}

int FatFile::truncate_here() {
    return guarded([&] {
        if (int r = begin()) return r;
        if (access_ == OpenAccess::read) return int(DOSERR_ACCESS_DENIED);
        const uint32_t size = entry_size(entry_);
        if (pos_ < size) return shrink(pos_);
        if (pos_ == size) return 0;
        uint32_t put = 0;
        if (int r = extend_and_write(pos_, nullptr, 0, put)) return r;
        return entry_size(entry_) == pos_ ? 0 : int(DOSERR_DISK_FULL);
    });
}

int FatFile::get_time(uint16_t& date, uint16_t& time) {
    return guarded([&] {
        if (int r = begin()) return r;
        date = fat_get16(entry_ + kEntDate);
        time = fat_get16(entry_ + kEntTime);
        return 0;
    });
}

int FatFile::set_time(uint16_t date, uint16_t time) {
    return guarded([&] {
        if (int r = begin()) return r;
        if (vol_->read_only()) return kWriteProtect;
        stamp(entry_, date, time);
        time_set_ = true;
        return save_entry();
    });
}

int FatFile::close() {
    if (closed_) return 0;
    return guarded([&] {
        int r = 0;
        if (written_ && !time_set_) {
            r = begin();
            if (r == 0) {
                stamp_now(entry_);
                r = save_entry();
            }
        }
        if ((written_ || time_set_) && r == 0) r = vol_->sync();
        vol_->writers.erase(entry_off_);
        closed_ = true;
        return r;
    });
}

// ---- The drive ----------------------------------------------------------------------

class ImageBackend final : public DriveBackend {
public:
    explicit ImageBackend(const std::string& path) : drive_(std::make_shared<ImageDrive>(path)) {}

    int check_ready() override;
    int list(const DosPath& dir, std::vector<DirItem>& out) override;
    int open(const DosPath& file, OpenAccess access, std::unique_ptr<DriveFile>& out) override;
    int create(const DosPath& file, uint8_t attrib, bool exclusive,
               std::unique_ptr<DriveFile>& out) override;
    int remove(const DosPath& file) override;
    int rename(const DosPath& from, const DosPath& to) override;
    int make_dir(const DosPath& dir) override;
    int remove_dir(const DosPath& dir) override;
    int disk_free(DosDiskFree& out) override;
    bool removable() const override { return true; }
    bool identity(const DosPath& file, uint64_t& dev, uint64_t& ino) override;
    std::string host_path(const DosPath&) override { return {}; }
    int find(const DosPath& path, DirItem& out) override;
    int replace(const DosPath& from, const DosPath& to) override;

private:
    // The mounted volume after use(), or null with r set.
    FatVolume* volume(int& r) {
        r = drive_->use();
        return r == 0 ? drive_->vol.get() : nullptr;
    }
    int finish(FatVolume& v, int r);
    int truncate_existing(FatVolume& v, FatDir& dir, size_t index, uint8_t attrib);
    int new_entry(FatVolume& v, FatDir& dir, const uint8_t name[11], uint8_t attrib, size_t& index);
    int rename_in_place(FatVolume& v, FatDir& dir, size_t index, const uint8_t name[11]);
    int move_entry(FatVolume& v, FatDir& from_dir, size_t index, uint32_t to_cluster,
                   const uint8_t name[11]);

    std::shared_ptr<ImageDrive> drive_;
};

// Ends a changing operation: the new medium time is recorded and the image
// flushed, as DOS commits a directory change.
int ImageBackend::finish(FatVolume& v, int r) {
    drive_->touch();
    const int rs = v.sync();
    return r != 0 ? r : rs;
}

int ImageBackend::check_ready() {
    const int r = drive_->use();
    return r == kNotReady ? r : 0;
}

DirItem item_of(const FatSlot& s) {
    DirItem item;
    item.name = fat_slot_name(s);
    item.attrib = s.raw[kEntAttr];
    item.time = fat_get16(s.raw + kEntTime);
    item.date = fat_get16(s.raw + kEntDate);
    item.size = entry_size(s.raw);
    return item;
}

int ImageBackend::list(const DosPath& dir, std::vector<DirItem>& out) {
    out.clear();
    return guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        uint32_t cluster = 0;
        if ((r = find_dir(*v, dir, dir.size(), cluster))) return r;
        FatDir d;
        if ((r = v->read_dir(cluster, d))) return r;
        for (const FatSlot& s : d.slots) {
            if (fat_slot_is_end(s)) break;
            if (!fat_slot_in_use(s) || (is_label(s) && cluster != 0)) continue;
            out.push_back(item_of(s));
        }
        return 0;
    });
}

int ImageBackend::find(const DosPath& path, DirItem& out) {
    return guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        if (path.empty()) {
            out = DirItem{};
            out.attrib = DOSATTR_DIRECTORY;
            return 0;
        }
        FatDir d;
        long at = -1;
        if ((r = find_entry(*v, path, d, at))) return r;
        out = item_of(d.slots[size_t(at)]);
        return 0;
    });
}

int ImageBackend::open(const DosPath& file, OpenAccess access, std::unique_ptr<DriveFile>& out) {
    out.reset();
    return guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        FatDir d;
        long at = -1;
        if ((r = find_entry(*v, file, d, at))) return r;
        const FatSlot& s = d.slots[size_t(at)];
        if (is_dir(s)) return int(DOSERR_ACCESS_DENIED);
        if (access != OpenAccess::read) {
            if (s.raw[kEntAttr] & DOSATTR_READONLY) return int(DOSERR_ACCESS_DENIED);
            if (v->read_only()) return kWriteProtect;
            if (v->writers.count(s.offset)) return int(DOSERR_SHARING_VIOLATION);
        }
        out = std::make_unique<FatFile>(drive_, s, access);
        return 0;
    });
}

// Empties an existing file for create: the entry first, then the FAT.
int ImageBackend::truncate_existing(FatVolume& v, FatDir& dir, size_t index, uint8_t attrib) {
    FatSlot& s = dir.slots[index];
    std::vector<uint32_t> chain;
    const int rc = v.chain(first_cluster(s.raw), chain);
    fat_put16(s.raw + kEntCluster, 0);
    fat_put32(s.raw + kEntSize, 0);
    s.raw[kEntAttr] = uint8_t((attrib & kCreateAttribs) | DOSATTR_ARCHIVE);
    stamp_now(s.raw);
    if (int r = v.write_slot(s)) return r;
    if (rc != 0) return 0;  // a damaged old chain is left as lost clusters
    v.free_chain(chain, 0);
    return v.flush_fat();
}

int ImageBackend::new_entry(FatVolume& v, FatDir& dir, const uint8_t name[11], uint8_t attrib,
                            size_t& index) {
    if (int r = v.free_slot(dir, index)) return r;
    FatSlot& s = dir.slots[index];
    std::memset(s.raw, 0, 32);
    std::memcpy(s.raw, name, 11);
    s.raw[kEntAttr] = attrib;
    stamp_now(s.raw);
    return v.write_slot(s);
}

int ImageBackend::create(const DosPath& file, uint8_t attrib, bool exclusive,
                         std::unique_ptr<DriveFile>& out) {
    out.reset();
    return guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        if (file.empty()) return int(DOSERR_ACCESS_DENIED);
        FatDir d;
        long at = -1;
        r = find_entry(*v, file, d, at);
        if (r != 0 && r != DOSERR_FILE_NOT_FOUND) return r;
        uint8_t name[11];
        if (!fat_make_name(file.back(), name)) return int(DOSERR_PATH_NOT_FOUND);
        size_t index = 0;
        if (at >= 0) {
            const FatSlot& s = d.slots[size_t(at)];
            if (exclusive) return int(DOSERR_FILE_EXISTS);
            if (is_dir(s) || (s.raw[kEntAttr] & DOSATTR_READONLY)) return int(DOSERR_ACCESS_DENIED);
            if (v->writers.count(s.offset)) return int(DOSERR_SHARING_VIOLATION);
            if (v->read_only()) return kWriteProtect;
            index = size_t(at);
            r = truncate_existing(*v, d, index, attrib);
        } else {
            if (v->read_only()) return kWriteProtect;
            r = new_entry(*v, d, name, uint8_t((attrib & kCreateAttribs) | DOSATTR_ARCHIVE), index);
        }
        if ((r = finish(*v, r))) return r;
        out = std::make_unique<FatFile>(drive_, d.slots[index], OpenAccess::read_write);
        return 0;
    });
}

int ImageBackend::remove(const DosPath& file) {
    return guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        FatDir d;
        long at = -1;
        if ((r = find_entry(*v, file, d, at))) return r;
        const FatSlot& s = d.slots[size_t(at)];
        if (is_dir(s) || (s.raw[kEntAttr] & DOSATTR_READONLY)) return int(DOSERR_ACCESS_DENIED);
        if (v->writers.count(s.offset)) return int(DOSERR_SHARING_VIOLATION);
        if (v->read_only()) return kWriteProtect;
        std::vector<uint32_t> chain;
        const int rc = v->chain(first_cluster(s.raw), chain);
        r = delete_slot(*v, d, size_t(at));
        if (r == 0 && rc == 0) {
            v->free_chain(chain, 0);
            r = v->flush_fat();
        }
        return finish(*v, r);
    });
}

// Renames within one directory: the long-name parts go, the slot stays.
int ImageBackend::rename_in_place(FatVolume& v, FatDir& dir, size_t index, const uint8_t name[11]) {
    FatSlot& s = dir.slots[index];
    for (size_t i = s.lfn_first; i < index; ++i) {
        dir.slots[i].raw[0] = 0xE5;
        if (int r = v.write_slot(dir.slots[i])) return r;
    }
    std::memcpy(s.raw, name, 11);
    return v.write_slot(s);
}

// Moves a file's entry to another directory. The old entry goes first, so
// that an interruption leaves a lost chain rather than two owners of it.
int ImageBackend::move_entry(FatVolume& v, FatDir& from_dir, size_t index, uint32_t to_cluster,
                             const uint8_t name[11]) {
    FatDir to;
    if (int r = v.read_dir(to_cluster, to)) return r;
    size_t slot = 0;
    if (int r = v.free_slot(to, slot)) return r;
    uint8_t raw[32];
    std::memcpy(raw, from_dir.slots[index].raw, 32);
    std::memcpy(raw, name, 11);
    if (int r = delete_slot(v, from_dir, index)) return r;
    std::memcpy(to.slots[slot].raw, raw, 32);
    return v.write_slot(to.slots[slot]);
}

int ImageBackend::rename(const DosPath& from, const DosPath& to) {
    return guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        FatDir d;
        long at = -1;
        if ((r = find_entry(*v, from, d, at))) return r;
        if (to.empty()) return int(DOSERR_ACCESS_DENIED);
        uint32_t to_cluster = 0;
        if ((r = find_dir(*v, to, to.size() - 1, to_cluster))) return r;
        FatDir target;
        if ((r = v->read_dir(to_cluster, target))) return r;
        if (find_name(target, to.back()) >= 0) return int(DOSERR_ACCESS_DENIED);
        uint8_t name[11];
        if (!fat_make_name(to.back(), name)) return int(DOSERR_PATH_NOT_FOUND);
        const bool same_dir = to_cluster == d.cluster;
        // A directory keeps its parent: its ".." entry would have to follow.
        if (!same_dir && is_dir(d.slots[size_t(at)])) return int(DOSERR_ACCESS_DENIED);
        if (v->writers.count(d.slots[size_t(at)].offset)) return int(DOSERR_SHARING_VIOLATION);
        if (v->read_only()) return kWriteProtect;
        r = same_dir ? rename_in_place(*v, d, size_t(at), name)
                     : move_entry(*v, d, size_t(at), to_cluster, name);
        return finish(*v, r);
    });
}

// Puts from's file under the existing name `to`. The steps keep the old
// contents reachable until the new ones have its name: from's entry goes
// first (its chain is then lost, not shared), then to's entry takes over
// from's cluster, size, attributes and date, then to's old chain is freed.
int ImageBackend::replace(const DosPath& from, const DosPath& to) {
    return guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        FatDir fd, td;
        long fa = -1, ta = -1;
        if ((r = find_entry(*v, from, fd, fa))) return r;
        r = find_entry(*v, to, td, ta);
        if (r == DOSERR_FILE_NOT_FOUND) return rename(from, to);
        if (r != 0) return r;
        if (fd.slots[size_t(fa)].offset == td.slots[size_t(ta)].offset) return 0;
        FatSlot& old = td.slots[size_t(ta)];
        const FatSlot& src = fd.slots[size_t(fa)];
        if (is_dir(old) || is_dir(src) || (old.raw[kEntAttr] & DOSATTR_READONLY))
            return int(DOSERR_ACCESS_DENIED);
        if (v->writers.count(old.offset) || v->writers.count(src.offset))
            return int(DOSERR_SHARING_VIOLATION);
        if (v->read_only()) return kWriteProtect;
        std::vector<uint32_t> old_chain;
        const int rc = v->chain(first_cluster(old.raw), old_chain);
        uint8_t body[21];
        std::memcpy(body, src.raw + 11, sizeof body);
        if ((r = delete_slot(*v, fd, size_t(fa)))) return finish(*v, r);
        // The same directory read twice: the to-slot's copy is current.
        std::memcpy(old.raw + 11, body, sizeof body);
        if ((r = v->write_slot(old))) return finish(*v, r);
        if (rc == 0) {
            v->free_chain(old_chain, 0);
            r = v->flush_fat();
        }
        return finish(*v, r);
    });
}

// Takes a cluster for a new directory under `parent` and writes its "." and
// ".." entries (then zeros), then the FAT; `dot` gets the "." entry.
int new_dir_cluster(FatVolume& v, uint32_t parent, uint8_t dot[32]) {
    const std::vector<uint32_t> got = v.allocate(1, 0);
    if (got.empty()) return DOSERR_ACCESS_DENIED;
    std::vector<uint8_t> buf(v.layout().cluster_bytes, 0);
    for (int i = 0; i < 2; ++i) {
        uint8_t* e = &buf[size_t(i) * 32];
        std::memset(e, ' ', 11);
        std::memset(e, '.', size_t(i) + 1);
        e[kEntAttr] = DOSATTR_DIRECTORY;
        stamp_now(e);
        fat_put16(e + kEntCluster, i == 0 ? got[0] : parent);
    }
    int r = v.write_at(v.cluster_offset(got[0]), buf.data(), buf.size());
    if (r == 0) r = v.flush_fat();
    if (r != 0) {
        v.undo_allocate(got, 0);
        return r;
    }
    std::memcpy(dot, buf.data(), 32);
    return 0;
}

int ImageBackend::make_dir(const DosPath& dir) {
    return guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        if (dir.empty()) return int(DOSERR_ACCESS_DENIED);
        FatDir parent;
        long at = -1;
        r = find_entry(*v, dir, parent, at);
        if (r == 0) return int(DOSERR_ACCESS_DENIED);
        if (r != DOSERR_FILE_NOT_FOUND) return r;
        uint8_t name[11];
        if (!fat_make_name(dir.back(), name)) return int(DOSERR_PATH_NOT_FOUND);
        if (v->read_only()) return kWriteProtect;
        size_t index = 0;
        if ((r = v->free_slot(parent, index))) return finish(*v, r);
        uint8_t dot[32] = {};
        if ((r = new_dir_cluster(*v, parent.cluster, dot))) return finish(*v, r);
        FatSlot& s = parent.slots[index];
        std::memcpy(s.raw, dot, 32);  // the times and cluster of "."
        std::memcpy(s.raw, name, 11);
        return finish(*v, v->write_slot(s));
    });
}

int ImageBackend::remove_dir(const DosPath& dir) {
    return guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        if (dir.empty()) return int(DOSERR_ACCESS_DENIED);
        FatDir parent;
        long at = -1;
        r = find_entry(*v, dir, parent, at);
        if (r == DOSERR_FILE_NOT_FOUND || (r == 0 && !is_dir(parent.slots[size_t(at)])))
            return int(DOSERR_PATH_NOT_FOUND);
        if (r != 0) return r;
        const FatSlot& s = parent.slots[size_t(at)];
        if (first_cluster(s.raw) == 0) return crit_result(CRIT_READ_FAULT);
        FatDir child;
        if ((r = v->read_dir(first_cluster(s.raw), child))) return r;
        for (const FatSlot& c : child.slots) {
            if (fat_slot_is_end(c)) break;
            if (fat_slot_in_use(c) && c.raw[0] != '.') return int(DOSERR_ACCESS_DENIED);
        }
        if (v->read_only()) return kWriteProtect;
        r = delete_slot(*v, parent, size_t(at));
        if (r == 0) {
            v->free_chain(child.chain, 0);
            r = v->flush_fat();
        }
        return finish(*v, r);
    });
}

int ImageBackend::disk_free(DosDiskFree& out) {
    return guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        const FatLayout& l = v->layout();
        out.total_clusters = l.clusters;
        out.avail_clusters = v->free_clusters();
        out.sectors_per_cluster = l.sectors_per_cluster;
        out.bytes_per_sector = l.bytes_per_sector;
        return 0;
    });
}

bool ImageBackend::identity(const DosPath& file, uint64_t& dev, uint64_t& ino) {
    return guarded([&] {
               int r = 0;
               FatVolume* v = volume(r);
               if (!v) return 1;
               FatDir d;
               long at = -1;
               if (find_entry(*v, file, d, at) != 0) return 1;
               struct stat st {};
               if (::fstat(v->fd(), &st) != 0) return 1;
               // A name space of its own per image: the top bit keeps it
               // apart from host inodes, the slot offset tells files apart.
               dev = (uint64_t(st.st_dev) << 40 ^ uint64_t(st.st_ino)) | (uint64_t(1) << 63);
               ino = d.slots[size_t(at)].offset;
               return 0;
           }) == 0;
}

}  // namespace

// ---- Public -------------------------------------------------------------------------

std::unique_ptr<DriveBackend> make_image_backend(const std::string& host_path) {
    try {
        return std::make_unique<ImageBackend>(host_path);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace platform
