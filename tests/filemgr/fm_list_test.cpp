// The file manager's listing on the headless screen: the sort menu, the list
// window's texts and colours in every sort order, the paging keys at the
// edges of a 30-entry list, Enter on parents and sub-directories, the help
// screen, Alt-S and Esc.
#include "filemgr/filemgr.h"

#include "cataloguing/dir_reader.h"
#include "fm_support.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace fixture;

namespace {

// The five files and the volume label make the 6 that the totals line counts, and 1234 + 77 +
// 40000 + 0 + 500 gives its 41811 bytes; the file inside SAVES is in neither figure. The five sort
// keys give five different orders, so a changed node here means new order tables and row texts
// below.
const std::vector<FatNode> kDisk = {
    fat_label("ZDISK", dos_date(1992, 7, 4), dos_time(10, 0)),
    fat_file("PACMAN.EXE", 1234, 0x20, dos_date(1990, 3, 15), dos_time(13, 5)),
    fat_file("README.TXT", 77, 0x21, dos_date(1989, 12, 31), dos_time(12, 30)),
    fat_file("BIG.DAT", 40000, 0x20, dos_date(1988, 1, 2), dos_time(0, 15)),
    fat_dir("SAVES", {fat_file("SLOT1.SAV", 10)}, dos_date(1992, 2, 29), dos_time(23, 59)),
    fat_file("NOEXT", 0, 0x00, dos_date(2001, 6, 7), dos_time(9, 41)),
    fat_file("ALPHA.BAT", 500, 0x20, dos_date(1995, 5, 5), dos_time(5, 5)),
};

// Thirty files F00.TXT ... F29.TXT (name order = directory order).
std::vector<FatNode> thirty()
{
    // Sizes run from 100 to 129, which adds up to 30 * 100 + 435 = 3435 bytes. The two-digit
    // number keeps name order equal to numeric order, so a test can turn an entry index straight
    // into a name.
    std::vector<FatNode> v;
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.TXT", i);
        v.push_back(fat_file(name, 100 + i));
    }
    return v;
}

// Keys are queued before run, because the file manager works through the queue by itself and
// returns after the key that ends it. Pages are looked up afterwards through the marks taken while
// queueing.
class FileList : public ::testing::Test {
protected:
    void SetUp() override { fm_start(); }
    void TearDown() override
    {
        EXPECT_EQ(headless_keys_left(), 0u) << "keys left over\n" << transcript();
        video_set_tick_hook(nullptr);
    }
    // Runs the file manager on path with the keys queued; it must return 0.
    void run(const char* path)
    {
        // dir_path is the file manager's global path: its input here, and the place where tests
        // read the final directory after the run.
        std::snprintf(dir_path, sizeof dir_path, "%s", path);
        EXPECT_EQ(file_manager(), 0) << transcript();
    }
};

// The names of the list rows that hold entries (the first `count`).
std::vector<std::string> names(const Page& p, size_t count)
{
    // A count past the last entry would take in the blank and totals rows, so callers pass the
    // known number of entries.
    std::vector<std::string> out;
    const auto rows = list_rows(p);
    for (size_t i = 0; i < count && i < rows.size(); ++i)
        out.push_back(row_name(rows[i]));
    return out;
}

// A space follows each name, the last one too. An empty name leaves a lone space: "", ".",
// "D.EXE", "UTIL" give " . D.EXE UTIL ".
std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v)
        s += x + " ";
    return s;
}

}  // namespace

