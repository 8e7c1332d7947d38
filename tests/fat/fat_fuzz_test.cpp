// Random damage to the boot sector, FATs and directories (fixed seeds): every
// operation must end with a result, under the sanitizers, without a hang.
#include "fat_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace fatt;
using platform::DirItem;
using platform::DriveBackend;
using platform::DriveFile;
using platform::OpenAccess;

namespace {

// Lists and reads everything below dir, at most `depth` levels down (a
// damaged directory may name an ancestor as its child).
void walk(DriveBackend& b, platform::DosPath& dir, int depth, long& results) {
    std::vector<DirItem> items;
    ++results;
    if (b.list(dir, items) != 0 || depth == 0) return;
    for (const DirItem& it : items) {
        if (it.name == "." || it.name == ".." || (it.attrib & DOSATTR_VOLUME)) continue;
        dir.push_back(it.name);
        if (it.attrib & DOSATTR_DIRECTORY) {
            walk(b, dir, depth - 1, results);
        } else {
            std::unique_ptr<DriveFile> f;
            if (b.open(dir, OpenAccess::read, f) == 0) {
                char buf[700];
                uint32_t got = 0;
                for (int i = 0; i < 1000 && f->read(buf, sizeof buf, got) == 0 && got > 0; ++i) {}
                f->close();
            }
            ++results;
        }
        dir.pop_back();
    }
}

}  // namespace

TEST(FatFuzz, RandomMetadataDamageNeverCrashes) {
    TempDir t;
    const ImageKind& k = kImageKinds[0];  // 360 KB: FATs and root in the first 6 KB
    const std::string base = make_image(t, k, "base.img", "FUZZ");
    sh("mmd -i " + q(base) + " ::/SUB ::/SUB/DEEP");
    for (int i = 0; i < 6; ++i) put_file(base, "F" + std::to_string(i) + ".BIN", pattern(900 * i + 1, unsigned(i)));
    put_file(base, "SUB/IN.TXT", pattern(2500, 9));
    put_file(base, "SUB/DEEP/DEEPER.TXT", "deep");
    put_file(base, "A long name.txt", "long");
    const std::string pristine = read_host_file(base);
    const size_t meta = 6 * 1024 + 4 * 1024;  // boot, FATs, root and the first data clusters
    const std::string img = t.file("fuzz.img");
    uint32_t x = 12345;
    auto next = [&x] { x = x * 1103515245u + 12345u; return x >> 8; };
    long results = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = pristine;
        const int hits = 1 + int(next() % 8);
        for (int h = 0; h < hits; ++h) bytes[next() % meta] = char(next());
        write_host_file(img, bytes);
        auto b = platform::make_image_backend(img);
        platform::DosPath root;
        walk(*b, root, 6, results);
        backend_write(*b, "NEW.TXT", pattern(1500, 1));
        backend_write(*b, "SUB/NEW.TXT", "x");
        b->remove(dp("F3.BIN"));
        b->rename(dp("F4.BIN"), dp("SUB/F4.BIN"));
        b->make_dir(dp("SUB/DEEP/MORE"));
        b->remove_dir(dp("SUB/DEEP"));
        DosDiskFree df;
        b->disk_free(df);
    }
    EXPECT_GT(results, 400);  // the walks ran (most damage leaves something readable)
}
