// Hostile host names and DOS paths through the real code paths: names with
// blanks, quotes, ";", "|", "$(...)", "`", "*", newlines and a leading "-"
// on a host drive are listed under their aliases (dos_findfirst), copied and
// moved (file_copy), deleted (dos_unlink) and run (dos_exec, with a fixture
// that records its argv) without any shell interpretation; directories with
// such names are entered, listed, copied out of and into, run in and
// removed; ".." never leaves a drive; over-long names and paths are refused
// with their DOS error (open, create, create-new, delete, rename, make
// directory, copy) and never shortened onto another name.
#include "dbengine/db.h"
#include "filemgr/filemgr.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "shell/shell_internal.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : ".";
}

void host_write(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

std::string host_read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool host_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Every name in a host directory (sorted).
std::set<std::string> host_names(const std::string& dir) {
    std::set<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
        ::closedir(d);
    }
    return out;
}

// DOS text of a DOS file, or "<error N>".
std::string dos_text(const std::string& path) {
    const int fd = dos_open(path.c_str(), DOS_O_RDONLY);
    if (fd < 0) return "<error " + std::to_string(dos_error) + ">";
    std::string s;
    char buf[512];
    for (long n; (n = dos_read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    dos_close(fd);
    return s;
}

// Every entry of a DOS directory: alias -> contents.
std::vector<std::string> dos_listing(const std::string& pattern) {
    std::vector<std::string> names;
    DosFind f;
    for (int r = dos_findfirst(pattern.c_str(), 0, f); r == 0; r = dos_findnext(f))
        names.push_back(f.name);
    return names;
}

// A valid upper-case 8.3 DOS name.
bool valid_83(const std::string& n) {
    const size_t dot = n.find('.');
    const std::string base = n.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : n.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
        return false;
    const std::string ok = "!#$%&'()-@^_`{}~";
    for (char c : base + ext) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isdigit(u) || (c >= 'A' && c <= 'Z') || ok.find(c) != std::string::npos || u >= 0x80))
            return false;
    }
    return true;
}

// The bytes of the program that records its argv (for copies under hostile
// names); it writes to cwd()/argv.out.
std::string argv_fixture() {
    std::ifstream in(DOS_ARGV_FIXTURE, std::ios::binary);
    std::stringstream program;
    program << in.rdbuf();
    ::setenv("ZELNOR_ARGV_OUT", (cwd() + "/argv.out").c_str(), 1);
    ::unsetenv("ZELNOR_ARGV_EXIT");
    return program.str();
}

// What the fixture recorded: its working directory, then argv[0], argv[1]...
std::vector<std::string> argv_record(const std::string& path) {
    const std::string rec = host_read(path);
    std::vector<std::string> got;
    for (size_t start = 0, k = 0; k < rec.size(); ++k)
        if (rec[k] == '\0') {
            got.push_back(rec.substr(start, k - start));
            start = k + 1;
        }
    return got;
}

// The hostile host names. Each file holds its own name as its contents, so
// that the DOS side can tell which host file an alias opened.
const char* const hostile[] = {
    "a b.txt",           "two  blanks",        "q\"uote\".txt",     "it's.txt",
    "semi;colon.txt",    "pipe|tee.txt",       "$(touch pwned)",    "`touch pwned`.txt",
    "star*.txt",         "qmark?.txt",         "new\nline.txt",     "-rf",
    "-leading.txt",      "--help",             "tab\there.txt",     "back\\slash.txt",
    "amp&bg.txt",        "lt<gt>.txt",         "ünïcode.txt",       ".hidden;x",
    "a.b.c.d",           "LONGNAMEOVER8.TEXT", "x.",                "${IFS}",
};

