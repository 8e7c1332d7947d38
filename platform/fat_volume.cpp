// FAT12/FAT16 volumes: boot sector, FAT and directory slots on an image file
// or a block device.
#include "platform/fat_volume.h"

#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// Boot sector with the BIOS parameter block (all values little-endian):
//   0   3  jump instruction (EB xx 90 or E9 xx xx)
//   3   8  OEM name
//   11  2  bytes per sector (512, 1024, 2048 or 4096)
//   13  1  sectors per cluster (a power of two, 1-128)
//   14  2  reserved sectors before the first FAT (at least 1)
//   16  1  number of FAT copies
//   17  2  root directory entries
//   19  2  total sectors (0: see offset 32)
//   21  1  media descriptor
//   22  2  sectors per FAT (0 on FAT32, which is not supported)
//   24  4  sectors per track, heads (unused here)
//   28  4  hidden sectors (unused here)
//   32  4  total sectors when offset 19 holds 0
//   38  1  0x29 when a serial number (39, 4 bytes) and label (43, 11) follow
// DOS 1.x diskettes have no parameter block; their geometry follows from the
// media descriptor, which is also the first byte of the FAT (then FF FF).
struct OldDiskette {
    uint8_t media;
    uint16_t total_sectors;
    uint8_t sectors_per_cluster;
    uint16_t root_entries;
    uint8_t fat_sectors;
};
constexpr OldDiskette old_diskettes[] = {
    {0xFE, 320, 1, 64, 1},   // 160 KB: one side, 8 sectors a track
    {0xFC, 360, 1, 64, 2},   // 180 KB: one side, 9 sectors a track
    {0xFF, 640, 2, 112, 1},  // 320 KB: two sides, 8 sectors a track
    {0xFD, 720, 2, 112, 2},  // 360 KB: two sides, 9 sectors a track
};

constexpr uint32_t kMaxDirEntries = 65536;  // the most a FAT directory can hold

int fail_write_countdown = 0;  // fat_test_fail_write

bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Fills the derived parts of a layout; false when the numbers do not make a
// FAT12/FAT16 volume that fits the medium's metadata.
bool finish_layout(FatLayout& l, uint32_t reserved) {
    if (reserved == 0 || l.fat_count == 0 || l.fat_count > 4 || l.fat_sectors == 0 ||
        l.root_entries == 0)
        return false;
    const uint32_t root_sectors = (l.root_entries * 32 + l.bytes_per_sector - 1) / l.bytes_per_sector;
    const uint64_t meta = uint64_t(reserved) + uint64_t(l.fat_count) * l.fat_sectors + root_sectors;
    if (meta >= l.total_sectors) return false;
    l.cluster_bytes = l.bytes_per_sector * l.sectors_per_cluster;
    l.clusters = uint32_t((l.total_sectors - meta) / l.sectors_per_cluster);
    if (l.clusters == 0 || l.clusters >= 65525) return false;
    l.fat_bits = l.clusters < 4085 ? 12 : 16;
    const uint64_t fat_bytes = uint64_t(l.fat_sectors) * l.bytes_per_sector;
    const uint64_t entries = l.fat_bits == 12 ? fat_bytes * 2 / 3 : fat_bytes / 2;
    if (entries < uint64_t(l.clusters) + 2) return false;
    l.fat_offset = uint64_t(reserved) * l.bytes_per_sector;
    l.root_offset = l.fat_offset + uint64_t(l.fat_count) * fat_bytes;
    l.data_offset = l.root_offset + uint64_t(root_sectors) * l.bytes_per_sector;
    return true;
}