TEST_F(FileList, SortMenuTextsColoursAndPlace)
{
    ASSERT_TRUE(fm_map_image('A', "disk.img", kDisk));
    // No key is queued yet, so this mark is 0 and stands for the wait for Esc in the sort menu.
    const size_t at_menu = mark();
    keys({KW_ESC});
    run("A:\\*.*");
    const Page p = page_at(at_menu);
    // Shown at column 45, row 9: shadow column 45, frame from 46, items from 47.
    EXPECT_NE(p.rows[9].substr(46, 22).find("\xB4 Sort Selection \xC3"), std::string::npos)
        << p.dump();
    EXPECT_EQ(p.rows[9][46], '\xDA') << p.dump();
    const char* items[] = {"   by Filename   ", "   by File Extension", "   by File Size",
                           "   by File Date", "   by File Time"};
    for (int i = 0; i < 5; ++i) {
        const std::string want = items[i];
        EXPECT_EQ(p.rows[10 + i].substr(47, want.size()), want) << "item " << i << "\n" << p.dump();
    }
    EXPECT_EQ(p.attr(47, 10), 0xF0) << "bar black on white";
    EXPECT_EQ(p.attr(47, 11), 0x1B) << "items light cyan on blue";
    // The E is the twelfth character of an item that starts at column 47, hence 47 + 11 = 58. Row
    // 11 is the second item, which the bar does not cover at the start.
    EXPECT_EQ(p.attr(58, 11), 0x1F) << "hot letter E white on blue";
    EXPECT_EQ(p.attr(46, 9), 0xB0) << "frame black on light cyan";
    EXPECT_EQ(p.rows[16][45], '\xDB') << "shadow row";
    // Esc in the sort menu leaves at once: nothing was read.
    EXPECT_FALSE(seen("Reading ... Please wait"));
}

TEST_F(FileList, EveryOrderListsTheEntriesWithTitleAndTotals)
{
    struct Case {
        int down;  // Down presses in the sort menu
        const char* word;
        std::vector<std::string> order;
    };
    // Entries that tie are expected in disk order: ZDISK, SAVES and NOEXT share an empty extension
    // in the second case and come in that order.
    const Case cases[] = {
        {0, "Filename", {"ALPHA.BAT", "BIG.DAT", "NOEXT", "PACMAN.EXE", "README.TXT", "SAVES", "ZDISK"}},
        {1, "Extension", {"ZDISK", "SAVES", "NOEXT", "ALPHA.BAT", "BIG.DAT", "PACMAN.EXE", "README.TXT"}},
        {2, "Size", {"ZDISK", "SAVES", "NOEXT", "README.TXT", "ALPHA.BAT", "PACMAN.EXE", "BIG.DAT"}},
        {3, "Date", {"BIG.DAT", "README.TXT", "PACMAN.EXE", "SAVES", "ZDISK", "ALPHA.BAT", "NOEXT"}},
        {4, "Time", {"BIG.DAT", "ALPHA.BAT", "NOEXT", "ZDISK", "README.TXT", "PACMAN.EXE", "SAVES"}},
    };
    for (const Case& c : cases) {
        fm_start();
        // The image is mapped after fm_start, which drops the drive mapping together with the old
        // keys and pages.
        ASSERT_TRUE(fm_map_image('A', "disk.img", kDisk));
        for (int i = 0; i < c.down; ++i)
            keys({KW_DOWN});
        keys({KW_ENTER});
        const size_t at_list = mark();
        keys({KW_ESC});
        run("A:\\*.*");
        const Page p = page_at(at_list);
        EXPECT_EQ(joined(names(p, 7)), joined(c.order)) << c.word << "\n" << p.dump();
        const std::string title = std::string("\xB4 A:\\*.* \xB3 Sorted by ") + c.word + "\xC3";
        EXPECT_EQ(p.rows[4].substr(15, title.size()), title) << c.word << "\n" << p.dump();
        const auto rows = list_rows(p);
        // Seven entries fill rows 0 to 6; a blank row and then the totals follow.
        EXPECT_EQ(rows[7], std::string(50, ' ')) << c.word;
        EXPECT_EQ(rows[8], " 6 Files, 41811 Total Bytes, 1 Sub-directories.   ") << c.word;
        EXPECT_EQ(bar_row(p), 0) << c.word << "\n" << p.dump();
    }
}

