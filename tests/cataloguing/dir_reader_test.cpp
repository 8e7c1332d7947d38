// The directory reader over fixture directories: host directories under
// drive C: (the test's scratch directory) and FAT images on drive A:, which
// carry what a host directory cannot (labels, hidden and system bits, names
// with bytes above 127, exact dates and directory order).
#include "cataloguing/dir_reader.h"

#include "fat_image.h"
#include "screen/screen.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace fixture;

namespace {

// Tests the reader in layers: name splitting, comparing and text formatting on hand-built entries,
// then whole reads of host directories on C: and of images on A:. A read leaves its result in
// shared globals (dir_entries, its counts and dir_path), which the tests inspect directly through
// small helpers. The sort switch also outlives a read, so tests that depend on an order pass it
// again. The DirReader fixture therefore sets name order and empties the table before a test, and
// frees the table and drive A: after it.
DirEntry make_entry(const char* name, uint8_t attr = 0x20, uint32_t size = 0,
                    uint16_t date = 0, uint16_t time = 0) {
    DirEntry e;
    e.attribute = attr;
    e.size = size;
    e.date = date;
    e.time = time;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    dir_split_name(e);
    return e;
}

// The path is the first word, as no program name comes before it. Passing a switch each time keeps
// the result independent of the order an earlier read selected.
void read_path(const std::string& path, const char* sw = "/F") {
    const char* argv[] = {path.c_str(), sw};
    dir_read(2, argv);
}

// Walks to the null pointer that ends the table, not to dir_entry_count, so it also relies on the
// reader having placed that end mark. The names come out in table order, which is the sorted order
// after a read.
std::vector<std::string> table_names() {
    std::vector<std::string> out;
    for (int i = 0; dir_entries[i] != nullptr; ++i) out.push_back(dir_entries[i]->name);
    return out;
}

// Joins the names into one string, such as [A.TXT][B.TXT], so that one comparison covers content
// and order and a failure prints both lists in full.
std::string show(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += "[" + x + "]";
    return s;
}

// A host directory under the test's drive C: with files of the given sizes.
void make_host_dir(const std::string& dir, const std::vector<std::pair<std::string, size_t>>& files) {
    // Files left by an earlier run would change the counts and sums, so the directory is built
    // from nothing. The relative path works because C: is mapped to the scratch directory.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [name, size] : files) {
        // The temporary stream closes at the end of the statement, so the full size is on disk
        // before a test reads the directory.
        std::ofstream(dir + "/" + name, std::ios::binary) << std::string(size, 'x');
    }
}

class DirReader : public ::testing::Test {
protected:
    void SetUp() override {
        test_screen_start();
        const char* f[] = {"/F"};
        // With a switch and no path this reads the current directory; the entries are not wanted
        // here, so dir_free drops them next.
        dir_read(1, f);  // name order, and a known table
        dir_free();
    }
    void TearDown() override {
        dir_free();
        // Undoes the allocation limit of the out-of-memory test, even if a failed assertion ended
        // that test early.
        dir_fail_alloc_after(-1);
        // The mapping lives in the environment of the process, so without this an image would
        // still be in the drive for the next test.
        unmap_drive_a();
    }
};

}  // namespace

// ---- Names, comparators and texts (no drive needed) ---------------------------

TEST(DirSplit, BaseAndExtensionAtTheLastDot) {
    struct Case { const char* name; const char* base; const char* ext; };
    // The split at the last dot is applied to the dot names too: ".." has its last dot at index 1,
    // which leaves "." as base and an empty extension, while "." leaves both parts empty.
    const Case cases[] = {
        {"README.TXT", "README", "TXT"}, {"NOEXT", "NOEXT", ""},   {".", "", ""},
        {"..", ".", ""},                 {"OLD.DIR", "OLD", "DIR"}, {"A.B", "A", "B"},
        {"MYLABEL1.XYZ", "MYLABEL1", "XYZ"}, {"X.ABCD", "X", "ABC"},  // never more than 3
    };
    for (const auto& c : cases) {
        DirEntry e = make_entry(c.name);
        EXPECT_STREQ(e.base, c.base) << "name: " << c.name;
        EXPECT_STREQ(e.ext, c.ext) << "name: " << c.name;
    }
}

