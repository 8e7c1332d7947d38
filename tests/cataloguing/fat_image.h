// Test fixture: writes a 1.44 MB FAT12 diskette image with exactly the
// directory entries a test asks for, in the order given (names with bytes
// above 127, hidden and system bits, volume labels and packed dates that a
// host directory cannot express). Header-only so that the benchmark can use
// it as well.
//
// Layout of the image (512-byte sectors):
//   sector 0        boot sector with the BIOS parameter block
//   sectors 1-9     FAT 1          sectors 10-18  FAT 2
//   sectors 19-32   root directory (224 entries of 32 bytes)
//   sectors 33-     data, cluster n at sector 33 + n - 2 (one sector a cluster)
// Directory entry (32 bytes): 0-10 name and extension, blank padded; 11
// attribute; 22-23 time; 24-25 date; 26-27 first cluster; 28-31 size.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace fixture {

constexpr int kSector = 512;
constexpr int kTotalSectors = 2880;
constexpr int kFatSectors = 9;
constexpr int kRootEntries = 224;
constexpr int kRootSector = 1 + 2 * kFatSectors;
constexpr int kDataSector = kRootSector + kRootEntries * 32 / kSector;
constexpr int kClusters = kTotalSectors - kDataSector;  // 2847 data clusters

// Packed DOS date and time.
constexpr uint16_t dos_date(int year, int month, int day) {
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}
constexpr uint16_t dos_time(int hour, int minute, int second = 0) {
    return uint16_t(hour << 11 | minute << 5 | second / 2);
}

// One directory entry; children only for a directory (attribute 0x10 bit).
struct FatNode {
    std::string name;  // "NAME.EXT" (bytes above 127 allowed); a label: up to 11 raw characters
    uint8_t attr = 0x20;
    uint16_t date = dos_date(1990, 3, 15);
    uint16_t time = dos_time(13, 5);
    uint32_t size = 0;
    std::vector<FatNode> children;
    std::string data;  // file contents (size is taken from it when not empty)
};

inline FatNode fat_file(std::string name, uint32_t size, uint8_t attr = 0x20,
                        uint16_t date = dos_date(1990, 3, 15), uint16_t time = dos_time(13, 5)) {
    return FatNode{std::move(name), attr, date, time, size, {}, {}};
}
// A file with real contents (a database file copied onto the image).
inline FatNode fat_data(std::string name, std::string data) {
    FatNode n{std::move(name), 0x20, dos_date(1990, 3, 15), dos_time(13, 5), 0, {}, std::move(data)};
    n.size = uint32_t(n.data.size());
    return n;
}
inline FatNode fat_dir(std::string name, std::vector<FatNode> children = {},
                       uint16_t date = dos_date(1991, 6, 1), uint16_t time = dos_time(9, 30)) {
    return FatNode{std::move(name), 0x10, date, time, 0, std::move(children), {}};
}
inline FatNode fat_label(std::string name, uint16_t date = dos_date(1992, 7, 4),
                         uint16_t time = dos_time(10, 0)) {
    return FatNode{std::move(name), 0x08, date, time, 0, {}, {}};
}

class FatImage {
public:
    FatImage() : img_(size_t(kTotalSectors) * kSector, 0) { boot_sector(); }

    // Writes the tree into the root directory; false when it does not fit.
    bool build(const std::vector<FatNode>& root) {
        if (root.size() > size_t(kRootEntries)) return false;
        for (size_t i = 0; i < root.size(); ++i)
            if (!put_entry(root[i], kRootSector * kSector + i * 32, 0)) return false;
        return true;
    }
    uint32_t free_bytes() const { return uint32_t(kClusters - (next_ - 2)) * kSector; }
    bool save(const std::string& path) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(img_.data()), std::streamsize(img_.size()));
        return bool(out);
    }