bool parse_bpb(const uint8_t* b, FatLayout& l) {
    if (b[0] != 0xEB && b[0] != 0xE9) return false;
    l.bytes_per_sector = fat_get16(b + 11);
    l.sectors_per_cluster = b[13];
    l.fat_count = b[16];
    l.root_entries = fat_get16(b + 17);
    l.total_sectors = fat_get16(b + 19) ? fat_get16(b + 19) : fat_get32(b + 32);
    l.media = b[21];
    l.fat_sectors = fat_get16(b + 22);
    const uint32_t bps = l.bytes_per_sector;
    if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) return false;
    if (!power_of_two(l.sectors_per_cluster) || l.sectors_per_cluster > 128) return false;
    if (bps * l.sectors_per_cluster > 65536) return false;
    return finish_layout(l, fat_get16(b + 14));
}

bool parse_old_diskette(const uint8_t* fat, uint64_t medium_bytes, FatLayout& l) {
    for (const OldDiskette& d : old_diskettes) {
        if (fat[0] != d.media || fat[1] != 0xFF || fat[2] != 0xFF) continue;
        if (medium_bytes < uint64_t(d.total_sectors) * 512) return false;
        l = FatLayout{};
        l.bytes_per_sector = 512;
        l.sectors_per_cluster = d.sectors_per_cluster;
        l.fat_count = 2;
        l.fat_sectors = d.fat_sectors;
        l.root_entries = d.root_entries;
        l.total_sectors = d.total_sectors;
        l.media = d.media;
        return finish_layout(l, 1);
    }
    return false;
}

int io_error(int err, bool writing) {
    if (err == ENOMEDIUM || err == ENXIO || err == ENODEV) return crit_result(CRIT_NOT_READY);
    if (writing && (err == EROFS || err == EACCES || err == EPERM)) return crit_result(CRIT_WRITE_PROTECT);
    return crit_result(writing ? CRIT_WRITE_FAULT : CRIT_READ_FAULT);
}

}  // namespace

// ---- Boot sector ------------------------------------------------------------

bool fat_parse_boot(const uint8_t* boot, const uint8_t* fat_start, uint64_t medium_bytes,
                    FatLayout& out) {
    FatLayout l;
    if (parse_bpb(boot, l)) {
        // The metadata (FATs and root) must lie on the medium; data clusters
        // past its end are found out when they are read.
        if (l.data_offset > medium_bytes) return false;
        out = l;
        return true;
    }
    return parse_old_diskette(fat_start, medium_bytes, out) && (out.data_offset <= medium_bytes);
}

// ---- Directory slots ----------------------------------------------------------

bool fat_slot_is_end(const FatSlot& s) { return s.raw[0] == 0x00; }
bool fat_slot_is_free(const FatSlot& s) { return s.raw[0] == 0x00 || s.raw[0] == 0xE5; }
bool fat_slot_is_lfn(const FatSlot& s) { return (s.raw[kEntAttr] & 0x3F) == 0x0F; }
bool fat_slot_in_use(const FatSlot& s) { return !fat_slot_is_free(s) && !fat_slot_is_lfn(s); }

std::string fat_slot_name(const FatSlot& s) {
    auto trimmed = [&](int from, int len) {
        std::string t(reinterpret_cast<const char*>(s.raw + from), size_t(len));
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    if (s.raw[kEntAttr] & DOSATTR_VOLUME) return trimmed(0, 11);
    std::string base = trimmed(0, 8);
    if (!base.empty() && uint8_t(base[0]) == 0x05) base[0] = char(0xE5);
    const std::string ext = trimmed(8, 3);
    return ext.empty() ? base : base + "." + ext;
}

bool fat_make_name(const std::string& name, uint8_t out[11]) {
    static const char bad[] = "\"*+,/:;<=>?[\\]|";
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    for (char c : base + ext)
        if (uint8_t(c) < 0x20 || c == '.' || std::strchr(bad, c) != nullptr || c == ' ') return false;
    std::memset(out, ' ', 11);
    std::memcpy(out, base.data(), base.size());
    std::memcpy(out + 8, ext.data(), ext.size());
    if (out[0] == 0xE5) out[0] = 0x05;  // a leading 0xE5 would mark the slot deleted
    return true;
}

// ---- Raw I/O ------------------------------------------------------------------

FatVolume::~FatVolume() {
    if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
}

int FatVolume::hold_lock() {
    if (locked_ || fd_ < 0) return 0;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        locked_ = true;
        return 0;
    }
    if (errno != EWOULDBLOCK) return 0;
    // A refused conversion may have dropped the shared lock: take it again.
    if (shared_locked_) shared_locked_ = ::flock(fd_, LOCK_SH | LOCK_NB) == 0;
    return int(DOSERR_SHARING_VIOLATION);
}