TEST_F(FileList, LineTextsColoursAndFrame)
{
    ASSERT_TRUE(fm_map_image('A', "disk.img", kDisk));
    keys({KW_ENTER});
    const size_t at_list = mark();
    keys({KW_ESC});
    run("A:\\*.*");
    const Page p = page_at(at_list);
    // Directories and labels show a tag where files show a size. Times turn from 24-hour to
    // 12-hour form: 13:05 prints as 1:05 pm.
    const auto rows = list_rows(p);
    // Name order: ALPHA.BAT (bar), BIG.DAT, NOEXT, PACMAN.EXE, README.TXT, SAVES, ZDISK.
    EXPECT_EQ(rows[3], " PACMAN   EXE      1234  15 Mar 1990    1:05  pm  ") << p.dump();
    EXPECT_EQ(rows[5], " SAVES            <DIR>  29 Feb 1992   11:59  pm  ") << p.dump();
    EXPECT_EQ(rows[6], " ZDISK          <VOLID>   4 Jul 1992   10:00  am  ") << p.dump();
    struct Colour {
        int row;
        uint8_t attr;
        const char* what;
    };
    const Colour colours[] = {
        {0, 0x3F, "bar white on cyan"},   {3, 0xF0, "file black on white"},
        {5, 0xF4, "directory red"},       {6, 0xF1, "volume label blue"},
        {8, 0xF0, "totals black on white"},
    };
    // Screen row 5 is the first list row and column 20 lies inside the text, so c.row is an index
    // into the list rows.
    for (const Colour& c : colours)
        EXPECT_EQ(p.attr(20, 5 + c.row), c.attr) << c.what;
    // Rows below the buffer's 11 lines show the window's full blocks.
    EXPECT_EQ(p.rows[16].substr(15, 50), std::string(50, '\xDB')) << p.dump();
    EXPECT_EQ(p.attr(20, 16), 0xFF);
    // The frame: window 54 x 15 centred at row 4, shadow on the left and below.
    EXPECT_EQ(p.rows[4][14], '\xDA') << p.dump();
    EXPECT_EQ(p.attr(14, 4), 0xF0);
    // The 15 rows are 4 to 18: the top frame with the title, twelve list rows, the bottom frame at
    // 17 and the shadow at 18.
    EXPECT_EQ(p.rows[18][13], '\xDB') << "shadow";
    const std::string bottom = "\xB4 <ALT-H> = HELP \xB3 <ALT-S> = Select Sort \xC3";
    // The text is 42 characters long, so it starts at column 13 + (54 - 42) / 2 = 19; the centring
    // counts the shadow column as part of the window.
    EXPECT_EQ(p.rows[17].substr(13 + (54 - bottom.size()) / 2, bottom.size()), bottom) << p.dump();
}

// Names on an image may hold control bytes; each is one glyph of its line,
// so no line splits, merges or repeats, and the bar draws the same text.
TEST_F(FileList, ControlBytesInNamesAreGlyphsOfTheirLine)
{
    struct Name {
        std::string base, ext;
    };
    // The first letters rise from A to Z, so name order equals this order and row i belongs to
    // names[i]. The newline stands once in a base name and once in an extension.
    const Name names[] = {
        {"A\x1b[2J", "TXT"}, {"B\x07", "TXT"}, {"C\nD", "TXT"}, {"E\rF", "TXT"},
        {"G\bH", "TXT"},     {"I\tJ", "T\nT"}, {"ZEND", "TXT"},
    };
    std::vector<FatNode> disk;
    for (size_t i = 0; i < std::size(names); ++i)
        disk.push_back(fat_file(names[i].base + "." + names[i].ext, 100 + i));
    ASSERT_TRUE(fm_map_image('A', "disk.img", disk));
    keys({KW_ENTER});
    const size_t at_list = mark();
    keys({KW_DOWN, KW_DOWN, KW_DOWN});
    const size_t at_bar = mark();
    keys({KW_ESC});
    run("A:\\*.*");
    // Rebuilds a list row: a blank, 8 columns of base, 3 of extension, the size right-aligned in
    // 9, then the date and time fat_file gives by default. printf pads a control byte as one
    // character, the same width it must take on the screen.
    const auto want = [&](size_t i) {
        char line[64];
        std::snprintf(line, sizeof line, " %-8s %-3s %9zu  15 Mar 1990    1:05  pm  ",
                      names[i].base.c_str(), names[i].ext.c_str(), 100 + i);
        return std::string(line);
    };
    // By the second page the bar has passed over rows 0 to 3, and the text must be the same as
    // before it moved.
    for (const size_t mark_at : {at_list, at_bar}) {
        const auto rows = list_rows(page_at(mark_at));
        for (size_t i = 0; i < std::size(names); ++i)
            EXPECT_EQ(rows[i], want(i)) << "entry " << i << "\n" << page_at(mark_at).dump();
        EXPECT_EQ(rows[7], std::string(50, ' '));
        EXPECT_EQ(rows[8], " 7 Files, 721 Total Bytes, 0 Sub-directories.     ")
            << page_at(mark_at).dump();
    }
    EXPECT_EQ(bar_row(page_at(at_bar)), 3);
}

