// The report and label selection prompts, and the Reports / Print Label menu
// actions that ask them, on the headless screen with scripted keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "browse/report_prompts.h"
#include "catalog/catalog.h"
#include "print/print.h"
#include "print_fixture.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

namespace {

// Runs the selection prompts and the menu actions built on them with keys queued in advance, then
// checks answers, printed bytes and window state. A script must hold the keys for the whole
// dialogue, including the ready prompt before printing, and an empty queue afterwards shows that
// exactly those keys were used. The catalogue is made once for the suite and left closed; menu
// actions open it and are expected to leave cat_db null again. Printed output is collected with
// lpt_take after each action, which also empties the file for the next one.
class PromptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        catalogue_make();
        catalogue_close();  // the menu actions open it themselves
    }
    void SetUp() override
    {
        print_env_start();
        headless_on_dry(false);
        prn_install(0, 0);
        lpt_take();
        // Shown only when hidden, so that it is not shown a second time for each test. The prompts
        // are expected to leave this bar on the screen.
        if (bottom_bar->level == 0)
            win_show(bottom_bar, 0, 22, 1);
    }
};

// One key word per entry of a script: text is typed, the names are keys.
std::vector<uint16_t> script(std::initializer_list<const char*> parts)
{
    // A part counts as a key only when the whole string matches a name, so {"12", "<Enter>"}
    // becomes three words: 1, 2 and KW_ENTER. Anything else, a misspelt name included, is typed
    // letter by letter.
    std::vector<uint16_t> keys;
    for (const char* p : parts) {
        const std::string s(p);
        if (s == "<Enter>")
            keys.push_back(KW_ENTER);
        else if (s == "<Esc>")
            keys.push_back(KW_ESC);
        else if (s == "<Tab>")
            keys.push_back(KW_TAB);
        else if (s == "<Up>")
            keys.push_back(KW_UP);
        else if (s == "<F1>")
            keys.push_back(KW_F1);
        else
            for (char c : s)
                keys.push_back(kbd_word_for_char(static_cast<uint8_t>(c)));
    }
    return keys;
}

void push(const std::vector<uint16_t>& keys)
{
    for (uint16_t k : keys)
        headless_push_key(k);
}

int tray_prompt(char* buf)
{
    // Fixes the question text, so that this prompt fits the one-argument function pointer used in
    // the table of cases.
    return prompt_tray(buf, "Enter tray number ... ");
}

