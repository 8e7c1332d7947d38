// Files on FAT drives: reads and writes through the cluster chain, growth,
// truncation and time stamps, each call leaving the medium consistent.
#include "platform/fat_drive.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Serves one open handle on a FAT file by re-reading its directory entry before using it, so
// several handles on one file agree on size and clusters. Operations that need the entry call
// begin(), which loads entry_. They then change that copy and put it back through save_entry().
// Data moves through file_chain() and transfer(), while growth and cutting differ in the order
// they write data, FAT and entry. The position belongs to the handle, whereas the writers and
// shared registrations live in the volume, keyed by the entry's offset, and last from construction
// to close().
class FatFile final : public DriveFile {
public:
    FatFile(std::shared_ptr<ImageDrive> drive, const FatSlot& slot, OpenAccess access,
            bool deny_write)
        : drive_(std::move(drive)), vol_(drive_->vol), entry_off_(slot.offset), access_(access),
          deny_write_(deny_write) {
        std::memcpy(name_, slot.raw, 11);
        if (access_ != OpenAccess::read) vol_->writers.insert(entry_off_);
        if (deny_write_) vol_->shared.insert(entry_off_);
    }
    // The result of close() is lost here, so a caller that needs to know about a failed stamp or
    // sync has to call close() itself first.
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
    // The volume the file was opened on. Holding it raises the use count that ImageDrive::use()
    // checks, so a block device with open files is not mounted afresh at every operation.
    std::shared_ptr<FatVolume> vol_;
    uint64_t entry_off_ = 0;
    // Raw 11-byte name at opening; with entry_off_ it tells whether the directory slot still
    // belongs to this file.
    uint8_t name_[11] = {};
    uint8_t entry_[32] = {};
    OpenAccess access_ = OpenAccess::read;
    bool deny_write_ = false;
    uint32_t pos_ = 0;
    bool written_ = false;
    // Once set, close() keeps the explicit stamp, even if writes follow it.
    bool time_set_ = false;
    bool closed_ = false;
};

// Checks the medium and re-reads the file's directory entry, which other
// handles of the same file may have changed.
int FatFile::begin() {
    if (closed_) return DOSERR_INVALID_HANDLE;
    if (int r = drive_->use()) return r;
    // use() may just have mounted another medium, on which the old entry offset and cluster
    // numbers mean nothing.
    if (drive_->vol != vol_) return kChanged;
    if (int r = vol_->read_at(entry_off_, entry_, 32)) return r;
    if (std::memcmp(entry_, name_, 11) != 0) return DOSERR_INVALID_HANDLE;  // deleted or renamed
    return 0;
}

int FatFile::file_chain(std::vector<uint32_t>& out) {
    if (int r = vol_->chain(fat_first_cluster(entry_), out)) return r;
    const uint32_t cb = vol_->layout().cluster_bytes;
    // A size beyond the chain is damage: refuse rather than read other files.
    if (uint64_t(out.size()) * cb < fat_entry_size(entry_)) return crit_result(CRIT_READ_FAULT);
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
        // With 2048-byte clusters, 2000 bytes from 3000 start in chain[1] at offset 952 and take
        // 1096 bytes, then 904 from the start of chain[2].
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
    // Our own write changes the image's size or time; without recording that, the next use() would
    // take it for a changed medium and drop the volume.
    drive_->touch();
    return r;
}

