// Symbolic links on a host-folder drive: a link that leads out of the drive's
// root (absolute, relative by "..", or through a chain of links) makes every
// path through it access denied and leaves the files outside untouched; links
// that stay beneath the root work as the files they name.
#include "dos_fixture.h"

#include "platform/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// The DOS error of one operation (0 when it worked).
int result(int r) { return r < 0 ? dos_error : 0; }

int open_close(const char* path, int access) {
    dos_error = 0;
    const int h = dos_open(path, access);
    if (h < 0) return dos_error;
    dos_close(h);
    return 0;
}

int create(const char* path, bool exclusive) {
    dos_error = 0;
    const int h = exclusive ? dos_creatnew(path, 0) : dos_creat(path, 0);
    if (h < 0) return dos_error;
    dos_write(h, "X", 1);
    dos_close(h);
    return 0;
}

std::set<std::string> listing(const char* pattern, int* err = nullptr) {
    std::set<std::string> out;
    DosFind f;
    int r = dos_findfirst(pattern, DOSATTR_DIRECTORY | DOSATTR_HIDDEN, f);
    if (err) *err = r == 0 ? 0 : dos_error;
    for (; r == 0; r = dos_findnext(f)) out.insert(f.name);
    return out;
}

// D: is dir/drive; dir/outside is a directory beside it that D: must not reach.
class HostLinks : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("outside/VICTIM.TXT", "victim");
        dir.write("outside/SECRET.TXT", "secret");
        dir.mkdir("outside/EMPTY");
        dir.write("drive/ROOT.TXT", "root");
        dir.write("drive/SUB/REAL.TXT", "real");
        const std::string out = dir.host("outside");
        link(out, "drive/OUTDIR");                      // absolute, outside
        link("../outside", "drive/OUTREL");             // relative, by ".."
        link(out + "/SECRET.TXT", "drive/OUTFILE.TXT");  // a file outside
        link("../SUB/../../outside/SECRET.TXT", "drive/SUB/CHAIN.TXT");
        link("../OUTREL", "drive/SUB/HOP");             // a link to a link out
        link(out + "/NEW.TXT", "drive/DANGLE.TXT");     // dangling, outside
        link("SUB", "drive/INDIR");                     // inside, relative
        link("SUB/REAL.TXT", "drive/INFILE.TXT");
        link(dir.host("drive/SUB/REAL.TXT"), "drive/ABSIN.TXT");  // inside, absolute
        link("LOOP.TXT", "drive/LOOP.TXT");
        ::setenv("ZELNOR_DRIVE_D", dir.host("drive").c_str(), 1);
        dos_init_drives();
    }
    void TearDown() override {
        ::unsetenv("ZELNOR_DRIVE_D");
        dos_init_drives();
    }
    void link(const std::string& target, const std::string& rel) {
        ASSERT_EQ(::symlink(target.c_str(), dir.host(rel).c_str()), 0) << rel;
    }
    DosTempDir dir;
};