TEST_F(PromptTest, PromptsAcceptCancelAndFilter)
{
    // A null text means the buffer is not checked, as in the cancelled cases. Refused letters are
    // dropped one by one: "a1-" leaves "1-". In a full field the last cell is overwritten: of the
    // 14 letters a to n, the first 11 stay and l, m and n follow each other in the twelfth, giving
    // "Abcdefghijkn". For the short date, "x" answers the error message, and the second question
    // starts with an empty field.
    const struct {
        const char* name;
        int (*prompt)(char*);
        std::vector<uint16_t> keys;
        int result;
        const char* text;
        const char* message;
    } cases[] = {
        {"tray digits", tray_prompt, script({"12", "<Enter>"}), 0, "12", "Enter tray number ... "},
        {"tray letters refused", tray_prompt, script({"a1-", "<Enter>"}), 0, "1-", nullptr},
        {"tray empty", tray_prompt, script({"<Enter>"}), 0, "", nullptr},
        {"tray tab accepts", tray_prompt, script({"7", "<Tab>"}), 0, "7", nullptr},
        {"tray esc", tray_prompt, script({"3", "<Esc>"}), -1, nullptr, nullptr},
        {"disk up accepts", prompt_disk, script({"12", "<Up>"}), 0, "12",
         "Enter starting disk number ... "},
        {"disk F1 accepts", prompt_disk, script({"5", "<F1>"}), 0, "5", nullptr},
        {"filename capital", prompt_filename, script({"game.exe", "<Enter>"}), 0, "Game.exe",
         "Enter Filename to search for ... BLANK selects ALL"},
        {"filename cut at 12", prompt_filename, script({"abcdefghijklmn", "<Enter>"}), 0,
         "Abcdefghijkn", nullptr},
        {"category", prompt_category, script({"games", "<Enter>"}), 0, "Games",
         "Enter 'CATEGORY' ... BLANK selects ALL"},
        {"subject blank", prompt_subject, script({"<Enter>"}), 0, "",
         "Enter 'SUBJECT' ... BLANK selects ALL"},
        {"title", prompt_title, script({"my disk", "<Enter>"}), 0, "My disk",
         "Enter 'TITLE' ...  BLANK selects ALL"},
        {"title esc", prompt_title, script({"<Esc>"}), -1, nullptr, nullptr},
        {"date full", prompt_date, script({"03/15/90", "<Enter>"}), 0, "03/15/90", nullptr},
        {"date blank", prompt_date, script({"<Enter>"}), 0, "", nullptr},
        {"date short, then full", prompt_date,
         script({"03/7/90", "<Enter>", "x", "03/07/90", "<Enter>"}), 0, "03/07/90", nullptr},
        {"date esc", prompt_date, script({"03/1", "<Esc>"}), -1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        push(c.keys);
        headless_events_clear();
        // Starts with old text so that a blank answer has to empty the buffer; if the prompt left
        // it alone, the comparison with "" would fail.
        char buf[64] = "old text";
        const int result = c.prompt(buf);
        EXPECT_EQ(result, c.result) << c.name;
        if (c.text)
            EXPECT_STREQ(buf, c.text) << c.name;
        EXPECT_EQ(headless_keys_left(), 0u) << c.name;
        EXPECT_EQ(criteria_box->level, 0) << c.name;
        EXPECT_NE(bottom_bar->level, 0) << c.name;
        // Keys left over from a failed case would be read by the next one and make it fail too.
        while (headless_keys_left() > 0)
            kbd_read();
    }
}

TEST_F(PromptTest, ShortDateGivesTheErrorToneAndAsksAgain)
{
    // The date lacks a digit, so the first Enter is refused and "x" answers the message. The last
    // Enter accepts a blank date, which counts as a valid answer and returns 0.
    push(script({"03/7/90", "<Enter>", "x", "<Enter>"}));
    headless_events_clear();
    char buf[16] = {};
    EXPECT_EQ(prompt_date(buf), 0);
    EXPECT_STREQ(buf, "");  // emptied for the second question, then left blank
    const auto& ev = headless_events();
    // The tone is searched for in the whole list, since other events may be recorded around it.
    EXPECT_NE(std::find(ev.begin(), ev.end(), "tone 800 75"), ev.end());
}

// What the screen shows while a prompt waits for its keys.
std::string seen_row13, seen_row23;
// These stand outside the test so that the tick hook, a lambda without captures, can reach them.
int seen_attr = 0;

TEST_F(PromptTest, FieldTemplateAndQuestionWhileEditing)
{
    seen_row13.clear();
    seen_row23.clear();
    video_set_tick_hook([] {
        // Keeps only the first tick on which the box is up. Later ticks would show the field with
        // typed digits in place of the empty template.
        if (seen_row13.empty() && criteria_box->level != 0) {
            seen_row13 = headless_text(13);
            seen_row23 = headless_text(23);
            seen_attr = headless_attr(38, 13);
        }
    });
    push(script({"12", "<Enter>"}));
    char buf[8] = {};
    ASSERT_EQ(prompt_tray(buf, "Enter starting tray number ... "), 0);
    // Removed before the checks, so that the hook does not run on into later tests.
    video_set_tick_hook(nullptr);
    // Before the first key: the template at column 38, the cursor cell at 39.
    EXPECT_EQ(seen_row13.substr(38, 5), "[___]") << seen_row13;
    // The question starts in column 1 and is 31 characters long, its trailing blank included.
    EXPECT_EQ(seen_row23.substr(1, 31), "Enter starting tray number ... ") << seen_row23;
    EXPECT_NE(seen_row13.find("Selection criteria:"), std::string::npos) << seen_row13;
    EXPECT_EQ(seen_attr, 0x1f);  // the template WHITE on BLUE
}

bool contains(const Bytes& b, const std::string& text)
{
    // The text must stand in the output as one unbroken run of bytes; a control sequence or a zero
    // in the middle of it would prevent a match.
    return std::search(b.begin(), b.end(), text.begin(), text.end()) != b.end();
}

TEST_F(PromptTest, DetailListingInsistsOnTrayAndDisk)
{
    // Empty tray (message, key), tray 3 with an empty disk number (message,
    // key, the tray again), then 3 and 12; Enter at the ready prompt.
    push(script({"<Enter>", "x", "3", "<Enter>", "<Enter>", "x", "3", "<Enter>", "12",
                 "<Enter>", "<Enter>"}));
    // Each "x" in the script answers a message. An empty disk number leads back to the tray
    // question, which is why 3 is typed twice before 12.
    report_menu_item(0);
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(cat_db, nullptr);  // closed again
    const Bytes got = lpt_take();
    EXPECT_TRUE(contains(got, "Detail Catalog Index Listing"));
    EXPECT_TRUE(contains(got, "Disk title-> GAMES"));
    EXPECT_TRUE(contains(got, "ALPHA.EXE"));
}

TEST_F(PromptTest, CancelledPromptsPrintNothing)
{
    for (int item = 0; item <= 5; ++item) {
        // One Esc must be enough to leave each action at its first question. If an action asked
        // anything more, it would find no key waiting.
        push(script({"<Esc>"}));
        report_menu_item(item);
        EXPECT_EQ(headless_keys_left(), 0u) << item;
        EXPECT_TRUE(lpt_take().empty()) << item;
        // The catalogue must be closed on the cancelled path as well as after a full run.
        EXPECT_EQ(cat_db, nullptr) << item;
    }
    for (int item = 0; item <= 1; ++item) {
        push(script({"<Esc>"}));
        label_menu_item(item);
        EXPECT_EQ(headless_keys_left(), 0u) << item;
        EXPECT_TRUE(lpt_take().empty()) << item;
    }
}

TEST_F(PromptTest, TraySummaryAndLabelsByTrayFromTheMenus)
{
    // The first Enter ends the tray number, the second answers the ready prompt. Disk 14, TAXES,
    // is in tray 5, so its absence shows that the listing was limited to tray 3.
    push(script({"3", "<Enter>", "<Enter>"}));
    report_menu_item(1);
    Bytes got = lpt_take();
    EXPECT_TRUE(contains(got, "Tray Index Listing Summary"));
    EXPECT_TRUE(contains(got, "Selection Criteria = 3 "));
    EXPECT_TRUE(contains(got, "  3  12   GAMES"));
    EXPECT_FALSE(contains(got, "TAXES"));

    // Labels by tray: an empty answer is asked again.
    push(script({"<Enter>", "x", "5", "<Enter>", "<Enter>"}));
    label_menu_item(1);
    EXPECT_EQ(headless_keys_left(), 0u);
    got = lpt_take();
    EXPECT_TRUE(contains(got, "Disk: 14     03/15/90    Tray:   5"));
    EXPECT_FALSE(contains(got, "Tray:   3"));
}

TEST_F(PromptTest, BackupFormAndAlignmentFromTheMenu)
{
    prn_install(0, 0);
    // Title, number of disks, path, comment (Enter after each), ready prompt.
    push(script({"work", "<Enter>", "2", "<Enter>", "c:\\data", "<Enter>", "weekly", "<Enter>",
                 "<Enter>"}));
    label_menu_item(2);
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(backup_box->level, 0);
    Bytes got = lpt_take();
    // Two disks were asked for, so the run makes one label for each, numbered 1 and 2 with the
    // total on both. The typed path comes out with its first letter as a capital.
    EXPECT_TRUE(contains(got, "Disk 1   of 2  "));
    EXPECT_TRUE(contains(got, "Disk 2   of 2  "));
    EXPECT_TRUE(contains(got, "   PATH: C:\\data"));

    // Up on the first field goes to the last one (it does not print); the
    // fields not edited keep their text.
    cat_set(CAT_DISKTRAY, "1");
    // Has to be queued before the script, as keys are read in the order they were pushed. "note"
    // thus lands in the last field, its Enter ends the form, and the second Enter answers the
    // ready prompt.
    headless_push_key(KW_UP);
    push(script({"note", "<Enter>", "<Enter>"}));
    label_menu_item(2);
    EXPECT_EQ(headless_keys_left(), 0u);
    got = lpt_take();
    EXPECT_TRUE(contains(got, "Disk 1   of 1  "));
    EXPECT_TRUE(contains(got, "Note"));

    // Esc in the form prints nothing.
    push(script({"x", "<Esc>"}));
    label_menu_item(2);
    EXPECT_TRUE(lpt_take().empty());
    EXPECT_EQ(backup_box->level, 0);

    // The alignment run has no form: its only question is the ready prompt, where Enter prints the
    // pattern and Esc, further down, prints nothing.
    push(script({"<Enter>"}));
    label_menu_item(3);
    got = lpt_take();
    EXPECT_TRUE(contains(got, std::string(34, 'X')));
    push(script({"<Esc>"}));
    label_menu_item(3);
    EXPECT_TRUE(lpt_take().empty());
}

}  // namespace

