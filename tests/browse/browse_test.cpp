// "Thumb thru Zelnor" on the headless screen over a small fixture catalogue:
// exact and closest matches in every mode, the movements compared with the
// order of the index, edits that re-key their indexes, deletes that remove
// exactly a disk's own file records, and the exact texts of both displays.
// After an edit (and after a step that failed) every command acts on the
// record shown: its delete, print, second edit and movements are compared
// with the engine's records and the printer's bytes.
#include "browse/browse.h"

#include "catalog/catalog.h"
#include "dbengine/db.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- Screen record ------------------------------------------------------------------

// A page as text (one string per row) and attributes (one string per row).
struct Page : std::vector<std::string> {
    std::vector<std::string> attrs;
    bool operator!=(const Page& o) const
    {
        return static_cast<const std::vector<std::string>&>(*this) != o || attrs != o.attrs;
    }
    uint8_t attr(int col, int row) const
    {
        return static_cast<uint8_t>(attrs[static_cast<size_t>(row)][static_cast<size_t>(col)]);
    }
};
std::vector<Page> pages;

Page page_now()
{
    Page p;
    for (int r = 0; r < VIDEO_ROWS; ++r) {
        p.push_back(headless_text(r));
        std::string a;
        for (int c = 0; c < VIDEO_COLS; ++c)
            a += static_cast<char>(headless_attr(c, r));
        p.attrs.push_back(a);
    }
    return p;
}

// Each wait point: the page as the user saw it then.
void record_page()
{
    Page p = page_now();
    if (pages.empty() || pages.back() != p)
        pages.push_back(p);
}

// Whether the page waits at the browser's command bar.
bool at_command_bar(const Page& p)
{
    return p[23].find("\xB3<E>dit \xB3<D>elete ") != std::string::npos;
}

bool seen(const std::string& text)
{
    for (const Page& p : pages)
        for (const std::string& row : p)
            if (row.find(text) != std::string::npos)
                return true;
    return false;
}

std::string dump(const Page& p)
{
    std::string s;
    for (const std::string& row : p)
        s += "|" + row + "|\n";
    return s;
}

std::string trim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    return s;
}

// Disk display: diskinfo_box centred at row 4 (left 7). The disk number
// stands at window (4, 1), the tray at (60, 1).
std::string shown_disk(const Page& p)
{
    return trim(p[5].substr(7 + 4, 3)) + "/" + trim(p[5].substr(7 + 60, 3));
}

// File display: detail_box centred at row 8 (left 2); the file's line on
// window row 3 from column 4, the disk and tray on its top frame row.
std::string shown_file(const Page& p)
{
    return trim(p[11].substr(2 + 4, 12)) + "@" + trim(p[8].substr(2 + 17, 3)) + "/" +
           trim(p[8].substr(2 + 38, 3));
}

// The distinct records shown at the command bar, in order.
std::vector<std::string> shown(std::string (*what)(const Page&), const std::string& empty)
{
    std::vector<std::string> out;
    for (const Page& p : pages) {
        if (!at_command_bar(p))
            continue;
        const std::string s = what(p);
        if (s != empty && (out.empty() || out.back() != s))
            out.push_back(s);
    }
    return out;
}

// ---- Keys -----------------------------------------------------------------------------

void keys(std::initializer_list<uint16_t> words) { headless_push_keys(words); }
void text(const char* t) { headless_push_text(t); }
uint16_t key(char c) { return kbd_word_for_char(static_cast<uint8_t>(c)); }

// A new run from the empty screen: the search keys of a mode (mode 1 asks
// for the tray too).
void start_search(int mode, const char* first, const char* second)
{
    pages.clear();
    headless_reset();
    text(first);
    keys({KW_ENTER});
    if (mode == BROWSE_DISK) {
        text(second);
        keys({KW_ENTER});
    }
}

// ---- The fixture catalogue ---------------------------------------------------------------

struct Rec {
    const char* diskno;
    const char* tray;
    const char* title;
    const char* cat;
    const char* sub;
    const char* filename;  // "" for a disk record
    const char* rec_type;  // "S", "D" or "R"
    const char* comment2;
};

// Disks 1/1 and 1/10 (detail) share a disk number and a file name; disk 2/1
// has the category "games" in other case; disk 5/3 has a CP437 title and a
// file name above 127.
const Rec kRecords[] = {
    {"1", "1", "Games One", "Games", "Arcade", "", "D", ""},
    {"1", "1", "", "", "", "PACMAN.EXE", "R", "the yellow one"},
    {"1", "1", "", "", "", "README.TXT", "R", ""},
    {"1", "1", "", "", "", "\x80LITE.COM", "R", ""},
    {"1", "10", "Tools Ten", "Utility", "Disk", "", "D", ""},
    {"1", "10", "", "", "", "README.TXT", "R", "second readme"},
    {"1", "10", "", "", "", "SETUP.EXE", "R", ""},
    {"2", "1", "More Games", "games", "Puzzle", "", "S", ""},
    {"5", "3", "Caf\x82 Disk", "Tools", "Utility", "", "S", ""},
};

