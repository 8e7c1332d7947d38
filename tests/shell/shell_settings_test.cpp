// The settings file: first start, round trip, bounded reading of damaged
// files, and the data-path dialog with its directory creation.
#include "shell_fixture.h"

#include <filesystem>

#include "catalog/catalog.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

namespace {

// Tests the settings from the text of the file up to the dialog that changes them. The first two
// tests call settings_parse and path_join directly with tables of input and expected result. The
// others write zelnr.ini where they need one, start the program, and compare the globals, the
// screen and the file as it stands afterwards. The file must be written before the start, because
// the start-up reads it and may write it back.
struct ParseCase {
    std::string text;
    bool ok;
    // The directory and both numbers are compared only when ok is true.
    std::string dir;
    int printer, stock;
};

}  // namespace

TEST(SettingsParse, ReadsLikeScanfButBounded)
{
    const std::string long_path = "C:\\" + std::string(62, 'A');  // 65 characters
    // In these cases a text is refused for its path alone: missing, too long, without a drive
    // letter and colon, or holding a control character. A number that can't be read leaves itself
    // and what follows at 0. In "12 1" the printer takes the 1 and the stock the 2, and the last 1
    // is not used. The literal with \x01 is split so that the B after it is not read as another
    // hex digit.
    const ParseCase cases[] = {
        {"C:\\DISKS 2 1", true, "C:\\DISKS", 2, 1},
        {"C: 0 0", true, "C:", 0, 0},
        {"  d:\\x\t3\n2\n", true, "d:\\x", 3, 2},
        {"C:\\A 7 9", true, "C:\\A", 7, 9},             // ranges are the loader's business
        {"C:\\A 12 1", true, "C:\\A", 1, 2},             // each number is one character
        {"C:\\A x 1", true, "C:\\A", 0, 0},              // a bad number stops the reading
        {"C:\\A -1 1", true, "C:\\A", 0, 0},
        {"C:\\A", true, "C:\\A", 0, 0},
        {"C:\\MY DATA 1 1", true, "C:\\MY", 0, 0},       // a blank ends the path
        {long_path + " 1 1", true, long_path, 1, 1},
        {long_path + "B 1 1", false, "", 0, 0},           // longer than a data directory
        {std::string(300, 'Z'), false, "", 0, 0},
        {"", false, "", 0, 0},
        {"   \n", false, "", 0, 0},
        {"DISKS 1 1", false, "", 0, 0},                  // no drive
        {"1:\\X 1 1", false, "", 0, 0},
        {std::string("C:\\A\x01" "B 1 1"), false, "", 0, 0},
        {"C:\\DISKS\\ 2 1", true, "C:\\DISKS", 2, 1},     // a hand-edited trailing backslash
        {"C:\\DATA\\CAT\\\\ 1 1", true, "C:\\DATA\\CAT", 1, 1},
        {"C:\\ 1 2", true, "C:", 1, 2},                   // the root is the drive and a colon
        {"C:\\\\", true, "C:", 0, 0},
    };
    for (const ParseCase& c : cases) {
        SettingsValues v;
        // Filled beforehand so that an accepted text has to replace the directory, not just leave
        // it alone.
        v.dir = "junk";
        EXPECT_EQ(settings_parse(c.text, v), c.ok) << "input: " << show(c.text);
        if (!c.ok)
            continue;
        EXPECT_EQ(v.dir, c.dir) << "input: " << show(c.text);
        EXPECT_EQ(v.printer, c.printer) << "input: " << show(c.text);
        EXPECT_EQ(v.stock, c.stock) << "input: " << show(c.text);
    }
}

