// The database utilities in-process on the headless screen: "Create New Index
// file" and "Rebuild Data file" over a catalogue with free areas, repairs of a
// missing or damaged index file, the refused rebuild, and the boxes as shown.
#include "shell_fixture.h"
#include "utilities_support.h"

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/cat_utilities.h"
#include "screen/screen.h"

namespace {

constexpr int kRecords = 40;

enum class Util { NewIndexes, RebuildFile };

const char* util_name(Util u)
{
    return u == Util::NewIndexes ? "Create New Index file" : "Rebuild Data file";
}

// Runs one utility to its end, answering the warning with Y.
int run_util(Util u)
{
    if (u == Util::NewIndexes) {
        headless_push_text(" ");  // "-Press any key-"
        return util_new_indexes();
    }
    headless_push_text("y ");
    return util_rebuild_file();
}

// The screen (text and attributes) at every key read and after every record
// the engine reports, so that the running messages are seen too.
struct Shot {
    Page text;
    std::vector<uint8_t> attr;  // VIDEO_COLS x VIDEO_ROWS
};
std::vector<Shot> shots;

void shoot()
{
    Shot s;
    s.text = page_now();
    for (int r = 0; r < VIDEO_ROWS; ++r)
        for (int c = 0; c < VIDEO_COLS; ++c)
            s.attr.push_back(attr_at(c, r));
    shots.push_back(s);
}

void shoot_at_wait()
{
    clock_tick();
    shoot();
}

void shoot_at_record(int32_t n)
{
    progress_record(n);
    shoot();
}

void start_shots()
{
    shots.clear();
    video_set_tick_hook(shoot_at_wait);
    db_set_progress(shoot_at_record);
}

void stop_shots()
{
    video_set_tick_hook(nullptr);
    db_set_progress(progress_record);
}

// Whether some shot shows text on screen row r starting within columns
// [from, to) in attribute attr (the attribute of its first character).
bool shown(const std::string& text, int r, int from, int to, uint8_t attr)
{
    for (const Shot& s : shots) {
        const std::string& row = s.text[static_cast<size_t>(r)];
        for (size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1))
            if (int(at) >= from && int(at) < to &&
                s.attr[static_cast<size_t>(r * VIDEO_COLS) + at] == attr)
                return true;
    }
    return false;
}

uint8_t colour(uint8_t fg, uint8_t bg)
{
    return static_cast<uint8_t>(bg << 4 | fg);
}

// A message of the utility as it must appear: its text on a screen row,
// between two columns, in its colours.
struct Seen {
    const char* text;
    int row;
    int from, to;
    uint8_t fg, bg;
};

void expect_seen(const std::vector<Seen>& want, const char* what)
{
    for (const Seen& w : want)
        EXPECT_TRUE(shown(w.text, w.row, w.from, w.to, colour(w.fg, w.bg)))
            << what << ": \"" << w.text << "\" on row " << w.row;
}

// Corners of the boxes where they are shown: progress_box centred at row 6,
// notice_box centred at row 14.
void expect_box_corners()
{
    EXPECT_TRUE(shown("\xDA\xC4\xC4", 6, 20, 21, colour(BLACK, WHITE))) << "progress_box at (20, 6)";
    EXPECT_TRUE(shown("\xC9\xCD\xCD", 14, 28, 29, colour(RED, WHITE))) << "notice_box at (28, 14)";
}

}  // namespace

