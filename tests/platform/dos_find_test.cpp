// find-first / find-next over a host directory: DOS attribute rules, aliases
// for host names that are no upper-case 8.3 names, order, "." and "..".
#include "dos_fixture.h"

#include "platform/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

struct Found {
    std::string name;
    uint8_t attrib;
    bool operator==(const Found&) const = default;
};

// GoogleTest prints a failed comparison through this. The cast stops uint8_t from being written as
// a character, and std::dec puts the stream back, since hex would otherwise stick to later
// numbers.
std::ostream& operator<<(std::ostream& o, const Found& f) {
    return o << f.name << "/" << std::hex << int(f.attrib) << std::dec;
}

// Every entry a search finds, in order; the search's last error in err.
std::vector<Found> search(const char* pattern, uint8_t mask, int* err = nullptr) {
    std::vector<Found> out;
    DosFind f;
    int r = dos_findfirst(pattern, mask, f);
    while (r == 0) {
        out.push_back({f.name, f.attrib});
        r = dos_findnext(f);
    }
    // The loop ends on the first non-zero result, so dos_error is read before anything else can
    // change it. With an empty list it is the error of dos_findfirst; otherwise it is the one that
    // ended dos_findnext.
    if (err) *err = dos_error;
    return out;
}

std::vector<std::string> names(const std::vector<Found>& v) {
    std::vector<std::string> n;
    for (const Found& f : v) n.push_back(f.name);
    return n;
}

// The fixture: every kind of host name and file.
void make_fixture(const DosTempDir& dir) {
    dir.write("ALPHA.TXT", "alpha");
    dir.write("beta.txt", "b");
    dir.write("Gamma Long Name.text", "gamma");
    dir.write(".hidden", "h");
    // The missing write permission is what gives this file its read-only attribute in the
    // searches.
    dir.write("RO.DAT", "r", 0444);
    dir.mkdir("SUBDIR");
    dir.write("SUBDIR/INNER.TXT", "i");
    dir.mkdir("sub dir2");
    // This real name takes the first alias that zed.txt would get, so zed.txt must appear as
    // ZED~2.TXT.
    dir.write("ZED~1.TXT", "z1");
    dir.write("zed.txt", "z");
    ::mkfifo(dir.host("PIPE").c_str(), 0644);                 // not shown
    ::symlink("nowhere", dir.host("DANGLING.LNK").c_str());  // not shown
}

constexpr uint8_t A = DOSATTR_ARCHIVE;
constexpr uint8_t D = DOSATTR_DIRECTORY;

TEST(DosFind, RootWithEveryAttribute) {
    DosTempDir dir;
    make_fixture(dir);
    // The order is the byte order of the host names, not of the aliases: ".hidden" comes first,
    // and upper-case names come before lower-case ones. That is why BETA~1.TXT, from beta.txt,
    // follows ZED~1.TXT. The root has no "." or ".." entries.
    const std::vector<Found> want = {
        {"HIDDEN~1", A | DOSATTR_HIDDEN},   {"ALPHA.TXT", A},
        {"GAMMAL~1.TEX", A},                {"RO.DAT", A | DOSATTR_READONLY},
        {"SUBDIR", D},                      {"ZED~1.TXT", A},
        {"BETA~1.TXT", A},                  {"SUBDIR~1", D},
        {"ZED~2.TXT", A},
    };
    int err = 0;
    EXPECT_EQ(search("*.*", 0x3F, &err), want);
    EXPECT_EQ(err, DOSERR_NO_MORE_FILES);
    EXPECT_EQ(search("C:\\*.*", 0x3F), want) << "second reading gives the same aliases";
}

