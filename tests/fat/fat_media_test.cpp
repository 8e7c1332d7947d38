// Missing, empty, changed and damaged media: every case ends in a DOS error
// or a critical result, never in a crash, a hang or a write to the wrong medium.
#include "fat_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/time.h>

using namespace fatt;
using platform::crit_result;
using platform::DirItem;
using platform::DriveFile;
using platform::OpenAccess;

namespace {

// Expected return values. The back end reports critical errors through the same int as DOS error
// codes, with 0 for success, so a test can compare any result with either kind.
constexpr int kNotReady = crit_result(CRIT_NOT_READY);
constexpr int kGeneral = crit_result(CRIT_GENERAL_FAILURE);
constexpr int kReadFault = crit_result(CRIT_READ_FAULT);

// Layout of the 1.44 MB images mkfs.fat makes (512-byte sectors).
constexpr long kFat = 512;
// One boot sector and two FATs of 9 sectors each give 1 + 18 = 19; the 14 sectors of the root
// directory then put cluster 2 at sector 33.
constexpr long kRoot = 19 * 512;
constexpr long kData = 33 * 512;

// Opening with both in and out keeps the rest of the image; out alone would truncate it. The image
// must already exist. A failed assertion only leaves poke, so the calling test runs on but is
// marked as failed.
void poke(const std::string& img, long offset, const std::string& bytes) {
    std::fstream f(img, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(bool(f)) << "poke at " << offset;
}
// The braces build the string from two chars, so zero bytes count: le16(0) is two bytes long. Bits
// above 16 are dropped. le32(4000000), which is 0x003D0900, gives 00 09 3D 00.
std::string le16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// FAT12 entry n set to v (first copy only: the back end reads the first).
void poke_fat12(const std::string& img, unsigned n, unsigned v) {
    // Two entries share three bytes. Entry 3 starts at byte 3 * 3 / 2 = 4 and owns the high nibble
    // there and all of byte 5, so the low nibble, part of entry 2, has to survive. An even entry
    // keeps the top nibble of its second byte instead. v must fit in 12 bits.
    std::string bytes = read_host_file(img).substr(size_t(kFat + n * 3 / 2), 2);
    unsigned w = uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8;
    w = (n & 1) ? (w & 0x000F) | (v << 4) : (w & 0xF000) | v;
    poke(img, kFat + n * 3 / 2, le16(w));
}

// Root slot 0: BIG.BIN (clusters 2-4); slot 1: SUB (cluster 5) holding A.TXT.
std::string sample(const TempDir& t, const std::string& name = "c.img") {
    // The order of these steps fixes the slots and cluster numbers that the damage cases poke.
    // 1500 bytes need three 512-byte clusters, so SUB gets the fourth. Adding a file before them
    // would shift every offset used below.
    const std::string img = make_image(t, kImageKinds[2], name);
    put_file(img, "BIG.BIN", pattern(1500, 1));
    sh("mmd -i " + q(img) + " ::/SUB");
    put_file(img, "SUB/A.TXT", "a file");
    return img;
}

// Return codes of the three reads, in the order the case table lists them.
struct Outcome {
    int list_root, list_sub, read_big;
};

// Runs the reads before the write and the delete, so the recorded codes describe the damage alone.
// The back end is made here, after the damage, and therefore starts with nothing cached.
Outcome try_all(const std::string& img) {
    auto b = platform::make_image_backend(img);
    Outcome o{};
    std::vector<DirItem> items;
    o.list_root = b->list({}, items);
    o.list_sub = b->list(dp("SUB"), items);
    backend_read(*b, "BIG.BIN", o.read_big);
    // Writes into damaged chains must fail as well, without hanging.
    std::unique_ptr<DriveFile> f;
    // Appending has to follow the chain to its end and deleting has to release it, so a loop would
    // show up as a hang. Their results are not recorded: it is enough that the calls return.
    if (b->open(dp("BIG.BIN"), OpenAccess::read_write, f) == 0) {
        uint32_t put = 0, at = 0;
        f->seek(0, DOS_SEEK_END, at);
        f->write("more", 4, put);
        f->close();
    }
    b->remove(dp("BIG.BIN"));
    return o;
}

}  // namespace

TEST(FatMedia, DamagedImagesGiveErrors) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        Outcome want;
    };
    // Boot sector damage must fail all three reads; chain or entry damage only the one that
    // follows it. Pointing entry 3 at 2 makes BIG.BIN run 2, 3, 2, 3 and so on, while both
    // listings still work. Zero in the 16-bit sector count makes the 32-bit one apply, and 4000000
    // one-sector clusters exceed FAT16. A cut at kData + 512 leaves only cluster 2, so BIG.BIN and
    // SUB both lose data.
    const Case cases[] = {
        {"intact", [](const std::string&) {}, {0, 0, 0}},
        {"bytes per sector 0", [](const std::string& i) { poke(i, 11, le16(0)); }, {kGeneral, kGeneral, kGeneral}},
        {"sectors per cluster 3", [](const std::string& i) { poke(i, 13, "\x03"); }, {kGeneral, kGeneral, kGeneral}},
        {"no FAT copies", [](const std::string& i) { poke(i, 16, std::string(1, '\0')); }, {kGeneral, kGeneral, kGeneral}},
        {"FAT too small", [](const std::string& i) { poke(i, 22, le16(1)); }, {kGeneral, kGeneral, kGeneral}},
        {"total sectors past FAT16", [](const std::string& i) { poke(i, 19, le16(0)); poke(i, 32, le32(4000000)); },
         {kGeneral, kGeneral, kGeneral}},
        {"FAT chain loop", [](const std::string& i) { poke_fat12(i, 3, 2); }, {0, 0, kReadFault}},
        {"chain into a free cluster", [](const std::string& i) { poke_fat12(i, 3, 0); }, {0, 0, kReadFault}},
        {"chain past the end", [](const std::string& i) { poke_fat12(i, 3, 3000); }, {0, 0, kReadFault}},
        {"entry cluster past the end", [](const std::string& i) { poke(i, kRoot + 26, le16(4000)); }, {0, 0, kReadFault}},
        {"size beyond the chain", [](const std::string& i) { poke(i, kRoot + 28, le32(100000)); }, {0, 0, kReadFault}},
        {"sub-directory past the end", [](const std::string& i) { poke(i, kRoot + 32 + 26, le16(5000)); },
         {0, kReadFault, 0}},
        {"sub-directory without cluster", [](const std::string& i) { poke(i, kRoot + 32 + 26, le16(0)); },
         {0, kReadFault, 0}},
        {"sub-directory chain loop", [](const std::string& i) { poke_fat12(i, 5, 5); }, {0, kReadFault, 0}},
        {"image cut after the FAT", [](const std::string& i) { ASSERT_EQ(truncate(i.c_str(), 4096), 0); },
         {kGeneral, kGeneral, kGeneral}},
        {"image cut in the data", [](const std::string& i) { ASSERT_EQ(truncate(i.c_str(), kData + 512), 0); },
         {0, kReadFault, kReadFault}},
        {"tiny image", [](const std::string& i) { ASSERT_EQ(truncate(i.c_str(), 100), 0); },
         {kGeneral, kGeneral, kGeneral}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory and image for each case keep one kind of damage from leaking into the
        // next.
        TempDir t;
        const std::string img = sample(t);
        c.damage(img);
        const Outcome o = try_all(img);
        EXPECT_EQ(o.list_root, c.want.list_root);
        EXPECT_EQ(o.list_sub, c.want.list_sub);
        EXPECT_EQ(o.read_big, c.want.read_big);
    }
}