TEST(DirCompare, SignedBytesAndPrefixes) {
    struct Case { const char* a; const char* b; int name; int ext; };
    // The literals are split after a hex escape because a following A or B would be read as
    // another hex digit. As signed bytes 0x82 is -126 and 0xE1 is -31, both below 'A' (65). The
    // prefix rule goes before that: AB precedes AB\x82 although -126 is less than the terminating
    // 0.
    const Case cases[] = {
        {"B.TXT", "A.TXT", 1, 0},
        {"A.TXT", "B.TXT", -1, 0},
        {"A.TXT", "A.TXT", 0, 0},
        {"\x82" "A.DAT", "A.DAT", -1, 0},   // 0x82 is negative as a signed byte
        {"A.DAT", "\xE1" "B.DAT", 1, 0},
        {"AB", "ABC", -1, 0},               // a prefix first
        {"AB", "AB\x82", -1, 0},            // also before a byte above 127
        {"AB\x82", "AB", 1, 0},
        {".", "0DIGIT", -1, 0},             // "." before digits and letters
        {"..", "A", -1, 0},
        {"X.C", "X.\x80", 1, 1},
        {"Z.A", "A.B", 1, -1},
    };
    for (const auto& c : cases) {
        DirEntry a = make_entry(c.a), b = make_entry(c.b);
        // A result of 1 means that the first entry belongs after the second; other results are not
        // told apart. The expected -1 is therefore checked by swapping the arguments, and 0 by
        // getting no 1 either way round.
        EXPECT_EQ(cmp_name(&a, &b) == 1, c.name == 1) << c.a << " vs " << c.b;
        EXPECT_EQ(cmp_name(&b, &a) == 1, c.name == -1) << c.b << " vs " << c.a;
        // The extension is compared in one direction, so -1 and 0 in this column both mean just
        // "not 1".
        EXPECT_EQ(cmp_ext(&a, &b) == 1, c.ext == 1) << "ext " << c.a << " vs " << c.b;
    }
}

TEST(DirCompare, NumbersSignedSizeUnsignedDateAndTime) {
    DirEntry small = make_entry("S", 0x20, 10, 0x0001, 0x0001);
    DirEntry big = make_entry("B", 0x20, 0x7FFFFFFF, 0xFFFF, 0xFFFF);
    // The same top bit tests both readings: the size 0x80000000 is -2147483648 as a signed number,
    // while the date and time 0x8000 are 32768 and so later than 0x0001.
    DirEntry huge = make_entry("H", 0x20, 0x80000000u, 0x8000, 0x8000);  // negative as signed
    EXPECT_EQ(cmp_size(&big, &small), 1);
    EXPECT_NE(cmp_size(&small, &big), 1);
    EXPECT_NE(cmp_size(&huge, &small), 1);  // signed: 2 GB sorts before 10 bytes
    EXPECT_EQ(cmp_date(&huge, &small), 1);  // unsigned
    EXPECT_EQ(cmp_time(&huge, &small), 1);
    EXPECT_EQ(cmp_date(&big, &huge), 1);
    // Equal keys must not count as out of order; the sort test below expects such entries to keep
    // their places.
    EXPECT_NE(cmp_date(&small, &small), 1);
}

TEST(DirTexts, DatesAndTimes) {
    struct DateCase { uint16_t date; const char* text; };
    const DateCase dates[] = {
        {dos_date(1990, 3, 15), "15 Mar 1990"}, {dos_date(1990, 3, 5), " 5 Mar 1990"},
        {dos_date(1980, 1, 1), " 1 Jan 1980"},  {dos_date(2107, 12, 31), "31 Dec 2107"},
        {uint16_t(dos_date(1999, 1, 9) & ~(0xF << 5)), " 9 ??? 1999"},  // month 0
        {uint16_t((10 << 9) | (13 << 5) | 2), " 2 ??? 1990"},            // month 13
    };
    for (const auto& c : dates) EXPECT_EQ(dir_date_text(c.date), c.text) << "date " << c.date;
    struct TimeCase { uint16_t time; const char* text; };
    // Hour 0 shows as 12 am and hour 12 as 12 pm; from 13 on, 12 is subtracted. Seconds are
    // dropped without rounding, so 11:59:58 stays 11:59.
    const TimeCase times[] = {
        {dos_time(0, 5), "12:05  am"},  {dos_time(13, 30), " 1:30  pm"},
        {dos_time(12, 0), "12:00  pm"}, {dos_time(11, 59, 58), "11:59  am"},
        {dos_time(23, 7), "11:07  pm"},
    };
    for (const auto& c : times) EXPECT_EQ(dir_time_text(c.time), c.text) << "time " << c.time;
}

