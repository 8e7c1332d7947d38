// The main loop: Esc does nothing, the hot letters reach their actions, the
// DOS shell item, the create / destroy warning, QUIT.
#include "shell_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "catalog/cat_schema.h"
#include "dbengine/db.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

namespace {

// Runs the real main loop on scripted keys. Each test starts the program up to the main menu,
// queues the keys the loop will read, with q as the last one, and then calls main_loop, which
// comes back once q is chosen. The queue has to be filled before the call because nothing feeds it
// while the loop runs. Results are read afterwards from the recorded pages, the headless events,
// the captured standard output and the host files in the scratch directory.
constexpr uint16_t kCtrlD = 0x2004;

// rfind with position 0 can match only at the start of the text, so this is a prefix test: "tone
// 800 ..." counts as a sound, an event with "tone" further on does not.
bool any_sound(const std::vector<std::string>& events)
{
    return std::any_of(events.begin(), events.end(), [](const std::string& e) {
        return e == "bell" || e.rfind("tone", 0) == 0;
    });
}

}  // namespace

TEST_F(ShellTest, EscInTheMainMenuDoesNothing)
{
    start();
    // The recording hook calls clock_tick before it copies a page, so the reference page needs the
    // clock as well, or the row comparison below could differ.
    headless_tick();  // the clock painted, as at every wait
    const Page before = page_now();
    // Drops the events of the start-up, so that only sounds made during the three Esc keys and the
    // q are judged.
    headless_events_clear();
    record_pages();
    headless_push_keys({KW_ESC, KW_ESC, KW_ESC});
    headless_push_text("q");
    main_loop();
    EXPECT_EQ(headless_keys_left(), 0u) << "only Q ends the loop";
    EXPECT_FALSE(any_sound(headless_events()));
    // Three Esc and one q are four key reads. The assertion also keeps the loop below from passing
    // on an empty list.
    ASSERT_GE(recorded_pages().size(), 4u) << "one wait per key";
    for (const Page& p : recorded_pages())
        for (int r = 0; r < VIDEO_ROWS; ++r)
            EXPECT_EQ(p[static_cast<size_t>(r)], before[static_cast<size_t>(r)]) << "row " << r;
}

TEST_F(ShellTest, QuitRestoresTheStartDirectoryAndSaysToBackUp)
{
    start();
    std::filesystem::create_directory(host_path("DATA"));
    // Leaves the root first; otherwise the check at the end would hold even if nothing were
    // restored.
    ASSERT_EQ(dos_chdir("C:\\DATA"), 0);
    headless_push_text("q");
    testing::internal::CaptureStdout();
    main_loop();
    // Called inside the capture so that text printed on the way out is caught too. TearDown calls
    // it again, as started is still true, so a second call must do no harm.
    shell_shutdown();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\nPlease remember to backup your data files ...\n"), std::string::npos)
        << out;
    std::string dir = "?";
    ASSERT_EQ(dos_getcwd(0, dir), 0);
    EXPECT_EQ(dir, "") << "back at the root of C:, where it started";
}

TEST_F(ShellTest, HotLetterHRunsTheDosShellAndTheScreenComesBack)
{
    // The command interpreter is a script that leaves a mark.
    const std::string script = host_path("fakeshell.sh");
    {
        // The inner block closes the stream before the script is run: the text is flushed, and a
        // system may refuse to execute a file still open for writing.
        std::ofstream s(script);
        s << "#!/bin/sh\necho ran > '" << host_path("MARK") << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Must be unset again after the loop, since the environment belongs to the whole process and
    // would reach later tests.
    setenv("COMSPEC", script.c_str(), 1);
    start();
    headless_tick();  // the clock painted, as at every wait
    const Page before = page_now();
    headless_push_text("hq");
    testing::internal::CaptureStdout();
    main_loop();
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("COMSPEC");
    EXPECT_TRUE(exists_host("MARK")) << "h is the Dos Shell item (D is Database Utilities)";
    EXPECT_NE(out.find("\nType 'EXIT' to return to Zelnor\n"), std::string::npos) << out;
    for (int r = 0; r < VIDEO_ROWS; ++r)
        EXPECT_EQ(row_text(r), before[static_cast<size_t>(r)]) << "row " << r << " rebuilt";
}

TEST_F(ShellTest, CreateWarningShowsItsTextAndEscLeavesNothingBehind)
{
    start();
    record_pages();
    // The x is neither Ctrl-D nor Esc, so the box sounds a tone and goes on waiting; Esc then
    // leaves it, r returns to the main menu and q quits.
    headless_push_text("dnx");        // Database Utilities, Create NEW database, a wrong key
    headless_push_keys({KW_ESC});
    headless_push_text("rq");
    main_loop();
    const char* const lines[] = {
        "This selection will DESTROY the", "current DATABASE, if it exists,",
        "and WILL NOT BE RECOVERABLE!",    "If you DOUBT that you want this",
        "to occur, PRESS <ESC> key NOW!",  "Otherwise press <CTRL-D> to continue",
        "this process ...",
    };
    // The seven lines are looked for on rows 6 to 12, each on its own row, so a line in the wrong
    // place fails.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(seen(lines[i], 5 + 1 + i)) << "row " << 6 + i << ": " << lines[i];
    const auto& ev = headless_events();
    EXPECT_NE(std::find_if(ev.begin(), ev.end(),
                           [](const std::string& e) { return e.rfind("tone 800 ", 0) == 0; }),
              ev.end())
        << "x: error tone";
    EXPECT_FALSE(exists_host("ZELNOR.DB"));
    EXPECT_FALSE(exists_host("ZELNOR.IDX"));
    EXPECT_EQ(confirm_box->level, 0) << "hidden again";
}

TEST_F(ShellTest, CtrlDCreatesTheCatalogueAndDestroyRemovesIt)
{
    start();
    headless_push_text("dn");
    headless_push_keys({kCtrlD});
    headless_push_text("rq");
    main_loop();
    ASSERT_TRUE(exists_host("ZELNOR.DB"));
    ASSERT_TRUE(exists_host("ZELNOR.IDX"));
    // Opened directly through the database layer, so the new files are judged without the shell's
    // own code.
    DbHandle* db = db_open("C:\\zelnor");
    ASSERT_NE(db, nullptr) << db_error;
    for (const CatIndexDef& d : cat_indexes)
        EXPECT_NE(idx_get(db, d.name), nullptr) << d.name;
    std::vector<std::string> faults;
    EXPECT_EQ(db_check(db, faults), 1) << (faults.empty() ? "" : faults[0]);
    // Closed before the second run, so that this test holds no handle on the files Destroy is
    // about to remove.
    db_close(db);

    headless_push_text("dd");  // Database Utilities, Destroy EXISTING database
    headless_push_keys({kCtrlD});
    headless_push_text("rq");
    main_loop();
    EXPECT_FALSE(exists_host("ZELNOR.DB"));
    EXPECT_FALSE(exists_host("ZELNOR.IDX"));
}

TEST_F(ShellTest, DestroyWithoutACatalogueShowsTheErrorBox)
{
    start();
    record_pages();
    headless_push_text("dd");
    headless_push_keys({kCtrlD});
    headless_push_text(" ");  // the error box's key
    headless_push_text("rq");
    main_loop();
    EXPECT_TRUE(seen("File not found ..")) << "db_destroy of a missing catalogue fails";
    // The two bytes around the title are the CP437 frame joints, so this matches the title set
    // into the box's top border on row 4.
    EXPECT_TRUE(seen("\xB4 ERROR ERROR \xC3", 4));
}