TEST(DosFind, AttributeMasksAndPatterns) {
    DosTempDir dir;
    make_fixture(dir);
    using V = std::vector<std::string>;
    struct Case { const char* pattern; uint8_t mask; V want; };
    const Case cases[] = {
        {"*.*", 0, {"ALPHA.TXT", "GAMMAL~1.TEX", "RO.DAT", "ZED~1.TXT", "BETA~1.TXT", "ZED~2.TXT"}},
        {"*.*", DOSATTR_READONLY, {"ALPHA.TXT", "GAMMAL~1.TEX", "RO.DAT", "ZED~1.TXT", "BETA~1.TXT", "ZED~2.TXT"}},
        {"*.*", DOSATTR_HIDDEN | DOSATTR_SYSTEM,
         {"HIDDEN~1", "ALPHA.TXT", "GAMMAL~1.TEX", "RO.DAT", "ZED~1.TXT", "BETA~1.TXT", "ZED~2.TXT"}},
        {"*", D, {"SUBDIR", "SUBDIR~1"}},
        {"*.TXT", 0, {"ALPHA.TXT", "ZED~1.TXT", "BETA~1.TXT", "ZED~2.TXT"}},
        {"z*.*", 0, {"ZED~1.TXT", "ZED~2.TXT"}},
        {"?????.*", 0x3F, {"ALPHA.TXT", "RO.DAT", "ZED~1.TXT", "ZED~2.TXT"}},
        {"beta~1.txt", 0, {"BETA~1.TXT"}},
        {"BETA.TXT", 0, {}},  // a host name is found by open, but searches show the alias
        {"SUBDIR", 0, {}},
        {"SUBDIR", D, {"SUBDIR"}},
        {"SUBDIR\\*.*", 0, {"INNER.TXT"}},
        {"SUBDIR\\*.*", D, {".", "..", "INNER.TXT"}},
        {"SUBDIR~1\\*.*", D, {".", ".."}},
        {"SUBDIR\\..\\A*.*", 0, {"ALPHA.TXT"}},
        {"*.*", DOSATTR_VOLUME, {}},  // a host drive has no label
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(search(c.pattern, c.mask)), c.want) << c.pattern << " mask " << int(c.mask);
}

TEST(DosFind, Errors) {
    DosTempDir dir;
    make_fixture(dir);
    // A missing last component gives file not found, while a bad directory part, or a pattern with
    // nothing after its last backslash, gives path not found. Drive faults have their own codes.
    struct Case { const char* pattern; int error; };
    const Case cases[] = {
        {"NOMATCH.*", DOSERR_FILE_NOT_FOUND},
        {"NODIR\\*.*", DOSERR_PATH_NOT_FOUND},
        {"ALPHA.TXT\\*.*", DOSERR_PATH_NOT_FOUND},
        {"SUBDIR\\", DOSERR_PATH_NOT_FOUND},
        {"C:\\", DOSERR_PATH_NOT_FOUND},
        {"*.*\\X", DOSERR_PATH_NOT_FOUND},
        {"TOOLONGNAME*.*", DOSERR_FILE_NOT_FOUND},
        {"X:\\*.*", DOSERR_INVALID_DRIVE},
        {"A:\\*.*", DOSERR_NOT_READY},
    };
    for (const Case& c : cases) {
        // The list must be empty, so the error kept here comes from dos_findfirst and not from the
        // end of a listing.
        int err = 0;
        EXPECT_TRUE(search(c.pattern, 0x3F, &err).empty()) << c.pattern;
        EXPECT_EQ(err, c.error) << c.pattern;
    }
    // A search block that never went through dos_findfirst must act like a finished search.
    DosFind never_started;
    EXPECT_EQ(dos_findnext(never_started), -1);
    EXPECT_EQ(dos_error, DOSERR_NO_MORE_FILES);
}

