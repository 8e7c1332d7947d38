// Running programs from the file manager (F10) and the command shell (F8):
// a program whose host name and typed arguments hold blanks, quotes, ";",
// "$(...)", "`" and a leading "-" receives exactly those words and no shell
// is started for it; a batch file goes to the interpreter as a file
// argument; the refusals and failures; the directory the program's drive is
// left in. The fixture program records each run in a log file.
#include "filemgr/filemgr.h"

#include "cataloguing/dir_reader.h"
#include "fm_support.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t KW_F8 = 0x4200;

// The listing shows this file under another name, so the tests find it by its leading "-" and the
// extension EXE rather than by this string.
const char* const kProgramHostName = "-run me;$(id)`x`.exe";

// One run of the fixture: its working directory and arguments.
struct Run {
    std::string cwd;
    // Holds the program's own path as the first word, then its arguments.
    std::vector<std::string> argv;
};

// The log is a row of NUL-terminated words: "run", the directory, the arguments, "end". For
// example run, /x, prog, -n, end gives one Run with cwd /x and argv {prog, -n}. A missing log
// reads as empty and gives no runs. An argument spelled "end" would cut its record short, so tests
// must not type one.
std::vector<Run> runs()
{
    const std::string log = read_file(scratch("argv.log"));
    std::vector<std::string> words;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find('\0', at);
        // A last word without its NUL was not completely written and is dropped.
        if (end == std::string::npos)
            break;
        words.push_back(log.substr(at, end - at));
        at = end + 1;
    }
    std::vector<Run> out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "run" || i + 1 >= words.size())
            continue;
        Run r;
        r.cwd = words[++i];
        // The loop stops on "end", and the outer ++i then steps past it to the next record.
        while (++i < words.size() && words[i] != "end")
            r.argv.push_back(words[i]);
        out.push_back(r);
    }
    return out;
}

std::string show(const std::vector<Run>& rs)
{
    std::string s;
    for (const Run& r : rs) {
        s += "  run in " + r.cwd + ":";
        for (const auto& a : r.argv)
            s += " [" + a + "]";
        s += "\n";
    }
    return s;
}

void install_program(const std::string& host, mode_t mode)
{
    // Overwriting lets SetUp run again over its own files. The mode is set explicitly afterwards,
    // so a copy given 0644 cannot be started, whatever mode the fixture has.
    fs::copy_file(FM_ARGV_FIXTURE, host, fs::copy_options::overwrite_existing);
    ::chmod(host.c_str(), mode);
}

class RunPrograms : public ::testing::Test {
protected:
    // Tests that loop over cases call this again for each one, so it must put everything back: an
    // emptied A: tree, the interpreter variables, the log and the current directories.
    void SetUp() override
    {
        fm_start();
        tools = fm_map_dir('A', "ADRIVE") + "/TOOLS";
        fs::create_directories(tools);
        install_program(tools + "/" + kProgramHostName, 0755);
        install_program(tools + "/NOEXEC.EXE", 0644);
        ASSERT_TRUE(write_file(tools + "/RUN.BAT", "@echo off\r\n"));
        ASSERT_TRUE(write_file(tools + "/README.DOC", "not a program"));
        fs::create_directories(scratch("interp"));
        // The interpreter is a copy of the logging fixture too, so starting it through COMSPEC or
        // SHELL leaves a run in the log. That is how the tests notice a shell that should not have
        // been there.
        comspec = scratch("interp/command");
        install_program(comspec, 0755);
        setenv("COMSPEC", comspec.c_str(), 1);
        setenv("SHELL", comspec.c_str(), 1);
        // Old records would otherwise be counted by the next case, since the tests expect an exact
        // number of runs.
        fs::remove(scratch("argv.log"));
        setenv("ZELNOR_FM_ARGV_LOG", scratch("argv.log").c_str(), 1);
        // Drives count from 0 here, so 2 is C:. dos_getcwd counts from 1, which is why the tests
        // pass it 1 for A:.
        ASSERT_EQ(dos_setdrive(2), dos_lastdrive());
        ASSERT_EQ(dos_chdir("C:\\"), 0);
        // A run leaves A: in the program's directory; starting from the root shows that the run
        // itself made the change to TOOLS.
        ASSERT_EQ(dos_chdir("A:\\"), 0);
    }
    void TearDown() override
    {
        unsetenv("COMSPEC");
        unsetenv("SHELL");
        EXPECT_EQ(headless_keys_left(), 0u) << "keys left over\n" << transcript();
        video_set_tick_hook(nullptr);
    }
    // Keys that open A:\TOOLS in name order and put the bar on the entry
    // whose name satisfies pick.
    template <typename Pick>
    void select(Pick pick)
    {
        // The listing is read here first to turn the entry into a number of Down presses, then
        // freed before the file manager reads its own. This holds as long as both use the same
        // order, the one the first sort menu item gives.
        const char* argv[] = {"/F", "A:\\TOOLS\\*.*"};
        dir_read(2, argv);
        int index = -1;
        for (int i = 0; i < dir_entry_count; ++i)
            if (index < 0 && pick(*dir_entries[i]))
                index = i;
        dir_free();
        // A failure here returns from select alone; the calling test carries on without the keys.
        ASSERT_GE(index, 0);
        keys({KW_ENTER});
        for (int i = 0; i < index; ++i)
            keys({KW_DOWN});
    }
    void run_tools()
    {
        std::snprintf(dir_path, sizeof dir_path, "A:\\TOOLS\\*.*");
        EXPECT_EQ(file_manager(), 0) << transcript();
    }
    static auto named(const char* name)
    {
        return [name](const DirEntry& e) { return std::strcmp(e.name, name) == 0; };
    }
    std::string tools;
    std::string comspec;
};

}  // namespace

