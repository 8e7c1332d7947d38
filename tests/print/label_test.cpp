// Diskette labels on every stock against hand-made byte streams, and the
// label rules that decide lengths, contents rows and overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "catalog/catalog.h"
#include "print/print.h"
#include "print_fixture.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

namespace {

// Prints diskette labels and checks the bytes that reach the printer file against golden streams,
// or by counting line ends, texts and form feeds in them. A test usually loads a disk, chooses a
// printer type and label stock with prn_install, calls a label function and collects its output
// with lpt_take. The catalogue is made once and shared by the suite, while the print environment
// is started anew for each test. The current record and the line counter are globals, so the order
// of loading, installing and printing matters.
class LabelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        catalogue_make();
        // Disk 41/8 holds exactly what a 3.5-inch label shows (22 rows of 3),
        // disk 42/8 one file more.
        for (const char* disk : {"41", "42"}) {
            add_disk(disk, "8", "FULL", "Test", "Overflow", "D", "");
            // The second digit picks the case: 66 files fill 22 rows of 3 exactly, and 67 leave
            // one over.
            const int files = disk[1] == '1' ? 66 : 67;
            for (int i = 1; i <= files; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "%c%02d.TXT", disk[1] == '1' ? 'G' : 'H', i);
                add_file(disk, "8", name, "File", "00000001", "01/02/90", "");
            }
        }
    }
    static void TearDownTestSuite() { catalogue_close(); }
    void SetUp() override
    {
        print_env_start();
        headless_on_dry(false);
        prn_install(0, 0);
        // Drops whatever the setup has sent, so that a test sees only its own bytes.
        lpt_take();
    }
    static void expect_golden(const char* name, const Bytes& got)
    {
        Bytes want;
        std::string error;
        // A failed assertion here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(golden_load(name, want, error)) << error;
        // bytes_diff is empty for equal streams, so on a mismatch the failure message itself shows
        // where they part.
        EXPECT_EQ(bytes_diff(want, got), "") << name;
    }
};

size_t count_of(const Bytes& b, const Bytes& what)
{
    size_t n = 0;
    // Each search resumes one byte after the start of the last match, so overlapping matches would
    // count too. The patterns used here cannot overlap themselves.
    for (auto it = b.begin(); (it = std::search(it, b.end(), what.begin(), what.end())) != b.end();
         ++it)
        ++n;
    return n;
}

size_t line_ends(const Bytes& b)
{
    return count_of(b, {0x0d, 0x0a});
}

bool contains(const Bytes& b, const std::string& text)
{
    // The whole length of the text is compared, zero bytes included, so callers whose text holds
    // some must build the string with an explicit length.
    return std::search(b.begin(), b.end(), text.begin(), text.end()) != b.end();
}

// Whether a label from the catalogue holds a contents row.
bool contents(const Bytes& b)
{
    return contains(b, "ALPHA") || contains(b, "AAA.COM");
}

TEST_F(LabelTest, MailingLabelGolden)
{
    ASSERT_TRUE(load_disk("12", "3"));
    prn_install(0, 0);
    ASSERT_EQ(label_print_disk(cat_db, Idex1), 0);
    expect_golden("mailing_epson.golden", lpt_take());
    EXPECT_EQ(line_no, 1);
}

TEST_F(LabelTest, ThreeAndAHalfInchLabelGolden)
{
    ASSERT_TRUE(load_disk("12", "3"));
    prn_install(0, 1);
    ASSERT_EQ(label_print_disk(cat_db, Idex1), 0);
    expect_golden("label35_epson.golden", lpt_take());
    // The walk leaves the last file record with the disk's key restored.
    EXPECT_STREQ(cat_rec.diskno, "12");
    EXPECT_STREQ(cat_rec.disktray, "3");
    EXPECT_STREQ(cat_rec.header, "H");
    EXPECT_EQ(count_box->level, 0);
}