TEST_F(HostLinks, PathsOutOfTheRootAreRefused) {
    struct Case {
        const char* what;
        int error;
        int (*op)();
    };
    const Case cases[] = {
        {"delete through a dir link", 5, [] { return result(dos_unlink("D:\\OUTDIR\\VICTIM.TXT")); }},
        {"delete through a relative link", 5, [] { return result(dos_unlink("D:\\OUTREL\\VICTIM.TXT")); }},
        {"delete a file link", 5, [] { return result(dos_unlink("D:\\OUTFILE.TXT")); }},
        {"delete a chained link", 5, [] { return result(dos_unlink("D:\\SUB\\CHAIN.TXT")); }},
        {"delete through a link to a link", 5, [] { return result(dos_unlink("D:\\SUB\\HOP\\VICTIM.TXT")); }},
        {"overwrite a file link", 5, [] { return create("D:\\OUTFILE.TXT", false); }},
        {"overwrite through a dir link", 5, [] { return create("D:\\OUTDIR\\VICTIM.TXT", false); }},
        {"create through a dir link", 5, [] { return create("D:\\OUTDIR\\NEW.TXT", true); }},
        {"create through a dangling link", 5, [] { return create("D:\\DANGLE.TXT", false); }},
        {"open a file link to write", 5, [] { return open_close("D:\\OUTFILE.TXT", DOS_O_RDWR); }},
        {"open a file link to read", 5, [] { return open_close("D:\\OUTFILE.TXT", DOS_O_RDONLY); }},
        {"read through a chain", 5, [] { return open_close("D:\\SUB\\CHAIN.TXT", DOS_O_RDONLY); }},
        {"rename out of a dir link", 5, [] { return result(dos_rename("D:\\OUTDIR\\VICTIM.TXT", "D:\\GOT.TXT")); }},
        {"rename into a dir link", 5, [] { return result(dos_rename("D:\\ROOT.TXT", "D:\\OUTDIR\\ROOT.TXT")); }},
        {"rename a file link", 5, [] { return result(dos_rename("D:\\OUTFILE.TXT", "D:\\MINE.TXT")); }},
        {"replace a file link", 5, [] { return result(dos_replace("D:\\ROOT.TXT", "D:\\OUTFILE.TXT")); }},
        {"make a dir through a link", 5, [] { return result(dos_mkdir("D:\\OUTDIR\\MADE")); }},
        {"remove a dir through a link", 5, [] { return result(dos_rmdir("D:\\OUTDIR\\EMPTY")); }},
        {"enter a dir link", 5, [] { return result(dos_chdir("D:\\OUTDIR")); }},
        {"a link to itself", 3, [] { return open_close("D:\\LOOP.TXT", DOS_O_RDONLY); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.op(), c.error) << c.what;
    int err = 0;
    EXPECT_TRUE(listing("D:\\OUTDIR\\*.*", &err).empty());
    EXPECT_EQ(err, 5);
    // Nothing outside changed, nothing new there, and the link's names are
    // not listed as files of the drive.
    EXPECT_EQ(dir.read("outside/VICTIM.TXT"), "victim");
    EXPECT_EQ(dir.read("outside/SECRET.TXT"), "secret");
    EXPECT_TRUE(dir.exists("outside/EMPTY"));
    EXPECT_FALSE(dir.exists("outside/NEW.TXT"));
    EXPECT_FALSE(dir.exists("outside/MADE"));
    EXPECT_FALSE(dir.exists("outside/ROOT.TXT"));
    EXPECT_EQ(dir.read("drive/ROOT.TXT"), "root");
    const std::set<std::string> shown = listing("D:\\*.*");
    EXPECT_EQ(shown, (std::set<std::string>{"ABSIN.TXT", "INDIR", "INFILE.TXT", "ROOT.TXT", "SUB"}));
    EXPECT_EQ(listing("D:\\SUB\\*.*"), (std::set<std::string>{".", "..", "REAL.TXT"}));
}

TEST_F(HostLinks, LinksBeneathTheRootWork) {
    for (const char* path : {"D:\\INFILE.TXT", "D:\\ABSIN.TXT", "D:\\INDIR\\REAL.TXT"}) {
        const int h = dos_open(path, DOS_O_RDONLY);
        ASSERT_GE(h, 0) << path << ": " << dos_error;
        char buf[8] = {};
        EXPECT_EQ(dos_read(h, buf, sizeof buf), 4) << path;
        EXPECT_EQ(std::string(buf), "real") << path;
        dos_close(h);
    }
    EXPECT_TRUE(dos_same_file("D:\\INFILE.TXT", "D:\\SUB\\REAL.TXT"));
    EXPECT_EQ(listing("D:\\INDIR\\*.*"), (std::set<std::string>{".", "..", "REAL.TXT"}));
    // Overwriting through a link writes the file it names.
    EXPECT_EQ(create("D:\\ABSIN.TXT", false), 0);
    EXPECT_EQ(dir.read("drive/SUB/REAL.TXT"), "X");
    EXPECT_EQ(create("D:\\INDIR\\NEW.TXT", true), 0);
    EXPECT_EQ(dir.read("drive/SUB/NEW.TXT"), "X");
    ASSERT_EQ(dos_chdir("D:\\INDIR"), 0);
    EXPECT_EQ(open_close("D:NEW.TXT", DOS_O_RDONLY), 0);
    EXPECT_EQ(open_close("D:..\\ROOT.TXT", DOS_O_RDONLY), 0);
    // Deleting or renaming a link removes or moves the link, never its file.
    EXPECT_EQ(dos_unlink("D:\\INFILE.TXT"), 0);
    EXPECT_EQ(dir.read("drive/SUB/REAL.TXT"), "X");
    EXPECT_EQ(dos_rename("D:\\ABSIN.TXT", "D:\\SUB\\ABS.TXT"), 0);
    EXPECT_EQ(dir.read("drive/SUB/ABS.TXT"), "X");
    EXPECT_EQ(dir.read("drive/SUB/REAL.TXT"), "X");
}

}  // namespace