private:
    static void put16(uint8_t* p, unsigned v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
    static void put32(uint8_t* p, uint32_t v) { put16(p, v & 0xFFFF); put16(p + 2, v >> 16); }

    void boot_sector() {
        uint8_t* b = img_.data();
        b[0] = 0xEB; b[1] = 0x3C; b[2] = 0x90;
        std::memcpy(b + 3, "MSDOS5.0", 8);
        put16(b + 11, kSector);
        b[13] = 1;                      // sectors per cluster
        put16(b + 14, 1);               // reserved sectors
        b[16] = 2;                      // FATs
        put16(b + 17, kRootEntries);
        put16(b + 19, kTotalSectors);
        b[21] = 0xF0;                   // media
        put16(b + 22, kFatSectors);
        put16(b + 24, 18);              // sectors per track
        put16(b + 26, 2);               // heads
        b[36] = 0; b[38] = 0x29;
        put32(b + 39, 0x12345678);
        std::memcpy(b + 43, "NO NAME    ", 11);
        std::memcpy(b + 54, "FAT12   ", 8);
        b[510] = 0x55; b[511] = 0xAA;
        set_fat(0, 0xFF0);
        set_fat(1, 0xFFF);
    }
    void set_fat(unsigned n, unsigned v) {
        for (int copy = 0; copy < 2; ++copy) {
            uint8_t* f = img_.data() + (1 + copy * kFatSectors) * kSector + n * 3 / 2;
            if (n & 1) { f[0] = uint8_t((f[0] & 0x0F) | (v << 4)); f[1] = uint8_t(v >> 4); }
            else { f[0] = uint8_t(v); f[1] = uint8_t((f[1] & 0xF0) | ((v >> 8) & 0x0F)); }
        }
    }
    // A chain of count clusters; 0 when count is 0 or the disk is full.
    unsigned alloc(unsigned count) {
        if (count == 0 || next_ + count > unsigned(kClusters) + 2) return 0;
        unsigned first = next_;
        for (unsigned i = 0; i < count; ++i) set_fat(first + i, i + 1 < count ? first + i + 1 : 0xFFF);
        next_ += count;
        return first;
    }
    size_t cluster_offset(unsigned c) const { return size_t(kDataSector + c - 2) * kSector; }

    static void put_name(uint8_t* e, const std::string& name, bool raw) {
        std::memset(e, ' ', 11);
        if (raw) { std::memcpy(e, name.data(), name.size() < 11 ? name.size() : 11); return; }
        if (name == "." || name == "..") { std::memcpy(e, name.data(), name.size()); return; }
        size_t dot = name.rfind('.');
        std::string base = dot == std::string::npos ? name : name.substr(0, dot);
        std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        std::memcpy(e, base.data(), base.size() < 8 ? base.size() : 8);
        std::memcpy(e + 8, ext.data(), ext.size() < 3 ? ext.size() : 3);
        if (e[0] == 0xE5) e[0] = 0x05;  // 0xE5 would mark a deleted entry
    }
    void raw_entry(size_t at, const std::string& name, bool raw, uint8_t attr, uint16_t date,
                   uint16_t time, unsigned cluster, uint32_t size) {
        uint8_t* e = img_.data() + at;
        put_name(e, name, raw);
        e[11] = attr;
        put16(e + 22, time);
        put16(e + 24, date);
        put16(e + 26, cluster);
        put32(e + 28, size);
    }
    bool put_entry(const FatNode& n, size_t at, unsigned parent) {
        const bool dir = (n.attr & 0x10) != 0;
        unsigned cluster = 0;
        if (dir) {
            const size_t slots = n.children.size() + 2;
            cluster = alloc(unsigned((slots * 32 + kSector - 1) / kSector));
            if (cluster == 0) return false;
            raw_entry(at, n.name, false, n.attr, n.date, n.time, cluster, 0);
            // A directory's clusters are consecutive here, so entries run on.
            size_t base = cluster_offset(cluster);
            raw_entry(base, ".", false, 0x10, n.date, n.time, cluster, 0);
            raw_entry(base + 32, "..", false, 0x10, n.date, n.time, parent, 0);
            for (size_t i = 0; i < n.children.size(); ++i)
                if (!put_entry(n.children[i], base + (i + 2) * 32, cluster)) return false;
            return true;
        }
        if (n.size > 0) {
            cluster = alloc((n.size + kSector - 1) / kSector);
            if (cluster == 0) return false;
            std::memcpy(img_.data() + cluster_offset(cluster), n.data.data(), n.data.size());
        }
        raw_entry(at, n.name, (n.attr & 0x08) != 0, n.attr, n.date, n.time, cluster, n.size);
        return true;
    }

    std::vector<uint8_t> img_;
    unsigned next_ = 2;
};

// Writes an image of the tree to path; false on failure.
inline bool write_fat_image(const std::string& path, const std::vector<FatNode>& root) {
    FatImage img;
    return img.build(root) && img.save(path);
}

}  // namespace fixture
