// Internal to platform/: what the FAT drive, its files and its directory
// operations share: the drive's medium state (ImageDrive), directory-entry
// fields, path lookup, and the DOS clock for time stamps.
#pragma once

#include "platform/fat_volume.h"

#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>

namespace platform {

inline constexpr int kNotReady = crit_result(CRIT_NOT_READY);
inline constexpr int kWriteProtect = crit_result(CRIT_WRITE_PROTECT);
// A file used after its medium was changed.
inline constexpr int kChanged = crit_result(CRIT_GENERAL_FAILURE);

inline bool fat_is_label(const FatSlot& s) { return (s.raw[kEntAttr] & DOSATTR_VOLUME) != 0; }
inline bool fat_is_dir(const FatSlot& s) { return (s.raw[kEntAttr] & DOSATTR_DIRECTORY) != 0; }
inline uint32_t fat_first_cluster(const uint8_t* e) { return fat_get16(e + kEntCluster); }
inline uint32_t fat_entry_size(const uint8_t* e) { return fat_get32(e + kEntSize); }

// The DOS clock's date and time, packed (1980-2107); stamping an entry.
void fat_now(uint16_t& date, uint16_t& time);
void fat_stamp(uint8_t* e, uint16_t date, uint16_t time);
void fat_stamp_now(uint8_t* e);

// Runs fn, turning an allocation failure into DOS error 8.
template <typename Fn>
int fat_guarded(Fn&& fn) {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return DOSERR_NO_MEMORY;
    }
}

// What identifies the medium between two operations.
struct MediumId {
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtime_s = 0, mtime_ns = 0;
};

// The state of one drive letter's image file or device, shared by the drive
// and its open files: the mounted volume (null while no medium is known) and
// what identified that medium. use() at the start of every operation mounts
// the medium or, when it changed, drops the old volume and mounts the new one.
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

// Index of the in-use slot named `name` (files and directories; labels, "."
// and ".." never match), or -1.
long fat_find_name(const FatDir& dir, const std::string& name);
// Finds the directory `path[0..depth)`: its first cluster (0 = root), or 3.
int fat_find_dir(FatVolume& v, const DosPath& path, size_t depth, uint32_t& cluster);
// Reads the parent directory of `file` and finds the file's slot in it: 0
// with index set, 2 when the name is missing, 3 when the parent is.
int fat_find_entry(FatVolume& v, const DosPath& file, FatDir& parent, long& index);
// Marks a slot and the long-name parts before it deleted.
int fat_delete_slot(FatVolume& v, FatDir& dir, size_t index);

// A file of the drive, open on the drive's current medium at `slot`; a
// deny_write reader is counted in the volume's `shared` (the caller took the
// shared lock) until it is closed.
std::unique_ptr<DriveFile> fat_open_file(std::shared_ptr<ImageDrive> drive, const FatSlot& slot,
                                         OpenAccess access, bool deny_write = false);

}  // namespace platform
