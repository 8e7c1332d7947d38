// The database error box with the text of every engine code, the critical-
// error prompt and its answers, and Ctrl-C.
#include "shell_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "dbengine/db.h"
#include "errors/errors.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

namespace {

// The error box's text of each code, as the user must see it.
const char* const kBoxTexts[] = {
    "Unknown Error.. ",
    "Not a valid database handle ..",
    "Not a valid index handle ..",
    "Cannot destroy a database in use ..",
    "No current record to process..",
    "OUT OF MEMORY..",
    "Operation not allowed for this index ..",
    "I/O error ..Possible corrupted Db file",
    "Use of UNKNOWN index name or File is Empty ..",
    "Corrupted file.. Internal error",
    "File not found ..",
    "Key is too long for buffer size ..",
    "Corrupted index file ..",
    "Too many indexes for one database ..",
    "NO marked record ..",
    "Cannot rename database ..",
    "Cannot make filename ..",
    "New index name duplicates existing ..",
    "Name is not name of field ..",
    "Can't copy database to itself ..",
    "Blocksize too big for buffer pool ..",
    "Index file already exists ..",
    "Already initialized ..",
    "Database in use by another program ..",
    "Database is read-only ..",
};

// Counts the events equal to the whole text since the log was last cleared, so callers clear it
// first.
long count_events(const std::string& what)
{
    const auto& ev = headless_events();
    return std::count(ev.begin(), ev.end(), what);
}

}  // namespace

TEST(ErrorTexts, EveryEngineCodeHasItsText)
{
    // This must be a fatal check: the loop below uses one size to index both tables.
    ASSERT_EQ(db_error_text.size(), std::size(kBoxTexts));
    for (size_t code = 0; code < db_error_text.size(); ++code)
        EXPECT_EQ(db_error_box_text(static_cast<int>(code)), kBoxTexts[code]) << "code " << code;
    // 25 is the first code past the table; the negative and large values show that both ends of
    // the range are guarded before the lookup.
    for (int code : {25, 100, -1, -22, 65535})
        EXPECT_EQ(db_error_box_text(code), "Unknown internal error ..") << "code " << code;
}

TEST_F(ShellTest, ErrorBoxShowsEachCodesTextAndWaitsForAKey)
{
    start();
    headless_tick();
    // Taken before the first box, this page is what each box must give back when it closes.
    const Page before = page_now();
    std::vector<std::pair<int, std::string>> cases;
    for (int code = 0; code < 25; ++code)
        cases.emplace_back(code, kBoxTexts[code]);
    cases.emplace_back(25, "Unknown internal error ..");
    cases.emplace_back(-1, "Unknown internal error ..");
    for (const auto& [code, text] : cases) {
        db_error = code;
        headless_events_clear();
        record_pages();
        // The key is queued before the call because the box waits for one; an empty queue
        // afterwards shows that it took it.
        headless_push_text(" ");
        db_error_box();
        ASSERT_FALSE(recorded_pages().empty());
        const Page& shown = recorded_pages().back();  // at the key wait
        // The text is centred in 50 columns from column 10. "OUT OF MEMORY.." has 15 characters,
        // so it starts at 10 + 35 / 2 = 27, the odd column being left on the right.
        const size_t col = 10 + (50 - text.size()) / 2;
        EXPECT_EQ(shown[5].substr(col, text.size()), text) << "code " << code;
        // In the PC character set B4 and C3 are the line pieces that end the frame on both sides
        // of the title. The space after each is needed, since a hex digit there would be read as
        // part of the escape.
        EXPECT_NE(shown[4].find("\xB4 ERROR ERROR \xC3"), std::string::npos) << "code " << code;
        // The in-use box is a row taller: what to do stands under the text.
        const bool in_use = code == DB_ERR_IN_USE;
        // The extra line of the in-use box pushes the key prompt from row 6 to row 7.
        EXPECT_NE(shown[in_use ? 7 : 6].find("\xB4 Press any key \xC3"), std::string::npos)
            << "code " << code;
        if (in_use) {
            EXPECT_NE(shown[6].find("Try again once it is back at its main menu"), std::string::npos);
        }
        EXPECT_EQ(count_events("bell"), 2) << "code " << code;
        EXPECT_EQ(db_error, code) << "the box leaves db_error alone";
        EXPECT_EQ(headless_keys_left(), 0u);
        // Each row is compared with the earlier page, so a leftover frame or shadow character
        // would show.
        for (int r = 0; r < VIDEO_ROWS; ++r)
            EXPECT_EQ(row_text(r), before[static_cast<size_t>(r)])
                << "code " << code << " row " << r << ": the box is gone";
    }
}

