// zelnor-db catalogue on a disk that fills up part-way through a batch: the
// image being stored when the disk filled leaves none of its records (nor
// does it cost the diskette it was replacing), every image before it is on
// file whole, the catalogue is sound, the message names the full disk, and
// the same command run again once there is room catalogues the rest. The
// full disk is a FAT image drive (the platform's own FAT code) with little
// room left and, where the tests may mount one, a small tmpfs, each at
// several sizes.
#include "collect_support.h"
#include "tests/cataloguing/fat_image.h"

#include "catalog/cat_schema.h"
#include "dbengine/db.h"
#include "platform/dos.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr int kImages = 12;
constexpr int kEntries = 40;  // files on each image (the label makes one record more)

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        collect_start();
        for (int i = 0; i < kImages; ++i) {
            std::vector<ImageEntry> entries;
            for (int f = 0; f < kEntries; ++f)
                entries.push_back({"F" + std::to_string(100 + f) + ".DAT", size_t(10 + f),
                                   "1990-03-15 13:05", "", false});
            const std::string path = scratch("disk" + std::to_string(i + 1) + ".img");
            if (!fs::exists(path)) ASSERT_TRUE(make_image(path, "VOL" + std::to_string(i + 1), entries));
            images.push_back(path);
        }
    }
    void TearDown() override {
        dos_fault_inject(0, 0, 0);
        dos_fake_clock(false);
    }

    std::vector<std::string> command(const std::string& base) const {
        std::vector<std::string> words = {base};
        words.insert(words.end(), images.begin(), images.end());
        words.insert(words.end(), {"--disk", "1", "--tray", "3"});
        return words;
    }

    // Disk number -> records of that diskette (its disk record and file
    // records); the engine's checker must find nothing wrong, and every
    // diskette on file is whole. The disks on file are 1..k (returned).
    int whole_disks(const std::string& base) {
        std::vector<std::string> faults;
        std::vector<Record> all;
        DbHandle* db = db_open(base.c_str());
        EXPECT_TRUE(db && db_error == 0) << "db_error " << db_error;
        if (!db) return 0;
        IndexHandle* ix = idx_get(db, "Idex1a");
        for (int r = ix ? db_first(db, ix) : -1; r == 1; r = db_next(db, ix)) {
            char* f[CAT_FIELD_COUNT + 1] = {};
            char buf[700];
            EXPECT_EQ(db_read(db, ix, f, buf, sizeof buf), 1);
            Record rec;
            for (int i = 0; i < CAT_FIELD_COUNT; ++i) rec.push_back(f[i] ? f[i] : "");
            all.push_back(rec);
        }
        EXPECT_EQ(db_check(db, faults), 1) << (faults.empty() ? "" : faults.front());
        EXPECT_EQ(db_close(db), 1);
        std::map<int, int> disk_records, file_records;
        for (const Record& r : all) {
            const int d = std::atoi(r[CAT_DISKNO].c_str());
            if (r[CAT_REC_TYPE] == cat_type_detail) ++disk_records[d];
            else if (r[CAT_REC_TYPE] == cat_type_file) ++file_records[d];
            else ADD_FAILURE() << "a record of another kind";
        }
        int k = 0;
        for (const auto& [d, n] : disk_records) {
            EXPECT_EQ(n, 1) << "disk " << d;
            EXPECT_EQ(d, k + 1) << "the disks on file are not the first ones";
            EXPECT_EQ(file_records[d], kEntries + 1) << "disk " << d << " is not whole";
            k = d;
        }
        for (const auto& [d, n] : file_records)
            EXPECT_TRUE(disk_records.count(d)) << n << " file records of disk " << d << " left";
        return k;
    }

    // One command on a full disk, then again with room: `fill` makes the
    // disk full (or not), `room` gives the room back.
    void fill_then_rerun(const std::string& base, void (*fill)(long), long n, void (*room)()) {
        ::testing::internal::CaptureStderr();
        fill(n);
        const int code = run_catalogue(command(base));
        room();
        const std::string err = ::testing::internal::GetCapturedStderr();
        const int kept = whole_disks(base);
        if (kept < kImages) {
            EXPECT_EQ(code, 2) << err;
            EXPECT_NE(err.find("disk full"), std::string::npos) << err;
        } else {
            EXPECT_EQ(code, 0) << err;
        }
        // Again, with room: the diskettes on file are refused as on file,
        // the rest catalogued whole.
        ::testing::internal::CaptureStderr();
        const int again = run_catalogue(command(base));
        const std::string err2 = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(again, kept > 0 ? 1 : 0) << err2;
        EXPECT_EQ(whole_disks(base), kImages) << err2;
        std::printf("[ full ] disk full at %ld: %d of %d images kept whole before it\n", n, kept,
                    kImages);
    }

    std::vector<std::string> images;
};

