// Index reports against hand-made byte streams (one page of each kind with
// its page break), and the selection rules of the runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "print/print.h"
#include "print_fixture.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

namespace {

// Builds one catalogue for a whole suite, then checks the bytes that the reports and label runs
// send to the printer. A test puts its selection into the catalogue fields with cat_set, queues
// the keys the run will ask for, calls the run, and takes the captured output with lpt_take. The
// keys have to be queued before the call, because the run reads them while it works. Page layouts
// are compared whole with golden files; selection rules are checked by searching the bytes for
// text, counting it or comparing positions. The tests share the catalogue and only read it, so a
// record added to the fixture changes the totals they expect.
constexpr const char* long_comment = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWX";

class ReportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        catalogue_make();
        // Disks 101 to 155 make 55 records in tray 7, all titled BACKUP; the tray tests rely on
        // both the number and the title.
        for (int i = 101; i <= 155; ++i)
            add_disk(std::to_string(i).c_str(), "7", "BACKUP", "Work", "Weekly", "S", "");
        add_disk("20", "9", "SOURCE", "Code", "Sources", "D", "");
        // All 57 files belong to disk 20, so the detail listing of that disk and the file listing
        // by prefix "F" both outgrow a page.
        for (int i = 1; i <= 57; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%03d.TXT", i);
            // Only F053.TXT gets the 50-character comment (A to Z, then A to X); the other files
            // have an empty one. The golden files are compared byte for byte, so this data cannot
            // change without them.
            add_file("20", "9", name, "File", "00000100", "01/02/90", i == 53 ? long_comment : "");
        }
        // "gamma" and "Garden" are there for the category test: both begin with "ga" in some
        // letter case, but only the first matches the prefix GAM.
        add_disk("30", "4", "GAME TOOLS", "gamma", "Utils", "S", "");
        add_disk("31", "4", "MUSIC", "Garden", "Audio", "S", "");
    }
    static void TearDownTestSuite() { catalogue_close(); }
    // Runs before each test, so a printer or label stock installed by one test does not reach the
    // next. The closing lpt_take discards what has been captured so far, which leaves the test's
    // own output as the first thing it takes.
    void SetUp() override
    {
        print_env_start();
        headless_on_dry(false);
        prn_install(0, 0);
        lpt_take();
    }
    // A failed ASSERT in here returns from this helper only, and the calling test goes on. It
    // still keeps an unloaded golden file from being compared as if it were an empty page.
    static void expect_golden(const char* name, const Bytes& got)
    {
        Bytes want;
        std::string error;
        ASSERT_TRUE(golden_load(name, want, error)) << error;
        EXPECT_EQ(bytes_diff(want, got), "") << name;
    }
};

// Compares by range, so NUL bytes inside the output or the text count like any other byte.
bool contains(const Bytes& b, const std::string& text)
{
    return std::search(b.begin(), b.end(), text.begin(), text.end()) != b.end();
}

// Moves on one byte after each match, so overlapping matches count separately: "aa" occurs twice
// in "aaa".
size_t occurrences(const Bytes& b, const std::string& text)
{
    size_t n = 0;
    for (auto it = b.begin();
         (it = std::search(it, b.end(), text.begin(), text.end())) != b.end(); ++it)
        ++n;
    return n;
}

// Gives b.size() when the text is missing. A bare "less than" check would then pass if only the
// later text were absent, so callers must first make sure that both are present.
size_t position(const Bytes& b, const std::string& text)
{
    return static_cast<size_t>(std::search(b.begin(), b.end(), text.begin(), text.end()) -
                               b.begin());
}

TEST_F(ReportTest, TraySummaryPageWithBreakGolden)
{
    cat_set(CAT_DISKTRAY, "7");
    report_title = "Tray Index Listing Summary";
    headless_push_key(KW_ENTER);
    // The single queued Enter answers the ready prompt; the page break in the middle of the run
    // asks for no further key.
    ASSERT_EQ(report_summary(cat_db, Idex2, keys_Idex2, "H", REPORT_DISK_SUMMARY, 0, 1), 0);
    expect_golden("report_tray.golden", lpt_take());
    EXPECT_EQ(count_box->level, 0);
}

