// Test support for the FAT back end: temporary directories, images made with
// mkfs.fat and filled with mtools, and readers of what mdir, mattrib and
// fsck.fat say about an image, to compare with what the back end reads.
#pragma once

#include "platform/drive_backend.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fatt {

// Runs a shell command (MTOOLS_SKIP_CHECK=1, TZ=UTC) and returns its output
// (stdout and stderr); rc gets the exit status.
std::string sh(const std::string& cmd, int* rc = nullptr);
// Quotes a word for sh.
std::string q(const std::string& s);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// One kind of medium made by mkfs.fat.
struct ImageKind {
    const char* name;
    const char* mkfs_args;  // everything but the image path and size
    unsigned kilobytes;
    uint32_t cluster_bytes;
};
extern const ImageKind kImageKinds[4];  // 360 KB, 720 KB, 1.44 MB FAT12; 16 MB FAT16

// Makes an empty image; fails the current test on error.
std::string make_image(const TempDir& t, const ImageKind& kind, const std::string& name,
                       const std::string& label = "");

// Bytes of a deterministic pattern (seeded).
std::string pattern(size_t n, unsigned seed);
void write_host_file(const std::string& path, const std::string& bytes);
std::string read_host_file(const std::string& path);

// Copies bytes into the image as ::dos_path (slashes), with a fixed mtime.
void put_file(const std::string& image, const std::string& dos_path, const std::string& bytes,
              const std::string& mtime = "1994-05-06 07:08:10");

// What `mdir -a` lists for one directory.
struct MdirEntry {
    std::string name;  // "NAME.EXT" (8.3, upper case)
    std::string long_name;
    bool dir = false;
    uint32_t size = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
struct MdirListing {
    bool ok = false;
    std::string label;  // "" when none
    std::vector<MdirEntry> entries;
    uint64_t free_bytes = 0;
    std::string raw;
};
MdirListing mdir(const std::string& image, const std::string& dos_dir);
// mattrib's letters (A, S, H, R) by the name it shows (long name where there is one).
std::map<std::string, uint8_t> mattrib(const std::string& image, const std::string& dos_dir);
// Contents of ::dos_path through mtype (binary safe via mcopy to stdout).
std::string mtype(const std::string& image, const std::string& dos_path);
// fsck.fat -n; returns true when it reports the image clean, output in `out`.
bool fsck_clean(const std::string& image, std::string* out = nullptr);

// "SUB/A.TXT" -> {"SUB", "A.TXT"}; "" -> root.
platform::DosPath dp(const std::string& slash_path);
// The whole contents of a file through the back end; the result code in rc.
std::string backend_read(platform::DriveBackend& b, const std::string& path, int& rc);
// Creates (or truncates) a file through the back end and writes bytes; 0 or the error.
int backend_write(platform::DriveBackend& b, const std::string& path, const std::string& bytes);

}  // namespace fatt
