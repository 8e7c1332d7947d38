// DOS paths and drives: drive letters, current directories, "..", the root,
// invalid names and attempts to leave a drive's root.
#include "dos_fixture.h"

#include "platform/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Opens and closes a path: 0, or the DOS error.
int open_error(const char* path) {
    // Cleared first, so that a failing open which sets no code shows up as 0 and misses the
    // expected error, instead of repeating the code of the previous case.
    dos_error = 0;
    const int h = dos_open(path, DOS_O_RDONLY);
    if (h < 0) return dos_error;
    dos_close(h);
    return 0;
}

// Every row is opened with C:\GAMES as the current directory, and opening changes no directory, so
// rows do not depend on their order. "..\..\..\ROOT.TXT" goes from GAMES to the root with its
// first "..", stays there for the other two and finds ROOT.TXT.
TEST(DosPath, ResolutionTable) {
    DosTempDir dir;
    dir.write("ROOT.TXT", "r");
    dir.write("GAMES/DOOM/DOOM.EXE", "d");
    ASSERT_EQ(dos_chdir("\\GAMES"), 0);
    struct Case { const char* path; int error; };
    // The code tells which part of the path failed. A bad directory part gives path not found
    // ("DOOM*\DOOM.EXE"), a bad last name gives file not found ("DOOM\DOOM?.EXE"). A directory
    // named without a final backslash is denied, as with "C:", while "C:\" and "DOOM\" count as
    // paths with no file name and are not found.
    const Case cases[] = {
        {"DOOM\\DOOM.EXE", 0},                    // relative to C:\GAMES
        {"C:DOOM\\DOOM.EXE", 0},                  // drive's own current directory
        {"\\GAMES\\DOOM\\DOOM.EXE", 0},
        {"C:\\GAMES\\DOOM\\DOOM.EXE", 0},
        {"c:/games/doom/doom.exe", 0},            // forward slashes and small letters
        {"..\\ROOT.TXT", 0},
        {"..\\..\\..\\ROOT.TXT", 0},               // ".." stops at the root
        {"C:\\..\\..\\ROOT.TXT", 0},
        {"DOOM\\.\\..\\DOOM\\DOOM.EXE", 0},
        {"..\\..\\etc\\passwd", DOSERR_PATH_NOT_FOUND},  // never the host's /etc
        {"C:\\..\\..\\..\\..\\..\\..\\etc\\passwd", DOSERR_PATH_NOT_FOUND},
        {"\\..\\..", DOSERR_ACCESS_DENIED},       // the root is no file
        {"C:\\", DOSERR_PATH_NOT_FOUND},
        {"C:", DOSERR_ACCESS_DENIED},
        {"DOOM\\", DOSERR_PATH_NOT_FOUND},
        {"ROOT.TXT", DOSERR_FILE_NOT_FOUND},      // not in C:\GAMES
        {"...\\ROOT.TXT", DOSERR_PATH_NOT_FOUND},
        {"DOOM\\DOOM.EXE.BAK", DOSERR_FILE_NOT_FOUND},
        {"DOOM\\DOOMDOOMX.EXE", DOSERR_FILE_NOT_FOUND},
        {"DOOM\\DOOM.EXEC", DOSERR_FILE_NOT_FOUND},
        {"DOOM\\DO OM.EXE", DOSERR_FILE_NOT_FOUND},
        {"DOOM\\DOOM?.EXE", DOSERR_FILE_NOT_FOUND},
        {"DOOM*\\DOOM.EXE", DOSERR_PATH_NOT_FOUND},
        {"DOOM\\.EXE", DOSERR_FILE_NOT_FOUND},
        {"", DOSERR_ACCESS_DENIED},
        {"E:\\X", DOSERR_INVALID_DRIVE},
        {"Z:\\X", DOSERR_INVALID_DRIVE},
        {"@:\\X", DOSERR_INVALID_DRIVE},
    };
    for (const Case& c : cases) EXPECT_EQ(open_error(c.path), c.error) << "path: " << c.path;
}

TEST(DosPath, OverlongPathsAreRefused) {
    DosTempDir dir;
    std::string path;
    int made = 0;
    // The counter is also the digit in the next name, so after the break it equals the number of
    // directories made. Stopping at 10 keeps the digit to one character and each level at exactly
    // 9 bytes.
    for (; made < 10; ++made) {  // \DIRNAME0\DIRNAME1... grows by 9 a level
        path += "\\DIRNAME" + std::to_string(made);
        if (dos_mkdir(path.c_str()) != 0) break;
    }
    EXPECT_EQ(made, 7);  // "\DIRNAME0...\DIRNAME6" is 63 bytes, one more is over 64
    // This is still the code of the eighth mkdir, as no other DOS call has run since.
    EXPECT_EQ(dos_error, DOSERR_PATH_NOT_FOUND);
    // The length of the whole path decides here: a last name that is merely too long, such as
    // DOOMDOOMX.EXE in the table above, gives file not found instead.
    const std::string too_long(200, 'A');
    EXPECT_EQ(open_error(too_long.c_str()), DOSERR_PATH_NOT_FOUND);
}