TEST_F(ReportTest, FilenameSummaryPageWithBreakGolden)
{
    cat_set(CAT_FILENAME, "F");
    report_title = "Index Listing by 'FILENAME'";
    headless_push_key(KW_ENTER);
    ASSERT_EQ(report_summary(cat_db, Idex4, keys_Idex4, "R", REPORT_FILE_SUMMARY, 0, 1), 0);
    expect_golden("report_files.golden", lpt_take());
}

TEST_F(ReportTest, DetailListingPageWithBreakGolden)
{
    cat_set(CAT_DISKNO, "20");
    cat_set(CAT_DISKTRAY, "9");
    report_title = "Detail Catalog Index Listing";
    headless_push_key(KW_ENTER);
    ASSERT_EQ(report_detail(cat_db, Idex1, keys_Idex1, Idex1a, keys_Idex1a), 0);
    expect_golden("report_detail.golden", lpt_take());
}

TEST_F(ReportTest, DetailListingOfASummaryDiskAndOfAMissingDisk)
{
    report_title = "Detail Catalog Index Listing";
    cat_set(CAT_DISKNO, "14");
    cat_set(CAT_DISKTRAY, "5");
    headless_push_key(KW_ENTER);
    ASSERT_EQ(report_detail(cat_db, Idex1, keys_Idex1, Idex1a, keys_Idex1a), 0);
    Bytes got = lpt_take();
    EXPECT_TRUE(contains(got, "Disk title-> TAXES"));
    EXPECT_FALSE(contains(got, " FILENAME      SIZE"));
    // The explicit length keeps the text after the first NUL: 2 bytes of line end, 15 of words and
    // 6 of control bytes make 23. Without it the string would stop after 17.
    EXPECT_TRUE(contains(got, std::string("\r\nEnd of 'DETAIL'\0\x0c\x1b@\0\x0c", 23)));

    // Not on file: "No match FOUND", a key, and only the closing form feed.
    cat_set(CAT_DISKNO, "99");
    cat_set(CAT_DISKTRAY, "5");
    // One Enter is for the ready prompt and one for the "No match FOUND" message; the check for
    // keys left proves that both were read.
    headless_push_keys({KW_ENTER, KW_ENTER});
    ASSERT_EQ(report_detail(cat_db, Idex1, keys_Idex1, Idex1a, keys_Idex1a), 0);
    // The braces make a list of one byte with the value 0x0c; parentheses would make 12 zero
    // bytes.
    EXPECT_EQ(lpt_take(), Bytes{0x0c});
    EXPECT_EQ(headless_keys_left(), 0u);
    // Esc at the ready prompt: the closing form feed only.
    headless_push_key(KW_ESC);
    ASSERT_EQ(report_detail(cat_db, Idex1, keys_Idex1, Idex1a, keys_Idex1a), 0);
    EXPECT_EQ(lpt_take(), Bytes{0x0c});
}

TEST_F(ReportTest, CategoryPrefixIgnoresCaseAndKeepsIndexOrder)
{
    // GAM: "Games" (disks 12, 13) and "gamma" (disk 30), not "Garden".
    cat_set(CAT_DISK_CAT, "GAM");
    report_title = "Index Listing by 'CATEGORY'";
    headless_push_key(KW_ENTER);
    ASSERT_EQ(report_summary(cat_db, Idex6, keys_Idex6, "H", REPORT_DISK_SUMMARY, 0, 1), 0);
    const Bytes got = lpt_take();
    EXPECT_TRUE(contains(got, "Selection Criteria = GAM "));
    const size_t d12 = position(got, "  3  12   GAMES");
    const size_t d13 = position(got, "  3  13   ADVENTURE COLLECTION");
    const size_t d30 = position(got, "  4  30   GAME TOOLS");
    // A missing line has the position got.size(), so presence is settled here before the order is
    // compared.
    ASSERT_LT(d12, got.size());
    ASSERT_LT(d13, got.size());
    ASSERT_LT(d30, got.size());
    // This order holds with or without regard to letter case: "e" sorts before "m", and "G" before
    // "g". Disks 12 and 13 share a category, so their order between themselves is left open.
    EXPECT_LT(d12, d30);  // "Games" before "gamma"
    EXPECT_LT(d13, d30);
    // MUSIC is the title of disk 31, whose category "Garden" departs from the prefix at its third
    // letter.
    EXPECT_FALSE(contains(got, "MUSIC"));
    EXPECT_FALSE(contains(got, "TAXES"));
}