class HostileNames : public ::testing::Test {
protected:
    void SetUp() override {
        static bool screen = false;
        if (!screen) {
            video_use_headless();
            video_open();
            vid_init();
            scr_capture();
            ASSERT_TRUE(build_screens());
            fill_fixed_windows();
            screen = true;
        }
        headless_reset();
        root = cwd() + "/HOST";
        std::system(("rm -rf -- '" + root + "' '" + cwd() + "/OUTSIDE.TXT' '" + cwd() +
                     "/NEWOUT.TXT' pwned pwned2 pwned3")
                        .c_str());
        ::mkdir(root.c_str(), 0755);
        ::mkdir((root + "/OUT").c_str(), 0755);
        ::setenv("ZELNOR_DRIVE_D", (root + "/").c_str(), 1);
        dos_init_drives();
        dos_set_crit_handler(nullptr);
    }
    void TearDown() override {
        ::unsetenv("ZELNOR_DRIVE_D");
        dos_init_drives();
    }
    // No file an injected command would have made, anywhere we look.
    void expect_no_injection() {
        for (const std::string& d : {cwd(), root, root + "/OUT", std::string("/tmp")})
            for (const char* p : {"pwned", "pwned2", "pwned3", "pwned4"})
                EXPECT_FALSE(host_exists(d + "/" + p)) << d << "/" << p;
    }
    std::string root;
};

TEST_F(HostileNames, ListedCopiedMovedAndDeletedThroughTheirAliases) {
    int i = 0;
    for (const char* name : hostile) {
        SCOPED_TRACE("host name \"" + std::string(name) + "\"");
        host_write(root + "/" + name, name);
        // Listed once, under a valid 8.3 alias that opens this very file.
        std::string alias;
        for (const std::string& n : dos_listing("D:\\*.*")) {
            EXPECT_TRUE(valid_83(n)) << "alias " << n;
            if (dos_text("D:\\" + n) == name) {
                EXPECT_TRUE(alias.empty()) << "listed twice: " << alias << ", " << n;
                alias = n;
            }
        }
        if (name[0] == '.') {  // hidden: listed only when asked for
            DosFind f;
            ASSERT_EQ(dos_findfirst("D:\\*.*", DOSATTR_HIDDEN, f), 0);
            for (int r = 0; r == 0; r = dos_findnext(f))
                if (dos_text(std::string("D:\\") + f.name) == name) alias = f.name;
        }
        ASSERT_FALSE(alias.empty()) << "not listed";
        const std::string dos = "D:\\" + alias;
        // The alias is the same every time (a second listing agrees).
        EXPECT_EQ(dos_text(dos), name);
        // Copied: the copy has the bytes, the source stays.
        const std::string copy = "D:\\OUT\\C" + std::to_string(i) + ".TXT";
        EXPECT_EQ(file_copy(dos.c_str(), copy.c_str(), 1), 0) << dos_error;
        EXPECT_EQ(host_read(root + "/OUT/C" + std::to_string(i) + ".TXT"), name);
        EXPECT_EQ(host_read(root + "/" + name), name);
        // Moved: the destination has the bytes, the hostile name is gone.
        const std::string moved = "D:\\OUT\\M" + std::to_string(i) + ".TXT";
        EXPECT_EQ(file_copy(dos.c_str(), moved.c_str(), 2), 0) << dos_error;
        EXPECT_EQ(host_read(root + "/OUT/M" + std::to_string(i) + ".TXT"), name);
        EXPECT_FALSE(host_exists(root + "/" + name));
        // Deleted by its alias: only that file goes.
        host_write(root + "/" + name, name);
        std::string again;
        for (const std::string& n : dos_listing("D:\\*.*"))
            if (dos_text("D:\\" + n) == name) again = n;
        if (name[0] == '.') again = alias;
        EXPECT_EQ(again, alias) << "the alias changed";
        const std::set<std::string> before = host_names(root);
        EXPECT_EQ(dos_unlink(dos.c_str()), 0) << dos_error;
        std::set<std::string> after = host_names(root);
        after.insert(name);
        EXPECT_EQ(after, before);
        EXPECT_FALSE(host_exists(root + "/" + name));
        ++i;
    }
    // Everything copied and moved is there, nothing else.
    EXPECT_EQ(host_names(root + "/OUT").size(), 2 * std::size(hostile));
    expect_no_injection();
}