TEST(FatMedia, MissingOrEmptyImageIsNotReady) {
    TempDir t;
    const std::string img = t.file("later.img");
    // The back end can be made before its image exists; a missing file is an empty drive, not a
    // failed construction.
    auto b = platform::make_image_backend(img);
    ASSERT_NE(b, nullptr);
    std::vector<DirItem> items;
    EXPECT_EQ(b->check_ready(), kNotReady);
    EXPECT_EQ(b->list({}, items), kNotReady);
    std::unique_ptr<DriveFile> f;
    EXPECT_EQ(b->create(dp("X.TXT"), 0, false, f), kNotReady);
    write_host_file(img, "");
    EXPECT_EQ(b->check_ready(), kNotReady);
    EXPECT_EQ(b->list({}, items), kNotReady);
    // The diskette goes in: the same drive object reads it.
    std::remove(img.c_str());
    // Recreates the image under the path that b already holds, so the next calls must notice the
    // new medium without a new back end.
    sample(t, "later.img");
    EXPECT_EQ(b->check_ready(), 0);
    ASSERT_EQ(b->list({}, items), 0);
    EXPECT_EQ(items.size(), 2u);
    // An unformatted medium is there, but cannot be read.
    write_host_file(img, std::string(1474560, '\xF6'));
    // The file has full diskette size, 2880 * 512 bytes, so only its contents are wrong. Readiness
    // covers presence alone; the bad boot sector shows when a listing needs it.
    EXPECT_EQ(b->check_ready(), 0);
    EXPECT_EQ(b->list({}, items), kGeneral);
}