// Both catalogue files' bytes and modification times.
std::string files_state()
{
    // The names are relative, so the result depends on the current directory. The nanoseconds are
    // included because a file rewritten with the same bytes within one second would otherwise look
    // untouched. A file that cannot be examined ends the work early with a "missing" text.
    std::string out;
    for (const char* f : {"ZELNOR.DB", "ZELNOR.IDX"}) {
        struct stat st {};
        if (::stat(f, &st) != 0)
            return "missing " + std::string(f);
        std::ifstream in(f, std::ios::binary);
        out += std::string(std::istreambuf_iterator<char>(in), {}) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + "|";
    }
    return out;
}

// Reports and label runs only read: a catalogue without write bits (root
// included) gives its listings and labels, and neither file changes, not
// even its time stamp.
TEST_F(PromptTest, ReportsAndLabelsReadAReadOnlyCatalogueAndWriteNothing)
{
    // These are ASSERTs so that the test stops if a file is absent; otherwise files_state would
    // give the same "missing" text before and after, and the comparison would pass.
    ASSERT_EQ(::chmod("ZELNOR.DB", 0444), 0);
    ASSERT_EQ(::chmod("ZELNOR.IDX", 0444), 0);
    const std::string before = files_state();
    // Tray 3, disk 12, then Enter at the ready prompt.
    push(script({"3", "<Enter>", "12", "<Enter>", "<Enter>"}));
    report_menu_item(0);
    Bytes got = lpt_take();
    EXPECT_TRUE(contains(got, "Disk title-> GAMES"));
    EXPECT_TRUE(contains(got, "ALPHA.EXE"));
    push(script({"3", "<Enter>", "<Enter>"}));
    report_menu_item(1);
    EXPECT_TRUE(contains(lpt_take(), "  3  12   GAMES"));
    push(script({"5", "<Enter>", "<Enter>"}));
    label_menu_item(1);
    EXPECT_TRUE(contains(lpt_take(), "Disk: 14     03/15/90    Tray:   5"));
    EXPECT_EQ(headless_keys_left(), 0u);
    // Comes before the files are compared: once the catalogue is closed, a write held back until
    // closing would already show in them.
    EXPECT_EQ(cat_db, nullptr);
    // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, which would print the full binary
    // contents of both files on a failure.
    EXPECT_TRUE(files_state() == before) << "a reading task wrote to the catalogue";
    ::chmod("ZELNOR.DB", 0644);
    ::chmod("ZELNOR.IDX", 0644);
}
