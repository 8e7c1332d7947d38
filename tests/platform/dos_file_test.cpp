// DOS file services over a host directory: paths, handles, errors.
#include "dos_fixture.h"
#include "tests/support/held_open.h"

#include "platform/dos.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Follows one handle through its file position: the truncate cuts at the position, 5, leaving
// "hello"; 2 back from the end is 3, so a 16-byte read gives just "lo" and returns 2. A second
// close of the same handle must fail.
TEST(DosFile, CreateWriteReadSeekLength) {
    DosTempDir dir;
    const int h = dos_creat("DATA.BIN", 0);
    ASSERT_GE(h, 0) << dos_error;
    EXPECT_EQ(dos_write(h, "hello world", 11), 11);
    EXPECT_EQ(dos_filelength(h), 11);
    EXPECT_EQ(dos_lseek(h, 5, DOS_SEEK_SET), 5);
    EXPECT_EQ(dos_truncate(h), 0);
    EXPECT_EQ(dos_filelength(h), 5);
    EXPECT_EQ(dos_lseek(h, -2, DOS_SEEK_END), 3);
    char buf[16] = {};
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "lo");
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dir.read("DATA.BIN"), "hello");
    EXPECT_EQ(dos_close(h), -1);
    EXPECT_EQ(dos_error, DOSERR_INVALID_HANDLE);
}

TEST(DosFile, PathsReachTheSameFile) {
    DosTempDir dir;
    dir.write("SUB/INNER/F.TXT", "x");
    // Either slash, either case, "." and "..", and a drive letter without a backslash, which is
    // relative to that drive's current directory, here still the root.
    struct Case { const char* path; bool found; };
    const Case cases[] = {
        {"SUB\\INNER\\F.TXT", true},        {"sub\\inner\\f.txt", true},
        {"C:\\SUB\\INNER\\F.TXT", true},    {"c:sub/inner/F.TXT", true},
        {"\\SUB\\.\\INNER\\F.TXT", true},   {"SUB\\..\\SUB\\INNER\\F.TXT", true},
        {"C:\\..\\..\\SUB\\INNER\\F.TXT", true},  // the root's parent is the root
        {"SUB\\INNER\\G.TXT", false},
    };
    for (const Case& c : cases) {
        const int h = dos_open(c.path, DOS_O_RDONLY);
        EXPECT_EQ(h >= 0, c.found) << c.path << " error " << dos_error;
        if (h >= 0) dos_close(h);
    }
    // From here on relative paths start in SUB, while the rows above ran from the root.
    ASSERT_EQ(dos_chdir("SUB"), 0);
    const int h = dos_open("INNER\\F.TXT", DOS_O_RDONLY);
    EXPECT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(dos_exists("..\\SUB\\INNER\\F.TXT"));
}