// The drive letter becomes a capital, a missing backslash after the colon is added, and trailing
// ones are dropped. An empty path or a lone backslash gives just the drive and colon, as in "B:",
// the same form settings_parse gives for a root.
TEST(SettingsPath, JoinsDriveAndTypedPath)
{
    const struct {
        const char* drive;
        const char* path;
        const char* joined;
    } cases[] = {
        {"C", "\\DATA\\CAT\\", "C:\\DATA\\CAT"},
        {"C", "DATA", "C:\\DATA"},
        {"B", "", "B:"},
        {"b", "\\", "B:"},
        {"D", "X\\\\", "D:\\X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_join(c.drive, c.path), c.joined) << c.drive << " + " << c.path;
}

TEST_F(ShellTest, FirstStartWritesTheDefaults)
{
    // Makes sure the file found after the start was written by it.
    ASSERT_FALSE(exists_host("zelnr.ini"));
    start();
    EXPECT_EQ(read_host("zelnr.ini"), "C: 0 0");
    EXPECT_STREQ(data_dir, "C:");
    EXPECT_STREQ(catalogue_name, "C:\\zelnor");
    EXPECT_STREQ(settings_path, "C:\\zelnr.ini");
    EXPECT_FALSE(exists_host("zelnr.$$$")) << "no file of the replacement is left";
}

TEST_F(ShellTest, SettingsRoundTrip)
{
    std::filesystem::create_directory(host_path("DISKS"));
    write_host("zelnr.ini", "C:\\DISKS 2 1");
    start();
    EXPECT_STREQ(data_dir, "C:\\DISKS");
    EXPECT_STREQ(catalogue_name, "C:\\DISKS\\zelnor");
    EXPECT_EQ(printer_type, 2);
    EXPECT_EQ(label_stock, 1);
    EXPECT_NE(row_text(1).find("Selected printer is Tandy DMP200         "), std::string::npos)
        << show(row_text(1));
    EXPECT_NE(row_text(1).find("Label= 3.5 Disk Label "), std::string::npos);
    EXPECT_NE(row_text(21).find("Current Data path is C:\\DISKS "), std::string::npos);
    // A start with valid settings must leave the file's contents as they were.
    EXPECT_EQ(read_host("zelnr.ini"), "C:\\DISKS 2 1");

    printer_type = 3;
    label_stock = 2;
    settings_save();
    EXPECT_EQ(read_host("zelnr.ini"), "C:\\DISKS 3 2");
    // Wipes the globals after the save, so the values checked below can only come from the file.
    printer_type = label_stock = 0;
    data_dir[0] = '\0';
    settings_load();
    EXPECT_STREQ(data_dir, "C:\\DISKS");
    EXPECT_EQ(printer_type, 3);
    EXPECT_EQ(label_stock, 2);
}

// A data path written by hand with a trailing backslash: the catalogue made
// next is made in that directory and opens there.
TEST_F(ShellTest, TrailingBackslashInTheFileStillGivesACatalogue)
{
    std::filesystem::create_directory(host_path("DISKS"));
    write_host("zelnr.ini", "C:\\DISKS\\ 0 0");
    start();
    EXPECT_STREQ(data_dir, "C:\\DISKS");
    // Built from the directory without its trailing backslash, so a single one stands before the
    // name.
    EXPECT_STREQ(catalogue_name, "C:\\DISKS\\zelnor");
    ASSERT_EQ(cat_create(), 0);
    EXPECT_TRUE(exists_host("DISKS/ZELNOR.DB"));
    EXPECT_TRUE(exists_host("DISKS/ZELNOR.IDX"));
    EXPECT_EQ(cat_check(), 0);
}

TEST_F(ShellTest, OutOfRangeNumbersBecomeZeroAndAreWrittenBack)
{
    // The parser accepts 7 and 9, as the table above shows; the start-up is what turns them into 0
    // and stores the result.
    write_host("zelnr.ini", "C: 7 9");
    start();
    EXPECT_EQ(printer_type, 0);
    EXPECT_EQ(label_stock, 0);
    EXPECT_EQ(read_host("zelnr.ini"), "C: 0 0");
}

TEST_F(ShellTest, DamagedOrOverlongFileGivesAMessageAndTheDefaults)
{
    // The third text is given its length, because it begins with a zero byte and would otherwise
    // end up empty, the same as the fourth.
    const std::string damaged[] = {
        std::string(5000, 'C'),                 // one endless word
        "C:\\" + std::string(200, 'X') + " 1 1",
        std::string("\x00\x01\x02", 3),
        "",
    };
    for (const std::string& text : damaged) {
        write_host("zelnr.ini", text);
        // Clears the pages of the round before, whose message would otherwise satisfy seen.
        record_pages();
        headless_push_text("x");  // the title
        headless_push_text(" ");  // the message's key
        // Called directly and not through start, which queues only the title's key, while here the
        // message needs one too. It also leaves started false, so TearDown does not shut down a
        // program this loop has already ended.
        shell_startup();
        EXPECT_TRUE(seen("zelnr.ini is damaged ... the default settings are used.", 23))
            << "input: " << show(text.substr(0, 40));
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_STREQ(data_dir, "C:");
        EXPECT_EQ(read_host("zelnr.ini"), "C: 0 0") << "the defaults are written back";
        // Undoes the start within the loop, as TearDown and SetUp do between tests, so that each
        // damaged text meets a fresh start.
        shell_shutdown();
        free_screens();
        win_free_all();
        settings_forget_home();
    }
}

TEST_F(ShellTest, PathDialogCreatesEveryMissingLevel)
{
    start();
    record_pages();
    headless_push_text("ds");                // Database Utilities, Set new path
    headless_push_text("c");                 // drive letter (made a capital)
    headless_push_keys({KW_TAB});
    // Neither level exists yet, so both DATA and CAT have to be made. The trailing backslash must
    // not reach data_dir or the file.
    headless_push_text("\\DATA\\CAT\\");
    headless_push_keys({KW_ENTER});
    headless_push_text("rq");
    main_loop();
    // The dialog shows the path in force before the change, which is still the default root.
    EXPECT_TRUE(seen("Current path = C:", 9));
    EXPECT_TRUE(std::filesystem::is_directory(host_path("DATA/CAT")));
    EXPECT_STREQ(data_dir, "C:\\DATA\\CAT");
    EXPECT_STREQ(catalogue_name, "C:\\DATA\\CAT\\zelnor");
    EXPECT_EQ(read_host("zelnr.ini"), "C:\\DATA\\CAT 0 0");
    EXPECT_NE(row_text(21).find("Current Data path is C:\\DATA\\CAT "), std::string::npos)
        << show(row_text(21));
}

TEST_F(ShellTest, APathThatCannotBeMadeIsRefusedAndTheDialogComesBack)
{
    // An ordinary file takes the name of the first level, so no directory can be made below it.
    write_host("BLOCK", "a file where a directory should go");
    start();
    record_pages();
    headless_push_text("ds");
    headless_push_text("C");
    headless_push_keys({KW_TAB});
    headless_push_text("\\BLOCK\\SUB");
    headless_push_keys({KW_ENTER});
    headless_push_text(" ");                 // the message's key
    headless_push_keys({KW_ESC});            // the dialog again: leave it
    headless_push_text("rq");
    main_loop();
    EXPECT_TRUE(seen("Path not found/Unable to create directory ...", 23));
    EXPECT_EQ(headless_keys_left(), 0u);
    // The refused path must reach neither the global nor the settings file.
    EXPECT_STREQ(data_dir, "C:");
    EXPECT_EQ(read_host("zelnr.ini"), "C: 0 0");
    EXPECT_FALSE(std::filesystem::exists(host_path("BLOCK/SUB")));
}

TEST_F(ShellTest, DriveAndAnEmptyPathGiveThatDrivesRoot)
{
    std::filesystem::create_directory(host_path("bdrive"));
    // Maps drive B: to a host directory inside the scratch directory, so the test needs no real
    // drive.
    setenv("ZELNOR_DRIVE_B", host_path("bdrive").c_str(), 1);
    start();  // the drive table is read at start-up
    unsetenv("ZELNOR_DRIVE_B");
    // The dialog's fields are globals that keep their last entry, and tests in one process share
    // them. A path left from earlier use would be joined to B: where this test needs an empty one.
    path_drive[0] = '\0';
    path_text[0] = '\0';
    headless_push_text("ds");
    headless_push_text("b");
    headless_push_keys({KW_ENTER});  // Enter on the drive goes on at once
    headless_push_text("rq");
    main_loop();
    EXPECT_STREQ(data_dir, "B:");
    EXPECT_STREQ(catalogue_name, "B:\\zelnor");
    EXPECT_EQ(read_host("zelnr.ini"), "B: 0 0");
    EXPECT_STREQ(path_drive, "B") << "kept for the next use of the dialog";
}

// Both fields are filled in before Esc, so the test shows that typed text is dropped: no directory
// is made, and the data path and the file keep their defaults.
TEST_F(ShellTest, EscInThePathDialogKeepsEverything)
{
    start();
    headless_push_text("ds");
    headless_push_text("D");
    headless_push_keys({KW_TAB});
    headless_push_text("\\ELSE");
    headless_push_keys({KW_ESC});
    headless_push_text("rq");
    main_loop();
    EXPECT_STREQ(data_dir, "C:");
    EXPECT_EQ(read_host("zelnr.ini"), "C: 0 0");
    EXPECT_FALSE(exists_host("ELSE"));
    EXPECT_EQ(headless_keys_left(), 0u);
}
