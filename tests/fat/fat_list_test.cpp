// Reading FAT images: the back end's listing, label, free space and file
// contents must equal what mtools sees in the same image, for every medium.
#include "fat_fixture.h"

#include <gtest/gtest.h>

using namespace fatt;
using platform::DirItem;

namespace {

// Builds one populated image per medium with mtools, opens it through make_image_backend and holds
// the two views against each other. The list in files_for serves both sides: populated copies its
// entries in, and the content test rebuilds the expected bytes from the same entries, since a
// file's size is also its pattern seed. Directories are compared entry by entry, so the order of
// the listing counts too. Further tests cover lookup errors, dot entries and diskettes whose
// parameter block has been zeroed.
struct HostFile {
    std::string path;  // in the image, slashes
    size_t size;
    const char* mtime;
    const char* attrib;  // mattrib arguments, "" for none
};

// Sizes around the cluster size c: empty, one byte, c - 1, c, c + 1, several.
std::vector<HostFile> files_for(uint32_t c) {
    // With c = 1024 the edge files hold 1023, 1024 and 1025 bytes, that is one, one and two
    // clusters, and SUB/B.EXE holds 3079 bytes in four. Paths below SUB need the directories that
    // populated makes first.
    return {
        {"README.TXT", 100, "1990-03-15 13:05:00", ""},
        {"EMPTY.DAT", 0, "1985-01-01 00:00:00", ""},
        {"ONE.BIN", 1, "2001-12-31 23:59:58", ""},
        {"EDGE.BIN", c - 1, "1999-07-04 12:00:00", ""},
        {"FULL.BIN", c, "2010-02-28 06:30:00", "+r"},
        {"OVER.BIN", c + 1, "1992-11-11 11:11:10", "+h +s"},
        {"PROG.COM", 5000, "1988-08-08 08:08:08", ""},
        {"RUN.BAT", 30, "1996-06-01 18:45:00", "-a"},
        {"SUB/A.TXT", 700, "1993-04-05 10:20:30", ""},
        {"SUB/B.EXE", 3 * c + 7, "1994-04-05 10:20:30", ""},
        {"SUB/DEEP/C.TXT", 64, "1995-09-09 09:09:08", "+h"},
    };
}

// A populated image: a label, files of the sizes above, nested
// sub-directories, a long name, and a deleted file between live ones.
std::string populated(const TempDir& t, const ImageKind& k) {
    const std::string img = make_image(t, k, std::string(k.name) + ".img", "TEST DISK");
    int rc = 0;
    sh("mmd -i " + q(img) + " ::/SUB ::/SUB/DEEP", &rc);
    EXPECT_EQ(rc, 0);
    // Copied in first, so that its directory slot comes before those of the files that stay.
    put_file(img, "GONE.TXT", "to be deleted");
    for (const HostFile& f : files_for(k.cluster_bytes)) {
        put_file(img, f.path, pattern(f.size, unsigned(f.size)), f.mtime);
        // The attributes are left unquoted because "+h +s" must reach mattrib as two arguments.
        if (*f.attrib) sh("mattrib -i " + q(img) + " " + f.attrib + " " + q("::/" + f.path));
    }
    put_file(img, "Long file name.txt", "long", "2003-03-03 03:03:04");
    // Deleted last: a file copied in afterwards could take over the freed slot, and no deleted
    // entry would be left to skip.
    sh("mdel -i " + q(img) + " ::/GONE.TXT");
    return img;
}

// Compares one directory of the back end with mdir and mattrib.
void expect_same_dir(platform::DriveBackend& b, const std::string& img, const std::string& dir) {
    SCOPED_TRACE("directory ::/" + dir);
    const MdirListing m = mdir(img, dir);
    // A failed ASSERT leaves just this function; the calling test goes on with its next directory.
    ASSERT_TRUE(m.ok) << m.raw;
    std::vector<DirItem> items;
    ASSERT_EQ(b.list(dp(dir), items), 0);
    std::vector<DirItem> files;
    for (const DirItem& it : items) {
        // mdir prints the label in its heading, not among the entries, so the volume item is
        // checked here and kept out of the pairwise comparison.
        if (it.attrib & DOSATTR_VOLUME) {
            EXPECT_TRUE(dir.empty()) << "label outside the root";
            EXPECT_EQ(it.name, m.label);
        } else {
            files.push_back(it);
        }
    }
    const std::map<std::string, uint8_t> attrs = mattrib(img, dir);
    // Equal counts are required before the loop, which indexes both lists with the same i.
    ASSERT_EQ(files.size(), m.entries.size()) << m.raw;
    for (size_t i = 0; i < files.size(); ++i) {
        const DirItem& it = files[i];
        const MdirEntry& e = m.entries[i];
        SCOPED_TRACE("entry " + std::to_string(i) + " " + e.name);
        EXPECT_EQ(it.name, e.name);
        EXPECT_EQ((it.attrib & DOSATTR_DIRECTORY) != 0, e.dir);
        EXPECT_EQ(it.size, e.size);
        // The date word holds years since 1980 in the top 7 bits, then 4 bits of month and 5 of
        // day. 1990-03-15 is 5231: 5231 >> 9 is 10, (5231 >> 5) & 15 is 3, and 5231 & 31 is 15.
        EXPECT_EQ(1980 + (it.date >> 9), e.year);
        EXPECT_EQ((it.date >> 5) & 15, e.month);
        EXPECT_EQ(it.date & 31, e.day);
        // Hours fill the top 5 bits and minutes the next 6, so 13:05 is 26784. The low 5 bits
        // count two-second steps and are not compared, as mdir shows no seconds.
        EXPECT_EQ(it.time >> 11, e.hour);
        EXPECT_EQ((it.time >> 5) & 63, e.minute);
        // mattrib shows the long name where there is one, so the map must be searched by that and
        // not by the 8.3 alias.
        const auto a = attrs.find(e.long_name.empty() ? e.name : e.long_name);
        // The mask keeps read-only, hidden, system and archive, the four bits mattrib() collects,
        // and drops the directory bit.
        if (a != attrs.end()) EXPECT_EQ(it.attrib & 0x27, a->second) << "attributes";
        else EXPECT_TRUE(e.name == "." || e.name == "..") << "no attributes from mattrib";
    }
}

}  // namespace