TEST_F(LabelTest, FiveAndAQuarterInchLabelGolden)
{
    ASSERT_TRUE(load_disk("12", "3"));
    prn_install(0, 2);
    ASSERT_EQ(label_print_disk(cat_db, Idex1), 0);
    expect_golden("label525_epson.golden", lpt_take());
}

TEST_F(LabelTest, LabelLengthsPerStockAndFamily)
{
    // Line ends of one catalogue label: the stock's length plus two.
    const struct {
        // Types 0 and 1 share one set of lengths and types 2 and 3 a shorter one, except on stock
        // 0, where the length is 6 for both. Stock 1 on type 0 gives 33 + 2 = 35.
        int type, stock;
        size_t lines;
    } cases[] = {{0, 1, 35}, {1, 1, 35}, {2, 1, 18}, {3, 1, 18},
                 {0, 2, 17}, {1, 2, 17}, {2, 2, 9},  {3, 2, 9},  {0, 0, 6}, {2, 0, 6}};
    for (const auto& c : cases) {
        // Loaded again for every case, because printing walks through the disk's file records and
        // does not leave the current record as load_disk set it.
        ASSERT_TRUE(load_disk("12", "3"));
        prn_install(c.type, c.stock);
        ASSERT_EQ(label_print_disk(cat_db, Idex1), 0);
        const Bytes got = lpt_take();
        EXPECT_EQ(line_ends(got), c.lines) << "type " << c.type << " stock " << c.stock;
        EXPECT_EQ(count_of(got, {0x0c}), 0u) << "no form feed inside a label";
    }
}

TEST_F(LabelTest, SummaryDiskHasNoContentsAndLongTitleForm)
{
    ASSERT_TRUE(load_disk("14", "5"));  // "TAXES", summary
    prn_install(2, 1);
    ASSERT_EQ(label_print_disk(cat_db, Idex1), 0);
    Bytes got = lpt_take();
    EXPECT_EQ(line_ends(got), 18u);
    // A summary disk still gets the heading; only the rows under it are left out.
    EXPECT_TRUE(contains(got, "---------------- CONTENTS -------------------"));
    EXPECT_FALSE(contents(got));

    // A title of 16 or more characters takes the long form on every stock.
    ASSERT_TRUE(load_disk("13", "3"));  // "ADVENTURE COLLECTION", 20 characters
    // The 10 in the widths below is half of the title's 20 characters, which centres it. The
    // literal's length is given because it holds zero bytes: 2 + 6 + 20 + 1 + 6 + 1 = 36.
    prn_install(0, 0);
    ASSERT_EQ(label_print_disk(cat_db, Idex1), 0);
    got = lpt_take();
    // "*", 16 - 10 blanks, the title, 16 - 10 blanks, "*".
    EXPECT_TRUE(contains(got, std::string("*\0      ADVENTURE COLLECTION\0      *", 36)));
    // The row adds up to the full width of 45: 12 blanks, 20 characters of title and 13 blanks.
    prn_install(0, 1);
    ASSERT_EQ(label_print_disk(cat_db, Idex1), 0);
    got = lpt_take();
    // " ", then "%*c" of width 22 - 10 and the title, cut to 45.
    EXPECT_TRUE(contains(got, std::string(" \0", 2) + std::string(12, ' ') +
                                  "ADVENTURE COLLECTION" + std::string(13, ' ') +
                                  std::string("\0\r\n", 3)));
    // The disk number is padded to three on its right and the tray number on its left, which gives
    // "13 " and "  3" around the fixed texts.
    prn_install(0, 2);
    ASSERT_EQ(label_print_disk(cat_db, Idex1), 0);
    got = lpt_take();
    // "%-3s <-DISK # %*c %s %*c TRAY #->%3s": widths 25 - 10 and 15 | 1.
    EXPECT_TRUE(contains(got, "13  <-DISK # " + std::string(15, ' ') +
                                  " ADVENTURE COLLECTION " + std::string(15, ' ') +
                                  " TRAY #->  3"));
}