TEST_F(RunPrograms, ProgramGetsExactlyTheTypedWordsWithoutAShell)
{
    // The base and extension are enough to single out the program, since no other entry in TOOLS
    // begins with "-".
    select([](const DirEntry& e) { return e.base[0] == '-' && std::strcmp(e.ext, "EXE") == 0; });
    keys({KW_F10});
    const size_t asked = mark();
    const std::string typed = "-n \"two words\" a;b $(id) `ls` x'y";
    // The argument field is 36 characters wide, as the template check below shows; these words
    // take 33.
    ASSERT_LE(typed.size(), 36u);
    text(typed);
    keys({KW_ENTER});
    const size_t back = mark();
    keys({KW_ESC});
    run_tools();

    const auto rs = runs();
    ASSERT_EQ(rs.size(), 1u) << "exactly one process, the program itself\n" << show(rs);
    // Double quotes join two words and are taken off; a single quote, a semicolon, backquotes and
    // $(id) arrive as plain characters.
    const std::vector<std::string> want = {tools + "/" + kProgramHostName, "-n", "two words",
                                           "a;b", "$(id)", "`ls`", "x'y"};
    EXPECT_EQ(rs[0].argv, want) << show(rs);
    // It runs in the current directory of the current drive (C:\); the
    // directory of the program's drive A: is left at the program's.
    EXPECT_EQ(fs::path(rs[0].cwd), fs::current_path()) << show(rs);
    std::string cwd;
    ASSERT_EQ(dos_getcwd(1, cwd), 0);
    EXPECT_EQ(cwd, "TOOLS");
    EXPECT_EQ(dos_getdrive(), 2) << "the current drive stays C:";

    const Page p = page_at(asked);
    EXPECT_EQ(p.rows[23].substr(1, 39), "Command line arguments/<ENTER> = None: ") << p.dump();
    // The prompt fills columns 1 to 39, so the field opens at column 40 and its brackets make it
    // 36 + 2 = 38 wide.
    EXPECT_EQ(p.rows[23].substr(40, 38), "[" + std::string(36, '_') + "]") << p.dump();
    EXPECT_EQ(p.attr(40, 23), 0x1F) << "template white on blue";
    // Back in the list: bar where it was, the title bar redrawn.
    const Page q = page_at(back);
    EXPECT_EQ(row_name(list_rows(q)[static_cast<size_t>(bar_row(q))]).substr(0, 1), "-") << q.dump();
    EXPECT_EQ(q.rows[0].substr(0, 19), "Current mode=  ADD\xB3") << q.dump();
    EXPECT_EQ(q.rows[23], " " + std::string(79, ' ')) << "message line cleared";
}

// The words reach the program as typed: no letter is made a capital.
TEST_F(RunPrograms, TypedWordsKeepTheirCase)
{
    struct Case {
        std::string typed;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"a", {"a"}},
        {"abc Def ghI", {"abc", "Def", "ghI"}},
        {"x", {"x"}},
    };
    for (const Case& c : cases) {
        // Clears the log and the key count, so each case sees its own single run.
        SetUp();
        select([](const DirEntry& e) { return e.base[0] == '-' && std::strcmp(e.ext, "EXE") == 0; });
        keys({KW_F10});
        text(c.typed);
        keys({KW_ENTER, KW_ESC});
        run_tools();
        const auto rs = runs();
        ASSERT_EQ(rs.size(), 1u) << show(rs);
        std::vector<std::string> want = {tools + "/" + kProgramHostName};
        want.insert(want.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(rs[0].argv, want) << "typed: " << c.typed << "\n" << show(rs);
    }
}