TEST(FatMedia, ReplacedImageDropsCachedData) {
    TempDir t;
    const std::string img = sample(t);
    auto b = platform::make_image_backend(img);
    std::vector<DirItem> items;
    ASSERT_EQ(b->list({}, items), 0);
    std::unique_ptr<DriveFile> open_file;
    ASSERT_EQ(b->open(dp("BIG.BIN"), OpenAccess::read_write, open_file), 0);

    // Another diskette: a different image renamed over the first one.
    const std::string other = make_image(t, kImageKinds[2], "other.img", "OTHER");
    put_file(other, "ONLY.TXT", "only here");
    ASSERT_EQ(std::rename(other.c_str(), img.c_str()), 0);
    // Taken after the swap and before the stale write, as the reference for the byte comparison
    // below.
    const std::string swapped = read_host_file(img);
    ASSERT_EQ(b->list({}, items), 0);
    // The volume label counts as an item in a root listing, hence two.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "OTHER");
    EXPECT_EQ(items[1].name, "ONLY.TXT");
    // The file opened on the old diskette must not write into the new one.
    uint32_t put = 0;
    EXPECT_EQ(open_file->write("x", 1, put), kGeneral);
    EXPECT_EQ(put, 0u);
    open_file->close();
    // Compared after close, so a directory entry written back at that point would be caught too.
    EXPECT_TRUE(read_host_file(img) == swapped);

    // The same image changed in place by another program: new size and time.
    put_file(img, "SECOND.TXT", pattern(3000, 9));
    // A fixed time in the past differs from the recorded one even if the whole test runs within
    // one tick of the host's clock.
    struct timeval tv[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(img.c_str(), tv), 0);
    ASSERT_EQ(b->list({}, items), 0);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].name, "SECOND.TXT");
    // Writing now uses the new FAT: nothing is cross-linked.
    ASSERT_EQ(backend_write(*b, "THIRD.TXT", pattern(5000, 4)), 0);
    std::string fsck;
    EXPECT_TRUE(fsck_clean(img, &fsck)) << fsck;
    // With a stale FAT, THIRD.TXT could take clusters that SECOND.TXT already owns; its contents
    // are checked as well as the structure.
    EXPECT_TRUE(mtype(img, "SECOND.TXT") == pattern(3000, 9));
}

TEST(FatMedia, SameSizeImageWithOtherSerialIsANewMedium) {
    TempDir t;
    const std::string img = sample(t);
    auto b = platform::make_image_backend(img);
    std::vector<DirItem> items;
    ASSERT_EQ(b->list({}, items), 0);
    struct stat st {};
    ASSERT_EQ(stat(img.c_str(), &st), 0);
    // Same inode, size and time; only the boot sector's serial differs.
    std::string bytes = read_host_file(img);
    const std::string other = make_image(t, kImageKinds[2], "o.img", "SERIAL");
    const std::string o = read_host_file(other);
    {
        // Overwrites in place without truncating, which keeps the inode. The inner scope closes
        // the stream before the times are restored; a later flush would change the modification
        // time again.
        std::fstream f(img, std::ios::in | std::ios::out | std::ios::binary);
        f.write(o.data(), std::streamsize(o.size()));
    }
    struct timespec ts[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, img.c_str(), ts, 0), 0);
    ASSERT_EQ(b->list({}, items), 0);
    // Only the label is left; BIG.BIN and SUB would appear here if the old root were still cached.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "SERIAL");
}