TEST_F(FileList, ParentEntriesAndTotalsOfAnEmptySubdirectory)
{
    ASSERT_TRUE(fm_map_image('A', "disk.img", {fat_dir("EMPTY")}));
    keys({KW_ENTER});
    const size_t at_list = mark();
    keys({KW_ESC});
    run("A:\\EMPTY\\*.*");
    // The name "." has an empty base and ".." has the base ".", so row 0 shows no name and row 1 a
    // single dot. Both count as sub-directories in the totals.
    const auto rows = list_rows(page_at(at_list));
    EXPECT_EQ(rows[0], "               <PARENT>   1 Jun 1991    9:30  am  ") << rows[0];
    EXPECT_EQ(rows[1], " .             <PARENT>   1 Jun 1991    9:30  am  ") << rows[1];
    EXPECT_EQ(rows[2], std::string(50, ' '));
    EXPECT_EQ(rows[3], " 0 Files, 0 Total Bytes, 2 Sub-directories.       ");
    EXPECT_EQ(page_at(at_list).attr(20, 6), 0xF2) << "parent green";
}

TEST_F(FileList, PagingKeysAtTheEdges)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        int bar_entry;  // entry under the bar afterwards
        int top_entry;  // entry on the view's first row
        int error_beeps;
        int attention_beeps;
    };
    // The view has 12 rows. Seven entries make 11 buffer lines, so thirty make 34 and the last
    // full view starts at 34 - 12 = 22. PgDn goes to 12, then stops at 22 instead of 24; PgUp goes
    // from 22 to 10, then to 0. On a later page, Up from the first or second row turns back a page
    // with the bar at the top, while from the third row it moves one line, 14 to 13.
    const Case cases[] = {
        {"PgDn", {KW_PGDN}, 12, 12, 0, 0},
        {"End", {KW_END}, 22, 22, 0, 0},
        {"End End", {KW_END, KW_END}, 22, 22, 1, 0},
        {"End Home", {KW_END, KW_HOME}, 0, 0, 0, 0},
        {"Up on row 1 of page 0", {KW_UP}, 0, 0, 1, 0},
        {"PgUp on page 0", {KW_PGUP}, 0, 0, 0, 1},
        {"Down x11 to row 12", {KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN,
                                KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN}, 11, 0, 0, 0},
        {"Down at row 12 turns the page", {KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN,
                                           KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN},
         12, 12, 0, 0},
        {"Up on row 2 of page 2", {KW_PGDN, KW_DOWN, KW_UP}, 0, 0, 0, 0},
        {"Up on row 3 of page 2", {KW_PGDN, KW_DOWN, KW_DOWN, KW_UP}, 13, 12, 0, 0},
        {"Up on row 1 of page 2", {KW_PGDN, KW_UP}, 0, 0, 0, 0},
        {"PgDn PgUp", {KW_PGDN, KW_PGUP}, 0, 0, 0, 0},
        {"PgDn twice stops at the last screenful", {KW_PGDN, KW_PGDN}, 22, 22, 0, 0},
        {"Down past the last entry", {KW_END, KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN, KW_DOWN,
                                      KW_DOWN, KW_DOWN, KW_DOWN}, 29, 22, 1, 0},
        {"End then PgUp twice", {KW_END, KW_PGUP, KW_PGUP}, 0, 0, 0, 0},
        {"End then PgUp", {KW_END, KW_PGUP}, 10, 10, 0, 0},
        {"an unbound key", {'x'}, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        fm_start();
        ASSERT_TRUE(fm_map_image('A', "disk.img", thirty()));
        keys({KW_ENTER});
        for (uint16_t k : c.keys)
            keys({k});
        const size_t at_end = mark();
        keys({KW_ESC});
        // The beep counts below must cover this run alone.
        headless_events_clear();
        run("A:\\*.*");
        const Page p = page_at(at_end);
        const auto rows = list_rows(p);
        char want_top[16], want_bar[16];
        std::snprintf(want_top, sizeof want_top, "F%02d.TXT", c.top_entry);
        std::snprintf(want_bar, sizeof want_bar, "F%02d.TXT", c.bar_entry);
        EXPECT_EQ(row_name(rows[0]), want_top) << c.name << "\n" << p.dump();
        const int bar = bar_row(p);
        // bar_row gives -1 when it finds no bar, and the cast below would make that a huge index,
        // so the test has to stop here.
        ASSERT_GE(bar, 0) << c.name << "\n" << p.dump();
        EXPECT_EQ(row_name(rows[static_cast<size_t>(bar)]), want_bar) << c.name << "\n" << p.dump();
        EXPECT_EQ(error_beeps(), c.error_beeps) << c.name;
        EXPECT_EQ(attention_beeps(), c.attention_beeps) << c.name;
        // Exactly one row carries the bar.
        int barred = 0;
        // bar_row returns at the first barred row; counting over all twelve also catches a bar
        // left behind on a row it moved away from.
        for (int r = 5; r <= 16; ++r)
            barred += p.attr(20, r) == 0x3F;
        EXPECT_EQ(barred, 1) << c.name << "\n" << p.dump();
    }
}