TEST_F(RunPrograms, BatchFileGoesToTheInterpreterAsAFileArgument)
{
    select(named("RUN.BAT"));
    keys({KW_F10});
    // Nothing is queued between F10 and Esc: a prompt for arguments would take the Esc and upset
    // the rest of the script.
    const size_t back = mark();
    keys({KW_ESC});
    run_tools();
    const auto rs = runs();
    ASSERT_EQ(rs.size(), 1u) << show(rs);
    EXPECT_EQ(rs[0].argv, (std::vector<std::string>{comspec, tools + "/RUN.BAT"})) << show(rs);
    EXPECT_FALSE(page_at(back).has("Command line arguments")) << "a batch file takes no arguments";
    std::string cwd;
    ASSERT_EQ(dos_getcwd(1, cwd), 0);
    EXPECT_EQ(cwd, "TOOLS");
}

TEST_F(RunPrograms, DosShellRunsTheInterpreterAlone)
{
    select(named("RUN.BAT"));
    keys({KW_F8});
    const size_t back = mark();
    keys({KW_ESC});
    run_tools();
    const auto rs = runs();
    ASSERT_EQ(rs.size(), 1u) << show(rs);
    // The list has one word, the interpreter's own path, so neither the barred file nor an option
    // was passed.
    EXPECT_EQ(rs[0].argv, std::vector<std::string>{comspec}) << show(rs);
    const Page q = page_at(back);
    EXPECT_EQ(row_name(list_rows(q)[static_cast<size_t>(bar_row(q))]), "RUN.BAT") << q.dump();
    EXPECT_EQ(q.rows[0].substr(0, 19), "Current mode=  ADD\xB3") << q.dump();
}

TEST_F(RunPrograms, RefusalsAndFailures)
{
    struct Case {
        const char* name;
        const char* entry;
        std::string comspec;  // "" keeps the fixture
        std::string extra;    // keys after F10 / F8 before the message's key
        uint16_t key;
        const char* message;
    };
    // Only the program that cannot start needs a carriage return in extra, because it gets as far
    // as the argument prompt. The other cases reach their message directly from the function key.
    const Case cases[] = {
        {"not a program", "README.DOC", "", "", KW_F10, "Not an EXECUTABLE file ... Press any key"},
        {"a directory", "..", "", "", KW_F10, "Cannot EXECUTE a sub-directory!  Press any key"},
        {"a program that cannot start", "NOEXEC.EXE", "", "\r", KW_F10,
         "Error in execution of child process ... Press any key"},
        {"no interpreter for a batch file", "RUN.BAT", "/nonexistent/command", "", KW_F10,
         "Unable to execute Command.com... Press any key"},
        {"no interpreter for the shell", "RUN.BAT", "/nonexistent/command", "", KW_F8,
         "Unable to execute Command.com... Press any key"},
    };
    for (const Case& c : cases) {
        SetUp();
        if (!c.comspec.empty()) {
            // SetUp has just pointed both variables at the working fixture, so they are replaced
            // after it.
            setenv("COMSPEC", c.comspec.c_str(), 1);
            setenv("SHELL", c.comspec.c_str(), 1);
        }
        select(named(c.entry));
        headless_events_clear();
        keys({c.key});
        text(c.extra);
        // Stands for the wait that the space ends, when the message is on the screen; back is the
        // wait after it, with the list restored.
        const size_t told = mark();
        keys({' '});
        const size_t back = mark();
        keys({KW_ESC});
        run_tools();
        EXPECT_TRUE(page_at(told).has(c.message)) << c.name << "\n" << page_at(told).dump();
        EXPECT_GE(error_beeps(), 1) << c.name;
        // The log must stay empty, which shows that a refusal started nothing, not even the
        // interpreter.
        EXPECT_TRUE(runs().empty()) << c.name << "\n" << show(runs());
        EXPECT_EQ(page_at(back).rows[23], " " + std::string(79, ' ')) << c.name;
        EXPECT_GE(bar_row(page_at(back)), 0) << c.name;
    }
}
