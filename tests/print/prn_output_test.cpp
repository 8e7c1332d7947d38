// The printer layer: control sequences of every printer type, the zero byte
// of prn_puts, page breaks by line count, installing a printer, the abort key
// and the not-ready dialog with Retry.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos.h"
#include "print/print.h"
#include "print/prn_internal.h"
#include "print_fixture.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

namespace fs = std::filesystem;

namespace {

// Drives the printer layer through its own calls and compares the bytes that reach the printer
// file, the line and page counters, and the screen. Printer type, counters and the dialog hook are
// globals, so they are put back around each test. Dialog tests queue their keys before the call
// that will need them, and count dialogs through the hook. Tests that point ZELNOR_LPT1 elsewhere
// set it back at their end, because lpt_take looks only at the usual file.
class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        print_env_start();
        headless_on_dry(false);
        prn_install(0, 0);
        // Called for its side effect: bytes left by an earlier test would otherwise stand at the
        // head of this test's output.
        lpt_take();
        line_no = 1;
        page_no = 1;
    }
    // The hook outlives the test that set it and would go on counting dialogs for later tests.
    void TearDown() override { prn_after_dialog_hook = nullptr; }
};

// The settings file, whatever the letter case of its host name.
std::string ini_path()
{
    // Compares lower-cased names, so ZELNR.INI and zelnr.ini both match. The cast to unsigned char
    // is needed because tolower is undefined for negative values. With no match the result is
    // empty, which file_text turns into empty text.
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        std::string name = e.path().filename().string();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "zelnr.ini")
            return e.path().string();
    }
    return "";
}

std::string file_text(const std::string& path)
{
    // A file that cannot be opened reads as empty text, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Whether a text appears on some row of the headless screen.
bool on_screen(const std::string& text)
{
    // Each row is searched by itself, so text that runs over from one row to the next is not
    // found.
    for (int row = 0; row < VIDEO_ROWS; ++row)
        if (headless_text(row).find(text) != std::string::npos)
            return true;
    return false;
}

TEST_F(PrinterTest, ControlSequencesOfEveryTypeMatchTheTable)
{
    for (int type = 0; type < prn_type_count; ++type) {
        prn_install(type, 0);
        const PrinterCodes& c = prn_codes;
        // The order of this list is part of the test: the golden file holds the same strings in
        // the same order, type after type, and all output is compared in one piece at the end.
        for (const char* s : {c.wide_on, c.wide_off, c.condensed_on, c.condensed_off,
                              c.bold_on, c.bold_off, c.underline_on, c.underline_off, c.reset,
                              c.script_on, c.script_off, c.tight_lines})
            ASSERT_EQ(prn_puts(s), 0) << "type " << type;
    }
    Bytes want;
    std::string error;
    ASSERT_TRUE(golden_load("controls.golden", want, error)) << error;
    const Bytes got = lpt_take();
    EXPECT_EQ(bytes_diff(want, got), "");
}

TEST_F(PrinterTest, DisplayNamesAndStockNames)
{
    const char* printers[] = {"Epson Compatible", "Brother M-1409", "Tandy DMP200",
                              "Toshiba P321/351"};
    for (int t = 0; t < 4; ++t)
        EXPECT_STREQ(prn_printer_name(t), printers[t]) << t;
    const char* stocks[] = {"Standard Label", "3.5 Disk Label", "5-1/4 Disk Label"};
    for (int s = 0; s < 3; ++s)
        EXPECT_STREQ(prn_stock_name(s), stocks[s]) << s;
    // One past the last printer and one before the first stock give an empty string, not a null
    // pointer, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(prn_printer_name(4), "");
    EXPECT_STREQ(prn_stock_name(-1), "");
}

TEST_F(PrinterTest, PutsSendsTheTerminatingZeroAndRepeatNothingBelowOne)
{
    ASSERT_EQ(prn_puts("AB"), 0);
    ASSERT_EQ(prn_repeat(0, 'x'), 0);
    ASSERT_EQ(prn_repeat(-3, 'x'), 0);
    ASSERT_EQ(prn_repeat(2, 'y'), 0);
    ASSERT_EQ(prn_cr(), 0);
    // Only prn_puts adds a zero: "AB" gives three bytes, the counts 0 and -3 give none, the count
    // 2 gives two bare letters, and prn_cr gives 0x0d without a line feed.
    EXPECT_EQ(lpt_take(), (Bytes{'A', 'B', 0x00, 'y', 'y', 0x0d}));
}

TEST_F(PrinterTest, FiftyNinthLineEndEjectsThePage)
{
    // The count starts at 1 from SetUp, so 58 line ends bring it to 59 with the page still open.
    // The next one sets it back to 1 and moves to page 2. In bytes that is 59 pairs of CR LF and
    // one form feed, 119 in all.
    for (int i = 0; i < 58; ++i)
        ASSERT_EQ(prn_newline(), 0);
    EXPECT_EQ(line_no, 59);
    EXPECT_EQ(page_no, 1);
    ASSERT_EQ(prn_newline(), 0);
    EXPECT_EQ(line_no, 1);
    EXPECT_EQ(page_no, 2);
    Bytes want;
    for (int i = 0; i < 59; ++i) {
        want.push_back(0x0d);
        want.push_back(0x0a);
    }
    want.push_back(0x0c);
    EXPECT_EQ(bytes_diff(want, lpt_take()), "");
}

TEST_F(PrinterTest, PrnLineSendsTheBufferAndEmptiesIt)
{
    // The buffer is a global that callers fill before prn_line. The zero after the text comes
    // before the line end, and line_no goes from 1 to 2.
    line_buf = "Hi";
    ASSERT_EQ(prn_line(), 0);
    EXPECT_TRUE(line_buf.empty());
    EXPECT_EQ(line_no, 2);
    EXPECT_EQ(lpt_take(), (Bytes{'H', 'i', 0x00, 0x0d, 0x0a}));
}

TEST_F(PrinterTest, InstallingPrinterTypes)
{
    prn_install(0, 1);
    EXPECT_STREQ(prn_codes.script_on, "\x1bS\x01");
    prn_install(2, 1);  // Tandy after Epson: no script, no tight spacing
    EXPECT_STREQ(prn_codes.script_on, "");
    EXPECT_STREQ(prn_codes.script_off, "");
    EXPECT_STREQ(prn_codes.tight_lines, "");
    EXPECT_STREQ(prn_codes.name, "Tandy DMP200");
    EXPECT_EQ(printer_type, 2);
    EXPECT_EQ(label_stock, 1);
    // A type outside 0 to 3 or a stock outside 0 to 2 resets both values, not just the bad one:
    // {3, 3} has a good type but still ends as {0, 0}, while {3, 2}, the highest valid pair, is
    // kept.
    const struct {
        int type, stock, want_type, want_stock;
    } cases[] = {{7, 2, 0, 0}, {-1, 1, 0, 0}, {3, 3, 0, 0}, {3, 2, 3, 2}, {1, 0, 1, 0}};
    for (const auto& c : cases) {
        prn_install(c.type, c.stock);
        EXPECT_EQ(printer_type, c.want_type) << c.type << "," << c.stock;
        EXPECT_EQ(label_stock, c.want_stock) << c.type << "," << c.stock;
        EXPECT_STREQ(prn_codes.name, prn_printer_table[c.want_type].name);
    }
}

TEST_F(PrinterTest, JobsUseTheTypeInTheSettingsEvenWhenSetDirectly)
{
    prn_install(0, 0);
    // At this point prn_codes still holds the strings of type 0. The label run has to notice the
    // new type and load its codes before the first byte goes out.
    printer_type = 3;  // as a caller that sets the settings itself would
    ASSERT_EQ(label_alignment(), 0);
    const Bytes got = lpt_take();
    // Must be an ASSERT: with fewer than four bytes, begin() + 4 below would run past the end.
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), (Bytes{0x1b, 0x1a, 'I', 0x00}));
    EXPECT_STREQ(prn_codes.name, "Toshiba P321/351");
}