// The steps build on each other, since each chdir starts from the directory the one before it
// left.
TEST(DosPath, CurrentDirectories) {
    DosTempDir dir;
    dir.mkdir("SUB");
    dir.mkdir("SUB/DEEP");
    dir.write("FILE.TXT", "x");
    // A non-empty start value shows that the root's empty answer is really written and not just
    // left over.
    std::string cwd = "?";
    // Two numberings meet in this test: dos_getdrive counts from 0, so C: is 2, while dos_getcwd
    // takes 0 for the current drive and 3 for C:.
    EXPECT_EQ(dos_getdrive(), 2);
    ASSERT_EQ(dos_getcwd(0, cwd), 0);
    EXPECT_EQ(cwd, "");
    // Small letters and a final backslash are accepted, but the directory is reported in capitals
    // with no backslash at either end.
    EXPECT_EQ(dos_chdir("sub\\deep\\"), 0);
    ASSERT_EQ(dos_getcwd(3, cwd), 0);
    EXPECT_EQ(cwd, "SUB\\DEEP");
    EXPECT_EQ(dos_chdir(".."), 0);
    ASSERT_EQ(dos_getcwd(0, cwd), 0);
    EXPECT_EQ(cwd, "SUB");
    // From SUB the first ".." reaches the root and the other three stay there.
    EXPECT_EQ(dos_chdir("..\\..\\..\\.."), 0);
    ASSERT_EQ(dos_getcwd(0, cwd), 0);
    EXPECT_EQ(cwd, "");
    struct Case { const char* path; int error; };
    const Case bad[] = {
        {"NOSUCH", DOSERR_PATH_NOT_FOUND},
        {"FILE.TXT", DOSERR_PATH_NOT_FOUND},
        {"E:\\", DOSERR_INVALID_DRIVE},
        {"SUB\\TOOLONGNAME", DOSERR_PATH_NOT_FOUND},
    };
    // A refused chdir must leave the current directory alone. The check after the loop proves it,
    // and the relative rows rely on it, because they are resolved from the root.
    for (const Case& c : bad) {
        EXPECT_EQ(dos_chdir(c.path), -1) << c.path;
        EXPECT_EQ(dos_error, c.error) << c.path;
    }
    ASSERT_EQ(dos_getcwd(0, cwd), 0);
    EXPECT_EQ(cwd, "");
    EXPECT_EQ(dos_getcwd(6, cwd), -1);
    EXPECT_EQ(dos_error, DOSERR_INVALID_DRIVE);
}

TEST(DosPath, MakeAndRemoveDirectories) {
    DosTempDir dir;
    dir.write("FILE.TXT", "x");
    EXPECT_EQ(dos_mkdir("NEW"), 0);
    EXPECT_TRUE(dir.exists("NEW"));
    struct Case { const char* path; int error; };
    // A name already taken is denied, whatever its letter case or kind. A missing parent, a bad
    // character and the root itself are reported as path not found.
    const Case mk[] = {
        {"NEW", DOSERR_ACCESS_DENIED},       // exists
        {"new", DOSERR_ACCESS_DENIED},
        {"FILE.TXT", DOSERR_ACCESS_DENIED},  // a file has the name
        {"NONE\\SUB", DOSERR_PATH_NOT_FOUND},
        {"BAD|NAME", DOSERR_PATH_NOT_FOUND},
        {"\\", DOSERR_PATH_NOT_FOUND},
    };
    for (const Case& c : mk) {
        EXPECT_EQ(dos_mkdir(c.path), -1) << c.path;
        EXPECT_EQ(dos_error, c.error) << c.path;
    }
    EXPECT_EQ(dos_mkdir("NEW\\INNER"), 0);
    // Entering INNER sets up two refusals at once: INNER cannot go because it is current, and NEW
    // cannot go because it holds INNER. The rows below start at the root because relative names
    // would now be looked up in INNER.
    ASSERT_EQ(dos_chdir("NEW\\INNER"), 0);
    const Case rm[] = {
        {"C:\\NEW\\INNER", DOSERR_CURRENT_DIRECTORY},
        {"\\NEW", DOSERR_ACCESS_DENIED},      // not empty
        {"\\FILE.TXT", DOSERR_PATH_NOT_FOUND},
        {"\\GONE", DOSERR_PATH_NOT_FOUND},
        {"\\", DOSERR_ACCESS_DENIED},
    };
    for (const Case& c : rm) {
        EXPECT_EQ(dos_rmdir(c.path), -1) << c.path;
        EXPECT_EQ(dos_error, c.error) << c.path;
    }
    // INNER can be removed only after it stops being current, and NEW only after INNER is gone, so
    // these three steps keep their order.
    ASSERT_EQ(dos_chdir("\\"), 0);
    EXPECT_EQ(dos_rmdir("NEW\\INNER"), 0);
    EXPECT_EQ(dos_rmdir("NEW"), 0);
    EXPECT_FALSE(dir.exists("NEW"));
}