TEST_F(FileList, EndShowsTheLastScreenfulWithTheTotals)
{
    ASSERT_TRUE(fm_map_image('A', "disk.img", thirty()));
    keys({KW_ENTER, KW_END});
    const size_t at_end = mark();
    keys({KW_ESC});
    run("A:\\*.*");
    const auto rows = list_rows(page_at(at_end));
    // The view starts at entry 22, so its eighth row holds entry 29.
    EXPECT_EQ(row_name(rows[7]), "F29.TXT");
    EXPECT_EQ(rows[8], std::string(50, ' '));
    EXPECT_EQ(rows[9], " 30 Files, 3435 Total Bytes, 0 Sub-directories.   ");
}

namespace {

// OLD.DIR has an extension of its own and holds one file that matches O*.* and one that does not.
// DOS\UTIL gives two levels to climb.
const std::vector<FatNode> kTree = {
    fat_dir("DOS", {fat_dir("UTIL", {fat_file("U.COM", 5)}), fat_file("D.EXE", 7)}),
    fat_dir("OLD.DIR", {fat_file("ONE.EXE", 3), fat_file("TWO.TXT", 3)}),
    fat_file("TOP.EXE", 9),
};

DirEntry dir_entry(const char* name)
{
    DirEntry e;
    e.attribute = DOSATTR_DIRECTORY;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    // The split works from the finished name, so it comes after the copy.
    dir_split_name(e);
    return e;
}

}  // namespace

TEST_F(FileList, EnterPathsTable)
{
    ASSERT_TRUE(fm_map_image('A', "disk.img", kTree));
    // The current directory of A: decides what A:*.* and A:UTIL\*.* mean in the table; at the root
    // those cases would give other paths.
    ASSERT_EQ(dos_chdir("A:\\DOS"), 0);
    struct Case {
        std::string path;
        const char* entry;
        std::string want;
    };
    // This path is 3 + 6 * 8 + 5 + 4 = 60 characters long. A backslash and eight letters make it
    // 69, which is refused; six letters make it 67, which is accepted.
    const std::string deep = "A:\\" + std::string(8, 'D') + "\\" + std::string(8, 'E') + "\\" +
                             std::string(8, 'F') + "\\" + std::string(8, 'G') + "\\" +
                             std::string(8, 'H') + "\\" + std::string(8, 'I') + "\\*.*";
    // The entry changes the directory part and the file pattern is carried along; both "." and
    // ".." climb one level. A missing half of the pattern becomes *, so X turns into X.* and .TXT
    // into *.TXT. An empty want means refusal.
    const Case cases[] = {
        {"A:\\DOS\\UTIL\\*.*", "..", "A:\\DOS\\*.*"},
        {"A:\\DOS\\*.*", "..", "A:\\*.*"},
        {"A:\\DOS\\*.*", ".", "A:\\*.*"},
        {"A:\\*.EXE", "OLD.DIR", "A:\\OLD.DIR\\*.EXE"},
        {"A:\\DOS\\F???.*", "UTIL", "A:\\DOS\\UTIL\\F???.*"},
        {"A:\\DOS\\UTIL\\", "..", "A:\\DOS\\*.*"},
        {"A:\\DOS\\UTIL\\X", "..", "A:\\DOS\\X.*"},
        {"A:\\DOS\\UTIL\\.TXT", "..", "A:\\DOS\\*.TXT"},
        // No directory part: the drive's current directory (A:\DOS) is listed.
        {"A:*.*", "..", "A:\\*.*"},
        {"A:*.*", "UTIL", "A:\\DOS\\UTIL\\*.*"},
        {"A:UTIL\\*.*", "..", "A:\\DOS\\*.*"},
        // A path one component longer than dir_path can hold is refused.
        {deep, "JJJJJJJJ", ""},
        {deep, "JJJJJJ", deep.substr(0, deep.size() - 3) + "JJJJJJ\\*.*"},
    };
    for (const Case& c : cases) {
        const DirEntry e = dir_entry(c.entry);
        // The result is built from the text without looking for the new directory: those named in
        // deep are not on the image.
        EXPECT_EQ(fm_enter_path(c.path.c_str(), e), c.want) << c.path << " + " << c.entry;
    }
    // No drive: the current drive (C:) and its current directory.
    EXPECT_EQ(fm_enter_path("*.EXE", dir_entry("BIN")), "C:\\BIN\\*.EXE");
}