namespace {

// One prompt: the last of the keys is the accepted answer, and letters before it must be swallowed
// without effect.
struct CritCase {
    int code;
    const char* keys;
    int answer;
    const char* text;  // on row 23 from column 1 (null: the line is unchanged)
};

}  // namespace

TEST_F(ShellTest, CriticalErrorPromptAnswersOnlyARAndI)
{
    start();
    // Upper and lower case answers both occur. Codes 13 and 40 have no text of their own: the
    // prompt leaves the message line alone but still waits for an answer.
    const CritCase cases[] = {
        {CRIT_NOT_READY, "xR", CRIT_RETRY, "Drive not ready... Please correct, "},
        {CRIT_WRITE_PROTECT, "i", CRIT_IGNORE, "Write protect error... Please correct, "},
        {CRIT_GENERAL_FAILURE, "qI", CRIT_IGNORE, "General failure... Please correct,"},
        {0x0109, "r", CRIT_RETRY, "Printer out of paper... Please correct, "},
        {CRIT_SEEK, "zzzi", CRIT_IGNORE, "Seek error... Check disk, "},
        {13, "i", CRIT_IGNORE, nullptr},
        {40, "R", CRIT_RETRY, nullptr},
    };
    for (const CritCase& c : cases) {
        // A Retry in the case before has taken the bar off, and the next prompt needs it on the
        // screen again.
        if (bottom_bar->level == 0)
            win_show(bottom_bar, 0, 22, 1);
        // A known text on the line lets the cases without a message be told from those that write
        // one.
        msg_line("before");
        record_pages();
        headless_push_text(c.keys);
        EXPECT_EQ(crit_handler(0, c.code, "A:"), c.answer) << "code " << c.code;
        EXPECT_EQ(headless_keys_left(), 0u) << "code " << c.code;
        const std::string line = c.text ? std::string(c.text) + "\xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3"
                                        : std::string("before");
        // The recorded pages are searched, not the present screen, because Retry has already
        // blanked the line by now.
        EXPECT_TRUE(seen(line, 23)) << "code " << c.code;
        // Retry clears rows 22 to 24 down to attribute 0, while Ignore leaves the prompt standing.
        if (c.answer == CRIT_RETRY) {
            EXPECT_EQ(bottom_bar->level, 0) << "code " << c.code;
            for (int r = 22; r <= 24; ++r)
                for (int col = 0; col < 80; ++col) {
                    EXPECT_EQ(headless_char(col, r), ' ');
                    EXPECT_EQ(attr_at(col, r), 0x00);
                }
        } else {
            EXPECT_EQ(text_at(1, 23, line.size()), line) << "Ignore leaves the message";
        }
    }
}

TEST_F(ShellTest, CriticalErrorAbortGivesTheScreenBack)
{
    start();
    headless_push_text("a");
    // The farewell goes to standard output and not to the emulated screen, so it has to be
    // captured around the call.
    testing::internal::CaptureStdout();
    // The handler returns CRIT_ABORT to its caller and does not end the process, so the checks
    // below can run.
    EXPECT_EQ(crit_handler(0, CRIT_NOT_READY, "A:"), CRIT_ABORT);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Abnormal termination ..."), std::string::npos) << out;
    EXPECT_EQ(main_clock, nullptr) << "the clock is stopped";
}