TEST_F(ShellTest, UtilitiesKeepEveryRecordOfACatalogueWithFreeAreas)
{
    start();
    for (const Util u : {Util::NewIndexes, Util::RebuildFile}) {
        SCOPED_TRACE(util_name(u));
        util_make_catalogue(kRecords);
        bool ok = false;
        const std::vector<UtilRecord> before = util_records(ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(before.size(), size_t(kRecords - (kRecords + 1) / 3 + kRecords / 4));
        const std::string db_bytes = read_host("ZELNOR.DB");
        record_pages();
        EXPECT_EQ(run_util(u), 0);
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_EQ(progress_box->level, 0);
        EXPECT_EQ(notice_box->level, 0);

        const std::vector<UtilRecord> after = util_records(ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(after, before) << "records in data-file order";
        if (u == Util::NewIndexes)
            EXPECT_EQ(read_host("ZELNOR.DB"), db_bytes) << "the data file is only read";
        else
            EXPECT_LT(read_host("ZELNOR.DB").size(), db_bytes.size()) << "free areas dropped";
        // A new index file enters the free areas again, so both are sound.
        std::vector<std::string> faults;
        EXPECT_TRUE(util_catalogue_sound(&faults)) << ::testing::PrintToString(faults);
        util_expect_indexes_reach(before);
        for (const char* f : {"ZELNOR1.DB", "ZELNOR1.IDX"})
            EXPECT_FALSE(exists_host(f)) << f;
        ASSERT_EQ(db_destroy(catalogue_name), 1);
    }
}

TEST_F(ShellTest, NewIndexFileBoxesAsTheUserSeesThem)
{
    start();
    util_make_catalogue(12);
    start_shots();
    headless_push_text(" ");
    EXPECT_EQ(util_new_indexes(), 0);
    stop_shots();
    // Progress box rows 1..5 are screen rows 7..11; the notice box rows 15, 16.
    expect_seen({{"-Building new Indexes-", 8, 21, 59, BLUE, WHITE},
                 {"Making Index 1", 7, 21, 59, BLACK, WHITE},
                 {"Making Index 11", 7, 21, 59, BLACK, WHITE},
                 {"Processing Record      11", 11, 21, 59, BLACK, WHITE},
                 {"IMPORTANT!", 15, 29, 51, RED, WHITE},
                 {"Do NOT Interrupt!", 16, 29, 51, RED, WHITE},
                 {"ALL DONE!", 9, 21, 59, RED, WHITE},
                 {"-Press any key-", 11, 21, 59, BLACK, WHITE}},
                "new index file");
    expect_box_corners();
    // The box is reset before the closing message: the last shot (the key
    // read) holds only it.
    ASSERT_FALSE(shots.empty());
    const Page& last = shots.back().text;
    EXPECT_EQ(last[8].find("Building"), std::string::npos);
    EXPECT_EQ(last[7].find("Making Index"), std::string::npos);
    EXPECT_NE(last[9].find("    ALL DONE!    "), std::string::npos);
    EXPECT_NE(last[11].find("    -Press any key-    "), std::string::npos);
    EXPECT_EQ(last[10].substr(20, 40), "\xC3" + std::string(38, '\xC4') + "\xB4") << "separator";
    // Afterwards the boxes are gone and the utilities' menu is in front.
    EXPECT_EQ(progress_box->level, 0);
    EXPECT_EQ(notice_box->level, 0);
    EXPECT_GT(dbutil_menu->level, 0);
    EXPECT_NE(row_text(7).find("Create New Index file"), std::string::npos) << show(row_text(7));
}

TEST_F(ShellTest, RebuildBoxesAsTheUserSeesThem)
{
    start();
    util_make_catalogue(12);
    start_shots();
    headless_push_text("y ");
    EXPECT_EQ(util_rebuild_file(), 0);
    stop_shots();
    // rebuild_box at (5, 3): its rows 7 and 8 are screen rows 10 and 11.
    expect_seen({{"Knowing this, do you STILL want to REBUILD?", 10, 6, 59, BLACK, WHITE},
                 {"<Y>es/<N>o", 11, 6, 59, GREEN, WHITE},
                 {"been initiated it MUST NOT BE stopped.", 8, 6, 59, RED, WHITE},
                 {"Attempting to build new file-", 8, 21, 59, BLUE, WHITE},
                 {"New Data file constructed!", 8, 21, 59, BLUE, WHITE},
                 {"Attempting to re-build Index-", 9, 21, 59, RED, WHITE},
                 {"Making Index 11", 7, 21, 59, BLACK, WHITE},
                 {"Processing Record", 11, 21, 59, BLACK, WHITE},
                 {"IMPORTANT!", 15, 29, 51, RED, WHITE},
                 {"Do NOT Interrupt!", 16, 29, 51, RED, WHITE},
                 {"ALL DONE!", 9, 21, 59, BLUE, WHITE},
                 {"-Press any key-", 11, 21, 59, BLACK, WHITE}},
                "rebuild");
    expect_box_corners();
    ASSERT_FALSE(shots.empty());
    const Page& last = shots.back().text;
    EXPECT_EQ(last[8].find("constructed"), std::string::npos) << "reset before ALL DONE!";
    EXPECT_NE(last[9].find("ALL DONE!"), std::string::npos);
    EXPECT_EQ(progress_box->level, 0);
    EXPECT_EQ(notice_box->level, 0);
    EXPECT_EQ(rebuild_box->level, 0);
}

// Keys typed while a repair runs ("r" twice: a key for "-Press any key-" and
// the Return item) are dropped before its closing message waits: each repair
// then takes exactly its own answers, and the last key read is at ALL DONE!.
TEST_F(ShellTest, KeysTypedDuringARepairDoNotAnswerItsEnd)
{
    start();
    util_make_catalogue(12);
    for (const Util u : {Util::NewIndexes, Util::RebuildFile}) {
        start_shots();
        if (u == Util::RebuildFile)
            headless_push_text("y");
        headless_type_ahead("rr");
        headless_push_text(" ");
        EXPECT_EQ(u == Util::NewIndexes ? util_new_indexes() : util_rebuild_file(), 0)
            << util_name(u);
        stop_shots();
        EXPECT_EQ(headless_keys_left(), 0u) << util_name(u);
        ASSERT_FALSE(shots.empty());
        EXPECT_NE(shots.back().text[9].find("ALL DONE!"), std::string::npos) << util_name(u);
    }
}

// A repair that fails: the error box and "ABORTING!" each wait for a key
// pressed once they are there, not for one typed while the work ran.
TEST_F(ShellTest, KeysTypedDuringAFailedRepairDoNotAnswerItsMessages)
{
    start();
    util_make_catalogue(12);
    start_shots();
    headless_push_text("y");
    headless_type_ahead("rr");
    headless_push_text("  ");  // the error box, then "-Press any key-"
    dos_fault_inject(DOS_FAULT_NAME, 1, 5);
    EXPECT_EQ(util_rebuild_file(), -1);
    dos_fault_inject(0, 0, 0);
    stop_shots();
    EXPECT_EQ(headless_keys_left(), 0u);
    bool error_box = false;
    for (const Shot& shot : shots)
        error_box = error_box || shot.text[4].find("ERROR ERROR") != std::string::npos;
    EXPECT_TRUE(error_box);
    ASSERT_FALSE(shots.empty());
    EXPECT_NE(shots.back().text[9].find("ABORTING!"), std::string::npos);
}

TEST_F(ShellTest, BothRepairsMendAMissingOrDamagedIndexFile)
{
    struct Damage {
        const char* what;
        std::string (*apply)(const std::string& idx);  // new contents; "-" deletes
    };
    const Damage damages[] = {
        {"deleted", [](const std::string&) { return std::string("-"); }},
        {"zeroed", [](const std::string& idx) { return std::string(idx.size(), '\0'); }},
        {"cut in half", [](const std::string& idx) { return idx.substr(0, idx.size() / 2); }},
        {"header trampled",
         [](const std::string& idx) { return std::string(64, '\x55') + idx.substr(64); }},
        {"nodes trampled",
         [](const std::string& idx) {
             std::string out = idx;
             for (size_t i = 512; i < out.size(); i += 7)
                 out[i] = static_cast<char>(out[i] ^ 0x5A);
             return out;
         }},
        {"empty", [](const std::string&) { return std::string(); }},
    };
    start();
    for (const Util u : {Util::NewIndexes, Util::RebuildFile})
    for (const Damage& d : damages) {
        SCOPED_TRACE(std::string(util_name(u)) + ", index file " + d.what);
        ASSERT_EQ(cat_create(), 0);
        DbHandle* db = db_open(catalogue_name);
        ASSERT_NE(db, nullptr);
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(util_add(db, util_record(i)));
        ASSERT_EQ(db_close(db), 1);
        bool ok = false;
        const std::vector<UtilRecord> before = util_records(ok);
        ASSERT_TRUE(ok);
        const std::string db_bytes = read_host("ZELNOR.DB");
        const std::string idx = d.apply(read_host("ZELNOR.IDX"));
        if (idx == "-")
            std::filesystem::remove(host_path("ZELNOR.IDX"));
        else
            write_host("ZELNOR.IDX", idx);
        EXPECT_FALSE(util_catalogue_sound()) << "the damage is seen before the repair";
        EXPECT_EQ(cat_check(), 0) << "the utility must be able to start";

        EXPECT_EQ(run_util(u), 0);
        EXPECT_EQ(headless_keys_left(), 0u);
        std::vector<std::string> faults;
        EXPECT_TRUE(util_catalogue_sound(&faults)) << ::testing::PrintToString(faults);
        const std::vector<UtilRecord> after = util_records(ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(after, before);
        EXPECT_EQ(read_host("ZELNOR.DB"), db_bytes) << "a data file without free areas";
        util_expect_indexes_reach(before);
        EXPECT_EQ(cat_open(), 0) << "every task can open it again";
        cat_close();
        ASSERT_EQ(db_destroy(catalogue_name), 1);
    }
}

TEST_F(ShellTest, NoAtTheRebuildWarningChangesNothing)
{
    start();
    util_make_catalogue(20);
    const std::string db = read_host("ZELNOR.DB"), idx = read_host("ZELNOR.IDX");
    for (const char* keys : {"N", "n", "x\rN"}) {
        SCOPED_TRACE(show(keys));
        headless_push_text(keys);
        EXPECT_EQ(util_rebuild_file(), 0);
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_EQ(read_host("ZELNOR.DB"), db);
        EXPECT_EQ(read_host("ZELNOR.IDX"), idx);
        EXPECT_FALSE(exists_host("ZELNOR1.DB"));
        EXPECT_EQ(progress_box->level, 0);
        EXPECT_EQ(rebuild_box->level, 0);
        EXPECT_EQ(notice_box->level, 0);
    }
}

TEST_F(ShellTest, RemakeOffersCreationOnlyWhenThereIsNoDataFile)
{
    start();
    // No catalogue: the error box, the offer ("n"), and the offer once more.
    headless_push_text(" nn");
    EXPECT_EQ(cat_remake_indexes(), -1);
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_FALSE(exists_host("ZELNOR.DB"));

    // A data file that cannot be opened is never offered for creation (that
    // would empty it): the error box alone, and the file stays as it was.
    const std::string junk(100, '\x07');
    write_host("ZELNOR.DB", junk);
    headless_push_text(" ");
    EXPECT_EQ(cat_remake_indexes(), -1);
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(read_host("ZELNOR.DB"), junk);
    headless_push_text(" ");
    EXPECT_EQ(util_rebuild_file(), -1) << "no warning, no rebuild";
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(read_host("ZELNOR.DB"), junk);
    EXPECT_FALSE(exists_host("ZELNOR1.DB"));
}

TEST_F(ShellTest, RebuildReplacesALeftoverCopy)
{
    start();
    util_make_catalogue(16);
    bool ok = false;
    const std::vector<UtilRecord> before = util_records(ok);
    ASSERT_TRUE(ok);
    // What an interrupted earlier rebuild may leave: a copy's files, or
    // either one of them alone, holding anything.
    for (int leftover = 0; leftover < 3; ++leftover) {
        SCOPED_TRACE(leftover);
        if (leftover != 1)
            write_host("ZELNOR1.DB", std::string(300, 'x'));
        if (leftover != 2)
            write_host("ZELNOR1.IDX", std::string(700, '\0'));
        headless_push_text("y ");
        EXPECT_EQ(util_rebuild_file(), 0);
        EXPECT_FALSE(exists_host("ZELNOR1.DB"));
        EXPECT_FALSE(exists_host("ZELNOR1.IDX"));
        EXPECT_EQ(util_records(ok), before);
        std::vector<std::string> faults;
        EXPECT_TRUE(util_catalogue_sound(&faults)) << ::testing::PrintToString(faults);
    }
}

TEST_F(ShellTest, AFailedSwitchInStillLeavesACatalogueThatOpens)
{
    // Each delete, rename or replace of the rebuild fails in turn (the copy's
    // own and the switch-in's): the run ends as aborted, and the catalogue
    // opens after it, sound and with every record, whichever step failed.
    start();
    util_make_catalogue(16);
    bool ok = false;
    const std::vector<UtilRecord> before = util_records(ok);
    ASSERT_TRUE(ok);
    headless_on_dry(true);  // Esc at the error boxes and "-Press any key-"
    long failed_at = 0;
    for (long nth = 1; nth < 50; ++nth) {
        SCOPED_TRACE(nth);
        headless_push_text("y");
        dos_fault_inject(DOS_FAULT_NAME, nth, 5);
        const int r = util_rebuild_file();
        const long hits = dos_fault_hits();
        dos_fault_inject(0, 0, 0);
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_EQ(util_records(ok), before);
        EXPECT_TRUE(ok);
        std::vector<std::string> faults;
        EXPECT_TRUE(util_catalogue_sound(&faults)) << ::testing::PrintToString(faults);
        if (hits == 0) {
            EXPECT_EQ(r, 0) << "no fault left to inject: the rebuild is done";
            break;
        }
        EXPECT_EQ(r, -1);
        failed_at = nth;
    }
    // The switch-in's delete, replace and rename were among them.
    EXPECT_GE(failed_at, 3);
    headless_on_dry(false);
}
