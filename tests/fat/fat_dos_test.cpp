// FAT images as DOS drives: ZELNOR_DRIVE_A names an image, and the DOS
// services (find-first/next, files, free space, critical errors) reach it
// through the drive table.
#include "fat_fixture.h"
#include "tests/support/held_open.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fatt;

namespace {

int crit_calls = 0;
int crit_last_code = -1;
int crit_ignore(int, int code, const char*) {
    ++crit_calls;
    crit_last_code = code;
    return CRIT_IGNORE;
}

// Maps A: to the image and starts the drive table afresh.
void map_a(const std::string& image) {
    setenv("ZELNOR_DRIVE_A", image.c_str(), 1);
    dos_init_drives();
    dos_set_crit_handler(crit_ignore);
    crit_calls = 0;
    crit_last_code = -1;
}

std::vector<std::string> find_all(const char* pattern, uint8_t attrib) {
    std::vector<std::string> names;
    DosFind f;
    for (int r = dos_findfirst(pattern, attrib, f); r == 0; r = dos_findnext(f)) names.push_back(f.name);
    return names;
}

}  // namespace

TEST(FatDos, FindFirstListsTheDisketteInItsOrder) {
    TempDir t;
    const std::string img = t.file("a.img");
    write_host_file(img, read_host_file(std::string(ZELNOR_SOURCE_DIR) + "/sample/sample.img"));
    map_a(img);
    const std::vector<std::string> all = {"ZELNOR D.EMO", "README.TXT", "AUTOEXEC.BAT", "HELLO.COM",
                                          "CATALOG.DOC", "GAMES"};
    EXPECT_EQ(find_all("A:\\*.*", 0x3F), all);
    EXPECT_EQ(find_all("A:\\*.*", 0x08), std::vector<std::string>{"ZELNOR D.EMO"});
    EXPECT_EQ(find_all("A:\\*.*", 0), (std::vector<std::string>{"README.TXT", "AUTOEXEC.BAT", "HELLO.COM",
                                                                 "CATALOG.DOC"}));
    EXPECT_EQ(find_all("a:\\games\\*.*", 0x10), (std::vector<std::string>{".", "..", "CHESS.TXT", "SCORES.DAT"}));
    DosFind f;
    ASSERT_EQ(dos_findfirst("A:\\README.TXT", 0x3F, f), 0);
    EXPECT_EQ(f.size, 225u);
    EXPECT_EQ(f.wr_date, uint16_t((1990 - 1980) << 9 | 3 << 5 | 15));
    EXPECT_EQ(f.wr_time, uint16_t(13 << 11 | 5 << 5));
    EXPECT_EQ(dos_findfirst("A:\\NONE\\*.*", 0x3F, f), -1);
    EXPECT_EQ(dos_error, DOSERR_PATH_NOT_FOUND);

    DosDiskFree df;
    ASSERT_EQ(dos_getdiskfree(1, df), 0);
    EXPECT_EQ(uint64_t(df.avail_clusters) * df.sectors_per_cluster * df.bytes_per_sector,
              mdir(img, "").free_bytes);
    EXPECT_TRUE(dos_drive_removable(0));
    EXPECT_EQ(crit_calls, 0);
}

TEST(FatDos, FilesWrittenThroughDosAreOnTheImage) {
    setenv("TZ", "UTC", 1);
    TempDir t;
    const std::string img = make_image(t, kImageKinds[2], "w.img", "DOSWRITE");
    map_a(img);
    ASSERT_EQ(dos_mkdir("A:\\DATA"), 0);
    const int h = dos_creat("A:\\DATA\\NOTES.TXT", 0);
    ASSERT_GE(h, 0) << dos_error;
    const std::string text = pattern(5000, 3);
    EXPECT_EQ(dos_write(h, text.data(), text.size()), long(text.size()));
    ASSERT_EQ(dos_close(h), 0);
    EXPECT_TRUE(mtype(img, "DATA/NOTES.TXT") == text);
    const int r = dos_open("A:\\data\\notes.txt", DOS_O_RDONLY);
    ASSERT_GE(r, 0);
    std::string back(6000, '\0');
    EXPECT_EQ(dos_read(r, back.data(), back.size()), 5000);
    EXPECT_EQ(dos_filelength(r), 5000);
    dos_close(r);
    EXPECT_EQ(dos_creatnew("A:\\DATA\\NOTES.TXT", 0), -1);
    EXPECT_EQ(dos_error, DOSERR_FILE_EXISTS);
    ASSERT_EQ(dos_rename("A:\\DATA\\NOTES.TXT", "A:\\DATA\\OLD.TXT"), 0);
    ASSERT_EQ(dos_unlink("A:\\DATA\\OLD.TXT"), 0);
    ASSERT_EQ(dos_rmdir("A:\\DATA"), 0);
    std::string fsck;
    EXPECT_TRUE(fsck_clean(img, &fsck)) << fsck;
    EXPECT_EQ(mdir(img, "").entries.size(), 0u);
    EXPECT_EQ(crit_calls, 0);
}

