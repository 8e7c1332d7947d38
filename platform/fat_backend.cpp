// FAT12/FAT16 images and block devices as drives: the directory operations
// of drive_backend.h over a FatVolume, in an order that keeps the medium
// consistent after every call (see fat_volume.h).
//
// The medium is mounted lazily and checked again at the start of every
// operation: an image file that is gone is "not ready"; one whose device,
// inode, size or modification time changed, or whose boot sector differs, is a
// new medium, so the cached FAT is dropped and the volume mounted afresh. A
// block device with no file open is opened afresh for every operation, so the
// kernel's disk-change check runs. Files opened on a medium that has since
// changed fail with "general failure" instead of writing into the new one.
#include "platform/fat_drive.h"

#include <optional>

#include <cstring>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr uint8_t kCreateAttribs = DOSATTR_READONLY | DOSATTR_HIDDEN | DOSATTR_SYSTEM;

class ImageBackend final : public DriveBackend {
public:
    explicit ImageBackend(const std::string& path) : drive_(std::make_shared<ImageDrive>(path)) {}

    int check_ready() override;
    int list(const DosPath& dir, std::vector<DirItem>& out) override;
    int open(const DosPath& file, OpenAccess access, std::unique_ptr<DriveFile>& out) override;
    int open_shared(const DosPath& file, std::unique_ptr<DriveFile>& out) override;
    int create(const DosPath& file, uint8_t attrib, bool exclusive,
               std::unique_ptr<DriveFile>& out) override;
    int remove(const DosPath& file) override;
    int rename(const DosPath& from, const DosPath& to) override;
    int make_dir(const DosPath& dir) override;
    int remove_dir(const DosPath& dir) override;
    int disk_free(DosDiskFree& out) override;
    bool removable() const override { return true; }
    bool write_protected() override {
        return fat_guarded([&] {
                   int r = 0;
                   const FatVolume* v = volume(r);
                   return v && v->read_only() ? 1 : 0;
               }) == 1;
    }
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

// The medium's lock (FatVolume::hold_lock) for one change; a file that the
// change leaves open for writing keeps it until it is closed.
class ChangeLock {
public:
    explicit ChangeLock(FatVolume& v) : v_(v), r_(v.hold_lock()) {}
    ~ChangeLock() { v_.release_lock(); }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;
    int result() const { return r_; }

private:
    FatVolume& v_;
    int r_;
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
    item.size = fat_entry_size(s.raw);
    return item;
}

int ImageBackend::list(const DosPath& dir, std::vector<DirItem>& out) {
    out.clear();
    return fat_guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        uint32_t cluster = 0;
        if ((r = fat_find_dir(*v, dir, dir.size(), cluster))) return r;
        FatDir d;
        if ((r = v->read_dir(cluster, d))) return r;
        for (const FatSlot& s : d.slots) {
            if (fat_slot_is_end(s)) break;
            if (!fat_slot_in_use(s) || (fat_is_label(s) && cluster != 0)) continue;
            out.push_back(item_of(s));
        }
        return 0;
    });
}

int ImageBackend::find(const DosPath& path, DirItem& out) {
    return fat_guarded([&] {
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
        if ((r = fat_find_entry(*v, path, d, at))) return r;
        out = item_of(d.slots[size_t(at)]);
        return 0;
    });
}

int ImageBackend::open(const DosPath& file, OpenAccess access, std::unique_ptr<DriveFile>& out) {
    out.reset();
    return fat_guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        FatDir d;
        long at = -1;
        if ((r = fat_find_entry(*v, file, d, at))) return r;
        const FatSlot& s = d.slots[size_t(at)];
        if (fat_is_dir(s)) return int(DOSERR_ACCESS_DENIED);
        if (access != OpenAccess::read) {
            if (s.raw[kEntAttr] & DOSATTR_READONLY) return int(DOSERR_ACCESS_DENIED);
            if (v->read_only()) return kWriteProtect;
            if (v->busy(s.offset)) return int(DOSERR_SHARING_VIOLATION);
        }
        std::optional<ChangeLock> lock;
        if (access != OpenAccess::read && lock.emplace(*v).result()) return lock->result();
        out = fat_open_file(drive_, s, access);
        return 0;
    });
}