TEST_F(ReportTest, EmptySelectionListsAllOfTheKind)
{
    cat_set(CAT_DISK_SUB, "");
    report_title = "Index Listing by 'SUBJECT'";
    headless_push_key(KW_ENTER);
    ASSERT_EQ(report_summary(cat_db, Idex7, keys_Idex7, "H", REPORT_DISK_SUMMARY, 0, 1), 0);
    const Bytes got = lpt_take();
    EXPECT_EQ(criteria, "ALL");
    EXPECT_TRUE(contains(got, "Selection Criteria = ALL "));
    // Every disk record (61 of them), in subject order, and no file record.
    for (const char* s : {"Arcade", "Audio", "Money", "Quest", "Sources", "Utils", "Weekly"})
        EXPECT_TRUE(contains(got, s)) << s;
    // The date followed by S or D marks a disk line. The fixture adds 55 + 1 + 2 = 58 disks, and
    // the other 3 come from catalogue_make.
    EXPECT_EQ(occurrences(got, "03/15/90  S") + occurrences(got, "03/15/90  D"), 61u);
    EXPECT_LT(position(got, "Arcade"), position(got, "Audio"));
    EXPECT_LT(position(got, "Utils"), position(got, "Weekly"));
    EXPECT_EQ(got.back(), 0x0c);  // the run ends with a form feed
}

TEST_F(ReportTest, EscDuringARunAbortsIt)
{
    cat_set(CAT_DISKTRAY, "7");
    report_title = "Tray Index Listing Summary";
    headless_push_keys({KW_ENTER, KW_ESC});
    // Esc while records are printing gives -1, unlike Esc at the ready prompt, which gives 0.
    EXPECT_EQ(report_summary(cat_db, Idex2, keys_Idex2, "H", REPORT_DISK_SUMMARY, 0, 1), -1);
    const Bytes got = lpt_take();
    EXPECT_TRUE(contains(got, std::string("-Aborted by user-\0\x0c", 19)));
    EXPECT_FALSE(contains(got, "-End of report-"));
    EXPECT_EQ(count_box->level, 0);
}

TEST_F(ReportTest, OtherKeysDuringARunAreSwallowed)
{
    cat_set(CAT_DISKTRAY, "7");
    report_title = "Tray Index Listing Summary";
    headless_push_keys({KW_ENTER, kbd_word_for_char('a'), kbd_word_for_char(' ')});
    ASSERT_EQ(report_summary(cat_db, Idex2, keys_Idex2, "H", REPORT_DISK_SUMMARY, 0, 1), 0);
    EXPECT_EQ(headless_keys_left(), 0u);
    const Bytes got = lpt_take();
    // All 55 disks of tray 7 are still printed, so a swallowed key costs no record.
    EXPECT_EQ(occurrences(got, "BACKUP"), 55u);
    EXPECT_TRUE(contains(got, "-End of report-"));
    EXPECT_FALSE(contains(got, "-Aborted by user-"));
}