TEST(FatList, ListingEqualsMdirOnEveryMedium) {
    for (const ImageKind& k : kImageKinds) {
        SCOPED_TRACE(k.name);
        // Declared before the back end, so the back end is destroyed first and the directory is
        // removed after it.
        TempDir t;
        const std::string img = populated(t, k);
        auto b = platform::make_image_backend(img);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->check_ready(), 0);
        EXPECT_TRUE(b->removable());
        for (const char* dir : {"", "SUB", "SUB/DEEP"}) expect_same_dir(*b, img, dir);

        DosDiskFree df;
        ASSERT_EQ(b->disk_free(df), 0);
        EXPECT_EQ(uint64_t(df.avail_clusters) * df.sectors_per_cluster * df.bytes_per_sector,
                  mdir(img, "").free_bytes);
        // Ties the table's cluster_bytes to the real geometry; files_for depends on it to place
        // sizes at the cluster edge.
        EXPECT_EQ(df.sectors_per_cluster * df.bytes_per_sector, k.cluster_bytes);

        // The label is the first root entry; the deleted file is gone and the
        // long name shows its 8.3 alias.
        std::vector<DirItem> root;
        ASSERT_EQ(b->list({}, root), 0);
        ASSERT_FALSE(root.empty());
        EXPECT_EQ(root[0].name, "TEST DISK");
        EXPECT_EQ(root[0].attrib & DOSATTR_VOLUME, DOSATTR_VOLUME);
        bool alias = false;
        for (const DirItem& it : root) {
            EXPECT_NE(it.name, "GONE.TXT");
            alias = alias || it.name == "LONGFI~1.TXT";
        }
        EXPECT_TRUE(alias);
    }
}

TEST(FatList, FileContentsEqualWhatWasCopiedIn) {
    for (const ImageKind& k : kImageKinds) {
        SCOPED_TRACE(k.name);
        TempDir t;
        const std::string img = populated(t, k);
        auto b = platform::make_image_backend(img);
        for (const HostFile& f : files_for(k.cluster_bytes)) {
            int rc = -1;
            const std::string got = backend_read(*b, f.path, rc);
            EXPECT_EQ(rc, 0) << f.path;
            // Compared inside EXPECT_TRUE so that a mismatch prints the path and size, not the
            // binary contents.
            EXPECT_TRUE(got == pattern(f.size, unsigned(f.size))) << f.path << " size " << got.size();
        }
        // Lookups ignore case; the long name itself is not a DOS name.
        int rc = -1;
        EXPECT_EQ(backend_read(*b, "sub/deep/c.txt", rc).size(), 64u);
        EXPECT_EQ(rc, 0);
        backend_read(*b, "LONGFI~1.TXT", rc);
        EXPECT_EQ(rc, 0);
    }
}