int ImageBackend::open_shared(const DosPath& file, std::unique_ptr<DriveFile>& out) {
    out.reset();
    return fat_guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        FatDir d;
        long at = -1;
        if ((r = fat_find_entry(*v, file, d, at))) return r;
        const FatSlot& s = d.slots[size_t(at)];
        if (fat_is_dir(s)) return int(DOSERR_ACCESS_DENIED);
        if (v->writers.count(s.offset)) return int(DOSERR_SHARING_VIOLATION);
        if ((r = v->hold_shared())) return r;
        out = fat_open_file(drive_, s, OpenAccess::read, true);
        return 0;
    });
}

// Empties an existing file for create: the entry first, then the FAT.
int ImageBackend::truncate_existing(FatVolume& v, FatDir& dir, size_t index, uint8_t attrib) {
    FatSlot& s = dir.slots[index];
    std::vector<uint32_t> chain;
    const int rc = v.chain(fat_first_cluster(s.raw), chain);
    fat_put16(s.raw + kEntCluster, 0);
    fat_put32(s.raw + kEntSize, 0);
    s.raw[kEntAttr] = uint8_t((attrib & kCreateAttribs) | DOSATTR_ARCHIVE);
    fat_stamp_now(s.raw);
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
    fat_stamp_now(s.raw);
    return v.write_slot(s);
}

int ImageBackend::create(const DosPath& file, uint8_t attrib, bool exclusive,
                         std::unique_ptr<DriveFile>& out) {
    out.reset();
    return fat_guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        if (file.empty()) return int(DOSERR_ACCESS_DENIED);
        FatDir d;
        long at = -1;
        r = fat_find_entry(*v, file, d, at);
        if (r != 0 && r != DOSERR_FILE_NOT_FOUND) return r;
        uint8_t name[11];
        if (!fat_make_name(file.back(), name)) return int(DOSERR_PATH_NOT_FOUND);
        size_t index = 0;
        if (at >= 0) {
            const FatSlot& s = d.slots[size_t(at)];
            if (exclusive) return int(DOSERR_FILE_EXISTS);
            if (fat_is_dir(s) || (s.raw[kEntAttr] & DOSATTR_READONLY)) return int(DOSERR_ACCESS_DENIED);
            if (v->busy(s.offset)) return int(DOSERR_SHARING_VIOLATION);
        }
        if (v->read_only()) return kWriteProtect;
        const ChangeLock lock(*v);
        if (lock.result()) return lock.result();
        if (at >= 0) {
            index = size_t(at);
            r = truncate_existing(*v, d, index, attrib);
        } else {
            r = new_entry(*v, d, name, uint8_t((attrib & kCreateAttribs) | DOSATTR_ARCHIVE), index);
        }
        if ((r = finish(*v, r))) return r;
        out = fat_open_file(drive_, d.slots[index], OpenAccess::read_write);
        return 0;
    });
}

int ImageBackend::remove(const DosPath& file) {
    return fat_guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        FatDir d;
        long at = -1;
        if ((r = fat_find_entry(*v, file, d, at))) return r;
        const FatSlot& s = d.slots[size_t(at)];
        if (fat_is_dir(s) || (s.raw[kEntAttr] & DOSATTR_READONLY)) return int(DOSERR_ACCESS_DENIED);
        if (v->busy(s.offset)) return int(DOSERR_SHARING_VIOLATION);
        if (v->read_only()) return kWriteProtect;
        const ChangeLock lock(*v);
        if (lock.result()) return lock.result();
        std::vector<uint32_t> chain;
        const int rc = v->chain(fat_first_cluster(s.raw), chain);
        r = fat_delete_slot(*v, d, size_t(at));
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
    if (int r = fat_delete_slot(v, from_dir, index)) return r;
    std::memcpy(to.slots[slot].raw, raw, 32);
    return v.write_slot(to.slots[slot]);
}