TEST(DirTexts, TypeColumnAndLine) {
    test_screen_start();
    struct Case { DirEntry e; const char* text; int colour; };
    // The attribute has to be exactly 0x08 or 0x10 for a bracketed text. One more bit, as in 0x12
    // or 0x28, gives the size in black instead. Sizes are right-aligned in nine columns, which
    // 123456789 fills completely.
    const Case cases[] = {
        {make_entry("MYLABEL", 0x08), "<VOLID>", BLUE},
        {make_entry(".", 0x10), "<PARENT>", GREEN},
        {make_entry("..", 0x10), "<PARENT>", GREEN},
        {make_entry("OLD.DIR", 0x10), "<DIR>", RED},
        {make_entry("ODD", 0x12), "        0", BLACK},   // hidden directory: a file
        {make_entry("LABEL", 0x28), "        0", BLACK},  // label with archive bit
        {make_entry("BIG.BIN", 0x20, 123456789), "123456789", BLACK},
    };
    for (const auto& c : cases) {
        const DirTypeText t = dir_type_text(c.e);
        EXPECT_EQ(t.text, c.text) << c.e.name;
        EXPECT_EQ(t.colour, c.colour) << c.e.name;
    }
    DirEntry e = make_entry("README.TXT", 0x20, 1234, dos_date(1990, 3, 15), dos_time(13, 5));
    EXPECT_EQ(dir_line_text(e), " README   TXT      1234  15 Mar 1990    1:05  pm  ");
    // Fifty characters match the width of the scroll buffer and of the cursor bar in the list test
    // at the end, so a change of width has to be made in all of them.
    EXPECT_EQ(dir_line_text(e).size(), 50u);
    DirEntry d = make_entry("OLD.DIR", 0x10, 0, dos_date(1991, 6, 1), dos_time(0, 0));
    EXPECT_EQ(dir_line_text(d), " OLD      DIR     <DIR>   1 Jun 1991   12:00  am  ");
    EXPECT_EQ(dir_line_text(d).size(), 50u);
}