// A catalogue on drive E:, a FAT image of the platform's own FAT code with
// `free_clusters` clusters free beside the catalogue's files and a filler.
bool catalogue_on_image(const std::string& image, uint32_t free_clusters) {
    using namespace fixture;
    for (const char* f : {"SEED.DB", "SEED.IDX"}) fs::remove(f);
    if (cat_schema_create("C:\\seed", nullptr) != 0) return false;
    const auto slurp = [](const char* p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string db = slurp("SEED.DB"), idx = slurp("SEED.IDX");
    const auto clusters = [](size_t n) { return uint32_t((n + kSector - 1) / kSector); };
    const uint32_t fill = uint32_t(kClusters) - clusters(db.size()) - clusters(idx.size()) - free_clusters;
    if (!write_fat_image(image, {fat_data("FULL.DB", db), fat_data("FULL.IDX", idx),
                                 fat_file("FILL.BIN", fill * kSector)}))
        return false;
    setenv("ZELNOR_DRIVE_E", image.c_str(), 1);
    dos_init_drives();
    return true;
}

void no_fill(long) {}
// Room for the rerun: the filler goes.
void drop_filler() { dos_unlink("E:\\FILL.BIN"); }

TEST_F(FullDisk, FullImageDriveLeavesNoPartialImage) {
    const std::string image = scratch("catalogue.img");
    // From room for little more than the journal of one change to room for
    // most of the batch (clusters of 512 bytes).
    for (const uint32_t free_clusters : {24u, 40u, 60u, 90u, 130u, 180u}) {
        SCOPED_TRACE(std::to_string(free_clusters) + " clusters free");
        ASSERT_TRUE(catalogue_on_image(image, free_clusters));
        fill_then_rerun("E:\\full", no_fill, long(free_clusters), drop_filler);
        if (HasFailure()) break;
    }
    unsetenv("ZELNOR_DRIVE_E");
    dos_init_drives();
}

// A real small file system: a tmpfs mounted in the scratch directory (root
// only; skipped where mounting is not allowed), holding the catalogue.
const char* const kMount = "SMALL";

void grow_mount() {
    ::mount("tmpfs", kMount, "tmpfs", MS_REMOUNT, "size=8m");
}

TEST_F(FullDisk, SmallFileSystemLeavesNoPartialImage) {
    fs::create_directories(kMount);
    if (::mount("tmpfs", kMount, "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    ::umount(kMount);
    // Sizes from one that holds little more than the new catalogue to one
    // that holds most of the batch.
    for (const int kb : {40, 48, 56, 64, 72, 80, 88, 96, 104}) {
        SCOPED_TRACE(std::to_string(kb) + " KB");
        ASSERT_EQ(::mount("tmpfs", kMount, "tmpfs", 0, ("size=" + std::to_string(kb) + "k").c_str()), 0);
        ASSERT_EQ(cat_schema_create("C:\\SMALL\\full", nullptr), 0) << db_error;
        fill_then_rerun("C:\\SMALL\\full", no_fill, kb, grow_mount);
        ::umount2(kMount, MNT_DETACH);
        if (HasFailure()) break;
    }
}

}  // namespace