TEST(DosFind, AliasesOpenTheirFiles) {
    DosTempDir dir;
    make_fixture(dir);
    // Aliases and real host names both open, in either case. ZED.TXT and ZED~2.TXT reach the same
    // file, while ZED~1.TXT is the separate file really called that.
    struct Case { const char* path; const char* data; };
    const Case cases[] = {
        {"GAMMAL~1.TEX", "gamma"}, {"gammal~1.tex", "gamma"}, {"BETA~1.TXT", "b"},
        {"BETA.TXT", "b"},         {"ZED~1.TXT", "z1"},       {"ZED~2.TXT", "z"},
        {"ZED.TXT", "z"},          {"HIDDEN~1", "h"},         {"SUBDIR~1\\..\\ALPHA.TXT", "alpha"},
    };
    for (const Case& c : cases) {
        const int h = dos_open(c.path, DOS_O_RDONLY);
        ASSERT_GE(h, 0) << c.path << " error " << dos_error;
        // The zeroed buffer and the read of one byte less than its size keep a terminator for
        // EXPECT_STREQ.
        char buf[16] = {};
        dos_read(h, buf, sizeof buf - 1);
        dos_close(h);
        EXPECT_STREQ(buf, c.data) << c.path;
    }
    // A new name later in byte order leaves the earlier aliases alone.
    dir.write("zzz long.txt", "");
    // Nine fixture entries plus the new one make ten. "zzz long.txt" sorts after "zed.txt", and
    // its alias drops the space and keeps six characters before "~1".
    const std::vector<Found> after = search("*.*", 0x3F);
    ASSERT_EQ(after.size(), 10u);
    EXPECT_EQ(after[6].name, "BETA~1.TXT");
    EXPECT_EQ(after[9].name, "ZZZLON~1.TXT");
}

TEST(DosFind, DatesTimesAndSizes) {
    DosTempDir dir;
    dir.write("OLD.TXT", "12345");
    dir.write("MID.TXT", "");
    dir.write("FUTURE.TXT", "");
    // Local time 3 February 2001, 04:05:07: tm_year counts from 1900 and tm_mon from 0. The -1 in
    // tm_isdst lets mktime work out daylight saving itself.
    std::tm tm{};
    tm.tm_year = 101;
    tm.tm_mon = 1;
    tm.tm_mday = 3;
    tm.tm_hour = 4;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    const utimbuf mid{std::mktime(&tm), std::mktime(&tm)};
    ::utime(dir.host("MID.TXT").c_str(), &mid);
    const utimbuf old{0, 0};  // 1970: before DOS's first day
    ::utime(dir.host("OLD.TXT").c_str(), &old);
    const utimbuf future{7500000000, 7500000000};  // 2207
    ::utime(dir.host("FUTURE.TXT").c_str(), &future);
    // A date word is (year - 1980) << 9 | month << 5 | day, and a time word is hour << 11 | minute
    // << 5 | seconds / 2. So 2001 is stored as 21, and 7 seconds as 3. Times outside the range are
    // clamped: 1970 becomes 1 January 1980, 00:00:00, and 2207 becomes 31 December 2107, 23:59:58.
    struct Case { const char* name; uint16_t date; uint16_t time; uint32_t size; };
    const Case cases[] = {
        {"MID.TXT", 21 << 9 | 2 << 5 | 3, 4 << 11 | 5 << 5 | 3, 0},
        {"OLD.TXT", 1 << 5 | 1, 0, 5},
        {"FUTURE.TXT", 127 << 9 | 12 << 5 | 31, 23 << 11 | 59 << 5 | 29, 0},
    };
    for (const Case& c : cases) {
        DosFind f;
        ASSERT_EQ(dos_findfirst(c.name, 0, f), 0) << c.name;
        EXPECT_EQ(f.wr_date, c.date) << c.name;
        EXPECT_EQ(f.wr_time, c.time) << c.name;
        EXPECT_EQ(f.size, c.size) << c.name;
        // The time read through an open handle must agree with the one the search reports,
        // clamping included.
        const int h = dos_open(c.name, DOS_O_RDONLY);
        uint16_t date = 0, time = 0;
        EXPECT_EQ(dos_getftime(h, date, time), 0);
        EXPECT_EQ(date, c.date) << c.name;
        EXPECT_EQ(time, c.time) << c.name;
        dos_close(h);
    }
    // setftime then find: the same words come back.
    const int h = dos_open("OLD.TXT", DOS_O_RDWR);
    // 24 December 2024, 18:30:20. The even second survives the two-second units, so both words can
    // be compared exactly.
    const uint16_t date = 44 << 9 | 12 << 5 | 24, time = 18 << 11 | 30 << 5 | 10;
    EXPECT_EQ(dos_setftime(h, date, time), 0);
    EXPECT_EQ(dos_close(h), 0);
    DosFind f;
    ASSERT_EQ(dos_findfirst("OLD.TXT", 0, f), 0);
    EXPECT_EQ(f.wr_date, date);
    EXPECT_EQ(f.wr_time, time);
    uint8_t attrib = 0;
    EXPECT_EQ(dos_getattr("OLD.TXT", attrib), 0);
    EXPECT_EQ(attrib, DOSATTR_ARCHIVE);
}

