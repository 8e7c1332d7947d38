// Running programs: the program file itself with exactly the typed words,
// never a shell command line; batch files and the interpreter; the console
// hooks around a child.
#include "dos_fixture.h"

#include "platform/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// What the fixture recorded: its working directory, then argv[0], argv[1], ...
std::vector<std::string> recorded(const DosTempDir& dir) {
    // Splits the file at its NUL bytes. An empty argument is a lone NUL and becomes an empty
    // string, so it still counts as a word; bytes after the last NUL are dropped.
    const std::string data = dir.read("argv.out");
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < data.size(); ++i)
        if (data[i] == '\0') {
            out.push_back(data.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// dir is built before SetUp and removed after TearDown, so the paths put into the environment are
// valid for the whole test.
class DosExec : public ::testing::Test {
protected:
    // ZELNOR_ARGV_EXIT is cleared here because TearDown leaves it set; otherwise the exit code 7
    // of one test would turn up in the next. A COMSPEC from the caller's environment would choose
    // the wrong interpreter.
    void SetUp() override {
        ::setenv("ZELNOR_ARGV_OUT", dir.host("argv.out").c_str(), 1);
        ::unsetenv("ZELNOR_ARGV_EXIT");
        ::unsetenv("COMSPEC");
    }
    void TearDown() override {
        ::unsetenv("ZELNOR_ARGV_OUT");
        ::unsetenv("COMSPEC");
        // The hooks are global and would go on writing to events in later tests.
        dos_set_console_hooks(nullptr, nullptr);
    }
    // Places the fixture program at a host path below the directory.
    void put_program(const std::string& rel) {
        std::FILE* in = std::fopen(DOS_ARGV_FIXTURE, "rb");
        // A failed ASSERT leaves only this helper; the calling test carries on and fails at its
        // dos_exec.
        ASSERT_NE(in, nullptr);
        std::string bytes;
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) bytes.append(buf, n);
        std::fclose(in);
        // The copy needs the execute bit, without which dos_exec refuses it, as the PLAIN.EXE row
        // below shows.
        dir.write(rel, bytes, 0755);
    }
    DosTempDir dir;
};

// Gets R when the console is given up and C when it is taken back, so "RC" proves both the order
// and that each ran once.
std::string events;
void on_release() { events += "R"; }
void on_reclaim() { events += "C"; }

TEST_F(DosExec, OddNamesAndWordsReachTheProgramUntouched) {
    // Quotes, a semicolon and command substitutions in the directory name, and a leading dash in
    // the program's: a shell anywhere on the way would split the path or run the touch.
    const std::string odd_dir = "-odd dir; \"$(touch pwned)\" `touch pwned2`";
    dir.mkdir(odd_dir);
    put_program(odd_dir + "/-R`N$(X).EXE");
    DosFind f;
    // The name does not fit 8.3, so its alias is looked up. The directory is the only entry in the
    // root now; argv.out appears there only after the first run.
    ASSERT_EQ(dos_findfirst("*", DOSATTR_DIRECTORY, f), 0);
    const std::string alias = f.name;
    ASSERT_EQ(dos_chdir(alias.c_str()), 0);
    ::setenv("ZELNOR_ARGV_EXIT", "7", 1);
    events.clear();
    dos_set_console_hooks(on_release, on_reclaim);
    // Only spaces and double quotes have a meaning. Quotes keep the two blanks in one word, "" is
    // an empty word, "q"uo"te"d joins into quoted, and the blanks at the end add nothing.
    const char* args = "-v \"two  words\" ;rm -rf x $(touch pwned) `touch pwned` \"\" \"q\"uo\"te\"d   ";
    // The child's exit code comes back as the result, which sets it apart from -1 for a program
    // that did not start.
    EXPECT_EQ(dos_exec(("C:\\" + alias + "\\-R`N$(X).EXE").c_str(), args), 7) << dos_error;
    EXPECT_EQ(events, "RC");
    const std::vector<std::string> want = {
        dir.host(odd_dir),  // the child starts in the current DOS directory
        dir.host(odd_dir + "/-R`N$(X).EXE"),
        "-v", "two  words", ";rm", "-rf", "x", "$(touch", "pwned)", "`touch", "pwned`", "", "quoted",
    };
    EXPECT_EQ(recorded(dir), want);
    // A shell would have left these files in the child's directory or in the root.
    EXPECT_FALSE(dir.exists(odd_dir + "/pwned"));
    EXPECT_FALSE(dir.exists(odd_dir + "/pwned2"));
    EXPECT_FALSE(dir.exists("pwned"));
}

TEST_F(DosExec, NoArgumentsGiveNoWords) {
    put_program("PROG.EXE");
    // A blank argument field counts as no arguments, not as one empty word; only the directory and
    // argv[0] are recorded.
    EXPECT_EQ(dos_exec("PROG.EXE", "                                    "), 0);
    EXPECT_EQ(recorded(dir), (std::vector<std::string>{dir.path(), dir.host("PROG.EXE")}));
    EXPECT_EQ(dos_exec("prog.exe", nullptr), 0);
    EXPECT_EQ(recorded(dir).size(), 2u);
}

// The interpreter gets the batch file's host path as its first argument and then the split words,
// so "b c" arrives as one word and not as text to be parsed again.
TEST_F(DosExec, BatchFileGoesToTheInterpreterAsAFile) {
    put_program("BIN/SHELL.EXE");
    dir.write("RUN.BAT", "echo hi\n");
    ::setenv("COMSPEC", dir.host("BIN/SHELL.EXE").c_str(), 1);
    EXPECT_EQ(dos_exec("run.bat", "a \"b c\""), 0) << dos_error;
    EXPECT_EQ(recorded(dir), (std::vector<std::string>{dir.path(), dir.host("BIN/SHELL.EXE"),
                                                       dir.host("RUN.BAT"), "a", "b c"}));
}

TEST_F(DosExec, ShellRunsComspecElseShell) {
    put_program("BIN/COMSPEC.EXE");
    put_program("BIN/SHELL.EXE");
    const char* old_shell = std::getenv("SHELL");
    // Copied, because the setenv below may invalidate the string getenv returned. After that
    // old_shell only tells whether SHELL was set at all.
    const std::string saved = old_shell ? old_shell : "";
    ::setenv("COMSPEC", dir.host("BIN/COMSPEC.EXE").c_str(), 1);
    ::setenv("SHELL", dir.host("BIN/SHELL.EXE").c_str(), 1);
    events.clear();
    dos_set_console_hooks(on_release, on_reclaim);
    EXPECT_EQ(dos_shell(), 0);
    EXPECT_EQ(events, "RC");
    EXPECT_EQ(recorded(dir), (std::vector<std::string>{dir.path(), dir.host("BIN/COMSPEC.EXE")}));
    ::unsetenv("COMSPEC");
    EXPECT_EQ(dos_shell(), 0);
    EXPECT_EQ(recorded(dir), (std::vector<std::string>{dir.path(), dir.host("BIN/SHELL.EXE")}));
    ::setenv("SHELL", dir.host("BIN/NONE").c_str(), 1);
    // COMSPEC is gone and SHELL names no file: the call fails and does not fall back on some other
    // shell.
    EXPECT_EQ(dos_shell(), -1);
    EXPECT_EQ(dos_error, DOSERR_FILE_NOT_FOUND);
    if (old_shell) ::setenv("SHELL", saved.c_str(), 1); else ::unsetenv("SHELL");
}

TEST_F(DosExec, FailuresToStart) {
    dir.mkdir("SUBDIR");
    dir.write("PLAIN.EXE", "not a program", 0644);
    dir.write("TEXT.EXE", "not a program", 0755);
    struct Case { const char* path; int error; };
    // TEXT.EXE has the execute bit but is no program. It must fail as a bad format; execvp, for
    // one, would pass such a file to /bin/sh as a script.
    const Case cases[] = {
        {"NONE.EXE", DOSERR_FILE_NOT_FOUND},
        {"NODIR\\NONE.EXE", DOSERR_PATH_NOT_FOUND},
        {"SUBDIR", DOSERR_ACCESS_DENIED},
        {"PLAIN.EXE", DOSERR_ACCESS_DENIED},  // no execute permission
        {"TEXT.EXE", 11},                     // invalid format
        {"E:\\X.EXE", DOSERR_INVALID_DRIVE},
    };
    for (const Case& c : cases) {
        dos_error = 0;
        EXPECT_EQ(dos_exec(c.path, ""), -1) << c.path;
        EXPECT_EQ(dos_error, c.error) << c.path;
    }
}

TEST_F(DosExec, ChildInheritsNoFileOfOurs) {
    put_program("PROG.EXE");
    dir.write("DATA.TXT", "x");
    const int r = dos_open("DATA.TXT", DOS_O_RDONLY);
    const int w = dos_creat("NEW.TXT", 0);
    ASSERT_GE(r, 0);
    ASSERT_GE(w, 0);
    ::setenv("ZELNOR_LPT1", dir.host("LPT.OUT").c_str(), 1);
    ASSERT_EQ(lpt_send('x'), 0x90);  // the printer file is open too
    ::setenv("ZELNOR_ARGV_FDS", "1", 1);
    EXPECT_EQ(dos_exec("PROG.EXE", "a"), 0);
    ::unsetenv("ZELNOR_ARGV_FDS");
    lpt_end_job();
    ::unsetenv("ZELNOR_LPT1");
    // Descriptors the test runner itself passed down may show; none of ours.
    const std::vector<std::string> got = recorded(dir);
    // Directory, argv[0] and "a" come first; records from index 3 on are the inherited
    // descriptors. The fixture lists them before it opens argv.out, so its own output file is not
    // among them.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[2], "a");
    for (size_t i = 3; i < got.size(); ++i)
        EXPECT_EQ(got[i].find(dir.path()), std::string::npos) << got[i];
    dos_close(r);
    dos_close(w);
}

}  // namespace