TEST(FatList, LookupErrorsAreDosCodes) {
    TempDir t;
    const std::string img = populated(t, kImageKinds[2]);
    auto b = platform::make_image_backend(img);
    // Listing needs the whole path to be a directory, so any miss there is a path error. Opening
    // tells a missing last name (file not found) from a missing or unusable parent (path not
    // found).
    struct Case { const char* path; int list_rc; int open_rc; };
    const Case cases[] = {
        {"NOFILE.TXT", DOSERR_PATH_NOT_FOUND, DOSERR_FILE_NOT_FOUND},
        {"NODIR/A.TXT", DOSERR_PATH_NOT_FOUND, DOSERR_PATH_NOT_FOUND},
        {"README.TXT/X", DOSERR_PATH_NOT_FOUND, DOSERR_PATH_NOT_FOUND},  // a file is no directory
        {"SUB", 0, DOSERR_ACCESS_DENIED},                                // a directory is no file
        {"TEST DISK", DOSERR_PATH_NOT_FOUND, DOSERR_FILE_NOT_FOUND},     // nor is the label
    };
    for (const Case& c : cases) {
        std::vector<DirItem> items;
        std::unique_ptr<platform::DriveFile> f;
        EXPECT_EQ(b->list(dp(c.path), items), c.list_rc) << c.path;
        EXPECT_EQ(b->open(dp(c.path), platform::OpenAccess::read, f), c.open_rc) << c.path;
    }
}

TEST(FatList, SubdirectoryListsDotEntriesFirst) {
    TempDir t;
    const std::string img = populated(t, kImageKinds[0]);
    auto b = platform::make_image_backend(img);
    std::vector<DirItem> items;
    ASSERT_EQ(b->list(dp("SUB"), items), 0);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].name, ".");
    EXPECT_EQ(items[1].name, "..");
    EXPECT_EQ(items[0].attrib & DOSATTR_DIRECTORY, DOSATTR_DIRECTORY);
}

// A DOS 1.x diskette has no parameter block: its media byte in the FAT tells
// the geometry.
TEST(FatList, MediaDescriptorOnlyDiskettes) {
    struct Old { unsigned kb; const char* args; };
    // The -g argument gives heads and sectors per track. With 40 tracks of 512-byte sectors, 1/8
    // makes 160 KB and 2/9 makes 360 KB. Each size has its own media byte, which is what tells
    // them apart later.
    const Old olds[] = {
        {160, "-s 1 -r 64 -M 0xFE -g 1/8"},
        {180, "-s 1 -r 64 -M 0xFC -g 1/9"},
        {320, "-s 2 -r 112 -M 0xFF -g 2/8"},
        {360, "-s 2 -r 112 -M 0xFD -g 2/9"},
    };
    for (const Old& o : olds) {
        SCOPED_TRACE(std::to_string(o.kb) + " KB");
        TempDir t;
        const std::string img = t.file("old.img");
        int rc = 0;
        sh("mkfs.fat -C -f 2 -R 1 -i 55555555 " + std::string(o.args) + " " + q(img) + " " +
               std::to_string(o.kb), &rc);
        ASSERT_EQ(rc, 0);
        put_file(img, "COMMAND.COM", pattern(4959, 1), "1981-08-04 00:00:00");
        put_file(img, "BASIC.COM", pattern(11000, 2), "1981-08-04 00:00:00");
        // Everything asked of mtools comes before the wipe, since it needs the parameter block to
        // find its way in the image.
        const MdirListing before = mdir(img, "");
        // Wipe the jump and the parameter block.
        sh("dd if=/dev/zero of=" + q(img) + " bs=1 count=62 conv=notrunc", &rc);
        ASSERT_EQ(rc, 0);
        auto b = platform::make_image_backend(img);
        std::vector<DirItem> items;
        ASSERT_EQ(b->list({}, items), 0);
        // No label was given to mkfs.fat, so the items match mdir's entries one to one without
        // setting a volume item aside.
        ASSERT_EQ(items.size(), before.entries.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].name, before.entries[i].name);
            EXPECT_EQ(items[i].size, before.entries[i].size);
        }
        // The second file starts after the clusters of COMMAND.COM and fills 22 clusters of 512
        // bytes or 11 of 1024, so a wrongly guessed geometry would show in its bytes.
        const std::string got = backend_read(*b, "BASIC.COM", rc);
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(got == pattern(11000, 2));
        DosDiskFree df;
        ASSERT_EQ(b->disk_free(df), 0);
        EXPECT_EQ(uint64_t(df.avail_clusters) * df.sectors_per_cluster * df.bytes_per_sector,
                  before.free_bytes);
    }
}