int FatFile::read(void* buf, uint32_t n, uint32_t& got) {
    got = 0;
    return fat_guarded([&] {
        if (int r = begin()) return r;
        if (access_ == OpenAccess::write) return int(DOSERR_ACCESS_DENIED);
        const uint32_t size = fat_entry_size(entry_);
        if (pos_ >= size || n == 0) return 0;
        // At position 900 of a 1000-byte file, a request for 512 bytes is cut to 100. A position
        // at or past the end has already returned success with got at 0.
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
    // The size field has 32 bits, so the end is capped at 0xFFFFFFFF: from 0xFFFFFFF0, a request
    // for 32 bytes becomes 15.
    if (uint64_t(start) + n > 0xFFFFFFFFu) n = 0xFFFFFFFFu - start;
    const uint32_t size = fat_entry_size(entry_);
    const uint32_t cb = vol_->layout().cluster_bytes;
    std::vector<uint32_t> chain;
    if (int r = file_chain(chain)) return r;
    const uint64_t end = uint64_t(start) + n;
    // Rounds up to whole clusters: an end of 10000 with 4096-byte clusters needs 3.
    const uint64_t need = (end + cb - 1) / cb;
    const uint32_t last = chain.empty() ? 0 : chain.back();
    std::vector<uint32_t> taken;
    if (need > chain.size()) taken = vol_->allocate(uint32_t(need - chain.size()), last);
    chain.insert(chain.end(), taken.begin(), taken.end());
    // A full disk can leave the chain short. If it holds 8192 bytes, a write of 500 at 8000
    // reaches 8192 and stores 192. With n of 0, reaching start exactly counts as success.
    const uint64_t reach = std::min<uint64_t>(end, uint64_t(chain.size()) * cb);
    if (reach < start || (reach == start && n > 0)) {
        vol_->undo_allocate(taken, last);
        return 0;  // no room even for the first byte
    }
    int r = 0;
    // The gap is cleared so that old disk contents don't show up as file data.
    if (start > size) r = transfer(chain, size, start - size, nullptr, nullptr, true);
    if (r == 0 && data) r = transfer(chain, start, uint32_t(reach - start), nullptr, data, false);
    if (r != 0) {
        vol_->undo_allocate(taken, last);
        return r;
    }
    // An interruption after this leaves the entry with its old size, and file_chain() accepts a
    // chain longer than the size needs.
    if (!taken.empty())
        if (int rf = vol_->flush_fat()) return rf;
    if (fat_first_cluster(entry_) == 0 && !chain.empty()) fat_put16(entry_ + kEntCluster, chain[0]);
    // Overwriting inside the file must not shorten it: 100 bytes at 1000 in a 5000-byte file leave
    // the size at 5000.
    fat_put32(entry_ + kEntSize, std::max<uint32_t>(size, uint32_t(reach)));
    entry_[kEntAttr] |= DOSATTR_ARCHIVE;
    written_ = true;
    if (int re = save_entry()) return re;
    put = uint32_t(reach - start);
    return 0;
}

int FatFile::write(const void* buf, uint32_t n, uint32_t& put) {
    put = 0;
    return fat_guarded([&] {
        if (int r = begin()) return r;
        if (access_ == OpenAccess::read) return int(DOSERR_ACCESS_DENIED);
        if (n == 0) return 0;
        // Success may still mean put is less than n, even 0, when the disk is full; the position
        // advances by what was stored.
        if (int r = extend_and_write(pos_, static_cast<const uint8_t*>(buf), n, put)) return r;
        pos_ += put;
        return 0;
    });
}

int FatFile::seek(int64_t offset, int whence, uint32_t& pos) {
    return fat_guarded([&] {
        int64_t base = 0;
        if (whence == DOS_SEEK_CUR) {
            base = pos_;
        } else if (whence == DOS_SEEK_END) {
            // The end is taken from the entry on disk, since another handle may have moved it.
            // Positions past the end are allowed; the next write fills the gap.
            if (int r = begin()) return r;
            base = fat_entry_size(entry_);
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
    return fat_guarded([&] {
        if (int r = begin()) return r;
        size = fat_entry_size(entry_);
        return 0;
    });
}

// Cuts the file to new_size: the entry first, then the freed clusters.
int FatFile::shrink(uint32_t new_size) {
    std::vector<uint32_t> chain;
    if (int r = file_chain(chain)) return r;
    const uint32_t cb = vol_->layout().cluster_bytes;
    // With 2048-byte clusters, 2048 bytes keep one cluster, 2049 keep two and 0 keeps none, which
    // also clears the first cluster.
    const size_t keep = (uint64_t(new_size) + cb - 1) / cb;
    fat_put32(entry_ + kEntSize, new_size);
    if (keep == 0) fat_put16(entry_ + kEntCluster, 0);
    entry_[kEntAttr] |= DOSATTR_ARCHIVE;
    written_ = true;
    // Saved before anything is freed, so an interruption leaves unused clusters at worst, not an
    // entry pointing at clusters free for other files.
    if (int r = save_entry()) return r;
    if (keep >= chain.size()) return 0;
    vol_->free_chain(chain, keep);
    int r = vol_->flush_fat();
    // The FAT was written after save_entry() recorded the medium's state, so it is recorded again.
    drive_->touch();
    return r;
}

int FatFile::truncate_here() {
    return fat_guarded([&] {
        if (int r = begin()) return r;
        if (access_ == OpenAccess::read) return int(DOSERR_ACCESS_DENIED);
        const uint32_t size = fat_entry_size(entry_);
        if (pos_ < size) return shrink(pos_);
        if (pos_ == size) return 0;
        uint32_t put = 0;
        if (int r = extend_and_write(pos_, nullptr, 0, put)) return r;
        // extend_and_write() returns 0 even without room for the gap; the unchanged size is what
        // reveals a full disk.
        return fat_entry_size(entry_) == pos_ ? 0 : int(DOSERR_DISK_FULL);
    });
}

int FatFile::get_time(uint16_t& date, uint16_t& time) {
    return fat_guarded([&] {
        if (int r = begin()) return r;
        // Writes leave the stamp alone until close(), so a handle that has written still reads the
        // earlier time here.
        date = fat_get16(entry_ + kEntDate);
        time = fat_get16(entry_ + kEntTime);
        return 0;
    });
}

int FatFile::set_time(uint16_t date, uint16_t time) {
    return fat_guarded([&] {
        if (int r = begin()) return r;
        if (vol_->read_only()) return kWriteProtect;
        fat_stamp(entry_, date, time);
        time_set_ = true;
        return save_entry();
    });
}

int FatFile::close() {
    if (closed_) return 0;
    return fat_guarded([&] {
        int r = 0;
        if (written_ && !time_set_) {
            // Needs closed_ still false, as begin() refuses a closed handle. If it fails, the
            // error is kept while the registrations below are still released.
            r = begin();
            if (r == 0) {
                fat_stamp_now(entry_);
                r = save_entry();
            }
        }
        if ((written_ || time_set_) && r == 0) r = vol_->sync();
        if (access_ != OpenAccess::read) vol_->writers.erase(entry_off_);  // not another opener's
        vol_->release_lock();
        if (deny_write_) {
            const auto it = vol_->shared.find(entry_off_);
            // Erasing by iterator removes one registration; erasing by key would also drop those
            // of other deny-write readers of the same file.
            if (it != vol_->shared.end()) vol_->shared.erase(it);
            vol_->release_shared();
        }
        closed_ = true;
        return r;
    });
}

}  // namespace

// The drive's medium must already be mounted and the slot must come from it. Only the slot's
// offset and name are copied, so it need not outlive the call.
std::unique_ptr<DriveFile> fat_open_file(std::shared_ptr<ImageDrive> drive, const FatSlot& slot,
                                         OpenAccess access, bool deny_write) {
    return std::make_unique<FatFile>(std::move(drive), slot, access, deny_write);
}

}  // namespace platform