TEST_F(PrinterTest, PrinterSelectWritesTheSettingsFile)
{
    // The printer line is looked for on the screen further down, so the desk window has to be
    // showing.
    win_show(desk, 0, 1, 1);
    printer_select(7, 2);  // out of range: type 0 with stock 0, stored
    EXPECT_EQ(printer_type, 0);
    EXPECT_EQ(label_stock, 0);
    // With data_dir set to "C:" by the fixture, the whole file is "C: 0 0", with no line end after
    // it.
    EXPECT_EQ(file_text(ini_path()), std::string(data_dir) + " 0 0");
    printer_select(2, 1);
    EXPECT_EQ(file_text(ini_path()), std::string(data_dir) + " 2 1");
    // The printer line names the selected printer and stock.
    EXPECT_TRUE(on_screen("Tandy DMP200")) << headless_text(1);
    EXPECT_TRUE(on_screen("3.5 Disk Label")) << headless_text(1);
    win_hide(desk);
}

TEST_F(PrinterTest, OtherKeysAreSwallowedEscAbortsTheJob)
{
    headless_push_text("a");
    EXPECT_EQ(prn_check_abort(), 0);
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(prn_check_abort(), 0);  // nothing waiting
    EXPECT_TRUE(lpt_take().empty());
    headless_push_key(KW_ESC);
    // The abort ends the page as well: after the message comes a form feed, so page_no goes from 1
    // to 2 and line_no returns to 1.
    page_no = 1;
    EXPECT_EQ(prn_check_abort(), -1);
    Bytes want(std::begin("-Aborted by user-"), std::end("-Aborted by user-"));  // with its 00
    want.push_back(0x0c);
    EXPECT_EQ(bytes_diff(want, lpt_take()), "");
    EXPECT_EQ(line_no, 1);
    EXPECT_EQ(page_no, 2);
}