// Disks 1/1, 12/3 and 3/10 (detail) each hold a RO.TXT and share their
// category and subject; 1/10 and 2/1 are summary disks. An edit that makes a
// record longer moves it in the data file, and with it its entry in every
// index.
const Rec kShelf[] = {
    {"1", "1", "Games One", "Games", "Arcade", "", "D", ""},
    {"1", "1", "", "", "", "RO.TXT", "R", ""},
    {"1", "1", "", "", "", "PAC.EXE", "R", ""},
    {"1", "1", "", "", "", "SAVE.DAT", "R", ""},
    {"1", "10", "Tools Ten", "Utility", "Disk", "", "S", ""},
    {"12", "3", "More Games", "Games", "Arcade", "", "D", ""},
    {"12", "3", "", "", "", "RO.TXT", "R", ""},
    {"12", "3", "", "", "", "ZAP.COM", "R", ""},
    {"2", "1", "Letters", "Office", "Mail", "", "S", ""},
    {"3", "10", "Demos", "Games", "Arcade", "", "D", ""},
    {"3", "10", "", "", "", "RO.TXT", "R", ""},
    {"3", "10", "", "", "", "RUN.BAT", "R", ""},
};

void add(const Rec& r)
{
    cat_clear();
    cat_set(CAT_DISKNO, r.diskno);
    cat_set(CAT_DISKTRAY, r.tray);
    cat_set(CAT_REC_TYPE, r.rec_type);
    cat_set(CAT_COMMENT2, r.comment2);
    if (r.filename[0] == '\0') {
        cat_set(CAT_HEADER, "H");
        cat_set(CAT_DISKTITLE, r.title);
        cat_set(CAT_DISK_CAT, r.cat);
        cat_set(CAT_DISK_SUB, r.sub);
        cat_set(CAT_VOLUMEID, "NO LABEL");
        cat_set(CAT_USED, "00012345");
        cat_set(CAT_AVAIL, "01444096");
        cat_set(CAT_NO_FILES, "3");
        cat_set(CAT_NO_DIR, "0");
        cat_set(CAT_LABELDATE, "12/22/26");
        cat_set(CAT_COMMENT1, "a comment");
    } else {
        cat_set(CAT_FILENAME, r.filename);
        cat_set(CAT_TYPE, "File");
        cat_set(CAT_SIZE, "00001234");
        cat_set(CAT_DATE, "03/15/90");
        cat_set(CAT_TIME, "01:05 pm");
        cat_set(CAT_READ, "*");
        cat_set(CAT_ARCHIVE, "*");
    }
    ASSERT_EQ(db_add(cat_db, nullptr, record_fields), 1) << db_error;
}

using Fields = std::array<std::string, CAT_FIELD_COUNT>;

// Every record of an index in its order, all 27 fields; unless told
// otherwise, the engine's checker must find the catalogue sound.
std::vector<Fields> records_of(const char* index_name, bool sound = true)
{
    std::vector<Fields> out;
    DbHandle* db = db_open(catalogue_name);
    EXPECT_NE(db, nullptr) << db_error;
    if (!db)
        return out;
    IndexHandle* ix = idx_get(db, index_name);
    for (int r = db_first(db, ix); r == 1; r = db_next(db, ix)) {
        char* f[CAT_FIELD_COUNT + 1] = {};
        char buf[700];
        EXPECT_EQ(db_read(db, ix, f, buf, sizeof buf), 1);
        Fields rec;
        for (int i = 0; i < CAT_FIELD_COUNT; ++i)
            rec[static_cast<size_t>(i)] = f[i] ? f[i] : "";
        out.push_back(rec);
    }
    std::vector<std::string> faults;
    if (sound) {
        EXPECT_EQ(db_check(db, faults), 1) << (faults.empty() ? "" : faults.front());
    }
    db_close(db);
    return out;
}

// Each record of the index as "diskno/tray:filename:rec_type:title:category"
// (and ":" with one more field when extra_field is given).
std::vector<std::string> walk(const char* index_name, int extra_field = -1)
{
    std::vector<std::string> out;
    for (const Fields& r : records_of(index_name)) {
        auto f = [&r](int i) { return r[static_cast<size_t>(i)]; };
        out.push_back(f(CAT_DISKNO) + "/" + f(CAT_DISKTRAY) + ":" + f(CAT_FILENAME) + ":" +
                      f(CAT_REC_TYPE) + ":" + f(CAT_DISKTITLE) + ":" + f(CAT_DISK_CAT) +
                      (extra_field >= 0 ? ":" + f(extra_field) : std::string()));
    }
    return out;
}

class Browse : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool started = false;
        if (!started) {
            setenv("ZELNOR_LPT1", (fs::current_path() / "printer.out").c_str(), 1);
            video_use_headless();
            video_open();
            vid_init();
            scr_capture();
            ASSERT_TRUE(build_screens());
            fill_fixed_windows();
            started = true;
        }
        headless_reset();
        headless_on_dry(false);
        dos_init_drives();
        dos_fake_clock(true, DosDate{2026, 12, 22, 2}, 10 * 3600.0);
        cat_today();
        std::snprintf(data_dir, sizeof data_dir, "C:");
        std::snprintf(catalogue_name, sizeof catalogue_name, "C:\\zelnor");
        fs::remove("ZELNOR.DB");
        fs::remove("ZELNOR.IDX");
        pages.clear();
        video_set_tick_hook(record_page);
    }
    void TearDown() override
    {
        video_set_tick_hook(nullptr);
        EXPECT_EQ(headless_keys_left(), 0u) << "keys left over";
        EXPECT_EQ(cat_db, nullptr) << "the catalogue stayed open";
    }
    void make_catalogue(bool with_records = true)
    {
        make_catalogue_of(with_records ? kRecords : std::span<const Rec>());
    }
    // The shelf of kShelf in a new catalogue and an empty printer file.
    void fresh_shelf()
    {
        fs::remove("ZELNOR.DB");
        fs::remove("ZELNOR.IDX");
        std::ofstream(std::getenv("ZELNOR_LPT1"), std::ios::trunc);
        make_catalogue_of(kShelf);
    }
    void make_catalogue_of(std::span<const Rec> records)
    {
        ASSERT_EQ(cat_schema_create(catalogue_name, nullptr), 0) << db_error;
        if (records.empty())
            return;
        ASSERT_EQ(cat_open(), 0);
        for (const Rec& r : records)
            add(r);
        cat_close();
    }
    void run(int mode)
    {
        record_page();
        EXPECT_EQ(browse_start(mode), 0);
    }
};