TEST_F(HostileNames, ProgramsWithHostileNamesRunWithExactlyTheirWords) {
    const std::string program = argv_fixture();
    ASSERT_FALSE(program.empty());
    const std::string out = cwd() + "/argv.out";
    const char* const programs[] = {
        "a b.exe", "$(touch pwned).exe", "`touch pwned2`.exe", "-rf.exe", "q\"t;x|y.exe",
        "nl\nx.exe", "star*.exe",
    };
    const char* args = "-x \"two words\" ;touch pwned3 | $(touch pwned4) `id` * \"\" '-'";
    const std::vector<std::string> words = {"-x", "two words", ";touch", "pwned3", "|",
                                            "$(touch", "pwned4)", "`id`", "*", "", "'-'"};
    for (const char* name : programs) {
        SCOPED_TRACE("program \"" + std::string(name) + "\"");
        std::system(("rm -f -- '" + out + "'").c_str());
        const std::string host = root + "/" + name;
        host_write(host, program, 0755);
        std::string alias;
        DosFind f;
        // The only program on the drive: its alias is the one listed.
        for (int r = dos_findfirst("D:\\*.EXE", 0, f); r == 0; r = dos_findnext(f)) {
            EXPECT_TRUE(alias.empty()) << "two programs listed";
            alias = f.name;
        }
        ASSERT_FALSE(alias.empty());
        EXPECT_EQ(dos_exec(("D:\\" + alias).c_str(), args), 0) << dos_error;
        const std::vector<std::string> got = argv_record(out);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[1], host) << "argv[0] is the program file itself";
        EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()), words);
        ::unlink(host.c_str());
    }
    ::unsetenv("ZELNOR_ARGV_OUT");
    expect_no_injection();
}

// Directories with hostile host names: entered, listed, copied out of and
// into, a program run in them (it starts there, with its own path as argv[0]
// and exactly the words given), emptied and removed through their aliases.
TEST_F(HostileNames, HostileDirectoriesAreEnteredListedRunInAndRemoved) {
    const std::string program = argv_fixture();
    ASSERT_FALSE(program.empty());
    const std::string out = cwd() + "/argv.out";
    const char* const dirs[] = {
        "dir with blanks", "$(touch pwned)", "`touch pwned2`", "-rf",
        "semi;colon|pipe", "nl\ndir",        "star*dir",       "q\"uote'd&bg",
    };
    int i = 0;
    for (const char* name : dirs) {
        SCOPED_TRACE("directory \"" + std::string(name) + "\"");
        const std::string host = root + "/" + name;
        ASSERT_EQ(::mkdir(host.c_str(), 0755), 0);
        host_write(host + "/a file;x.txt", name);
        host_write(host + "/run me.exe", program, 0755);
        // The one directory besides OUT, under a valid alias.
        std::string alias;
        DosFind f;
        for (int r = dos_findfirst("D:\\*.*", DOSATTR_DIRECTORY, f); r == 0; r = dos_findnext(f))
            if ((f.attrib & DOSATTR_DIRECTORY) && std::string(f.name) != "OUT") {
                EXPECT_TRUE(alias.empty()) << "two directories listed";
                alias = f.name;
            }
        ASSERT_FALSE(alias.empty()) << "not listed";
        EXPECT_TRUE(valid_83(alias)) << alias;
        const std::string dos = "D:\\" + alias;
        // Listed inside: the text file's alias opens it, the program is there.
        std::string text, exe;
        for (const std::string& n : dos_listing(dos + "\\*.*")) {
            EXPECT_TRUE(valid_83(n)) << "alias " << n;
            if (dos_text(dos + "\\" + n) == name) text = n;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".EXE") exe = n;
        }
        ASSERT_FALSE(text.empty());
        ASSERT_FALSE(exe.empty());
        // Copied out of it and into it.
        const std::string copy = "D:\\OUT\\D" + std::to_string(i) + ".TXT";
        EXPECT_EQ(file_copy((dos + "\\" + text).c_str(), copy.c_str(), 1), 0) << dos_error;
        EXPECT_EQ(host_read(root + "/OUT/D" + std::to_string(i) + ".TXT"), name);
        EXPECT_EQ(file_copy(copy.c_str(), (dos + "\\BACK.TXT").c_str(), 1), 0) << dos_error;
        EXPECT_EQ(host_read(host + "/BACK.TXT"), name);
        // Run in it: the program starts in that host directory.
        std::system(("rm -f -- '" + out + "'").c_str());
        const int drive = dos_getdrive();
        ASSERT_GE(dos_setdrive(3), 0);
        ASSERT_EQ(dos_chdir(dos.c_str()), 0) << dos_error;
        EXPECT_EQ(dos_exec(exe.c_str(), "\"$(touch pwned3)\" `touch pwned4` -x"), 0) << dos_error;
        dos_chdir("D:\\");
        dos_setdrive(drive);
        const std::vector<std::string> got = argv_record(out);
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[0], host) << "the working directory";
        EXPECT_EQ(got[1], host + "/run me.exe");
        EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()),
                  (std::vector<std::string>{"$(touch pwned3)", "`touch", "pwned4`", "-x"}));
        // Not removed while it holds files; emptied, then removed alone.
        EXPECT_NE(dos_rmdir(dos.c_str()), 0);
        EXPECT_TRUE(host_exists(host));
        for (const std::string& n : dos_listing(dos + "\\*.*"))
            EXPECT_EQ(dos_unlink((dos + "\\" + n).c_str()), 0) << n << ": " << dos_error;
        EXPECT_EQ(host_names(host), std::set<std::string>{});
        EXPECT_EQ(dos_rmdir(dos.c_str()), 0) << dos_error;
        EXPECT_FALSE(host_exists(host));
        EXPECT_EQ(host_names(root), std::set<std::string>{"OUT"});
        ++i;
    }
    ::unsetenv("ZELNOR_ARGV_OUT");
    expect_no_injection();
}

