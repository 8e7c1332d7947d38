// Internal to platform/: one mounted FAT12/FAT16 medium (an image file or a
// block device) read and written through a file descriptor. fat_backend.cpp
// builds the drive and file objects of drive_backend.h on top of it.
//
// Invariants of a FatVolume:
// - `fat` holds the first FAT copy as it is on the medium, except for entries
//   changed since the last flush_fat(); `fat_dirty` marks their sectors.
//   flush_fat() writes every dirty sector to every FAT copy, so between two
//   completed operations all copies are equal and equal to `fat`.
// - Nothing else is cached: directory sectors and file data are read and
//   written straight through the descriptor.
// - A write operation writes data first, then the FAT, then the directory
//   entry, so that an interruption between two writes leaves at worst lost
//   clusters, never a cross-link or a size larger than the chain.
// All results follow drive_backend.h: 0, a DOS error code or crit_result().
#pragma once

#include "platform/drive_backend.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace platform {

inline uint16_t fat_get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t fat_get32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
inline void fat_put16(uint8_t* p, unsigned v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void fat_put32(uint8_t* p, uint32_t v) { fat_put16(p, v & 0xFFFF); fat_put16(p + 2, v >> 16); }

// Where the parts of the file system lie, in bytes from the start of the medium.
struct FatLayout {
    uint32_t bytes_per_sector = 0;
    uint32_t sectors_per_cluster = 0;
    uint32_t cluster_bytes = 0;
    uint32_t fat_count = 0;
    uint32_t fat_sectors = 0;
    uint32_t root_entries = 0;
    uint32_t total_sectors = 0;
    uint32_t clusters = 0;  // data clusters; valid numbers are 2 .. clusters + 1
    int fat_bits = 0;       // 12 or 16
    uint8_t media = 0;
    uint64_t fat_offset = 0;
    uint64_t root_offset = 0;
    uint64_t data_offset = 0;
};

// Parses a boot sector (and, for media-descriptor-only diskettes, the first
// bytes of the FAT); false when neither describes a FAT12/FAT16 volume.
bool fat_parse_boot(const uint8_t* boot, const uint8_t* fat_start, uint64_t medium_bytes,
                    FatLayout& out);

// One 32-byte directory slot and where it lies.
struct FatSlot {
    uint64_t offset = 0;  // byte offset of the slot on the medium
    uint8_t raw[32] = {};
    uint32_t lfn_first = 0;  // index of the first long-name slot before it
    uint32_t index = 0;      // index of the slot in its directory
};

// A directory read whole: its slots up to the end marker (or the end).
struct FatDir {
    uint32_t cluster = 0;  // 0 = the root directory
    std::vector<FatSlot> slots;
    std::vector<uint32_t> chain;  // clusters of a sub-directory
};

// Directory entry fields (32 bytes):
//   0-7 name, 8-10 extension (blank padded; byte 0: 0x00 end of directory,
//   0xE5 deleted, 0x05 stands for a leading 0xE5), 11 attribute (0x0F marks
//   a long-name part), 12-21 unused here, 22-23 time, 24-25 date,
//   26-27 first cluster (0 = none), 28-31 size in bytes.
enum : int { kEntName = 0, kEntAttr = 11, kEntTime = 22, kEntDate = 24, kEntCluster = 26, kEntSize = 28 };

bool fat_slot_is_end(const FatSlot& s);
bool fat_slot_is_free(const FatSlot& s);
bool fat_slot_is_lfn(const FatSlot& s);
// A slot that names a file, directory or label (not free, deleted or a long-name part).
bool fat_slot_in_use(const FatSlot& s);
// "NAME.EXT" as DOS shows it; a label's eleven characters without trailing blanks.
std::string fat_slot_name(const FatSlot& s);
// Fills the 11 name bytes from an upper-case "NAME.EXT"; false when it is not 8.3.
bool fat_make_name(const std::string& name, uint8_t out[11]);

// Tests: the n-th medium write from now on fails with a write fault, as if
// the machine stopped there (0 turns this off).
void fat_test_fail_write(int n);

class FatVolume {
public:
    FatVolume(int fd, bool read_only) : fd_(fd), read_only_(read_only) {}
    ~FatVolume();
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    // Reads the boot sector and the FAT; 0 or a critical result.
    int mount(uint64_t medium_bytes);
    const FatLayout& layout() const { return lay_; }
    const std::vector<uint8_t>& boot() const { return boot_; }
    bool read_only() const { return read_only_; }
    int fd() const { return fd_; }

    // Raw I/O; short transfers and host errors become critical results.
    int read_at(uint64_t off, void* buf, size_t n);
    int write_at(uint64_t off, const void* buf, size_t n);
    int write_zeros(uint64_t off, size_t n);
    int sync();

    // FAT entries and chains.
    uint32_t fat_entry(uint32_t cluster) const;
    void set_fat_entry(uint32_t cluster, uint32_t value);
    bool is_eoc(uint32_t value) const;
    uint32_t eoc() const;
    uint64_t cluster_offset(uint32_t cluster) const;
    // The clusters of a chain in order; a loop, a free or bad entry or a
    // cluster past the end gives a read fault.
    int chain(uint32_t first, std::vector<uint32_t>& out) const;
    uint32_t free_clusters() const;
    // Takes up to count free clusters, links them after `after` (0: a new
    // chain) and ends the chain there; only in memory until flush_fat().
    std::vector<uint32_t> allocate(uint32_t count, uint32_t after);
    // Gives back clusters taken by allocate() and not yet flushed.
    void undo_allocate(const std::vector<uint32_t>& taken, uint32_t after);
    // Frees the chain from `first` on (in memory until flush_fat()).
    void free_chain(const std::vector<uint32_t>& clusters, size_t from);
    int flush_fat();
    // Drops unflushed FAT changes (after a failed write).
    int reload_fat();
    // Bumped whenever the FAT changes, so that files can keep chain caches.
    uint64_t fat_generation() const { return fat_gen_; }

    // Directory-entry offsets of the files open for writing on this medium,
    // and of those open for reading with deny-write (once per opener).
    std::set<uint64_t> writers;
    std::multiset<uint64_t> shared;
    // Whether a file may not be written, removed or renamed: it is open for
    // writing or with deny-write here.
    bool busy(uint64_t entry) const { return writers.count(entry) || shared.count(entry); }

    // While a change is being made or a file is open for writing, the image
    // (or device) holds an exclusive advisory lock, so that another copy of
    // the program, with a FAT cached of its own, gets the sharing error (32)
    // instead of writing beside this one. 0 or DOSERR_SHARING_VIOLATION; a
    // file system without locks is not refused.
    int hold_lock();
    // Gives the lock back once no file is open for writing (keeping a shared
    // one while deny-write readers remain).
    void release_lock();
    // While a file is open with deny-write, the image holds at least a shared
    // lock, so that another copy of the program cannot change the medium
    // under the reader. 0 or DOSERR_SHARING_VIOLATION.
    int hold_shared();
    // Gives the shared lock back once `shared` is empty and nothing holds
    // the exclusive one.
    void release_shared();

    // Directories.
    int read_dir(uint32_t cluster, FatDir& out);
    int write_slot(const FatSlot& s);
    // Index of a free slot, growing a sub-directory by a zeroed cluster when
    // needed; DOS error 5 when the root is full or the disk has no room.
    int free_slot(FatDir& dir, size_t& index);

private:
    int fd_ = -1;
    bool read_only_ = false;
    bool locked_ = false;
    bool shared_locked_ = false;
    FatLayout lay_;
    std::vector<uint8_t> boot_;
    std::vector<uint8_t> fat_;
    std::vector<bool> fat_dirty_;
    uint32_t next_free_ = 2;
    uint64_t fat_gen_ = 0;
};

}  // namespace platform