TEST(DosPath, DriveTable) {
    DosTempDir dir;
    dir.mkdir("GDRIVE");
    dir.write("GDRIVE/G.TXT", "g");
    dir.write("C.TXT", "c");
    ::setenv("ZELNOR_DRIVE_G", "GDRIVE", 1);  // relative to the start directory
    ::setenv("ZELNOR_DRIVE_C", "/", 1);  // C: is always the start directory
    // The mappings are read from the environment here, so they must be set before this call. They
    // are removed right after it and G: still works below, so later calls use the stored table.
    dos_init_drives();
    ::unsetenv("ZELNOR_DRIVE_G");
    ::unsetenv("ZELNOR_DRIVE_C");
    // This is a count, not a drive number: 7 covers A: to G:, while G: itself is number 6. A
    // successful dos_setdrive returns the same count.
    EXPECT_EQ(dos_lastdrive(), 7);
    EXPECT_EQ(open_error("G:\\G.TXT"), 0);
    EXPECT_EQ(open_error("g:G.TXT"), 0);
    // C.TXT lies in the host directory just above G:'s root, so opening it would mean that ".."
    // had left the drive.
    EXPECT_EQ(open_error("G:\\..\\C.TXT"), DOSERR_FILE_NOT_FOUND);  // G:'s root holds
    EXPECT_EQ(open_error("C:\\C.TXT"), 0);
    EXPECT_EQ(open_error("F:\\X"), DOSERR_INVALID_DRIVE);
    EXPECT_EQ(open_error("H:\\X"), DOSERR_INVALID_DRIVE);
    EXPECT_EQ(dos_setdrive(6), 7);
    EXPECT_EQ(dos_getdrive(), 6);
    EXPECT_EQ(open_error("G.TXT"), 0);
    // Number 5 is F:, which lies below the last drive but has no mapping, so a mere range check
    // would let it through. The refusal must also leave G: current.
    EXPECT_EQ(dos_setdrive(5), -1);
    EXPECT_EQ(dos_error, DOSERR_INVALID_DRIVE);
    EXPECT_EQ(dos_getdrive(), 6);
    EXPECT_TRUE(dos_drive_removable(0));
    EXPECT_TRUE(dos_drive_removable(1));
    EXPECT_FALSE(dos_drive_removable(2));
    EXPECT_FALSE(dos_drive_removable(6));
    // Unmapped A: is a drive without a diskette: not ready, after the handler.
    EXPECT_EQ(open_error("A:\\X"), DOSERR_NOT_READY);
    // Selecting A: succeeds although opening a file on it has just failed as not ready.
    EXPECT_EQ(dos_setdrive(0), 7);
    // A drive cwd survives a change of drive.
    ASSERT_EQ(dos_setdrive(2), 7);
    ASSERT_EQ(dos_chdir("GDRIVE"), 0);
    ASSERT_EQ(dos_setdrive(6), 7);
    std::string cwd;
    // Drive 3 is C: in this numbering, asked for while G: is current.
    ASSERT_EQ(dos_getcwd(3, cwd), 0);
    EXPECT_EQ(cwd, "GDRIVE");
    // A relative mapping was fixed against the start directory.
    DosFind f;
    EXPECT_EQ(dos_findfirst("G:\\G.TXT", 0, f), 0);
}

TEST(DosPath, DiskFreeIsCapped) {
    DosTempDir dir;
    DosDiskFree f;
    ASSERT_EQ(dos_getdiskfree(0, f), 0);
    EXPECT_GT(f.total_clusters, 0u);
    EXPECT_LE(f.avail_clusters, f.total_clusters);
    // The first factor is widened before multiplying, so the product cannot wrap at 32 bits and
    // slip under the limit of 2 GB.
    const uint64_t total = uint64_t(f.total_clusters) * f.sectors_per_cluster * f.bytes_per_sector;
    EXPECT_LT(total, uint64_t(1) << 31);
    EXPECT_EQ(dos_getdiskfree(9, f), -1);
    EXPECT_EQ(dos_error, DOSERR_INVALID_DRIVE);
}

// D: is mapped onto C:\SUB, so one host file has a DOS name on each drive. Its long name is
// reached by a short one: "THE FILE" loses its blank, keeps the six letters THEFIL and gets "~1".
TEST(DosPath, SameFile) {
    DosTempDir dir;
    dir.write("SUB/THE FILE.txt", "x");
    dir.write("OTHER.TXT", "y");
    ::setenv("ZELNOR_DRIVE_D", dir.host("SUB").c_str(), 1);
    dos_init_drives();
    ::unsetenv("ZELNOR_DRIVE_D");
    EXPECT_TRUE(dos_same_file("C:\\SUB\\THEFIL~1.TXT", "D:\\THEFIL~1.TXT"));
    EXPECT_TRUE(dos_same_file("D:\\thefil~1.txt", "C:\\SUB\\..\\SUB\\THEFIL~1.TXT"));
    EXPECT_FALSE(dos_same_file("C:\\OTHER.TXT", "D:\\THEFIL~1.TXT"));
}

}  // namespace