TEST_F(LabelTest, CatalogueContentsOverflowOnlyWhenEntriesRemain)
{
    // On this stock 66 entries end exactly with row 22, so the notice must not appear just because
    // the label is full. It takes a 67th entry to bring it.
    prn_install(0, 1);
    ASSERT_TRUE(load_disk("41", "8"));
    ASSERT_EQ(label_print_disk(cat_db, Idex1), 0);
    Bytes got = lpt_take();
    EXPECT_FALSE(contains(got, "Contents Exceeds Label Length"));
    EXPECT_TRUE(contains(got, "G66.TXT"));
    EXPECT_EQ(line_ends(got), 35u);

    ASSERT_TRUE(load_disk("42", "8"));
    ASSERT_EQ(label_print_disk(cat_db, Idex1), 0);
    // The 60 bytes are the end of row 22, with H66.TXT padded to 13 plus a zero and a line end
    // (16), and the notice with the same ending (44). The count of line ends stays 35, so the
    // notice uses up a line of the label and does not lengthen it.
    got = lpt_take();
    // On the label's last usable line, without a line end of its own.
    EXPECT_TRUE(contains(got, std::string("H66.TXT      \0\r\n  * *  Contents Exceeds Label "
                                          "Length  * *\0\r\n",
                                          60)));
    EXPECT_FALSE(contains(got, "H67.TXT"));
    EXPECT_EQ(line_ends(got), 35u);

    prn_install(2, 2);  // 3 rows of 5 on a Tandy 5.25-inch label
    // Three rows of five hold 15 entries, so H15 is the last one printed and H16 the first left
    // out.
    ASSERT_TRUE(load_disk("42", "8"));
    ASSERT_EQ(label_print_disk(cat_db, Idex1), 0);
    got = lpt_take();
    EXPECT_TRUE(contains(got, "                   * * Contents Exceeds Label Length * *"));
    EXPECT_TRUE(contains(got, "H15.TXT"));
    EXPECT_FALSE(contains(got, "H16.TXT"));
    EXPECT_EQ(line_ends(got), 9u);
}

TEST_F(LabelTest, AlignmentGoldenAndPatterns)
{
    prn_install(0, 0);
    ASSERT_EQ(label_alignment(), 0);
    expect_golden("alignment_mailing.golden", lpt_take());
    const struct {
        int stock;
        size_t lines, width;
    } cases[] = {{1, 17, 26}, {2, 8, 47}};
    for (const auto& c : cases) {
        prn_install(0, c.stock);
        ASSERT_EQ(label_alignment(), 0);
        const Bytes got = lpt_take();
        EXPECT_EQ(line_ends(got), c.lines + 1) << c.stock;
        // For stock 1 this is 17 x 26 = 442. Uneven lines could reach the same total, so the next
        // two checks ask for a run of just that width at a line end and for none longer.
        EXPECT_EQ(count_of(got, {'X'}), c.lines * c.width) << c.stock;
        EXPECT_TRUE(contains(got, std::string(c.width, 'X') + "\r\n")) << c.stock;
        EXPECT_FALSE(contains(got, std::string(c.width + 1, 'X'))) << c.stock;
        EXPECT_EQ(line_no, 2);  // 0 before each pattern line end, then one more line end
    }
}