TEST_F(ReportTest, EscAtTheReadyPromptPrintsOnlyTheClosingLine)
{
    cat_set(CAT_DISKTRAY, "7");
    headless_push_key(KW_ESC);
    EXPECT_EQ(report_summary(cat_db, Idex2, keys_Idex2, "H", REPORT_DISK_SUMMARY, 0, 1), 0);
    // Parentheses give 33 spaces, where braces would give two bytes. With the 15 characters of the
    // text, a NUL and the line end, the whole output is 51 bytes, without heading or form feed.
    Bytes want(33, ' ');
    for (char c : std::string("-End of report-"))
        want.push_back(static_cast<uint8_t>(c));
    want.insert(want.end(), {0x00, 0x0d, 0x0a});
    EXPECT_EQ(lpt_take(), want);
}

TEST_F(ReportTest, MailingLabelsByTray)
{
    prn_install(0, 0);
    cat_set(CAT_DISKTRAY, "3");
    headless_push_key(KW_ENTER);
    ASSERT_EQ(label_run(cat_db, Idex2, keys_Idex2), 0);
    const Bytes got = lpt_take();
    EXPECT_TRUE(contains(got, "Disk: 12     03/15/90    Tray:   3"));
    EXPECT_TRUE(contains(got, "Disk: 13     03/15/90    Tray:   3"));
    // Disk 14 is in tray 5, so its label would show here if the run went past tray 3.
    EXPECT_FALSE(contains(got, "Tray:   5"));
    EXPECT_FALSE(contains(got, "-End of report-"));
}

TEST_F(ReportTest, MailingLabelsByDateNeverBreakAPage)
{
    prn_install(0, 0);
    cat_set(CAT_LABELDATE, "03/15/90");  // every disk of the catalogue
    headless_push_key(KW_ENTER);
    ASSERT_EQ(label_run(cat_db, Idex5, keys_Idex5), 0);
    const Bytes got = lpt_take();
    EXPECT_EQ(occurrences(got, "Disk: "), 61u);
    // With 61 labels in the run, a page break between labels would raise this count above one.
    EXPECT_EQ(occurrences(got, "\x0c"), 1u);  // only the one that ends the run
    EXPECT_EQ(got.back(), 0x0c);
}

TEST_F(ReportTest, DiskLabelsByDateAndTray)
{
    prn_install(2, 1);
    cat_set(CAT_DISKTRAY, "4");
    ASSERT_EQ(label_run(cat_db, Idex2, keys_Idex2), 0);  // no ready prompt on stocks 1, 2
    Bytes got = lpt_take();
    EXPECT_TRUE(contains(got, "30  <-DISK #"));
    EXPECT_TRUE(contains(got, "31  <-DISK #"));
    EXPECT_FALSE(contains(got, "12  <-DISK #"));

    // No disk of that date: "No match FOUND", nothing printed.
    cat_set(CAT_LABELDATE, "01/01/80");
    // This stock has no ready prompt, so the Enter is for the "No match FOUND" message.
    headless_push_key(KW_ENTER);
    ASSERT_EQ(label_run(cat_db, Idex5, keys_Idex5), 0);
    EXPECT_TRUE(lpt_take().empty());
    EXPECT_EQ(headless_keys_left(), 0u);

    // A blank date selects every disk record.
    cat_set(CAT_LABELDATE, "");
    prn_install(2, 2);
    ASSERT_EQ(label_run(cat_db, Idex5, keys_Idex5), 0);
    got = lpt_take();
    EXPECT_EQ(occurrences(got, "<-DISK #"), 61u);
}