TEST_F(FileList, EnterGoesDownAndUpThroughTheScreen)
{
    ASSERT_TRUE(fm_map_image('A', "disk.img", kTree));
    // A:\O*.* lists OLD.DIR only; inside, the pattern O*.* finds ONE.EXE.
    keys({KW_ENTER, KW_ENTER});
    // The first Enter accepts the sort menu and the second opens the barred OLD.DIR, so this is
    // the wait inside it.
    const size_t inside = mark();
    keys({KW_ESC});
    run("A:\\O*.*");
    EXPECT_STREQ(dir_path, "A:\\OLD.DIR\\O*.*");
    const Page p = page_at(inside);
    EXPECT_EQ(row_name(list_rows(p)[0]), "ONE.EXE") << p.dump();
    EXPECT_NE(p.rows[4].find("A:\\OLD.DIR\\O*.*"), std::string::npos);

    // A:\DOS\UTIL: ".." (second entry) goes to A:\DOS, whose ".." goes to A:\.
    fm_start();
    ASSERT_TRUE(fm_map_image('A', "disk.img", kTree));
    keys({KW_ENTER, KW_DOWN, KW_ENTER});
    // The sort menu is answered once; the order carries over to each directory entered. The bar
    // starts at the top again, so one Down reaches ".." here too.
    const size_t in_dos = mark();
    keys({KW_DOWN, KW_ENTER});
    const size_t in_root = mark();
    keys({KW_ESC});
    run("A:\\DOS\\UTIL\\*.*");
    EXPECT_STREQ(dir_path, "A:\\*.*");
    // "." and ".." (base names "" and "."), then the entries.
    EXPECT_EQ(joined(names(page_at(in_dos), 4)), " . D.EXE UTIL ") << page_at(in_dos).dump();
    EXPECT_EQ(joined(names(page_at(in_root), 3)), "DOS OLD.DIR TOP.EXE ");
    EXPECT_EQ(bar_row(page_at(in_root)), 0);
}

TEST_F(FileList, EnterOnAFileIsRefused)
{
    ASSERT_TRUE(fm_map_image('A', "disk.img", kTree));
    // The three entries fit in one view, so End beeps and the bar stays on DOS. Two Downs then
    // reach TOP.EXE, which Enter refuses.
    keys({KW_ENTER, KW_END, KW_DOWN, KW_DOWN, KW_ENTER});
    const size_t told = mark();
    keys({' ', KW_ESC});
    headless_events_clear();
    run("A:\\*.*");
    EXPECT_TRUE(page_at(told).has("Selected item NOT a SUB-DIRECTORY .. Press any key"))
        << transcript();
    EXPECT_STREQ(dir_path, "A:\\*.*");
    EXPECT_EQ(error_beeps(), 2);  // End with too few entries, then the refusal
}