TEST_F(LabelTest, BackupSeriesGoldenAndNumbering)
{
    cat_set(CAT_DISKTITLE, "WORK FILES");
    // The tray field carries the number of disks in the series, as text.
    cat_set(CAT_DISKTRAY, "2");
    cat_set(CAT_COMMENT1, "C:\\DATA");
    cat_set(CAT_COMMENT2, "weekly");
    prn_install(0, 0);
    // Keys are queued before the call, because backup_labels asks its question while it runs.
    headless_push_key(KW_ENTER);  // the ready prompt
    ASSERT_EQ(backup_labels(), 0);
    expect_golden("backup_mailing.golden", lpt_take());

    // Three disks on the disk stocks: 001 of 003 ... 003 of 003.
    cat_set(CAT_DISKTRAY, "3");
    for (int stock = 1; stock <= 2; ++stock) {
        prn_install(0, stock);
        headless_push_key(KW_ENTER);
        ASSERT_EQ(backup_labels(), 0);
        const Bytes got = lpt_take();
        for (const char* n : {"001 of 003", "002 of 003", "003 of 003"})
            EXPECT_TRUE(contains(got, std::string("DISK ") + n)) << stock << " " << n;
        EXPECT_FALSE(contains(got, "004 of 003"));
    }
    // Esc at the ready prompt prints nothing; a count that is no number neither.
    headless_push_key(KW_ESC);
    // Esc gives -1, whereas an empty count gives 0 although it prints nothing either. The output
    // is taken once after both calls, so the single check covers both.
    EXPECT_EQ(backup_labels(), -1);
    cat_set(CAT_DISKTRAY, "");
    headless_push_key(KW_ENTER);
    EXPECT_EQ(backup_labels(), 0);
    const Bytes got = lpt_take();
    EXPECT_EQ(line_ends(got), 0u);
}

TEST_F(LabelTest, BackupSeriesNeverFormFeedsInside)
{
    cat_set(CAT_DISKTITLE, "ARCHIVE");
    // The bytes of all twelve labels are taken together, so a form feed between two labels would
    // be found as well as one inside a label.
    cat_set(CAT_DISKTRAY, "12");
    for (int stock = 0; stock <= 2; ++stock) {
        prn_install(0, stock);
        headless_push_key(KW_ENTER);
        ASSERT_EQ(backup_labels(), 0);
        EXPECT_EQ(count_of(lpt_take(), {0x0c}), 0u) << stock;
    }
}

std::vector<std::string> entries(int n)
{
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) {
        char name[16];
        // The number is padded to two digits, so with fewer than 100 entries no name is part of
        // another and each can be counted on its own.
        std::snprintf(name, sizeof name, "F%02d.TXT", i);
        v.push_back(name);
    }
    return v;
}

TEST_F(LabelTest, ScannedLabelRowsAndOverflow)
{
    // Loaded once for all cases, since the entries to print come from the argument and not from
    // the disk's file records.
    ASSERT_TRUE(load_disk("12", "3"));
    // (type, stock, entries) -> rows printed, overflow text sent
    const struct {
        int type, stock, entries;
        int rows;
        bool overflow;
    } cases[] = {
        {0, 1, 4, 2, false},   {0, 1, 66, 22, false}, {0, 1, 67, 22, true},
        {2, 1, 27, 9, false},  {2, 1, 28, 9, true},   {0, 2, 35, 7, false},
        {0, 2, 36, 7, true},   {3, 2, 15, 3, false},  {3, 2, 16, 3, true},
        {0, 1, 0, 0, false},
    };
    // The cases come in pairs at and just over capacity: 22 x 3 = 66 and 67, 9 x 3 = 27 and 28, 7
    // x 5 = 35 and 36, 3 x 5 = 15 and 16. Four entries need a second row that is only partly
    // filled.
    for (const auto& c : cases) {
        prn_install(c.type, c.stock);
        ASSERT_EQ(label_print_scanned(entries(c.entries)), 0);
        const Bytes got = lpt_take();
        const std::string where = "type " + std::to_string(c.type) + " stock " +
                                  std::to_string(c.stock) + " entries " +
                                  std::to_string(c.entries);
        EXPECT_EQ(contains(got, "Contents Exceeds Label Length"), c.overflow) << where;
        // Every printed entry once; the first one left out when overflowing.
        const int shown = std::min(c.entries, c.rows * (c.stock == 1 ? 3 : 5));
        for (int i = 1; i <= c.entries; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%02d.TXT", i);
            EXPECT_EQ(count_of(got, Bytes(name, name + std::strlen(name))),
                      i <= shown ? 1u : 0u)
                << where << " " << name;
        }
        // The length depends only on stock and printer type: a label with no entries and one that
        // overflows are as long as the others.
        const size_t length = c.stock == 1 ? (c.type <= 1 ? 35 : 18) : (c.type <= 1 ? 17 : 9);
        EXPECT_EQ(line_ends(got), length) << where;
    }
}