TEST_F(ReportTest, BrowserListingsOfTheRecordOnDisplay)
{
    // The listing is given no selection of its own: it prints the disk that load_disk has just put
    // on display, so the load must come first.
    ASSERT_TRUE(load_disk("12", "3"));
    headless_push_key(KW_ENTER);
    ASSERT_EQ(report_disk_listing(cat_db, Idex1, keys_Idex1, Idex1a, keys_Idex1a), 0);
    Bytes got = lpt_take();
    EXPECT_TRUE(contains(got, "Disk# "  " 12    Tray #   3"));
    EXPECT_TRUE(contains(got, "ZED.TXT "));
    EXPECT_TRUE(contains(got, "ALPHA.EXE "));
    EXPECT_FALSE(contains(got, "AAA.COM"));  // another disk's file
    EXPECT_TRUE(contains(got, std::string("\r\n- END of 'DETAIL' -\0\x0c\x1b@\0", 26)));

    ASSERT_TRUE(load_disk("14", "5"));
    headless_push_key(KW_ENTER);
    ASSERT_EQ(report_disk_listing(cat_db, Idex1, keys_Idex1, Idex1a, keys_Idex1a), 0);
    got = lpt_take();
    // The closing line tells the two kinds of disk apart: DETAIL for disk 12 with its files,
    // SUMMARY for disk 14.
    EXPECT_TRUE(contains(got, "- END of 'SUMMARY' -"));

    // The file display: the file in the buffers.
    cat_clear();
    // report_file_listing takes no index, so the record is built by hand in the fields, cleared
    // first so that nothing of disk 14 remains.
    cat_set(CAT_DISKNO, "12");
    cat_set(CAT_DISKTRAY, "3");
    cat_set(CAT_TYPE, "Directory");
    cat_set(CAT_FILENAME, "DOCS");
    cat_set(CAT_DATE, "01/02/90");
    headless_push_key(KW_ENTER);
    ASSERT_EQ(report_file_listing(), 0);
    got = lpt_take();
    EXPECT_TRUE(contains(got, "Disk#  12     Tray#   3   File type: Directory    "));
    // The type "Directory" is what puts <DIR> in the line. The length of 41 is 34 printed
    // characters, a NUL and three line ends.
    EXPECT_TRUE(contains(got, std::string("DOCS          <DIR>     01/02/90  \0\r\n\r\n\r\n", 41)));
}

// File records carry their disk's tray under Idex2, with an empty header, so
// they sort before their disk record: a tray listing by prefix must print the
// disk records of the matching trays and none of their files. A catalogue of
// its own, so that the counts of the tests above stay as they are.
class TrayPrefixTest : public ReportTest {
protected:
    // Hides the base class function of the same name, so the 58 disks added there are absent here.
    // SetUp and the closing of the catalogue are still inherited.
    static void SetUpTestSuite()
    {
        catalogue_make();
        add_disk("41", "10", "TEN", "Cat", "Sub", "D", "");
        add_file("41", "10", "INTEN.TXT", "File", "00000100", "01/02/90", "");
        add_file("41", "10", "ZETA.TXT", "File", "00000200", "01/02/90", "");
        add_disk("42", "11", "ELEVEN", "Cat", "Sub", "D", "");
        add_file("42", "11", "ELF.TXT", "File", "00000300", "01/02/90", "");
    }
};

TEST_F(TrayPrefixTest, TraySummaryListsTheDisksOfTheTraysAndNoneOfTheirFiles)
{
    // No tray "1": the run starts at the first record of the index, a file
    // record of tray 10, and reads on through trays 10 and 11.
    report_title = "Tray Index Listing Summary";
    // As a prefix, "1" matches both "10" and "11", so one run has to cross from one tray to the
    // next and skip the files of each.
    cat_set(CAT_DISKTRAY, "1");
    headless_push_key(KW_ENTER);
    ASSERT_EQ(report_summary(cat_db, Idex2, keys_Idex2, "H", REPORT_DISK_SUMMARY, 0, 1), 0);
    const Bytes got = lpt_take();
    EXPECT_TRUE(contains(got, "Selection Criteria = 1 "));
    EXPECT_TRUE(contains(got, " 10  41   TEN"));
    EXPECT_TRUE(contains(got, " 11  42   ELEVEN"));
    // Every record line ends in its type; a file record's would be "R".
    EXPECT_EQ(occurrences(got, "03/15/90  D"), 2u);
    EXPECT_EQ(occurrences(got, "  R"), 0u);
    EXPECT_TRUE(contains(got, "-End of report-"));
}

}  // namespace