// ---- Searches ---------------------------------------------------------------------------

struct SearchCase {
    int mode;
    const char* first;   // disk number, category, subject or file name
    const char* second;  // tray (mode 1)
    bool closest;        // the exact match is missing: answer "Y"
    const char* expect;  // the record shown
};

TEST_F(Browse, ExactAndClosestMatchInEveryMode)
{
    const SearchCase cases[] = {
        {BROWSE_DISK, "1", "10", false, "1/10"},
        {BROWSE_DISK, "5", "2", true, "5/3"},  // the next disk record after 5/2
        {BROWSE_DISK, "1", "", true, "1/1"},
        {BROWSE_CATEGORY, "Games", "", false, "1/1"},
        {BROWSE_CATEGORY, "gAMES", "", false, "1/1"},  // case of A-Z ignored
        {BROWSE_CATEGORY, "H", "", true, "5/3"},       // "Tools" follows "H", "Utility" is next
        {BROWSE_SUBJECT, "Utility", "", false, "5/3"},
        {BROWSE_SUBJECT, "B", "", true, "1/10"},  // "Disk"
        {BROWSE_FILENAME, "SETUP.EXE", "", false, "SETUP.EXE@1/10"},
        {BROWSE_FILENAME, "readme.txt", "", false, "README.TXT@1/1"},
        {BROWSE_FILENAME, "Q", "", true, "README.TXT@1/1"},
    };
    make_catalogue();
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + " key " + c.first + " " +
                     c.second);
        start_search(c.mode, c.first, c.second);
        if (c.closest)
            keys({key('Y')});
        keys({KW_ESC});  // leave at the command bar
        run(c.mode);
        if (c.closest)
            EXPECT_TRUE(seen("Exact MATCH not found .... Display Closest MATCH? <Y/N> ..   "));
        else
            EXPECT_FALSE(seen("Exact MATCH not found"));
        const auto s = c.mode == BROWSE_FILENAME ? shown(shown_file, "@/") : shown(shown_disk, "/");
        ASSERT_FALSE(s.empty()) << dump(pages.back());
        EXPECT_EQ(s.back(), c.expect);
    }
}

TEST_F(Browse, NoClosestMatchAndPastTheLastKey)
{
    make_catalogue();
    // "N" to the closest match: a new search, nothing shown.
    text("3");
    keys({KW_ENTER});
    text("3");
    keys({KW_ENTER, key('n'), KW_ESC});
    run(BROWSE_DISK);
    EXPECT_TRUE(shown(shown_disk, "/").empty());

    // A key after every disk: nothing to show.
    pages.clear();
    text("9");
    keys({KW_ENTER});
    text("9");
    keys({KW_ENTER, key('Y'), key('x'), KW_ESC});
    run(BROWSE_DISK);
    EXPECT_TRUE(seen("BOI, EOI, or ERROR encountered ... Press any key"));
    EXPECT_TRUE(shown(shown_disk, "/").empty());
}

// ---- Movements ---------------------------------------------------------------------------

// The disks (mode 1) or files (mode 4) in index order, from the walk of the
// index through the engine.
std::vector<std::string> expected_order(const char* index, bool files)
{
    std::vector<std::string> out;
    for (const std::string& r : walk(index)) {
        const bool is_file = r.find(":R:") != std::string::npos;
        if (is_file != files)
            continue;
        const std::string disk = r.substr(0, r.find(':'));
        if (files) {
            const size_t a = r.find(':') + 1;
            out.push_back(r.substr(a, r.find(':', a) - a) + "@" + disk);
        } else {
            out.push_back(disk);
        }
    }
    return out;
}

TEST_F(Browse, NextWalksTheIndexOrderToTheEnd)
{
    make_catalogue();
    text("1");
    keys({KW_ENTER});
    text("1");
    keys({KW_ENTER});
    for (int i = 0; i < 3; ++i)
        keys({key('N')});
    keys({key('N'), key('x'), KW_ESC});  // past the end; only Esc dismisses it
    keys({KW_ESC});                       // leave at the next disk-number prompt
    run(BROWSE_DISK);
    EXPECT_EQ(shown(shown_disk, "/"), expected_order("Idex1", false));
    EXPECT_TRUE(seen("End of File ...  <ESC> to continue"));
}

TEST_F(Browse, PreviousHomeAndEndInTheFileDisplay)
{
    make_catalogue();
    const auto order = expected_order("Idex4", true);
    ASSERT_EQ(order.size(), 5u);
    size_t setup = 0;
    while (setup < order.size() && order[setup] != "SETUP.EXE@1/10")
        ++setup;
    ASSERT_GE(setup, 2u) << "SETUP.EXE must have two files before it";
    text("SETUP.EXE");
    keys({KW_ENTER, key('p'), key('P')});     // two back
    keys({KW_HOME, KW_END});                  // first, last
    keys({key('n'), key('x'), KW_ESC});       // past the end
    keys({KW_ESC});                           // leave at the next file-name prompt
    run(BROWSE_FILENAME);
    const std::vector<std::string> want = {order[setup], order[setup - 1], order[setup - 2],
                                           order[0], order.back()};
    EXPECT_EQ(shown(shown_file, "@/"), want);
    EXPECT_TRUE(seen("End of File ...  <ESC> to continue"));
    // At the next file-name prompt the disk, tray and type are gone from the frame.
    EXPECT_EQ(pages.back()[8].substr(2 + 5, 66), std::string(66, '\xCD'));
}