TEST(DirSort, EachOrderIsStableForEqualKeys) {
    // The table will hold pointers into this vector, so it must not grow or move once they are
    // taken. C and B share a date and an extension, A and B a size, C and A a time: the equal keys
    // that show stability.
    std::vector<DirEntry> pool = {
        make_entry("C.TXT", 0x20, 30, dos_date(1990, 1, 2), dos_time(8, 0)),
        make_entry("A.BAT", 0x20, 10, dos_date(1991, 1, 1), dos_time(8, 0)),
        make_entry("B.TXT", 0x20, 10, dos_date(1990, 1, 2), dos_time(7, 0)),
        make_entry("SUB", 0x10, 0, dos_date(1995, 5, 5), dos_time(23, 0)),
        make_entry("\x8E" "X.EXE", 0x20, 20, dos_date(1989, 1, 1), dos_time(9, 0)),
    };
    struct Case { const char* sw; std::vector<std::string> order; };
    // The cases depend on their order: "/xq" has no known letter and expects the order left by
    // "/T" just before it. In "/TEf" the last letter counts, in lower case too, so the result is
    // that of "/F". With "/D", C stays before B because both carry 2 Jan 1990 and C comes first in
    // the pool.
    const Case cases[] = {
        {"/F", {"\x8E" "X.EXE", "A.BAT", "B.TXT", "C.TXT", "SUB"}},
        {"/E", {"SUB", "A.BAT", "\x8E" "X.EXE", "C.TXT", "B.TXT"}},
        {"/S", {"SUB", "A.BAT", "B.TXT", "\x8E" "X.EXE", "C.TXT"}},
        {"/D", {"\x8E" "X.EXE", "C.TXT", "B.TXT", "A.BAT", "SUB"}},
        {"/T", {"B.TXT", "C.TXT", "A.BAT", "\x8E" "X.EXE", "SUB"}},  // time of day only
        {"/xq", {"B.TXT", "C.TXT", "A.BAT", "\x8E" "X.EXE", "SUB"}},  // unknown letters: kept
        {"/TEf", {"\x8E" "X.EXE", "A.BAT", "B.TXT", "C.TXT", "SUB"}},  // last letter wins
    };
    for (const auto& c : cases) {
        const char* argv[] = {c.sw, "Q:\\NOWHERE\\*.*"};  // switch only; the path reads nothing
        dir_read(2, argv);
        // The table is filled by hand because the pool needs exact keys in a chosen starting
        // order. The count and the closing null pointer must both match what a real read would
        // leave.
        for (size_t i = 0; i < pool.size(); ++i) dir_entries[i] = &pool[i];
        dir_entry_count = uint16_t(pool.size());
        dir_entries[pool.size()] = nullptr;
        dir_sort();
        EXPECT_EQ(show(table_names()), show(c.order)) << "switch " << c.sw;
        for (auto& e : dir_entries) e = nullptr;  // the pool is not the reader's
        dir_entry_count = 0;
    }
    // Since the order outlives a read, the test goes back to name order and checks through
    // dir_sort_order that the switch selected that comparator.
    const char* f[] = {"/F"};
    dir_read(1, f);
    EXPECT_EQ(dir_sort_order(), cmp_name);
}

// ---- Reading host directories (drive C:) ------------------------------------------

TEST_F(DirReader, HostDirectoryCountsSizesAndCompletion) {
    make_host_dir("HOSTA", {{"ONE.TXT", 100}, {"TWO.DAT", 2000}, {"THREE", 0}});
    fs::create_directories("HOSTA/SUB.DIR");
    struct Case { const char* path; const char* completed; int entries; };
    // A path with wildcards or one naming an existing file is used as it is. Anything else is
    // taken for a directory and gets "*.*", with a backslash added where none is there, even if
    // the directory does not exist. The six entries of HOSTA are the two dot entries, three files
    // and SUB.DIR.
    const Case cases[] = {
        {"C:\\HOSTA", "C:\\HOSTA\\*.*", 6},  // "." and ".." below the root
        {"C:\\HOSTA\\", "C:\\HOSTA\\*.*", 6},
        {"C:\\HOSTA\\TWO.DAT", nullptr, 1},      // an existing file: that one entry
        {"C:\\HOSTA\\*.TXT", nullptr, 1},        // wildcards: unchanged
        {"C:\\HOSTA\\SUB.DIR", "C:\\HOSTA\\SUB.DIR\\*.*", 2},  // "." and ".."
        {"C:\\NOSUCH", "C:\\NOSUCH\\*.*", 0},
        {"C:\\HOSTA\\*.XYZ", nullptr, 0},
    };
    for (const auto& c : cases) {
        // The marker shows whether the read wrote to dir_path at all; a check of the completed
        // text alone could be met by a value left from the case before.
        std::snprintf(dir_path, sizeof dir_path, "%s", "UNTOUCHED");
        read_path(c.path);
        EXPECT_EQ(dir_entry_count, c.entries) << c.path << " " << show(table_names());
        EXPECT_STREQ(dir_path, c.completed ? c.completed : "UNTOUCHED") << c.path;
    }
    // The last case left the table empty, so the directory is read again for the checks on order
    // and totals.
    read_path("C:\\HOSTA");
    EXPECT_EQ(show(table_names()), show({".", "..", "ONE.TXT", "SUB.DIR", "THREE", "TWO.DAT"}));
    EXPECT_EQ(dir_file_count, 3);
    // "." and ".." count as directories beside SUB.DIR. The total below is 100 + 2000 + 0 bytes.
    EXPECT_EQ(dir_subdir_count, 3);
    EXPECT_EQ(dir_total_bytes, 2100u);
    read_path("C:\\HOSTA", "/S");
    // Three directories and THREE all have size 0, so they keep their reading order, ahead of the
    // files of 100 and 2000 bytes.
    EXPECT_EQ(show(table_names()), show({".", "..", "SUB.DIR", "THREE", "ONE.TXT", "TWO.DAT"}));
}