int ImageBackend::rename(const DosPath& from, const DosPath& to) {
    return fat_guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        FatDir d;
        long at = -1;
        if ((r = fat_find_entry(*v, from, d, at))) return r;
        if (to.empty()) return int(DOSERR_ACCESS_DENIED);
        uint32_t to_cluster = 0;
        if ((r = fat_find_dir(*v, to, to.size() - 1, to_cluster))) return r;
        FatDir target;
        if ((r = v->read_dir(to_cluster, target))) return r;
        if (fat_find_name(target, to.back()) >= 0) return int(DOSERR_ACCESS_DENIED);
        uint8_t name[11];
        if (!fat_make_name(to.back(), name)) return int(DOSERR_PATH_NOT_FOUND);
        const bool same_dir = to_cluster == d.cluster;
        // A directory keeps its parent: its ".." entry would have to follow.
        if (!same_dir && fat_is_dir(d.slots[size_t(at)])) return int(DOSERR_ACCESS_DENIED);
        if (v->busy(d.slots[size_t(at)].offset)) return int(DOSERR_SHARING_VIOLATION);
        if (v->read_only()) return kWriteProtect;
        const ChangeLock lock(*v);
        if (lock.result()) return lock.result();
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
    return fat_guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        FatDir fd, td;
        long fa = -1, ta = -1;
        if ((r = fat_find_entry(*v, from, fd, fa))) return r;
        r = fat_find_entry(*v, to, td, ta);
        if (r == DOSERR_FILE_NOT_FOUND) return rename(from, to);
        if (r != 0) return r;
        if (fd.slots[size_t(fa)].offset == td.slots[size_t(ta)].offset) return 0;
        FatSlot& old = td.slots[size_t(ta)];
        const FatSlot& src = fd.slots[size_t(fa)];
        if (fat_is_dir(old) || fat_is_dir(src) || (old.raw[kEntAttr] & DOSATTR_READONLY))
            return int(DOSERR_ACCESS_DENIED);
        if (v->busy(old.offset) || v->busy(src.offset))
            return int(DOSERR_SHARING_VIOLATION);
        if (v->read_only()) return kWriteProtect;
        const ChangeLock lock(*v);
        if (lock.result()) return lock.result();
        std::vector<uint32_t> old_chain;
        const int rc = v->chain(fat_first_cluster(old.raw), old_chain);
        uint8_t body[21];
        std::memcpy(body, src.raw + 11, sizeof body);
        if ((r = fat_delete_slot(*v, fd, size_t(fa)))) return finish(*v, r);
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
        fat_stamp_now(e);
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
    return fat_guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        if (dir.empty()) return int(DOSERR_ACCESS_DENIED);
        FatDir parent;
        long at = -1;
        r = fat_find_entry(*v, dir, parent, at);
        if (r == 0) return int(DOSERR_ACCESS_DENIED);
        if (r != DOSERR_FILE_NOT_FOUND) return r;
        uint8_t name[11];
        if (!fat_make_name(dir.back(), name)) return int(DOSERR_PATH_NOT_FOUND);
        if (v->read_only()) return kWriteProtect;
        const ChangeLock lock(*v);
        if (lock.result()) return lock.result();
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
    return fat_guarded([&] {
        int r = 0;
        FatVolume* v = volume(r);
        if (!v) return r;
        if (dir.empty()) return int(DOSERR_ACCESS_DENIED);
        FatDir parent;
        long at = -1;
        r = fat_find_entry(*v, dir, parent, at);
        if (r == DOSERR_FILE_NOT_FOUND || (r == 0 && !fat_is_dir(parent.slots[size_t(at)])))
            return int(DOSERR_PATH_NOT_FOUND);
        if (r != 0) return r;
        const FatSlot& s = parent.slots[size_t(at)];
        if (fat_first_cluster(s.raw) == 0) return crit_result(CRIT_READ_FAULT);
        FatDir child;
        if ((r = v->read_dir(fat_first_cluster(s.raw), child))) return r;
        for (const FatSlot& c : child.slots) {
            if (fat_slot_is_end(c)) break;
            if (fat_slot_in_use(c) && c.raw[0] != '.') return int(DOSERR_ACCESS_DENIED);
        }
        if (v->read_only()) return kWriteProtect;
        const ChangeLock lock(*v);
        if (lock.result()) return lock.result();
        r = fat_delete_slot(*v, parent, size_t(at));
        if (r == 0) {
            v->free_chain(child.chain, 0);
            r = v->flush_fat();
        }
        return finish(*v, r);
    });
}

int ImageBackend::disk_free(DosDiskFree& out) {
    return fat_guarded([&] {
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
    return fat_guarded([&] {
               int r = 0;
               FatVolume* v = volume(r);
               if (!v) return 1;
               FatDir d;
               long at = -1;
               if (fat_find_entry(*v, file, d, at) != 0) return 1;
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