TEST_F(Browse, MatchVisitsEveryRecordWithTheSameKey)
{
    make_catalogue();
    // Category "Games" is held by disk 1/1 and (other case) 2/1.
    text("Games");
    keys({KW_ENTER, key('M'), key('m'), KW_ESC, KW_ESC});  // the message, then leave
    run(BROWSE_CATEGORY);
    EXPECT_EQ(shown(shown_disk, "/"), (std::vector<std::string>{"1/1", "2/1"}));
    EXPECT_TRUE(seen("No more MATCHES -End of file ... <ESC> to continue"));

    // README.TXT is on two disks.
    pages.clear();
    text("README.TXT");
    keys({KW_ENTER, key('M'), key('M'), KW_ESC, KW_ESC});
    run(BROWSE_FILENAME);
    EXPECT_EQ(shown(shown_file, "@/"),
              (std::vector<std::string>{"README.TXT@1/1", "README.TXT@1/10"}));
    EXPECT_TRUE(seen("No more MATCHES -End of file ... <ESC> to continue"));
}

// ---- Edit and delete ---------------------------------------------------------------------

TEST_F(Browse, EditReKeysTheIndexesOfTheChangedFields)
{
    make_catalogue();
    text("2");
    keys({KW_ENTER});
    text("1");
    keys({KW_ENTER, key('E')});
    keys({KW_DEL});
    text("New Title");
    keys({KW_ENTER, KW_DEL});
    text("Demos");
    keys({KW_ENTER, KW_DEL});
    text("Quests");
    keys({KW_ESC, key('M'), KW_ESC});
    run(BROWSE_DISK);
    // The command bar comes back on the record as stored.
    EXPECT_EQ(shown(shown_disk, "/"), (std::vector<std::string>{"2/1"}));
    EXPECT_TRUE(seen("New Title"));

    const auto by_title = walk("Idex3");
    const auto by_cat = walk("Idex6");
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
        for (const auto& r : v)
            if (r.find(s) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has(by_title, "2/1::S:New Title:Demos"));
    EXPECT_FALSE(has(by_title, "More Games"));
    // Through the category index: "Demos" first among the disks, "games" gone.
    ASSERT_GE(by_cat.size(), 1u);
    EXPECT_TRUE(has(by_cat, ":Demos"));
    EXPECT_FALSE(has(by_cat, ":games"));
    // Through the subject index: the disk under its new subject only.
    const auto by_sub = walk("Idex7", CAT_DISK_SUB);
    EXPECT_TRUE(has(by_sub, "2/1::S:New Title:Demos:Quests"));
    for (const auto& r : by_sub)
        EXPECT_TRUE(r.rfind("2/1:", 0) != 0 || r == "2/1::S:New Title:Demos:Quests") << r;
}

TEST_F(Browse, EscAtTheModifyQuestionStoresNothing)
{
    make_catalogue();
    const auto before = walk("Idex1");
    text("5");
    keys({KW_ENTER});
    text("3");
    keys({KW_ENTER, key('e'), KW_DEL});
    text("Changed");
    keys({KW_ESC, key('q'), KW_ESC});  // "q" is no answer; Esc leaves the task
    run(BROWSE_DISK);
    EXPECT_EQ(walk("Idex1"), before);
}

TEST_F(Browse, DeletingADetailDiskRemovesExactlyItsOwnFiles)
{
    make_catalogue();
    text("1");
    keys({KW_ENTER});
    text("1");
    keys({KW_ENTER, key('D'), key('x'), key('Y'), KW_ESC});
    run(BROWSE_DISK);
    EXPECT_TRUE(seen("Confirm DELETE this record ... <Y/N>"));
    const auto left = walk("Idex1a");
    const std::vector<std::string> want = {
        "1/10::D:Tools Ten:Utility", "1/10:README.TXT:R::", "1/10:SETUP.EXE:R::",
        "2/1::S:More Games:games", "5/3::S:Caf\x82 Disk:Tools"};
    EXPECT_EQ(left, want);
    // The title bar counts every record removed.
    EXPECT_TRUE(seen("0000005 records in database"));
}

TEST_F(Browse, DeletingAFileRecordRemovesTheOneOnDisplay)
{
    make_catalogue();
    text("README.TXT");
    keys({KW_ENTER, key('M'), key('d'), key('y'), KW_ESC});
    run(BROWSE_FILENAME);
    const auto left = walk("Idex4");
    int readmes = 0;
    for (const auto& r : left)
        if (r.find("README.TXT") != std::string::npos) {
            ++readmes;
            EXPECT_EQ(r.substr(0, 4), "1/1:") << "the second README (disk 1/10) was shown";
        }
    EXPECT_EQ(readmes, 1);
    EXPECT_EQ(left.size(), 8u);
}

TEST_F(Browse, DeleteAnsweredNoKeepsEverything)
{
    make_catalogue();
    const auto before = walk("Idex1a");
    text("1");
    keys({KW_ENTER});
    text("10");
    keys({KW_ENTER, key('D'), key('N'), KW_ESC});
    run(BROWSE_DISK);
    EXPECT_EQ(walk("Idex1a"), before);
}