TEST_F(DirReader, DirPathItselfAsTheArgument) {
    make_host_dir("HOSTB", {{"A.TXT", 1}});
    std::snprintf(dir_path, sizeof dir_path, "%s", "C:\\HOSTB");
    // The argument and the buffer that receives the completed path are the same memory here, so
    // the reader has to cope with changing its own input while it appends the wildcards.
    const char* argv[] = {dir_path, "/F"};
    dir_read(2, argv);
    EXPECT_EQ(dir_entry_count, 3);  // ".", "..", A.TXT
    EXPECT_STREQ(dir_path, "C:\\HOSTB\\*.*");
}

TEST_F(DirReader, NoPathReadsTheCurrentDirectory) {
    make_host_dir("HOSTC", {{"A.TXT", 1}, {"B.TXT", 2}});
    ASSERT_EQ(dos_chdir("C:\\HOSTC"), 0);
    const char* argv[] = {"/F"};
    dir_read(1, argv);
    EXPECT_EQ(show(table_names()), show({".", "..", "A.TXT", "B.TXT"}));
    // The current directory belongs to the process, and the fixture's own switch-only read uses
    // it, so the test goes back to the root.
    ASSERT_EQ(dos_chdir("C:\\"), 0);
}

TEST_F(DirReader, FileLimitKeepsTheFirst249) {
    std::vector<std::pair<std::string, size_t>> files;
    // Counting from 1000 gives each name four digits, so name order equals number order and the
    // files that are kept can be predicted.
    for (int i = 0; i < 300; ++i) files.push_back({"F" + std::to_string(1000 + i) + ".DAT", 1});
    make_host_dir("MANYF", files);
    read_path("C:\\MANYF", "/S");
    EXPECT_EQ(dir_entry_count, 251);  // and "." and ".."
    EXPECT_EQ(dir_file_count, 249);
    // Each file has one byte, so this shows that files beyond the limit are left out of the total
    // as well.
    EXPECT_EQ(dir_total_bytes, 249u);
    // Host entries come in name order: the first 249 are F1000..F1248.
    read_path("C:\\MANYF");
    // Places 0 and 1 hold "." and "..", so file n sits at n + 2: F1000 at 2 and F1248, the 249th,
    // at 250. The end mark follows at 251.
    EXPECT_EQ(std::string(dir_entries[2]->name), "F1000.DAT");
    EXPECT_EQ(std::string(dir_entries[250]->name), "F1248.DAT");
    EXPECT_EQ(dir_entries[251], nullptr);
}

TEST_F(DirReader, DirectoryLimitStopsThePathEvenBeforeFiles) {
    make_host_dir("MANYD", {{"ZFILE.TXT", 5}});  // sorts after the D.. directories
    for (int i = 0; i < 60; ++i) fs::create_directories("MANYD/D" + std::to_string(100 + i));
    read_path("C:\\MANYD");
    // The limit is reached with the two dot entries and D100 to D146, 47 directories. Reading that
    // path ends there, so ZFILE.TXT, which comes later, is not seen.
    EXPECT_EQ(dir_subdir_count, 49);  // "." and ".." are two of them
    EXPECT_EQ(dir_file_count, 0);
    EXPECT_EQ(dir_entry_count, 49);
    // Two paths: the second still fills the file slots, the directory limit holds.
    const char* argv[] = {"C:\\MANYD\\*.*", "C:\\MANYD\\ZFILE.TXT"};
    // The second path names the file itself, so it is found although the first path stopped at the
    // directory limit.
    dir_read(2, argv);
    EXPECT_EQ(dir_subdir_count, 49);
    EXPECT_EQ(dir_file_count, 1);
    EXPECT_EQ(dir_total_bytes, 5u);
}