TEST(DosFile, Errors) {
    DosTempDir dir;
    dir.write("FILE.TXT", "x");
    dir.write("RO.TXT", "x", 0444);
    dir.mkdir("DIR");
    // The error depends on where the path breaks. A missing or impossible last name gives file not
    // found; a missing, overlong or empty directory part, or a file used as a directory, gives
    // path not found. A trailing backslash makes FILE.TXT such a directory part.
    struct Case { const char* path; int access; int error; };
    const Case cases[] = {
        {"NOPE.TXT", DOS_O_RDONLY, DOSERR_FILE_NOT_FOUND},
        {"NODIR\\FILE.TXT", DOS_O_RDONLY, DOSERR_PATH_NOT_FOUND},
        {"FILE.TXT\\X", DOS_O_RDONLY, DOSERR_PATH_NOT_FOUND},
        {"DIR", DOS_O_RDONLY, DOSERR_ACCESS_DENIED},
        {"RO.TXT", DOS_O_RDWR, DOSERR_ACCESS_DENIED},
        {"RO.TXT", DOS_O_WRONLY, DOSERR_ACCESS_DENIED},
        {"LONGFILENAME.TXT", DOS_O_RDONLY, DOSERR_FILE_NOT_FOUND},
        {"FILE.TEXT", DOS_O_RDONLY, DOSERR_FILE_NOT_FOUND},
        {"F|LE.TXT", DOS_O_RDONLY, DOSERR_FILE_NOT_FOUND},
        {"LONGDIRNAME\\FILE.TXT", DOS_O_RDONLY, DOSERR_PATH_NOT_FOUND},
        {"FILE.TXT\\", DOS_O_RDONLY, DOSERR_PATH_NOT_FOUND},
        {"DIR\\\\FILE.TXT", DOS_O_RDONLY, DOSERR_PATH_NOT_FOUND},
        {"Q:\\FILE.TXT", DOS_O_RDONLY, DOSERR_INVALID_DRIVE},
        {"1:\\FILE.TXT", DOS_O_RDONLY, DOSERR_INVALID_DRIVE},
        {"*.TXT", DOS_O_RDONLY, DOSERR_FILE_NOT_FOUND},
        {"FILE.TXT", 3, DOSERR_INVALID_ACCESS},
    };
    for (const Case& c : cases) {
        // Cleared so that each row proves its own error and not the one before it.
        dos_error = 0;
        EXPECT_EQ(dos_open(c.path, c.access), -1) << c.path;
        EXPECT_EQ(dos_error, c.error) << c.path;
    }
    // A long name is refused, never truncated onto an existing 8.3 name.
    dir.write("LONGFILE.TXT", "x");
    // Cut to eight letters, LONGFILENAME would be LONGFILE, and the create would empty that file.
    // Opening reports file not found, but creating an impossible name reports path not found.
    EXPECT_EQ(dos_open("LONGFILENAME.TXT", DOS_O_RDONLY), -1);
    EXPECT_EQ(dos_creat("LONGFILENAME.TXT", 0), -1);
    EXPECT_EQ(dos_error, DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dir.read("LONGFILE.TXT"), "x");
}