// ---- Screens -------------------------------------------------------------------------------

TEST_F(Browse, DiskDisplayTexts)
{
    make_catalogue();
    text("5");
    keys({KW_ENTER});
    text("3");
    keys({KW_ENTER, KW_ESC});
    run(BROWSE_DISK);
    // The page at the command bar: the last one before leaving.
    const Page* at_bar = nullptr;
    for (const Page& p : pages)
        if (p[23].find("<E>dit ") != std::string::npos)
            at_bar = &p;
    ASSERT_NE(at_bar, nullptr);
    const Page& p = *at_bar;
    // Window row r is screen row 4 + r; window column c is screen column 7 + c.
    auto at = [&](int c, int r, size_t n) { return p[static_cast<size_t>(4 + r)].substr(7 + c, n); };
    EXPECT_EQ(at(2, 1, 4), "# 5 ");
    EXPECT_EQ(at(54, 1, 9), "Tray: 3  ");
    EXPECT_EQ(at(32 - 4, 1, 9), "Caf\x82 Disk");
    EXPECT_EQ(at(2, 2, 29), "Volume Label: NO LABEL       ");
    EXPECT_EQ(at(4, 3, 21), "Bytes used: 00012345 ");
    EXPECT_EQ(at(29, 3, 15), "Free: 01444096 ");
    EXPECT_EQ(at(49, 3, 15), "Date: 12/22/26 ");
    EXPECT_EQ(at(6, 5, 26), "Category: Tools           ");
    EXPECT_EQ(at(39, 5, 25), "Subject: Utility         ");
    EXPECT_EQ(at(32 - 4, 6, 9), "a comment");
    const std::string bar =
        "\xB3<E>dit \xB3<D>elete \xB3<N>ext\xB3<M>atch\xB3<P>revious\xB3p<R>int\xB3<Home>\xB3"
        "<End>\xB3<ESC> cancel";
    EXPECT_EQ(p[23].substr(1, bar.size()), bar);
    EXPECT_EQ(p.attr(7 + 4, 5), 0xF0);  // BLACK on WHITE (a bright background)
}

TEST_F(Browse, FileDisplayTexts)
{
    make_catalogue();
    text("PACMAN.EXE");
    keys({KW_ENTER, KW_ESC});
    run(BROWSE_FILENAME);
    const Page* at_bar = nullptr;
    for (const Page& p : pages)
        if (p[23].find("<E>dit ") != std::string::npos)
            at_bar = &p;
    ASSERT_NE(at_bar, nullptr);
    const Page& p = *at_bar;
    // detail_box is centred at row 8 (left 2); its interior ends one column
    // before the frame at window column 74, which clips the heading's last blank.
    EXPECT_EQ(p[9].substr(2 + 2, 72),
              "   Filename      Size       Date       Time     RDO    HID    SYS    ARC");
    EXPECT_EQ(p[10].substr(2 + 2, 16), "   \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4     ");
    EXPECT_EQ(p[11].substr(2 + 4, 70),
              "PACMAN.EXE    00001234  03/15/90   01:05 pm   YES    NO     NO     YES");
    EXPECT_EQ(p[8].substr(2 + 5, 66),
              "\xCD\xCD\xCD\xCD\xB5 Disk# 1   \xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5 Tray# 1   "
              "\xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5 Type File        \xC6\xCD");
    EXPECT_EQ(p.attr(2 + 4, 11), 0xF1);  // BLUE on WHITE
    // The comment in comment_box (centred at row 16, left 7), row 1 from column 1.
    EXPECT_EQ(p[17].substr(7 + 1, 14), "the yellow one");

    // At the prompt the entry field lies inside the frame, which stays whole.
    const Page* at_prompt = nullptr;
    for (const Page& q : pages)
        if (q[23].find("Enter 'FILENAME'") != std::string::npos && !at_prompt)
            at_prompt = &q;
    ASSERT_NE(at_prompt, nullptr);
    EXPECT_EQ((*at_prompt)[11].substr(2 + 1, 16), "\xB3[_____________]");
}

TEST_F(Browse, EmptyAndMissingCatalogue)
{
    make_catalogue(false);
    keys({key('x'), KW_ESC});
    run(BROWSE_SUBJECT);
    EXPECT_TRUE(seen("Database is EMPTY ... Cannot perform this service. <ESC> to continue"));

    // Missing: the offer to create it is refused.
    fs::remove("ZELNOR.DB");
    fs::remove("ZELNOR.IDX");
    pages.clear();
    headless_on_dry(true);  // whatever the dialogs read is answered with Esc ...
    keys({key('x'), key('N'), key('N')});
    EXPECT_EQ(browse_start(BROWSE_DISK), -1);
    headless_reset();
    EXPECT_FALSE(fs::exists("ZELNOR.DB"));
}

// ---- After an edit: the next command acts on the edited record ----------------------------

std::string field_of(const Fields& r, int f) { return r[static_cast<size_t>(f)]; }

// A record as the displays name it: "12/3" for a disk, "RO.TXT@12/3" for a file.
std::string ident(const Fields& r)
{
    const std::string disk = field_of(r, CAT_DISKNO) + "/" + field_of(r, CAT_DISKTRAY);
    return field_of(r, CAT_FILENAME).empty() ? disk : field_of(r, CAT_FILENAME) + "@" + disk;
}