TEST_F(DirReader, OutOfMemoryKeepsWhatWasRead) {
    make_host_dir("HOSTD", {{"A.TXT", 1}, {"B.TXT", 2}, {"C.TXT", 3}});
    // Four allocations succeed, which is enough for the two dot entries, A.TXT and B.TXT; the one
    // for C.TXT fails. The table must still be usable and correctly ended with those four.
    dir_fail_alloc_after(4);
    read_path("C:\\HOSTD");
    EXPECT_EQ(show(table_names()), show({".", "..", "A.TXT", "B.TXT"}));
    EXPECT_NE(screen_row_text(23).find("OUT OF MEMORY ... Press any key"), std::string::npos)
        << screen_row_text(23);
    EXPECT_EQ(pending_keys(), 0);  // no key was waited for
}

// ---- Reading FAT images (drive A:) ----------------------------------------------------

TEST_F(DirReader, ImageRootWithLabelHiddenSystemAndParent) {
    // The nodes are in disk order, deliberately unsorted, and cover the kinds of entry that C:
    // cannot supply. Being a root directory, it has no "." or "..", so five entries are expected.
    const std::vector<FatNode> root = {
        fat_file("ZED.TXT", 77),
        fat_label("MYDISK"),
        fat_file("HID.SYS", 10, 0x27),  // read-only, hidden, system, archive
        fat_dir("OLD.DIR", {fat_file("IN.C", 600)}),
        fat_file("\x82" "ACC.DAT", 5),
    };
    ASSERT_TRUE(map_drive_a_image("root.img", root));
    read_path("A:");
    EXPECT_STREQ(dir_path, "A:\\*.*");
    EXPECT_EQ(show(table_names()), show({"\x82" "ACC.DAT", "HID.SYS", "MYDISK", "OLD.DIR", "ZED.TXT"}));
    EXPECT_EQ(dir_file_count, 4);   // the label counts as a file
    EXPECT_EQ(dir_subdir_count, 1);
    // The sum is 77 + 10 + 5; the label and the directory add nothing.
    EXPECT_EQ(dir_total_bytes, 92u);
    for (int i = 0; dir_entries[i]; ++i) {
        const DirEntry& e = *dir_entries[i];
        if (std::string(e.name) == "MYDISK") EXPECT_EQ(dir_type_text(e).text, "<VOLID>");
        if (std::string(e.name) == "OLD.DIR") EXPECT_EQ(dir_type_text(e).text, "<DIR>");
        // The attribute byte must arrive whole, with the hidden and system bits, not reduced to
        // the kind of entry.
        if (std::string(e.name) == "HID.SYS") EXPECT_EQ(e.attribute, 0x27);
    }
    // A hidden and system file is found by the existence test: that one entry.
    std::snprintf(dir_path, sizeof dir_path, "%s", "UNTOUCHED");
    read_path("A:\\HID.SYS");
    EXPECT_EQ(show(table_names()), show({"HID.SYS"}));
    EXPECT_STREQ(dir_path, "UNTOUCHED");
    // The label is no file: its name is read as a directory that is not there.
    read_path("A:\\MYDISK");
    EXPECT_EQ(dir_entry_count, 0);
    EXPECT_STREQ(dir_path, "A:\\MYDISK\\*.*");
    read_path("A:\\OLD.DIR");
    EXPECT_EQ(show(table_names()), show({".", "..", "IN.C"}));
    // Below the root the dot entries are back and are the two directories counted here.
    EXPECT_EQ(dir_subdir_count, 2);
    EXPECT_EQ(dir_type_text(*dir_entries[0]).text, "<PARENT>");
    EXPECT_EQ(dir_type_text(*dir_entries[1]).text, "<PARENT>");
}

TEST_F(DirReader, ImageDatesTimesAndDirectoryOrderForEqualKeys) {
    // B stands before A on the disk with the same date and time, so a sort that breaks ties by
    // name would be noticed. C has the earliest date but the latest time, which puts it first
    // under "/D" and last under "/T".
    const std::vector<FatNode> root = {
        fat_file("B.TXT", 1, 0x20, dos_date(1990, 3, 15), dos_time(13, 5)),
        fat_file("A.TXT", 1, 0x20, dos_date(1990, 3, 15), dos_time(13, 5)),
        fat_file("C.TXT", 1, 0x20, dos_date(1985, 1, 1), dos_time(23, 0)),
    };
    ASSERT_TRUE(map_drive_a_image("dates.img", root));
    read_path("A:\\", "/D");
    EXPECT_EQ(show(table_names()), show({"C.TXT", "B.TXT", "A.TXT"}));  // B, A: DOS order
    EXPECT_EQ(dir_date_text(dir_entries[1]->date), "15 Mar 1990");
    EXPECT_EQ(dir_time_text(dir_entries[1]->time), " 1:05  pm");
    read_path("A:\\", "/T");
    EXPECT_EQ(show(table_names()), show({"B.TXT", "A.TXT", "C.TXT"}));
}