// The not-ready dialog: a destination that cannot be opened (its directory
// is missing) gives the dialog; Enter after the directory has been made
// sends the byte; Esc gives up without sending.
TEST_F(PrinterTest, NotReadyDialogRetriesUntilTheDestinationWorks)
{
    const fs::path dir = fs::current_path() / "spool";
    fs::remove_all(dir);
    const std::string target = (dir / "lpt.out").string();
    setenv("ZELNOR_LPT1", target.c_str(), 1);
    // Static, so that the lambdas below can use them without a capture. Statics keep their values
    // if the test is run again in the same process, hence the explicit resets.
    static int dialogs = 0;
    static bool seen_text = false;
    static fs::path make_dir;
    dialogs = 0;
    seen_text = false;
    make_dir = dir;
    // The dialog is on the screen while it waits for its key.
    video_set_tick_hook([] {
        seen_text = seen_text || (on_screen("Printer NOT READY ..") &&
                                  on_screen("<ESC> to Abort    <ENTER> continue"));
    });
    // The first Enter finds the directory still missing, so the dialog returns. The second Enter
    // makes the directory here, before the retry, and that retry succeeds: two dialogs, one byte
    // pair sent.
    prn_after_dialog_hook = [](int result) {
        ++dialogs;
        if (result == 0 && dialogs == 2)
            fs::create_directories(make_dir);  // fixed while the user looks
    };
    headless_push_keys({KW_ENTER, KW_ENTER});
    EXPECT_EQ(prn_puts("Z"), 0);
    EXPECT_EQ(dialogs, 2);
    video_set_tick_hook(nullptr);
    EXPECT_TRUE(seen_text);
    EXPECT_EQ(headless_keys_left(), 0u);
    // The job must be ended before the file is read, or its bytes may not be there yet.
    prn_end_job();
    EXPECT_EQ(file_text(target), std::string("Z\0", 2));
    EXPECT_FALSE(on_screen("Printer NOT READY .."));  // the dialog is gone

    // Esc at the dialog: -1, nothing sent.
    fs::remove_all(dir);
    dialogs = 0;
    headless_push_key(KW_ESC);
    EXPECT_EQ(prn_puts("Q"), -1);
    EXPECT_EQ(dialogs, 1);
    prn_end_job();
    EXPECT_FALSE(fs::exists(target));
    setenv("ZELNOR_LPT1", lpt_path().c_str(), 1);
}

TEST_F(PrinterTest, FullDestinationGivesTheDialogNotAHang)
{
    // On Linux this device opens normally but refuses each write as if the disk were full, so the
    // error comes from writing, not from opening. Enter retries and fails again, and Esc then
    // gives up: two dialogs and -1.
    setenv("ZELNOR_LPT1", "/dev/full", 1);
    static int dialogs = 0;
    dialogs = 0;
    prn_after_dialog_hook = [](int) { ++dialogs; };
    headless_push_keys({KW_ENTER, KW_ESC});
    EXPECT_EQ(prn_puts("full"), -1);
    EXPECT_EQ(dialogs, 2);
    prn_end_job();
    setenv("ZELNOR_LPT1", lpt_path().c_str(), 1);
}

TEST_F(PrinterTest, CommandThatExitsEarlyIsAnIoError)
{
    setenv("ZELNOR_LPT1", "|true", 1);
    static int dialogs = 0;
    dialogs = 0;
    prn_after_dialog_hook = [](int) { ++dialogs; };
    headless_push_keys({KW_ESC});
    // "true" reads nothing and exits: the bytes cannot all be taken.
    int result = 0;
    // A pipe can take in many bytes before the writer learns that the reader has gone, so one byte
    // is not enough to show the error. The limit keeps the loop from running forever if no error
    // comes.
    for (int i = 0; i < 200000 && result == 0; ++i)
        result = prn_putc('x');
    EXPECT_EQ(result, -1);
    EXPECT_EQ(dialogs, 1);
    prn_end_job();
    setenv("ZELNOR_LPT1", lpt_path().c_str(), 1);
}

TEST_F(PrinterTest, ReadyPromptAnswers)
{
    headless_push_keys({KW_ENTER});
    EXPECT_EQ(prn_ready_prompt(), 0);
    headless_push_keys({0x1e61 /* a */, KW_ESC});
    // Cleared after the first prompt, so the front event belongs to the second one.
    headless_events_clear();
    EXPECT_EQ(prn_ready_prompt(), 27);
    // The attention tone first, then the error tone for the other key.
    const auto& ev = headless_events();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.front(), "tone 1000 100");
    EXPECT_FALSE(on_screen("Please Ready Your Printer .."));
}

TEST_F(PrinterTest, ProgressWritesTheCountWithATurningSpinner)
{
    prn_count_show();
    // Four shapes in turn: the fifth call shows the backslash of the first again. The count is
    // padded to four places, so record 1 appears as three spaces and a 1.
    const char spin[] = {'\\', '|', '/', '-', '\\'};
    for (int i = 0; i < 5; ++i) {
        prn_progress(i + 1);
        char want[40];
        std::snprintf(want, sizeof want, "Record(s) printed [%c] %4d", spin[i], i + 1);
        EXPECT_TRUE(on_screen(want)) << want;
    }
    prn_count_hide();
    EXPECT_FALSE(on_screen("Record(s) printed"));
}

}  // namespace