// Records as sorted lines of their fields: the catalogue's contents in any order.
std::vector<std::string> contents(const std::vector<Fields>& records)
{
    std::vector<std::string> out;
    for (const Fields& r : records) {
        std::string line;
        for (const std::string& f : r)
            line += f + "|";
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The browsing index of a mode and its key fields; the last one holds the kind.
struct ModeIndex {
    const char* name;
    std::vector<int> key;
};
ModeIndex mode_index(int mode)
{
    switch (mode) {
    case BROWSE_DISK:
        return {"Idex1", {CAT_DISKNO, CAT_DISKTRAY, CAT_HEADER}};
    case BROWSE_CATEGORY:
        return {"Idex6", {CAT_DISK_CAT, CAT_HEADER}};
    case BROWSE_SUBJECT:
        return {"Idex7", {CAT_DISK_SUB, CAT_HEADER}};
    default:
        return {"Idex4", {CAT_FILENAME, CAT_REC_TYPE}};
    }
}

std::string key_of(const ModeIndex& m, const Fields& r)
{
    std::string k;
    for (int f : m.key)
        k += upper(field_of(r, f)) + "|";
    return k;
}

bool of_kind(int mode, const Fields& r)
{
    return mode == BROWSE_FILENAME ? field_of(r, CAT_REC_TYPE) == "R"
                                   : field_of(r, CAT_HEADER) == "H";
}

// What the user does after storing the edit.
enum class Then { del, print, edit, next, previous, match };

const char* then_name(Then t)
{
    static constexpr const char* names[] = {"D", "R", "E", "N", "P", "M"};
    return names[static_cast<int>(t)];
}

struct EditCase {
    int mode;
    const char* first;   // search: disk number, category, subject or file name
    const char* second;  // tray (mode 1)
    int matches;         // M pressed before the edit, to reach the record
    const char* target;  // the record edited, as ident() names it
    int field;           // the field edited
    int edit_slot;       // its place in the edit cycle (Enter pressed before it)
};

// The record that follows (dir 1) or precedes (dir -1) the target in the
// browsing index among records of the kind (Match: the next with the same
// key), as the engine holds them after the edit; "" when there is none.
std::string neighbour(const EditCase& c, Then then, const Fields& target)
{
    const ModeIndex m = mode_index(c.mode);
    const std::vector<Fields> order = records_of(m.name);
    const auto at = std::find(order.begin(), order.end(), target);
    EXPECT_NE(at, order.end()) << "the edited record is not in " << m.name;
    if (at == order.end())
        return "?";
    if (then == Then::previous) {
        for (auto i = at; i != order.begin();)
            if (of_kind(c.mode, *--i))
                return ident(*i);
        return "";
    }
    for (auto i = at + 1; i != order.end(); ++i)
        if (then == Then::match ? key_of(m, *i) == key_of(m, target) : of_kind(c.mode, *i))
            return ident(*i);
    return "";
}

void type_edit(const EditCase& c, const char* suffix)
{
    keys({key('E')});
    for (int i = 0; i < c.edit_slot; ++i)
        keys({KW_ENTER});
    text(suffix);
    keys({KW_ESC, key('M')});
}

std::string printed()
{
    std::ifstream in(std::getenv("ZELNOR_LPT1"), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool same_disk(const Fields& a, const Fields& b)
{
    return field_of(a, CAT_DISKNO) == field_of(b, CAT_DISKNO) &&
           field_of(a, CAT_DISKTRAY) == field_of(b, CAT_DISKTRAY);
}

// The catalogue the user asked for: the records before the edit with the
// edited one as confirmed, then the command's change.
std::vector<Fields> wanted_records(const EditCase& c, Then then, const std::vector<Fields>& before,
                                   const Fields& edited)
{
    std::vector<Fields> want;
    for (const Fields& r : before) {
        const bool is_target = ident(r) == c.target;
        const bool its_file = field_of(edited, CAT_REC_TYPE) == "D" &&
                              field_of(r, CAT_REC_TYPE) == "R" && same_disk(r, edited);
        if (then == Then::del && (is_target || its_file))
            continue;
        Fields w = is_target ? edited : r;
        if (is_target && then == Then::edit)
            w[static_cast<size_t>(c.field)] += " 2";
        want.push_back(w);
    }
    return want;
}

// Next, Previous or Match went from the edited record to its neighbour in
// the engine's index, or said that there is none.
void check_movement(const EditCase& c, Then then, const Fields& edited,
                    const std::vector<std::string>& s)
{
    const std::string want_shown = neighbour(c, then, edited);
    ASSERT_FALSE(s.empty());
    if (want_shown.empty()) {
        EXPECT_EQ(s.back(), c.target);
        EXPECT_TRUE(seen(then == Then::next       ? "End of File ..."
                         : then == Then::previous ? "Beginning of File ..."
                                                  : "No more MATCHES"));
        return;
    }
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[s.size() - 2], c.target);
    EXPECT_EQ(s.back(), want_shown);
}

// The label of the edited record's disk (the 3.5-inch stock lists its files
// from the catalogue), then its entire record.
void check_print(const EditCase& c, const std::vector<Fields>& before, const Fields& edited)
{
    const bool files = c.mode == BROWSE_FILENAME;
    const std::string out = printed();
    const Fields* disk = &edited;
    for (const Fields& r : before)
        if (files && field_of(r, CAT_HEADER) == "H" && same_disk(r, edited))
            disk = &r;
    const Fields& d = *disk;
    char line[160];
    std::snprintf(line, sizeof line, "%-3s <-DISK #       %8s       TRAY #->%3s",
                  field_of(d, CAT_DISKNO).c_str(), field_of(d, CAT_LABELDATE).c_str(),
                  field_of(d, CAT_DISKTRAY).c_str());
    EXPECT_NE(out.find(line), std::string::npos) << "label of " << c.target << ":\n" << out;
    EXPECT_NE(out.find(field_of(d, CAT_DISKTITLE)), std::string::npos) << out;
    if (files) {
        std::snprintf(line, sizeof line, "Disk# %3s     Tray# %3s   File type: %-13s",
                      field_of(edited, CAT_DISKNO).c_str(), field_of(edited, CAT_DISKTRAY).c_str(),
                      field_of(edited, CAT_TYPE).c_str());
        EXPECT_NE(out.find(line), std::string::npos) << out;
        EXPECT_NE(out.find(field_of(edited, CAT_COMMENT2)), std::string::npos) << out;
    } else {
        EXPECT_NE(out.find("Disk title-> " + field_of(edited, CAT_DISKTITLE)), std::string::npos)
            << out;
        std::snprintf(line, sizeof line,
                      "  Category: %-15s                             Subject: %-15s",
                      field_of(edited, CAT_DISK_CAT).c_str(),
                      field_of(edited, CAT_DISK_SUB).c_str());
        EXPECT_NE(out.find(line), std::string::npos) << out;
        EXPECT_NE(out.find("--> " + field_of(edited, CAT_COMMENT1)), std::string::npos) << out;
    }
    // Every file of the disk is on the label, and no name found only on other disks.
    for (const Fields& r : before) {
        if (field_of(r, CAT_REC_TYPE) != "R")
            continue;
        bool on_disk = false;
        for (const Fields& o : before)
            on_disk = on_disk || (same_disk(o, d) &&
                                  field_of(o, CAT_FILENAME) == field_of(r, CAT_FILENAME));
        EXPECT_EQ(out.find(field_of(r, CAT_FILENAME)) != std::string::npos, on_disk) << ident(r);
    }
}

// What the user saw and confirmed against what the engine holds afterwards.
void check_after(const EditCase& c, Then then, const std::vector<Fields>& before,
                 const Fields& edited)
{
    EXPECT_EQ(contents(records_of("Idex1a")), contents(wanted_records(c, then, before, edited)));

    // The edited record was on display with its new value.
    const bool files = c.mode == BROWSE_FILENAME;
    bool edit_shown = false;
    for (const Page& p : pages)
        if (at_command_bar(p) && (files ? shown_file(p) : shown_disk(p)) == c.target)
            for (const std::string& row : p)
                edit_shown = edit_shown || row.find(field_of(edited, c.field)) != std::string::npos;
    EXPECT_TRUE(edit_shown) << dump(pages.back());

    if (then == Then::next || then == Then::previous || then == Then::match)
        check_movement(c, then, edited, files ? shown(shown_file, "@/") : shown(shown_disk, "/"));
    if (then == Then::print)
        check_print(c, before, edited);
}

TEST_F(Browse, AfterAnEditEveryCommandActsOnTheEditedRecord)
{
    const EditCase edits[] = {
        {BROWSE_DISK, "12", "3", 0, "12/3", CAT_DISKTITLE, 0},
        {BROWSE_DISK, "12", "3", 0, "12/3", CAT_DISK_CAT, 1},
        {BROWSE_DISK, "12", "3", 0, "12/3", CAT_DISK_SUB, 2},
        {BROWSE_DISK, "12", "3", 0, "12/3", CAT_COMMENT1, 3},
        {BROWSE_DISK, "1", "1", 0, "1/1", CAT_DISKTITLE, 0},  // the first disk
        {BROWSE_CATEGORY, "Games", "", 1, "12/3", CAT_DISKTITLE, 0},
        {BROWSE_CATEGORY, "Games", "", 1, "12/3", CAT_DISK_CAT, 1},  // re-keys the browsing index
        {BROWSE_CATEGORY, "Games", "", 1, "12/3", CAT_DISK_SUB, 2},
        {BROWSE_CATEGORY, "Games", "", 1, "12/3", CAT_COMMENT1, 3},
        {BROWSE_SUBJECT, "Arcade", "", 1, "12/3", CAT_DISKTITLE, 0},
        {BROWSE_SUBJECT, "Arcade", "", 1, "12/3", CAT_DISK_CAT, 1},
        {BROWSE_SUBJECT, "Arcade", "", 1, "12/3", CAT_DISK_SUB, 2},  // re-keys the browsing index
        {BROWSE_SUBJECT, "Arcade", "", 1, "12/3", CAT_COMMENT1, 3},
        {BROWSE_FILENAME, "RO.TXT", "", 1, "RO.TXT@12/3", CAT_COMMENT2, 0},
        {BROWSE_FILENAME, "RO.TXT", "", 0, "RO.TXT@1/1", CAT_COMMENT2, 0},
    };
    const Then thens[] = {Then::del,  Then::print,    Then::edit,
                          Then::next, Then::previous, Then::match};
    const int saved_stock = label_stock;
    label_stock = 1;  // the 3.5-inch label lists the disk's files from the catalogue
    for (const EditCase& c : edits) {
        for (const Then then : thens) {
            SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + ", edit of field " +
                         cat_fields[c.field].name + " of " + c.target + ", then " +
                         then_name(then));
            fresh_shelf();
            const std::vector<Fields> before = records_of("Idex1a");
            Fields edited{};
            for (const Fields& r : before)
                if (ident(r) == c.target)
                    edited = r;
            ASSERT_FALSE(field_of(edited, CAT_REC_TYPE).empty());
            edited[static_cast<size_t>(c.field)] += " Two";

            start_search(c.mode, c.first, c.second);
            for (int i = 0; i < c.matches; ++i)
                keys({key('M')});
            type_edit(c, " Two");
            switch (then) {
            case Then::del:
                keys({key('D'), key('Y')});
                break;
            case Then::print:
                keys({key('R'), key('L'), KW_ENTER, key('R'), key('E'), KW_ENTER});
                break;
            case Then::edit:
                type_edit(c, " 2");
                break;
            case Then::next:
                keys({key('N')});
                break;
            case Then::previous:
                keys({key('P')});
                break;
            case Then::match:
                keys({key('M')});
                break;
            }
            headless_on_dry(true);  // then Esc until the task ends
            run(c.mode);
            headless_on_dry(false);
            check_after(c, then, before, edited);
        }
    }
    label_stock = saved_stock;
}

// ---- A failed step: the next command still acts on the record shown ----------------------

// The DOS call to fail: its kind and its number counted from the wait at
// which the step starts (0: none; the step's calls are then counted up to
// the next wait).
int fault_kind = 0;
long fault_nth = 0;
const char* fault_trigger = nullptr;  // the message line at the step's wait
bool fault_armed = false;
long fault_calls = -1;

void record_page_and_fault()
{
    record_page();
    if (fault_armed && fault_calls < 0) {
        fault_calls = dos_fault_calls(fault_kind);
        dos_fault_inject(0, 0, 0);
    } else if (!fault_armed && headless_text(23).find(fault_trigger) != std::string::npos) {
        fault_armed = true;
        dos_fault_inject(fault_kind, fault_nth > 0 ? fault_nth : 1L << 30, 5);
    }
}

TEST_F(Browse, AfterAFailedStepDeleteTakesTheRecordShown)
{
    struct Step {
        const char* name;
        bool edits;           // E, a longer title, Esc before the key
        const char* trigger;  // the wait at which the step starts
        uint16_t key;
    };
    const Step steps[] = {
        {"update", true, "<M>odify this record", key('M')},
        {"next", false, "<E>dit ", key('N')},
        {"previous", false, "<E>dit ", key('P')},
        {"home", false, "<E>dit ", KW_HOME},
        {"end", false, "<E>dit ", KW_END},
    };
    video_set_tick_hook(record_page_and_fault);
    int failed_updates = 0;
    for (const Step& step : steps) {
        for (const int kind : {DOS_FAULT_READ, DOS_FAULT_WRITE, DOS_FAULT_SEEK}) {
            long calls = 0;
            for (long nth = 0; nth <= calls; ++nth) {
                SCOPED_TRACE(std::string(step.name) + ": DOS call kind " + std::to_string(kind) +
                             ", call " + std::to_string(nth) + " fails");
                fresh_shelf();
                const std::vector<Fields> before = records_of("Idex1a");
                fault_kind = kind;
                fault_nth = nth;
                fault_trigger = step.trigger;
                fault_armed = false;
                fault_calls = -1;
                start_search(BROWSE_DISK, "12", "3");
                if (step.edits) {
                    keys({key('E')});
                    text(" Two");
                    keys({KW_ESC});
                }
                keys({step.key, key(' '), key('D'), key('Y')});  // a message's key, then delete
                headless_on_dry(true);
                run(BROWSE_DISK);
                headless_on_dry(false);
                dos_fault_inject(0, 0, 0);
                if (nth == 0) {
                    calls = fault_calls;  // the calls the step makes
                    continue;
                }
                // Back at the command bar after a failed update, the disk
                // shown is the one edited.
                bool after_error = false;
                for (const Page& p : pages) {
                    after_error = after_error ||
                                  p[23].find("Error in modifying this record") != std::string::npos;
                    if (after_error && at_command_bar(p)) {
                        EXPECT_EQ(shown_disk(p), "12/3") << dump(p);
                    }
                }
                failed_updates += after_error ? 1 : 0;
                // The disk on display when the delete was confirmed.
                std::string deleted;
                for (const Page& p : pages) {
                    if (p[23].find("Confirm DELETE") != std::string::npos)
                        break;
                    if (at_command_bar(p))
                        deleted = shown_disk(p);
                }
                if (!seen("Confirm DELETE"))
                    deleted.clear();
                // No disk but that one lost or changed a record (nor the one
                // edited, whose update may have been stored or not). A failed
                // step may leave the indexes unsound: the data file is walked.
                const std::string edited = step.edits ? "12/3" : "";
                auto others = [&](const std::vector<Fields>& records) {
                    std::vector<Fields> out;
                    for (const Fields& r : records) {
                        const std::string disk =
                            field_of(r, CAT_DISKNO) + "/" + field_of(r, CAT_DISKTRAY);
                        if (disk != deleted && disk != edited)
                            out.push_back(r);
                    }
                    return contents(out);
                };
                const auto after = records_of(db_physical_index, false);
                EXPECT_EQ(others(after), others(before)) << "deleted: " << deleted;
                if (deleted.empty() || seen(" ERROR ERROR "))
                    continue;
                // The delete went through: the disk shown is gone from its index.
                bool still_there = false;
                for (const Fields& r : records_of("Idex1", false))
                    still_there = still_there || ident(r) == deleted;
                EXPECT_FALSE(still_there) << deleted;
            }
        }
    }
    EXPECT_GT(failed_updates, 0) << "no fault made the update fail";
    video_set_tick_hook(record_page);
}

}  // namespace