TEST_F(DirReader, NoDisketteLeavesTheTableEmpty) {
    unmap_drive_a();  // an unmapped A: has no diskette: drive not ready, then Ignore
    read_path("A:");
    EXPECT_EQ(dir_entry_count, 0);
    // An empty table still needs its end mark, because readers such as table_names stop at it and
    // not at the count.
    EXPECT_EQ(dir_entries[0], nullptr);
}

TEST_F(DirReader, ListIntoAScrollBufferAndOneLineInAWindow) {
    const std::vector<FatNode> root = {
        fat_label("LBL"), fat_dir("SUB"),
        fat_file("A.TXT", 5, 0x20, dos_date(1990, 3, 15), dos_time(13, 5)),
    };
    ASSERT_TRUE(map_drive_a_image("list.img", root));
    read_path("A:\\");
    ASSERT_EQ(dir_entry_count, 3);
    VBuffer* buf = nullptr;
    ASSERT_GT(vbuf_create(buf, 50, 6), 0);
    // The buffer keeps a pointer to this mode. Static storage also starts out as zeros, so nothing
    // undefined is handed over beside the newline mode set below.
    static VBufMode mode;
    mode.newline_mode = 6;  // a new line goes to column 0 of the next row
    buf->mode = &mode;
    vbuf_fill(buf, nullptr, BLACK, WHITE, -1);
    dir_list(buf);
    struct Row { const char* text; int fg; };
    // The rows are in name order although the label comes first on the disk. The label's and the
    // directory's dates are the defaults of fat_label and fat_dir.
    const Row rows[] = {
        {" A        TXT         5  15 Mar 1990    1:05  pm", BLACK},
        {" LBL            <VOLID>   4 Jul 1992   10:00  am", BLUE},
        {" SUB              <DIR>   1 Jun 1991    9:30  am", RED},
    };
    for (int r = 0; r < 3; ++r) {
        std::string line;
        for (int c = 0; c < 50; ++c) line += char(buf->cells[r * 50 + c].ch);
        // The expected texts stop at "am" or "pm", so the comparison leaves out the blanks that
        // fill the row up to 50.
        EXPECT_EQ(line.substr(0, std::strlen(rows[r].text)), rows[r].text) << "row " << r;
        // An attribute is the foreground colour plus 16 times the background colour.
        EXPECT_EQ(buf->cells[r * 50 + 2].attr, rows[r].fg + 16 * WHITE) << "row " << r;
    }
    vbuf_free(buf);

    Window* w = nullptr;
    ASSERT_GT(win_create(w, 54, 15), 0);
    dir_line(w, 1, *dir_entries[2], 0);
    // Entry 2 is SUB. The line starts at column 2 with a blank, which puts its first letter in
    // column 3 of row 1.
    EXPECT_EQ(w->cells[1 * 54 + 3].ch, 'S');
    EXPECT_EQ(w->cells[1 * 54 + 3].attr, RED + 16 * WHITE);
    dir_line(w, 1, *dir_entries[2], 1);  // the cursor bar
    // The bar replaces the red of a directory as well, so the type's colour is not mixed into it.
    EXPECT_EQ(w->cells[1 * 54 + 3].attr, WHITE + 16 * CYAN);
    // Columns 2 to 51 are the 50 of the bar; column 52 must keep its initial attribute, which
    // shows that nothing is written past the line.
    EXPECT_EQ(w->cells[1 * 54 + 51].attr, WHITE + 16 * CYAN);  // 50 columns from column 2
    EXPECT_EQ(w->cells[1 * 54 + 52].attr, 0);
    win_free(w);
}