TEST_F(HostileNames, DotDotNeverLeavesTheDrive) {
    host_write(cwd() + "/OUTSIDE.TXT", "outside");  // C:\OUTSIDE.TXT, beside D:'s root
    host_write(root + "/INSIDE.TXT", "inside");
    ::mkdir((root + "/SUB").c_str(), 0755);
    ASSERT_EQ(dos_text("C:\\OUTSIDE.TXT"), "outside");
    const char* const escapes[] = {
        "D:\\..\\OUTSIDE.TXT",       "D:..\\OUTSIDE.TXT",          "D:\\SUB\\..\\..\\OUTSIDE.TXT",
        "D:\\..\\..\\..\\..\\OUTSIDE.TXT", "D:/../OUTSIDE.TXT",    "D:\\.\\..\\.\\OUTSIDE.TXT",
        "D:\\SUB\\..\\..\\HOST\\..\\OUTSIDE.TXT",
    };
    for (const char* p : escapes) {
        SCOPED_TRACE(p);
        EXPECT_EQ(dos_open(p, DOS_O_RDONLY), -1);
        EXPECT_EQ(dos_error, DOSERR_FILE_NOT_FOUND);
        EXPECT_FALSE(dos_exists(p));
        EXPECT_EQ(dos_unlink(p), -1);
        EXPECT_TRUE(host_exists(cwd() + "/OUTSIDE.TXT"));
    }
    // ".." at the root stays at the root: these name D:\INSIDE.TXT.
    for (const char* p : {"D:\\..\\INSIDE.TXT", "D:\\SUB\\..\\..\\INSIDE.TXT", "D:..\\..\\INSIDE.TXT"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(dos_text(p), "inside");
    }
    // A file created through ".." lands inside the drive.
    const int fd = dos_creat("D:\\..\\NEWOUT.TXT", 0);
    ASSERT_GE(fd, 0);
    dos_close(fd);
    EXPECT_TRUE(host_exists(root + "/NEWOUT.TXT"));
    EXPECT_FALSE(host_exists(cwd() + "/NEWOUT.TXT"));
    // The current directory cannot climb out either.
    ASSERT_EQ(dos_chdir("D:\\SUB\\..\\..\\.."), 0);
    std::string dir = "?";
    ASSERT_EQ(dos_getcwd(4, dir), 0);
    EXPECT_EQ(dir, "");
    // A copy to a ".." destination stays inside its drive too.
    EXPECT_EQ(file_copy("D:\\INSIDE.TXT", "D:\\..\\..\\COPY.TXT", 1), 0) << dos_error;
    EXPECT_TRUE(host_exists(root + "/COPY.TXT"));
    EXPECT_FALSE(host_exists(cwd() + "/COPY.TXT"));
    ::unlink((cwd() + "/OUTSIDE.TXT").c_str());
}

TEST_F(HostileNames, OverLongNamesAndPathsAreRefusedNotShortened) {
    const std::string deep65 = "D:\\" + std::string("ABCDEFGH\\") + "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\"
                                                                  "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\X.TXT";
    struct Case {
        std::string path;
        int open_error;    // dos_open of a name that is not there
        int create_error;  // dos_creat
    };
    const Case cases[] = {
        {"D:\\ABCDEFGHI.TXT", DOSERR_FILE_NOT_FOUND, DOSERR_PATH_NOT_FOUND},  // 9-letter name
        {"D:\\ABC.TEXT", DOSERR_FILE_NOT_FOUND, DOSERR_PATH_NOT_FOUND},       // 4-letter extension
        {"D:\\ABCDEFGHIJKLMNOP", DOSERR_FILE_NOT_FOUND, DOSERR_PATH_NOT_FOUND},
        {"D:\\A.B.C", DOSERR_FILE_NOT_FOUND, DOSERR_PATH_NOT_FOUND},
        {"D:\\ABCDEFGHIJ\\X.TXT", DOSERR_PATH_NOT_FOUND, DOSERR_PATH_NOT_FOUND},  // long directory
        {"D:\\A B.TXT", DOSERR_FILE_NOT_FOUND, DOSERR_PATH_NOT_FOUND},      // a blank
        {"D:\\A;B.TXT", DOSERR_FILE_NOT_FOUND, DOSERR_PATH_NOT_FOUND},
        {"D:\\A*B.TXT", DOSERR_FILE_NOT_FOUND, DOSERR_PATH_NOT_FOUND},
        {"D:\\" + std::string(130, 'A'), DOSERR_PATH_NOT_FOUND, DOSERR_PATH_NOT_FOUND},  // > 127
        {deep65, DOSERR_PATH_NOT_FOUND, DOSERR_PATH_NOT_FOUND},  // directory part over 64
    };
    // The names a shortening would have made, present so that a wrong
    // lookup would find them.
    host_write(root + "/ABCDEFGH.TXT", "eight");
    host_write(root + "/ABC.TEX", "tex");
    host_write(root + "/ABCDEFGH", "bare");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::set<std::string> before = host_names(root);
        EXPECT_EQ(dos_open(c.path.c_str(), DOS_O_RDONLY), -1);
        EXPECT_EQ(dos_error, c.open_error);
        EXPECT_EQ(dos_creat(c.path.c_str(), 0), -1);
        EXPECT_EQ(dos_error, c.create_error);
        EXPECT_EQ(dos_creatnew(c.path.c_str(), 0), -1);
        EXPECT_EQ(dos_error, c.create_error);
        EXPECT_FALSE(dos_exists(c.path.c_str()));
        EXPECT_NE(dos_unlink(c.path.c_str()), 0);
        EXPECT_EQ(dos_error, c.open_error);
        EXPECT_NE(dos_rename("D:\\ABCDEFGH.TXT", c.path.c_str()), 0);
        EXPECT_EQ(dos_error, c.create_error);
        EXPECT_NE(dos_mkdir(c.path.c_str()), 0);
        EXPECT_EQ(dos_error, c.create_error);
        EXPECT_NE(file_copy("D:\\ABC.TEX", c.path.c_str(), 1), 0);
        EXPECT_EQ(host_names(root), before);
    }
    EXPECT_EQ(host_read(root + "/ABCDEFGH.TXT"), "eight");
    EXPECT_EQ(host_read(root + "/ABC.TEX"), "tex");
    // The engine refuses a database name that is no 8.3 name (16), and
    // creates nothing under a shortened one.
    const char* fields[] = {"a", nullptr};
    EXPECT_EQ(db_create("D:\\ABCDEFGHIJ", 0, fields), nullptr);
    EXPECT_EQ(db_error, 16);
    EXPECT_FALSE(host_exists(root + "/ABCDEFGH.DB"));
    db_shutdown();
}

}  // namespace