TEST_F(ShellTest, DriveWithoutDisketteAsksAndRetryAsksAgain)
{
    unsetenv("ZELNOR_DRIVE_A");
    // The drives are set up again after the variable is gone, so that drive A: has nothing behind
    // it.
    dos_init_drives();
    start();
    record_pages();
    headless_push_text("ri");  // Retry repeats the open, which fails again; Ignore
    const int h = dos_open("A:\\FILE.TXT", DOS_O_RDONLY);
    // After Ignore the open fails like any other call, with a negative handle and the reason in
    // dos_error.
    EXPECT_LT(h, 0);
    EXPECT_EQ(dos_error, DOSERR_NOT_READY);
    EXPECT_EQ(headless_keys_left(), 0u) << "asked twice";
    EXPECT_TRUE(seen("Drive not ready... Please correct, \xB3<A>bort", 23));
}

namespace {

// Drive A: is a host directory that appears (the diskette is put in) while
// the "Drive not ready" prompt is on the message line, when insert is set.
bool insert_disk = false;

// Takes the place of the tick hook during the test, so it has to run clock_tick itself. Waiting
// for the prompt text ensures that the first open has failed before the directory appears. Later
// ticks may find it already there, where create_directory just returns false.
void insert_at_prompt()
{
    clock_tick();
    if (insert_disk && headless_text(23).find("Drive not ready") != std::string::npos)
        std::filesystem::create_directory(host_path("late"));
}

}  // namespace

// A Retry takes the bottom bar off the screen with the prompt; once the
// retried operation is over (or the next answer is Ignore) the bar is back,
// as it was before the prompt.
TEST_F(ShellTest, RetryPutsTheBottomBarBackWhenTheOperationIsOver)
{
    struct Case {
        const char* name;
        bool insert;
        const char* answers;  // at the prompt, and then to the path dialog's messages
        bool escape;          // Esc at the path dialog shown again
        const char* data_dir;
    };
    // In the first case one Retry finds the new directory and the path changes to A:. In the
    // second, r repeats the failure, i gives up, the space answers the message that follows, and
    // Esc leaves the dialog with C: unchanged.
    const Case cases[] = {
        {"the diskette is put in, then Retry", true, "r", false, "A:"},
        {"Retry, still no diskette, Ignore", false, "ri ", true, "C:"},
    };
    for (const Case& c : cases) {
        // The directory made in an earlier case would make the drive ready from the start.
        std::filesystem::remove_all(host_path("late"));
        // The variable names a directory that does not exist yet, and it is removed again after
        // start so that later tests do not inherit it.
        setenv("ZELNOR_DRIVE_A", (host_path("late") + "/").c_str(), 1);
        start();
        unsetenv("ZELNOR_DRIVE_A");
        crit_install();
        insert_disk = c.insert;
        video_set_tick_hook(insert_at_prompt);
        path_drive[0] = '\0';
        headless_push_text("a");
        headless_push_keys({KW_ENTER});
        headless_push_text(c.answers);
        if (c.escape)
            headless_push_keys({KW_ESC});
        path_change();
        // The hook is taken off before the checks, so no tick can create the directory afterwards.
        video_set_tick_hook(nullptr);
        EXPECT_EQ(headless_keys_left(), 0u) << c.name;
        EXPECT_STREQ(data_dir, c.data_dir) << c.name;
        // Level 0 means that the bar is not shown, the state a Retry leaves behind.
        EXPECT_NE(bottom_bar->level, 0) << c.name;
        EXPECT_NE(row_text(23).find("Zelnor 3.02"), std::string::npos)
            << c.name << ": " << show(row_text(23));
        // Run by hand, this pair gives the next case a fresh shell. It ends with SetUp, so the
        // TearDown that GoogleTest runs after the test has a shell to take down.
        TearDown();
        SetUp();
    }
}

TEST_F(ShellTest, CtrlCOnlyRingsTheBell)
{
    start();
    headless_events_clear();
    headless_push_keys({KW_CTRL_C});
    headless_push_text("x");
    // The wait must pass over Ctrl-C and return the next key, as key_read does below.
    EXPECT_EQ(key_wait(), 'x');
    EXPECT_EQ(count_events("bell"), 1);
    headless_events_clear();
    headless_push_keys({KW_CTRL_C, KW_ENTER});
    EXPECT_EQ(key_read(), KW_ENTER);
    EXPECT_EQ(count_events("bell"), 1);
}