void FatVolume::release_lock() {
    if (!locked_ || !writers.empty()) return;
    ::flock(fd_, shared_locked_ ? LOCK_SH : LOCK_UN);
    locked_ = false;
}

int FatVolume::hold_shared() {
    if (locked_ || shared_locked_ || fd_ < 0) {
        shared_locked_ = shared_locked_ || fd_ >= 0;
        return 0;
    }
    if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) {
        shared_locked_ = true;
        return 0;
    }
    return errno == EWOULDBLOCK ? int(DOSERR_SHARING_VIOLATION) : 0;
}

void FatVolume::release_shared() {
    if (!shared_locked_ || !shared.empty()) return;
    shared_locked_ = false;
    if (!locked_) ::flock(fd_, LOCK_UN);
}

int FatVolume::read_at(uint64_t off, void* buf, size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        const ssize_t got = ::pread(fd_, p, n, off_t(off));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return io_error(errno, false);
        if (got == 0) return crit_result(CRIT_READ_FAULT);  // past the end of the medium
        p += got;
        off += uint64_t(got);
        n -= size_t(got);
    }
    return 0;
}

void fat_test_fail_write(int n) { fail_write_countdown = n; }

int FatVolume::write_at(uint64_t off, const void* buf, size_t n) {
    if (read_only_) return crit_result(CRIT_WRITE_PROTECT);
    if (fail_write_countdown > 0 && --fail_write_countdown == 0) return crit_result(CRIT_WRITE_FAULT);
    const auto* p = static_cast<const uint8_t*>(buf);
    while (n > 0) {
        const ssize_t put = ::pwrite(fd_, p, n, off_t(off));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return io_error(put < 0 ? errno : ENOSPC, true);
        p += put;
        off += uint64_t(put);
        n -= size_t(put);
    }
    return 0;
}

int FatVolume::write_zeros(uint64_t off, size_t n) {
    static const uint8_t zeros[4096] = {};
    while (n > 0) {
        const size_t part = n < sizeof zeros ? n : sizeof zeros;
        if (int r = write_at(off, zeros, part)) return r;
        off += part;
        n -= part;
    }
    return 0;
}

int FatVolume::sync() {
    if (read_only_) return 0;
    return ::fsync(fd_) == 0 || errno == EINVAL ? 0 : io_error(errno, true);
}

// ---- Mounting -------------------------------------------------------------------

int FatVolume::mount(uint64_t medium_bytes) {
    boot_.assign(512, 0);
    uint8_t fat_start[512] = {};
    if (medium_bytes < 1024) return crit_result(CRIT_GENERAL_FAILURE);
    if (int r = read_at(0, boot_.data(), 512)) return r;
    // The FAT of a DOS 1.x diskette starts at sector 1.
    if (int r = read_at(512, fat_start, 512)) return r;
    if (!fat_parse_boot(boot_.data(), fat_start, medium_bytes, lay_))
        return crit_result(CRIT_GENERAL_FAILURE);
    return reload_fat();
}

int FatVolume::reload_fat() {
    fat_.assign(size_t(lay_.fat_sectors) * lay_.bytes_per_sector, 0);
    fat_dirty_.assign(lay_.fat_sectors, false);
    ++fat_gen_;
    return read_at(lay_.fat_offset, fat_.data(), fat_.size());
}