TEST(DosFile, CreateNewAndSharing) {
    DosTempDir dir;
    dir.write("EXIST.TXT", "old");
    // The old content is checked too: a refused creatnew must not have emptied the file first.
    EXPECT_EQ(dos_creatnew("EXIST.TXT", 0), -1);
    EXPECT_EQ(dos_error, DOSERR_FILE_EXISTS);
    EXPECT_EQ(dir.read("EXIST.TXT"), "old");
    const int a = dos_open("EXIST.TXT", DOS_O_RDWR);
    ASSERT_GE(a, 0);
    // The lower-case spelling shows that sharing goes by the file and not by the name used to open
    // it.
    EXPECT_EQ(dos_open("exist.txt", DOS_O_WRONLY), -1);
    EXPECT_EQ(dos_error, DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(dos_creat("EXIST.TXT", 0), -1);  // never truncates under a writer
    EXPECT_EQ(dos_error, DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(dir.read("EXIST.TXT"), "old");
    const int r = dos_open("EXIST.TXT", DOS_O_RDONLY);  // readers are let in
    EXPECT_GE(r, 0);
    dos_close(r);
    dos_close(a);
    // Closing the first writer gives up its claim, so the same open now works.
    const int b = dos_open("EXIST.TXT", DOS_O_WRONLY);
    EXPECT_GE(b, 0);
    dos_close(b);
}

// Another program holding HELD.TXT open for writing, or reading it with
// deny-write: every call that would remove, rename or truncate it gets 32
// and the files stay as they were, byte for byte; once it lets go the same
// calls work.
TEST(DosFile, NothingIsRemovedUnderAnotherProgramsLock) {
    // access is what the other program opens HELD.TXT with; either kind must block every change in
    // the table below.
    struct Holder {
        const char* what;
        int access;
    };
    const Holder holders[] = {
        {"writer", DOS_O_RDWR},
        {"deny-write reader", DOS_O_RDONLY | DOS_SHARE_DENY_WRITE},
    };
    struct Change {
        const char* what;
        int (*run)();
    };
    // HELD.TXT is tried both as the target and as the source of a replace, since moving it away
    // would take it from its holder just as well.
    const Change changes[] = {
        {"delete", [] { return dos_unlink("held.txt"); }},
        {"rename it", [] { return dos_rename("HELD.TXT", "MOVED.TXT"); }},
        {"replace it", [] { return dos_replace("OTHER.TXT", "HELD.TXT"); }},
        {"replace with it", [] { return dos_replace("HELD.TXT", "OTHER.TXT"); }},
        {"truncate", [] { return dos_creat("HELD.TXT", 0); }},
        {"open for writing", [] { return dos_open("HELD.TXT", DOS_O_WRONLY); }},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.what);
        DosTempDir dir;
        dir.write("HELD.TXT", "held bytes");
        dir.write("OTHER.TXT", "other");
        // A local copy for the lambda to capture by value.
        const int access = h.access;
        HeldOpen other([access] { return dos_open("HELD.TXT", access) >= 0; });
        // Without the hold in place the changes below would succeed and the failures would
        // mislead, so the test stops here.
        ASSERT_TRUE(other.held());
        // All six changes run against the same two files. Each must leave both untouched, or the
        // next one would start from a different state.
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.run(), -1);
            EXPECT_EQ(dos_error, DOSERR_SHARING_VIOLATION);
            EXPECT_EQ(dir.read("HELD.TXT"), "held bytes");
            EXPECT_EQ(dir.read("OTHER.TXT"), "other");
            EXPECT_FALSE(dir.exists("MOVED.TXT"));
        }
        // A plain reader is let in; a deny-write reader only beside another.
        const int r = dos_open("HELD.TXT", DOS_O_RDONLY);
        EXPECT_GE(r, 0);
        dos_close(r);
        const int s = dos_open("HELD.TXT", DOS_O_RDONLY | DOS_SHARE_DENY_WRITE);
        // Deny-write cannot be granted while a writer is already there; two deny-write readers ask
        // for nothing that hurts the other.
        if (access == DOS_O_RDWR) {
            EXPECT_EQ(s, -1);
            EXPECT_EQ(dos_error, DOSERR_SHARING_VIOLATION);
        } else {
            EXPECT_GE(s, 0) << dos_error;
        }
        // Closed before the replace below, because this program's own deny-write handle would
        // block it too.
        if (s >= 0) dos_close(s);
        other.release();
        // The same replace that failed under the hold now works, so the refusals came from the
        // holder and not from the files.
        EXPECT_EQ(dos_replace("OTHER.TXT", "HELD.TXT"), 0);
        EXPECT_EQ(dir.read("HELD.TXT"), "other");
        EXPECT_EQ(dos_unlink("HELD.TXT"), 0);
        EXPECT_FALSE(dir.exists("HELD.TXT"));
    }
}