TEST(DosFind, AliasNumbersPastNine) {
    DosTempDir dir;
    // Starting at 101 keeps the numbers three digits wide, so byte order is also numeric order.
    for (int i = 1; i <= 12; ++i) dir.write("longname" + std::to_string(100 + i) + ".text", "");
    dir.write("LONGN~10.TEX", "");  // a real name that an alias must step over
    dir.write("x.y.z", "");
    dir.write("\xc3\xa9t\xc3\xa9.txt", "");  // UTF-8: no valid character in the base
    // The real LONGN~10.TEX sorts first, being upper case. The twelve long names then take 1 to 9
    // and 11 to 13, and from two digits on the base shrinks from six characters to five so that
    // the alias still fits in eight. In "x.y.z" only the last dot starts the extension.
    const std::vector<std::string> want = {
        "LONGN~10.TEX", "LONGNA~1.TEX", "LONGNA~2.TEX", "LONGNA~3.TEX", "LONGNA~4.TEX",
        "LONGNA~5.TEX", "LONGNA~6.TEX", "LONGNA~7.TEX", "LONGNA~8.TEX", "LONGNA~9.TEX",
        "LONGN~11.TEX", "LONGN~12.TEX", "LONGN~13.TEX", "XY~1.Z", "T~1.TXT",
    };
    EXPECT_EQ(names(search("*.*", 0)), want);
    EXPECT_EQ(names(search("*.*", 0)), want);
}

TEST(DosFind, ImageDrives) {
    DosTempDir dir;
    // An image that is not there is a drive without a diskette.
    ::setenv("ZELNOR_DRIVE_A", dir.host("none.img").c_str(), 1);
    ::setenv("ZELNOR_DRIVE_H", dir.host("none2.img").c_str(), 1);
    dos_init_drives();
    // H is the eighth letter, so the last drive is 8, while dos_drive_removable counts from zero
    // and takes 7 for it.
    EXPECT_EQ(dos_lastdrive(), 8);
    EXPECT_TRUE(dos_drive_removable(7));
    int err = 0;
    EXPECT_TRUE(search("H:\\*.*", 0x3F, &err).empty());
    EXPECT_EQ(err, DOSERR_NOT_READY);
    if (std::system(("mkfs.fat -C -n MYDISKLABEL '" + dir.host("a.img") + "' 360 >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "mkfs.fat is not here";
    ::setenv("ZELNOR_DRIVE_A", dir.host("a.img").c_str(), 1);
    // The new image is picked up only here. The variables can go right after, which also keeps the
    // fixture's closing dos_init_drives from setting the image up again.
    dos_init_drives();
    ::unsetenv("ZELNOR_DRIVE_A");
    ::unsetenv("ZELNOR_DRIVE_H");
    const int h = dos_creat("A:\\FILE.TXT", 0);
    ASSERT_GE(h, 0) << dos_error;
    dos_close(h);
    // The label comes back with a dot after its eighth character, and alone
    // for a mask of exactly 08h.
    EXPECT_EQ(search("A:\\*.*", DOSATTR_VOLUME), (std::vector<Found>{{"MYDISKLA.BEL", DOSATTR_VOLUME}}));
    // 0x3F contains the volume bit among others, so the label is listed together with the file;
    // mask 0 leaves it out.
    EXPECT_EQ(names(search("A:\\*.*", 0x3F)), (std::vector<std::string>{"MYDISKLA.BEL", "FILE.TXT"}));
    EXPECT_EQ(names(search("A:\\*.*", 0)), (std::vector<std::string>{"FILE.TXT"}));
}

}  // namespace