TEST_F(LabelTest, ScannedLabelRowFormatAndEntryTexts)
{
    // The mark for a directory is added only when the attribute is 10h and nothing else, so 30h,
    // which has that bit and 20h, gives the plain name.
    EXPECT_EQ(label_entry_text(0x10, "DOCS", "DOCS", ""), "DOCS <DR>");
    EXPECT_EQ(label_entry_text(0x20, "GAME.EXE", "GAME", "EXE"), "GAME.EXE");
    EXPECT_EQ(label_entry_text(0x30, "OLD.DIR", "OLD", "DIR"), "OLD.DIR");  // not exactly 10h
    ASSERT_TRUE(load_disk("12", "3"));
    prn_install(2, 1);
    // Four entries fill one row of three and start another. The second row still carries its two
    // empty columns as blanks, 3 + 13 + 3 + 13 = 32 of them.
    ASSERT_EQ(label_print_scanned({"A.TXT", "DOCS <DR>", "B.TXT", "C.TXT"}), 0);
    const Bytes got = lpt_take();
    // Three blanks between the columns of a scanned 3.5-inch label.
    EXPECT_TRUE(contains(got, " A.TXT           DOCS <DR>       B.TXT        "));
    EXPECT_TRUE(contains(got, " C.TXT        " + std::string(3 + 13 + 3 + 13, ' ')));
}

TEST_F(LabelTest, EscAtTheNotReadyDialogStopsTheLabel)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::current_path() / "offline";
    // With the directory gone, the printer file below cannot be created, which is what makes the
    // port not ready.
    fs::remove_all(dir);
    setenv("ZELNOR_LPT1", (dir / "lpt.out").c_str(), 1);
    ASSERT_TRUE(load_disk("12", "3"));
    prn_install(0, 1);
    headless_push_key(KW_ESC);  // one answer ends the label, not one per byte
    EXPECT_EQ(label_print_disk(cat_db, Idex1), -1);
    // The one queued key has been used.
    EXPECT_EQ(headless_keys_left(), 0u);
    // The job is ended while the bad destination is still set, and only then is the usual one
    // restored for the tests that follow.
    prn_end_job();
    setenv("ZELNOR_LPT1", lpt_path().c_str(), 1);
    EXPECT_FALSE(fs::exists(dir / "lpt.out"));
    EXPECT_EQ(count_box->level, 0);
    // The current record is the disk's header again even though the label was broken off.
    EXPECT_STREQ(cat_rec.diskno, "12");
    EXPECT_STREQ(cat_rec.header, "H");
}

TEST_F(LabelTest, EscDuringAScannedLabelAbortsIt)
{
    ASSERT_TRUE(load_disk("12", "3"));
    prn_install(0, 1);
    // The printer works in this test, so the same key is taken as the user's wish to stop and not
    // as an answer to the not ready dialog. It is already waiting when printing starts, so the
    // label stops before its first entry and the abort text is sent.
    headless_push_key(KW_ESC);
    EXPECT_EQ(label_print_scanned(entries(10)), -1);
    const Bytes got = lpt_take();
    EXPECT_TRUE(contains(got, "-Aborted by user-"));
    EXPECT_FALSE(contains(got, "F01.TXT"));
    EXPECT_EQ(count_box->level, 0);
}

}  // namespace