// This program's own deny-write reader keeps its file as surely as another's.
TEST(DosFile, ADenyWriteReaderHoldsItsFile) {
    DosTempDir dir;
    dir.write("HELD.TXT", "held");
    const int r = dos_open("HELD.TXT", DOS_O_RDONLY | DOS_SHARE_DENY_WRITE);
    ASSERT_GE(r, 0) << dos_error;
    EXPECT_EQ(dos_unlink("HELD.TXT"), -1);
    EXPECT_EQ(dos_error, DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(dos_open("HELD.TXT", DOS_O_RDWR), -1);
    EXPECT_EQ(dos_error, DOSERR_SHARING_VIOLATION);
    // The handle is read-only whatever its share mode. The refused write does not move the
    // position either, as the read below still gets all 4 bytes.
    EXPECT_EQ(dos_write(r, "x", 1), -1);
    char buf[8] = {};
    EXPECT_EQ(dos_read(r, buf, sizeof buf), 4);
    EXPECT_EQ(dos_close(r), 0);
    // Deny-write goes with read access only. The refusal must leave no hold behind, or the delete
    // below would fail.
    EXPECT_EQ(dos_open("HELD.TXT", DOS_O_WRONLY | DOS_SHARE_DENY_WRITE), -1);  // reading only
    EXPECT_EQ(dos_error, DOSERR_INVALID_ACCESS);
    EXPECT_EQ(dos_unlink("HELD.TXT"), 0);
}

// The steps build on each other: the refused renames must leave A.TXT in place, the rename that
// works moves its "a" to SUB\C.TXT, and the replace carries it on to B.TXT. Every refusal is
// checked for its own error.
TEST(DosFile, UnlinkRenameReplace) {
    DosTempDir dir;
    dir.write("A.TXT", "a");
    dir.write("B.TXT", "b");
    dir.write("RO.TXT", "r", 0444);
    dir.mkdir("SUB");
    // Rename refuses a target that exists; only dos_replace may put a file over another.
    EXPECT_EQ(dos_rename("A.TXT", "B.TXT"), -1);
    EXPECT_EQ(dos_error, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("NONE.TXT", "X.TXT"), -1);
    EXPECT_EQ(dos_error, DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_rename("A.TXT", "NODIR\\X.TXT"), -1);
    EXPECT_EQ(dos_error, DOSERR_PATH_NOT_FOUND);
    // A rename stays on one drive: a target on A: is refused for being another device.
    EXPECT_EQ(dos_rename("A.TXT", "A:\\X.TXT"), -1);
    EXPECT_EQ(dos_error, DOSERR_NOT_SAME_DEVICE);
    EXPECT_EQ(dos_rename("a.txt", "SUB\\C.TXT"), 0);
    EXPECT_EQ(dir.read("SUB/C.TXT"), "a");
    // The source takes the target's place, so afterwards B.TXT holds "a" and SUB\C.TXT is gone.
    EXPECT_EQ(dos_replace("SUB\\C.TXT", "B.TXT"), 0);
    EXPECT_EQ(dir.read("B.TXT"), "a");
    EXPECT_FALSE(dir.exists("SUB/C.TXT"));
    EXPECT_EQ(dos_replace("B.TXT", "SUB"), -1);
    EXPECT_EQ(dos_error, DOSERR_ACCESS_DENIED);
    // A read-only file cannot be deleted; on the host, the directory's permissions alone would
    // allow it.
    EXPECT_EQ(dos_unlink("RO.TXT"), -1);
    EXPECT_EQ(dos_error, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_unlink("SUB"), -1);
    EXPECT_EQ(dos_error, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_unlink("GONE.TXT"), -1);
    EXPECT_EQ(dos_error, DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_unlink("B.TXT"), 0);
    EXPECT_FALSE(dir.exists("B.TXT"));
    EXPECT_FALSE(dos_exists("B.TXT"));
    EXPECT_FALSE(dos_exists("SUB"));  // a directory is not a file
    EXPECT_TRUE(dos_exists("RO.TXT"));
}

// Host names in lower case are matched without regard to case, and an existing file keeps the
// spelling it has on the host.
TEST(DosFile, LowerCaseHostNamesAreFound) {
    DosTempDir dir;
    dir.write("readme.txt", "lower");
    const int h = dos_open("README.TXT", DOS_O_RDONLY);
    ASSERT_GE(h, 0);
    char buf[8] = {};
    EXPECT_EQ(dos_read(h, buf, 8), 5);
    dos_close(h);
    // Writing through the DOS name keeps the host file, never a second copy.
    const int w = dos_creat("Readme.Txt", 0);
    ASSERT_GE(w, 0);
    EXPECT_EQ(dos_write(w, "new", 3), 3);
    dos_close(w);
    EXPECT_EQ(dir.read("readme.txt"), "new");
    EXPECT_FALSE(dir.exists("README.TXT"));
    // A new file gets its upper-case DOS name.
    const int n = dos_creatnew("new.dat", 0);
    ASSERT_GE(n, 0);
    dos_close(n);
    EXPECT_TRUE(dir.exists("NEW.DAT"));
}

// First two live handles used against their access mode, then numbers that are no open handle at
// all.
TEST(DosFile, HandleErrors) {
    DosTempDir dir;
    dir.write("F.TXT", "data");
    const int r = dos_open("F.TXT", DOS_O_RDONLY);
    // A reader and a writer may share the file, as the reader did not ask for deny-write.
    const int w = dos_open("F.TXT", DOS_O_WRONLY);
    ASSERT_GE(r, 0);
    ASSERT_GE(w, 0);
    char buf[4];
    EXPECT_EQ(dos_write(r, "x", 1), -1);
    EXPECT_EQ(dos_error, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_read(w, buf, 1), -1);
    EXPECT_EQ(dos_error, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_lseek(r, -1, DOS_SEEK_SET), -1);
    EXPECT_EQ(dos_lseek(r, 0, 7), -1);
    // DOS cuts the file at the position on such a write. The position is 0 here, so doing the same
    // would empty F.TXT; the check after the closes finds "data" still there.
    EXPECT_EQ(dos_write(w, "", 0), 0);  // no DOS truncation by a 0-byte write
    dos_close(r);
    dos_close(w);
    EXPECT_EQ(dir.read("F.TXT"), "data");
    uint16_t d = 0, t = 0;
    // Files get handles 5 to 63. The list has a negative one, some below 5, the closed r, the
    // first one past the end and one far beyond.
    for (int h : {-1, 0, 2, 4, r, 64, 1000}) {
        struct Op { const char* name; bool failed; };
        // The calls are made in order while the list is built, so dos_error below is the one set
        // by the last of them, truncate.
        const Op ops[] = {
            {"read", dos_read(h, buf, 1) == -1},       {"write", dos_write(h, buf, 1) == -1},
            {"lseek", dos_lseek(h, 0, 0) == -1},       {"close", dos_close(h) == -1},
            {"getftime", dos_getftime(h, d, t) == -1}, {"setftime", dos_setftime(h, d, t) == -1},
            {"filelength", dos_filelength(h) == -1},   {"truncate", dos_truncate(h) == -1},
        };
        for (const Op& op : ops) EXPECT_TRUE(op.failed) << op.name << " on handle " << h;
        EXPECT_EQ(dos_error, DOSERR_INVALID_HANDLE) << h;
    }
}

TEST(DosFile, TooManyOpenFiles) {
    DosTempDir dir;
    dir.write("F.TXT", "x");
    std::vector<int> open;
    // The limit of 1000 only stops the loop should the handle table never fill up.
    int h = 0;
    while ((h = dos_open("F.TXT", DOS_O_RDONLY)) >= 0 && open.size() < 1000) open.push_back(h);
    EXPECT_EQ(dos_error, DOSERR_TOO_MANY_OPEN);
    EXPECT_EQ(open.size(), 59u);  // handles 5 to 63
    EXPECT_EQ(open.front(), 5);
    dos_close(open[3]);
    // With every other handle in use, the one just closed is the only one the open can return.
    EXPECT_EQ(dos_open("F.TXT", DOS_O_RDONLY), open[3]);
}

// On a 64 KB tmpfs in a private mount namespace (a child process): writing
// more than fits gives a short count, not an error. The child's exit code:
// 0 passed, 77 no namespace here, anything else a failure.
int full_disk_child(const std::string& mount_point) {
    // The child has its own copy of the drive table and its own mounts, and ends with _exit so
    // that the test runner's exit code does not run twice.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Tries the plain mount namespace first, which needs privileges, then one inside a new
        // user namespace.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
        // Keeps the small tmpfs from spreading to the host's mounts.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        if (::mount("none", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) ::_exit(77);
        ::setenv("ZELNOR_DRIVE_D", mount_point.c_str(), 1);
        dos_init_drives();
        const int h = dos_creat("D:\\BIG.DAT", 0);
        if (h < 0) ::_exit(10);
        // 256 KB against a 64 KB file system, so the write has to stop part of the way.
        std::vector<char> data(256 * 1024, 'x');
        const long put = dos_write(h, data.data(), data.size());
        // Some bytes but not all: 0 or -1 would hide what was stored, and the full count would
        // claim bytes that are lost.
        if (put <= 0 || put >= long(data.size())) ::_exit(11);
        // With no room left the count is 0 and still not an error, so callers must compare the
        // count with what they asked for.
        if (dos_write(h, data.data(), 4096) != 0) ::_exit(12);
        // The length must match the count returned, so a caller can rely on it to know what is in
        // the file.
        if (dos_filelength(h) != put) ::_exit(13);
        if (dos_close(h) != 0) ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DosFile, FullDiskGivesAShortWrite) {
    DosTempDir dir;
    dir.mkdir("small");
    const int code = full_disk_child(dir.host("small"));
    if (code == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(code, 0);
}

TEST(DosFile, Attributes) {
    DosTempDir dir;
    dir.write("PLAIN.TXT", "x");
    dir.write("RO.TXT", "x", 0444);
    dir.write(".profile", "x");
    dir.mkdir("SUB");
    // result is 0 for success or else the expected dos_error; attrib is compared only on success.
    struct Case { const char* path; int result; uint8_t attrib; };
    const Case cases[] = {
        {"PLAIN.TXT", 0, DOSATTR_ARCHIVE},
        {"RO.TXT", 0, DOSATTR_ARCHIVE | DOSATTR_READONLY},  // no write bit, even for root
        {"PROFIL~1", 0, DOSATTR_ARCHIVE | DOSATTR_HIDDEN},
        {"SUB", 0, DOSATTR_DIRECTORY},
        {"C:\\", DOSERR_PATH_NOT_FOUND, 0},  // the root has no entry
        {"NONE.TXT", DOSERR_FILE_NOT_FOUND, 0},
        {"NONE\\X.TXT", DOSERR_PATH_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, so an attribute that was not filled in shows up.
        uint8_t attrib = 0xFF;
        const int r = dos_getattr(c.path, attrib);
        EXPECT_EQ(r == 0 ? 0 : dos_error, c.result) << c.path;
        if (r == 0) EXPECT_EQ(attrib, c.attrib) << c.path;
    }
    // A file created read-only is read-only afterwards, but its handle writes.
    const int h = dos_creatnew("MADE.RO", DOSATTR_READONLY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "abc", 3), 3);
    EXPECT_EQ(dos_close(h), 0);
    uint8_t attrib = 0;
    EXPECT_EQ(dos_getattr("MADE.RO", attrib), 0);
    EXPECT_EQ(attrib, DOSATTR_ARCHIVE | DOSATTR_READONLY);
    EXPECT_EQ(dos_open("MADE.RO", DOS_O_RDWR), -1);
    EXPECT_EQ(dos_error, DOSERR_ACCESS_DENIED);
    // Creating over a read-only file is refused before it is emptied, so "abc" is still there at
    // the end.
    EXPECT_EQ(dos_creat("MADE.RO", 0), -1);
    EXPECT_EQ(dos_error, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dir.read("MADE.RO"), "abc");
}

// The link points to a file that does not exist. Its name is taken, so creatnew reports that the
// file exists; creat is refused as well, since following the link would make a file outside the
// name the caller gave.
TEST(DosFile, CreateRefusesBadNamesAndDanglingLinks) {
    DosTempDir dir;
    ::symlink(dir.host("elsewhere").c_str(), dir.host("LINK.TXT").c_str());
    EXPECT_EQ(dos_creatnew("LINK.TXT", 0), -1);
    EXPECT_EQ(dos_error, DOSERR_FILE_EXISTS);
    EXPECT_EQ(dos_creat("LINK.TXT", 0), -1);
    EXPECT_EQ(dos_error, DOSERR_ACCESS_DENIED);
    EXPECT_FALSE(dir.exists("elsewhere"));  // never followed into a new file
    // A blank, a semicolon, a quote, a wildcard, a second dot, the bare root and an overlong
    // extension: none can be created, and all give the same error.
    for (const char* bad : {"A B.TXT", "A;B.TXT", "A\"B.TXT", "A*.TXT", "A.B.C", "\\", "NAME.TOOLONG"}) {
        EXPECT_EQ(dos_creat(bad, 0), -1) << bad;
        EXPECT_EQ(dos_error, DOSERR_PATH_NOT_FOUND) << bad;
    }
}

TEST(DosFile, FaultInjection) {
    DosTempDir dir;
    dir.write("F.TXT", "abcdef");
    const int h = dos_open("F.TXT", DOS_O_RDWR);
    ASSERT_GE(h, 0);
    char c = 0;
    // The third read fails, the ones around it work.
    dos_fault_inject(DOS_FAULT_READ, 3, DOSERR_READ_FAULT);
    std::string got;
    // A failed read adds its error number to the string. The fourth read gets "c", so the failed
    // one did not move the position.
    for (int i = 0; i < 5; ++i) got += dos_read(h, &c, 1) == 1 ? std::string(1, c) : "<" + std::to_string(dos_error) + ">";
    EXPECT_EQ(got, "ab<30>cd");
    // The count covers only the current injection: it is 1 here and 2 after the next one, not 3.
    EXPECT_EQ(dos_fault_hits(), 1);
    // From the second write on, every write is a full disk.
    dos_fault_inject(DOS_FAULT_WRITE, 2, 0, true);
    // Four bytes were read, so X goes to offset 4, over the "e". Y and Z report 0 bytes and must
    // not reach the file, which ends as "abcdXf".
    EXPECT_EQ(dos_write(h, "X", 1), 1);
    EXPECT_EQ(dos_write(h, "Y", 1), 0);
    EXPECT_EQ(dos_write(h, "Z", 1), 0);
    EXPECT_EQ(dos_fault_hits(), 2);
    // Kinds joined in one injection share one count: the seek is the first and passes, the close
    // is the second and fails.
    dos_fault_inject(DOS_FAULT_SEEK | DOS_FAULT_CLOSE, 2, DOSERR_WRITE_FAULT);
    EXPECT_EQ(dos_lseek(h, 0, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_close(h), -1);  // the second of the kinds
    EXPECT_EQ(dos_error, DOSERR_WRITE_FAULT);
    // The handle is given up even when its close fails, so a caller must not try again with it.
    EXPECT_EQ(dos_close(h), -1);  // closed all the same
    EXPECT_EQ(dos_error, DOSERR_INVALID_HANDLE);
    EXPECT_EQ(dir.read("F.TXT"), "abcdXf");
    // From the first call on, every open or name operation fails. creat counts as an open, unlink
    // and rename as name operations, which makes the 4 hits below.
    dos_fault_inject(DOS_FAULT_OPEN | DOS_FAULT_NAME, 1, DOSERR_ACCESS_DENIED, true);
    EXPECT_EQ(dos_creat("G.TXT", 0), -1);
    EXPECT_EQ(dos_open("F.TXT", DOS_O_RDONLY), -1);
    EXPECT_EQ(dos_unlink("F.TXT"), -1);
    EXPECT_EQ(dos_rename("F.TXT", "H.TXT"), -1);
    EXPECT_EQ(dos_error, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_fault_hits(), 4);
    // Switches injection off; it is global and would otherwise fail the delete below and later
    // tests.
    dos_fault_inject(0, 0, 0);
    // The delete works only because the injected unlink and rename left F.TXT where it was.
    EXPECT_EQ(dos_unlink("F.TXT"), 0);
    EXPECT_FALSE(dir.exists("G.TXT"));
}

}  // namespace