// ---- FAT ----------------------------------------------------------------------------

uint32_t FatVolume::fat_entry(uint32_t n) const {
    if (lay_.fat_bits == 16) return fat_get16(&fat_[size_t(n) * 2]);
    const size_t off = size_t(n) + n / 2;
    const uint32_t v = fat_get16(&fat_[off]);
    return (n & 1) ? v >> 4 : v & 0xFFF;
}

void FatVolume::set_fat_entry(uint32_t n, uint32_t v) {
    size_t off = 0;
    if (lay_.fat_bits == 16) {
        off = size_t(n) * 2;
        fat_put16(&fat_[off], v);
    } else {
        off = size_t(n) + n / 2;
        uint8_t* f = &fat_[off];
        if (n & 1) {
            f[0] = uint8_t((f[0] & 0x0F) | ((v << 4) & 0xF0));
            f[1] = uint8_t(v >> 4);
        } else {
            f[0] = uint8_t(v);
            f[1] = uint8_t((f[1] & 0xF0) | ((v >> 8) & 0x0F));
        }
    }
    fat_dirty_[off / lay_.bytes_per_sector] = true;
    fat_dirty_[(off + 1) / lay_.bytes_per_sector] = true;
    ++fat_gen_;
}

bool FatVolume::is_eoc(uint32_t v) const { return v >= (lay_.fat_bits == 16 ? 0xFFF8u : 0xFF8u); }
uint32_t FatVolume::eoc() const { return lay_.fat_bits == 16 ? 0xFFFFu : 0xFFFu; }

uint64_t FatVolume::cluster_offset(uint32_t c) const {
    return lay_.data_offset + uint64_t(c - 2) * lay_.cluster_bytes;
}

int FatVolume::chain(uint32_t first, std::vector<uint32_t>& out) const {
    out.clear();
    uint32_t c = first;
    while (c != 0) {
        if (c < 2 || c > lay_.clusters + 1 || out.size() >= lay_.clusters)
            return crit_result(CRIT_READ_FAULT);  // free, bad or past the end, or a loop
        out.push_back(c);
        const uint32_t next = fat_entry(c);
        if (is_eoc(next)) break;
        if (next < 2) return crit_result(CRIT_READ_FAULT);
        c = next;
    }
    return 0;
}

uint32_t FatVolume::free_clusters() const {
    uint32_t n = 0;
    for (uint32_t c = 2; c <= lay_.clusters + 1; ++c)
        if (fat_entry(c) == 0) ++n;
    return n;
}

std::vector<uint32_t> FatVolume::allocate(uint32_t count, uint32_t after) {
    std::vector<uint32_t> got;
    const uint32_t last = lay_.clusters + 1;
    uint32_t c = next_free_ >= 2 && next_free_ <= last ? next_free_ : 2;
    for (uint32_t seen = 0; seen < lay_.clusters && got.size() < count; ++seen) {
        if (fat_entry(c) == 0) got.push_back(c);
        c = c == last ? 2 : c + 1;
    }
    next_free_ = c;
    for (size_t i = 0; i < got.size(); ++i)
        set_fat_entry(got[i], i + 1 < got.size() ? got[i + 1] : eoc());
    if (after != 0 && !got.empty()) set_fat_entry(after, got[0]);
    return got;
}

void FatVolume::undo_allocate(const std::vector<uint32_t>& taken, uint32_t after) {
    for (uint32_t c : taken) set_fat_entry(c, 0);
    if (after != 0 && !taken.empty()) set_fat_entry(after, eoc());
}

void FatVolume::free_chain(const std::vector<uint32_t>& clusters, size_t from) {
    if (from >= clusters.size()) return;
    if (from > 0) set_fat_entry(clusters[from - 1], eoc());
    for (size_t i = from; i < clusters.size(); ++i) set_fat_entry(clusters[i], 0);
}