TEST_F(FileList, EmptyDirectoryAndAltSAndEsc)
{
    ASSERT_TRUE(fm_map_image('A', "disk.img", kTree));
    // The space answers the message and the file manager then returns by itself, so an Esc queued
    // here would be left over.
    keys({KW_ENTER, ' '});
    run("A:\\*.XYZ");
    EXPECT_TRUE(seen("No file(s) or sub-directory(s) found.... Press any key")) << transcript();
    EXPECT_EQ(dir_entry_count, 0);

    // Alt-S: a new order reads again; Esc in the menu leaves, entries freed.
    fm_start();
    ASSERT_TRUE(fm_map_image('A', "disk.img", kTree));
    // The first Down takes the bar off the top, which gives the bar check below its meaning. The
    // menu opens on its first item again, so two Downs reach by File Size.
    keys({KW_ENTER, KW_DOWN, 0x1F00, KW_DOWN, KW_DOWN, KW_ENTER});
    const size_t by_size = mark();
    keys({0x1F00, KW_ESC});
    run("A:\\*.*");
    const Page p = page_at(by_size);
    EXPECT_NE(p.rows[4].find("Sorted by Size"), std::string::npos) << p.dump();
    EXPECT_EQ(joined(names(p, 3)), "DOS OLD.DIR TOP.EXE ");
    EXPECT_EQ(bar_row(p), 0) << "a new reading starts at the top";
    EXPECT_EQ(dir_entry_count, 0);
    EXPECT_EQ(dir_entries[0], nullptr);
}

TEST_F(FileList, HelpScreen)
{
    ASSERT_TRUE(fm_map_image('A', "disk.img", kTree));
    // With the bar on row 1, the last checks can tell a restored list from one that starts again
    // at the top.
    keys({KW_ENTER, KW_DOWN, 0x2300});
    const size_t help = mark();
    keys({' '});
    const size_t after = mark();
    keys({KW_ESC});
    run("A:\\*.*");
    const Page p = page_at(help);
    // 55 x 18 centred on columns, at row 3: shadow column 12, frame from 13.
    struct Line {
        int row;
        int col;  // -1 centred in the window
        const char* text;
        uint8_t attr;
    };
    const Line lines[] = {
        {0, -1, "\xB4 HELP \xC3", 0xB0},
        {2, -1, "---- Place cursor bar on selected Item and ...", 0x31},
        {3, 3, "<F1>    Will DELETE selected item", 0x3F},
        {4, 3, "<F2>    Will COPY item to DESTINATION", 0x3F},
        {5, 3, "<F3>    Will MOVE selected item to DESTINATION", 0x3F},
        {6, 3, "<ENTER> Will change to selected <DIR>", 0x3F},
        {7, -1, "------ Other Functions ------", 0x31},
        {8, 3, "<F8>    Run 'DOS' Shell", 0x3F},
        {9, 3, "<F10>   Execute (Run) Selected Program", 0x3F},
        {10, 3, "<ALT-S> Select New Sorting method", 0x3F},
        {11, -1, "------ CURSOR CTRL ------", 0x31},
        {12, 3, "<\x18>/<\x19>       Cursor Bar UP/DN", 0x3F},
        {13, 3, "<PgUP>/<PgDN> Next Page/Previous Page", 0x3F},
        {14, 3, "<HOME>        First Page", 0x3F},
        {15, 3, "<END>         Last Page", 0x3F},
    };
    for (const Line& l : lines) {
        const std::string t = l.text;
        // Fixed texts start at 12 + 3 = 15; the 8-character title is centred at 12 + (55 - 8) / 2
        // = 35. A centred text must not exceed 55 characters, because the subtraction is unsigned.
        const int col = 12 + (l.col < 0 ? static_cast<int>(55 - t.size()) / 2 : l.col);
        EXPECT_EQ(p.rows[static_cast<size_t>(3 + l.row)].substr(static_cast<size_t>(col), t.size()), t)
            << "row " << l.row << "\n" << p.dump();
        EXPECT_EQ(p.attr(col + 1, 3 + l.row), l.attr) << "row " << l.row;
    }
    // The list comes back unchanged with the bar where it was.
    const Page back = page_at(after);
    EXPECT_EQ(bar_row(back), 1) << back.dump();
    // The list's own bottom frame also contains HELP, with a different glyph after it, so the
    // search includes the glyph that closes the help title.
    EXPECT_FALSE(back.has("HELP \xC3"));
}
