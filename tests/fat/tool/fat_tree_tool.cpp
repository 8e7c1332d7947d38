// Measures the cost of reading an image's whole directory tree through the
// FAT back end: every directory listed, depth first, as the cataloguer and the
// file manager would walk it.
//   usage: fat_tree_tool IMAGE [PASSES]
// Prints the entries and directories found and the best and median time of a
// pass, once with a fresh back end per pass (mount included) and once with the
// medium already mounted. A full 1.44 MB image to try it on:
//   mkfs.fat -C full.img 1440; head -c 6900 /dev/zero > f.bin
//   for d in $(seq 14); do mmd -i full.img ::/DIR$d
//     for f in $(seq 14); do mcopy -i full.img f.bin ::/DIR$d/FILE$f.BIN; done; done
//   (with MTOOLS_SKIP_CHECK=1; the disk is then full to the last 5 clusters)
#include "platform/drive_backend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Count {
    long entries = 0;
    long dirs = 0;
};

int walk(platform::DriveBackend& b, platform::DosPath& dir, Count& c) {
    std::vector<platform::DirItem> items;
    if (int r = b.list(dir, items)) return r;
    ++c.dirs;
    for (const platform::DirItem& it : items) {
        ++c.entries;
        if (!(it.attrib & DOSATTR_DIRECTORY) || it.name == "." || it.name == "..") continue;
        dir.push_back(it.name);
        const int r = walk(b, dir, c);
        dir.pop_back();
        if (r != 0) return r;
    }
    return 0;
}

double micros(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Runs `passes` walks; fresh = a new back end (and mount) for each.
int measure(const char* image, int passes, bool fresh, Count& c, std::vector<double>& times) {
    auto b = platform::make_image_backend(image);
    for (int i = 0; i < passes; ++i) {
        if (fresh) b = platform::make_image_backend(image);
        c = Count{};
        platform::DosPath root;
        const auto t0 = std::chrono::steady_clock::now();
        if (int r = walk(*b, root, c)) return r;
        times.push_back(micros(std::chrono::steady_clock::now() - t0));
    }
    std::sort(times.begin(), times.end());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE [PASSES]\n", argv[0]);
        return 2;
    }
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    for (bool fresh : {true, false}) {
        Count c;
        std::vector<double> t;
        if (int r = measure(argv[1], passes, fresh, c, t)) {
            std::fprintf(stderr, "reading failed: result %d\n", r);
            return 1;
        }
        std::printf("%-22s %ld entries in %ld directories: best %.1f us, median %.1f us (%d passes)\n",
                    fresh ? "mount + whole tree:" : "whole tree, mounted:", c.entries, c.dirs, t.front(),
                    t[t.size() / 2], passes);
    }
    return 0;
}