int FatVolume::flush_fat() {
    const uint32_t bps = lay_.bytes_per_sector;
    // Copy 1 completely, then the others, so that one copy is always whole.
    for (uint32_t copy = 0; copy < lay_.fat_count; ++copy) {
        const uint64_t base = lay_.fat_offset + uint64_t(copy) * lay_.fat_sectors * bps;
        for (uint32_t s = 0; s < lay_.fat_sectors; ++s)
            if (fat_dirty_[s])
                if (int r = write_at(base + uint64_t(s) * bps, &fat_[size_t(s) * bps], bps)) return r;
    }
    fat_dirty_.assign(lay_.fat_sectors, false);
    return 0;
}

// ---- Directories -------------------------------------------------------------------

int FatVolume::read_dir(uint32_t cluster, FatDir& out) {
    out = FatDir{};
    out.cluster = cluster;
    std::vector<uint64_t> runs;  // start offset of each piece, each `piece` bytes long
    uint32_t piece = 0;
    if (cluster == 0) {
        runs.push_back(lay_.root_offset);
        piece = lay_.root_entries * 32;
    } else {
        if (int r = chain(cluster, out.chain)) return r;
        if (uint64_t(out.chain.size()) * lay_.cluster_bytes / 32 > kMaxDirEntries)
            return crit_result(CRIT_READ_FAULT);
        for (uint32_t c : out.chain) runs.push_back(cluster_offset(c));
        piece = lay_.cluster_bytes;
    }
    std::vector<uint8_t> buf(piece);
    uint32_t lfn_first = 0;
    for (uint64_t start : runs) {
        if (int r = read_at(start, buf.data(), buf.size())) return r;
        for (uint32_t i = 0; i + 32 <= piece; i += 32) {
            FatSlot s;
            s.offset = start + i;
            s.index = uint32_t(out.slots.size());
            std::memcpy(s.raw, &buf[i], 32);
            if (!fat_slot_is_lfn(s) || fat_slot_is_free(s)) {
                s.lfn_first = lfn_first;
                lfn_first = s.index + 1;
            } else {
                s.lfn_first = s.index;
            }
            out.slots.push_back(s);
        }
    }
    return 0;
}

int FatVolume::write_slot(const FatSlot& s) { return write_at(s.offset, s.raw, 32); }

int FatVolume::free_slot(FatDir& dir, size_t& index) {
    for (size_t i = 0; i < dir.slots.size(); ++i) {
        if (!fat_slot_is_free(dir.slots[i])) continue;
        // Taking the end marker: the slot after it must end the directory too.
        if (fat_slot_is_end(dir.slots[i]) && i + 1 < dir.slots.size() &&
            !fat_slot_is_end(dir.slots[i + 1])) {
            dir.slots[i + 1].raw[0] = 0;
            if (int r = write_slot(dir.slots[i + 1])) return r;
        }
        index = i;
        return 0;
    }
    if (dir.cluster == 0 || dir.slots.size() + lay_.cluster_bytes / 32 > kMaxDirEntries)
        return DOSERR_ACCESS_DENIED;
    // Grow the directory: a zeroed cluster first, then the FAT link.
    const std::vector<uint32_t> got = allocate(1, dir.chain.back());
    if (got.empty()) return DOSERR_ACCESS_DENIED;
    int r = write_zeros(cluster_offset(got[0]), lay_.cluster_bytes);
    if (r == 0) r = flush_fat();
    if (r != 0) {
        undo_allocate(got, dir.chain.back());
        return r;
    }
    dir.chain.push_back(got[0]);
    index = dir.slots.size();
    for (uint32_t i = 0; i < lay_.cluster_bytes / 32; ++i) {
        FatSlot s;
        s.offset = cluster_offset(got[0]) + uint64_t(i) * 32;
        s.index = uint32_t(dir.slots.size());
        s.lfn_first = s.index;
        dir.slots.push_back(s);
    }
    return 0;
}

}  // namespace platform
