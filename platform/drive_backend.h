// Internal to platform/: the back end of one drive letter. A host directory, a
// FAT image and a block device each implement DriveBackend; the DOS layer
// (dos_*.cpp) parses DOS paths, keeps handles, searches and current
// directories, and raises critical errors. A back end sees only clean paths.
//
// Paths given to a back end are the components below the drive's root, each
// already checked to be a valid 8.3 name and upper-cased, with "." and ".."
// resolved ({"GAMES", "DOOM.EXE"}); the root is the empty vector. A back end
// finds names without regard to case and maps its own names to 8.3 (host
// aliases are the host back end's business).
//
// Results: 0 on success, a positive DOS error code (2, 3, 5, 18, 80, ...), or
// crit_result(code) when DOS would raise a critical error (the DOS layer asks
// the handler and repeats the call on Retry).
#pragma once

#include "platform/dos.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using DosPath = std::vector<std::string>;

constexpr int kCritBase = 0x100;
constexpr int crit_result(int crit_code) { return kCritBase + crit_code; }
constexpr bool is_crit_result(int r) { return r >= kCritBase; }
constexpr int crit_code_of(int r) { return r - kCritBase; }

// One directory entry in the drive's own order.
struct DirItem {
    std::string name;  // 8.3 as DOS shows it ("README.TXT", "DOS" for a directory, a label as stored)
    uint8_t attrib = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint32_t size = 0;
};

// An open file of a back end.
class DriveFile {
public:
    virtual ~DriveFile() = default;
    virtual int read(void* buf, uint32_t n, uint32_t& got) = 0;
    virtual int write(const void* buf, uint32_t n, uint32_t& put) = 0;  // put < n: disk full
    virtual int seek(int64_t offset, int whence, uint32_t& pos) = 0;
    virtual int length(uint32_t& size) = 0;
    virtual int truncate_here() = 0;  // length = current position
    virtual int get_time(uint16_t& date, uint16_t& time) = 0;
    virtual int set_time(uint16_t date, uint16_t time) = 0;
    // The host's permission bits (0777), or false for a file without them.
    virtual bool host_mode(uint32_t& mode) { (void)mode; return false; }
    // Clears every permission bit not in keep; files without them ignore it.
    virtual int narrow_mode(uint32_t keep) { (void)keep; return 0; }
    virtual int close() = 0;  // commits; the object is destroyed afterwards
    // Puts what was written so far on the disk, the file staying open.
    virtual int commit() { return 0; }
};

enum class OpenAccess { read, write, read_write };

class DriveBackend {
public:
    virtual ~DriveBackend() = default;
    // Whether a medium is there (0) or crit_result(CRIT_NOT_READY).
    virtual int check_ready() = 0;
    // Every entry of one directory in drive order, "." and ".." included below
    // the root, the volume label included in the root where there is one.
    virtual int list(const DosPath& dir, std::vector<DirItem>& out) = 0;
    virtual int open(const DosPath& file, OpenAccess access, std::unique_ptr<DriveFile>& out) = 0;
    // A read open that denies writers (DOS_SHARE_DENY_WRITE): 32 while the
    // file is held for writing; while it stays open, opens for writing and
    // remove, rename and replace of it get 32. The default is a plain read.
    virtual int open_shared(const DosPath& file, std::unique_ptr<DriveFile>& out) {
        return open(file, OpenAccess::read, out);
    }
    // exclusive: fail with 80 when the name exists ("create new").
    virtual int create(const DosPath& file, uint8_t attrib, bool exclusive,
                       std::unique_ptr<DriveFile>& out) = 0;
    virtual int remove(const DosPath& file) = 0;
    virtual int rename(const DosPath& from, const DosPath& to) = 0;
    virtual int make_dir(const DosPath& dir) = 0;
    virtual int remove_dir(const DosPath& dir) = 0;
    virtual int disk_free(DosDiskFree& out) = 0;
    virtual bool removable() const = 0;
    // Identity of a file for "same file" tests; false when it cannot be told.
    virtual bool identity(const DosPath& file, uint64_t& dev, uint64_t& ino) = 0;
    // A host path through which a program file can be executed; empty when the
    // back end cannot hand one out.
    virtual std::string host_path(const DosPath& file) = 0;
    // Whether the medium is known to refuse writes (no critical error raised).
    virtual bool write_protected() { return false; }

    // The entry of one path (the root is a directory entry named ""). 2 or 3
    // when it is not there. The default reads the parent directory.
    virtual int find(const DosPath& path, DirItem& out) {
        if (path.empty()) {
            out = DirItem{};
            out.attrib = DOSATTR_DIRECTORY;
            return 0;
        }
        std::vector<DirItem> items;
        const int r = list(DosPath(path.begin(), path.end() - 1), items);
        if (r != 0) return r;
        for (const DirItem& item : items)
            if (item.name == path.back() && !(item.attrib & DOSATTR_VOLUME)) {
                out = item;
                return 0;
            }
        return DOSERR_FILE_NOT_FOUND;
    }
    // Renames from over an existing file to (the whole-file replacement). The
    // default removes the old file first; a back end that can rename over a
    // file atomically does so.
    virtual int replace(const DosPath& from, const DosPath& to) {
        DirItem item;
        if (find(to, item) == 0) {
            if (item.attrib & (DOSATTR_DIRECTORY | DOSATTR_READONLY)) return DOSERR_ACCESS_DENIED;
            const int r = remove(to);
            if (r != 0) return r;
        }
        return rename(from, to);
    }
};

// A host directory as a drive (platform/dos_host.cpp).
std::unique_ptr<DriveBackend> make_host_backend(const std::string& host_dir, bool removable);

// The DOS name (itself, or its alias) under which an existing entry of a
// host directory is shown, or "" when the directory has no such entry.
std::string host_dos_name(const std::string& dir, const std::string& host_name);

// A FAT12/FAT16 image file or block device as a drive (platform/fat_*.cpp). The
// image is opened lazily: a missing file or empty device is "not ready" on use.
std::unique_ptr<DriveBackend> make_image_backend(const std::string& host_path);

}  // namespace platform