TEST(FatDos, NewFilesCarryTheDosClock) {
    TempDir t;
    const std::string img = make_image(t, kImageKinds[1], "c.img");
    map_a(img);
    dos_fake_clock(true, DosDate{1993, 7, 14, 0}, 15 * 3600 + 42 * 60 + 31);
    const int h = dos_creat("A:\\CLOCK.TXT", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "tick", 4), 4);
    ASSERT_EQ(dos_close(h), 0);
    dos_fake_clock(false);
    DosFind f;
    ASSERT_EQ(dos_findfirst("A:\\CLOCK.TXT", 0, f), 0);
    EXPECT_EQ(f.wr_date, uint16_t((1993 - 1980) << 9 | 7 << 5 | 14));
    EXPECT_EQ(f.wr_time, uint16_t(15 << 11 | 42 << 5 | 31 / 2));
}

TEST(FatDos, WriteProtectAndNotReadyReachTheHandler) {
    TempDir t;
    const std::string img = make_image(t, kImageKinds[0], "ro.img", "LOCKED");
    put_file(img, "KEEP.TXT", "keep");
    ASSERT_EQ(chmod(img.c_str(), 0444), 0);
    const std::string before = read_host_file(img);
    map_a(img);
    EXPECT_EQ(dos_creat("A:\\NEW.TXT", 0), -1);
    EXPECT_EQ(crit_last_code, CRIT_WRITE_PROTECT);
    EXPECT_EQ(dos_unlink("A:\\KEEP.TXT"), -1);
    EXPECT_EQ(crit_last_code, CRIT_WRITE_PROTECT);
    EXPECT_GE(crit_calls, 2);
    EXPECT_TRUE(read_host_file(img) == before);
    DosFind f;
    EXPECT_EQ(dos_findfirst("A:\\KEEP.TXT", 0, f), 0);  // reading still works

    map_a(t.file("absent.img"));
    EXPECT_EQ(dos_findfirst("A:\\*.*", 0x3F, f), -1);
    EXPECT_EQ(crit_last_code, CRIT_NOT_READY);
    EXPECT_GE(crit_calls, 1);
}

// Another copy of the program is another open file description of the image:
// flock on a descriptor of the test's own stands in for it.
TEST(FatDos, AnotherWriterOfTheImageGetsTheSharingError) {
    TempDir t;
    const std::string img = make_image(t, kImageKinds[0], "shared.img", "SHARED");
    put_file(img, "KEEP.TXT", "keep");
    map_a(img);
    const int other = ::open(img.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);

    // While the other holds the image, every change is refused with 32 and
    // nothing is written; reading goes on.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const std::string before = read_host_file(img);
    struct Change {
        const char* what;
        std::function<int()> run;
    };
    const Change changes[] = {
        {"open for writing", [] { return dos_open("A:\\KEEP.TXT", 2); }},
        {"create", [] { return dos_creat("A:\\NEW.TXT", 0); }},
        {"delete", [] { return dos_unlink("A:\\KEEP.TXT"); }},
        {"rename", [] { return dos_rename("A:\\KEEP.TXT", "A:\\OTHER.TXT"); }},
        {"make directory", [] { return dos_mkdir("A:\\DIR"); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), -1);
        EXPECT_EQ(dos_error, DOSERR_SHARING_VIOLATION);
    }
    EXPECT_TRUE(read_host_file(img) == before);
    const int reader = dos_open("A:\\KEEP.TXT", 0);
    EXPECT_GE(reader, 0) << dos_error;
    if (reader >= 0) EXPECT_EQ(dos_close(reader), 0);
    EXPECT_EQ(crit_calls, 0);

    // Once it lets go, this copy writes, and holds the image while its file
    // is open for writing: the other is then refused, until the close.
    ASSERT_EQ(::flock(other, LOCK_UN), 0);
    const int h = dos_creat("A:\\NEW.TXT", 0);
    ASSERT_GE(h, 0) << dos_error;
    EXPECT_EQ(dos_write(h, "new", 3), 3);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ASSERT_EQ(dos_close(h), 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    EXPECT_TRUE(mtype(img, "NEW.TXT") == "new");
}

// Another copy of the program with a file of the image open for writing, or
// for reading with deny-write: delete, rename, replace and truncate of any
// file get 32 and the image stays as it was, byte for byte; a deny-write
// reader lets a plain reader in. Once it ends, the same calls work.
TEST(FatDos, NothingIsRemovedUnderAnotherProgramsOpenFile) {
    struct Change {
        const char* what;
        int (*run)();
    };
    const Change changes[] = {
        {"delete", [] { return dos_unlink("A:\\HELD.TXT"); }},
        {"rename", [] { return dos_rename("A:\\HELD.TXT", "A:\\MOVED.TXT"); }},
        {"replace it", [] { return dos_replace("A:\\OTHER.TXT", "A:\\HELD.TXT"); }},
        {"replace with it", [] { return dos_replace("A:\\HELD.TXT", "A:\\OTHER.TXT"); }},
        {"truncate", [] { return dos_creat("A:\\HELD.TXT", 0); }},
        {"delete another file", [] { return dos_unlink("A:\\OTHER.TXT"); }},
    };
    for (const int access : {int(DOS_O_RDWR), DOS_O_RDONLY | DOS_SHARE_DENY_WRITE}) {
        SCOPED_TRACE(access);
        TempDir t;
        const std::string img = make_image(t, kImageKinds[0], "held.img", "HELD");
        put_file(img, "HELD.TXT", "held bytes");
        put_file(img, "OTHER.TXT", "other");
        const std::string before = read_host_file(img);
        HeldOpen other([&] {
            map_a(img);
            return dos_open("A:\\HELD.TXT", access) >= 0;
        });
        ASSERT_TRUE(other.held());
        map_a(img);
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.run(), -1);
            EXPECT_EQ(dos_error, DOSERR_SHARING_VIOLATION);
        }
        EXPECT_TRUE(read_host_file(img) == before);
        const int reader = dos_open("A:\\HELD.TXT", DOS_O_RDONLY);
        EXPECT_GE(reader, 0) << dos_error;
        if (reader >= 0) dos_close(reader);
        const int shared = dos_open("A:\\HELD.TXT", DOS_O_RDONLY | DOS_SHARE_DENY_WRITE);
        EXPECT_EQ(shared >= 0, access != DOS_O_RDWR) << dos_error;
        if (shared >= 0) dos_close(shared);
        other.release();
        EXPECT_EQ(dos_replace("A:\\OTHER.TXT", "A:\\HELD.TXT"), 0) << dos_error;
        EXPECT_TRUE(mtype(img, "HELD.TXT") == "other");
        EXPECT_EQ(crit_calls, 0);
    }
}

// This copy's own deny-write reader keeps its file, and the shared lock it
// holds keeps another copy from changing the image.
TEST(FatDos, ADenyWriteReaderHoldsItsFileAndTheImage) {
    TempDir t;
    const std::string img = make_image(t, kImageKinds[0], "ro.img", "RO");
    put_file(img, "HELD.TXT", "held");
    map_a(img);
    const int r = dos_open("A:\\HELD.TXT", DOS_O_RDONLY | DOS_SHARE_DENY_WRITE);
    ASSERT_GE(r, 0) << dos_error;
    EXPECT_EQ(dos_unlink("A:\\HELD.TXT"), -1);
    EXPECT_EQ(dos_error, DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(dos_open("A:\\HELD.TXT", DOS_O_RDWR), -1);
    EXPECT_EQ(dos_error, DOSERR_SHARING_VIOLATION);
    const int other = ::open(img.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    // Another file of the image can still be made by this copy itself.
    const int h = dos_creat("A:\\NEW.TXT", 0);
    EXPECT_GE(h, 0) << dos_error;
    if (h >= 0) dos_close(h);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);  // still held: the reader is open
    EXPECT_EQ(dos_close(r), 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    EXPECT_EQ(dos_unlink("A:\\HELD.TXT"), 0);
}

// Whether a drive's medium refuses writes is told without the critical error
// a write raises: an image without a write bit is write-protected, a writable
// one and a host directory are not.
TEST(FatDos, WriteProtectedMediaAreToldWithoutAPrompt) {
    TempDir t;
    const std::string img = make_image(t, kImageKinds[0], "wp.img", "WP");
    map_a(img);
    EXPECT_FALSE(dos_write_protected("A:\\ANY.TXT"));
    ASSERT_EQ(::chmod(img.c_str(), 0444), 0);
    map_a(img);
    EXPECT_TRUE(dos_write_protected("A:\\ANY.TXT"));
    EXPECT_TRUE(dos_write_protected("A:\\"));
    EXPECT_FALSE(dos_write_protected("C:\\ANY.TXT"));
    EXPECT_FALSE(dos_write_protected("Q:\\ANY.TXT"));  // no such drive
    EXPECT_EQ(crit_calls, 0);
    ::chmod(img.c_str(), 0644);
}
