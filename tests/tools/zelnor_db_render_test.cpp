// zelnor-db render: a printer file drawn as PDF after the fact (the default
// LPT1.PRN, labels of a stock, a sheet, another printer type), and the exits
// on bad usage (one line on stderr, code 2, no PDF left).
#include "tests/tools/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// pdfinfo's "Pages" and first "Page size" of a file, as "N WxH".
std::string pages_and_size(const std::string& pdf)
{
    std::string info;
    if (FILE* p = ::popen(("pdfinfo '" + pdf + "' 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            info.append(buf, n);
        ::pclose(p);
    }
    int pages = 0;
    double w = 0, h = 0;
    std::istringstream in(info);
    for (std::string line; std::getline(in, line);) {
        std::sscanf(line.c_str(), "Pages: %d", &pages);
        std::sscanf(line.c_str(), "Page size: %lf x %lf", &w, &h);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d %gx%g", pages, w, h);
    return text;
}

// Two mailing labels of an Epson (6 line ends each) and one line of text.
const std::string two_labels = std::string("\x1b@\0", 3) + "FIRST\r\n\r\n\r\n\r\n\r\n\r\n" +
                               std::string("\x1bG\0", 3) + "SECOND\r\n\r\n\r\n\r\n\r\n\r\n";

class ZelnorDbRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* f : {"LPT1.PRN", "OUT.PDF", "JOB.PRN"})
            fs::remove(f);
        ::unsetenv("ZELNOR_PAPER");
        ::unsetenv("ZELNOR_LABEL_SHEET");
    }
    static void write(const char* name, const std::string& bytes)
    {
        std::ofstream(name, std::ios::binary) << bytes;
    }
};

TEST_F(ZelnorDbRender, DrawsAPrinterFileAsReportOrLabels)
{
    write("LPT1.PRN", two_labels);
    struct Case {
        const char* args;
        const char* want;
    } cases[] = {
        {"--printer epson -o OUT.PDF", "1 612x792"},  // LPT1.PRN on Letter paper
        {"LPT1.PRN --printer 0 --paper a4 -o OUT.PDF", "1 595.276x841.89"},
        {"--printer epson --stock 0 -o OUT.PDF", "2 252x67.5"},
        {"--printer tandy --stock 1 -o OUT.PDF", "1 198x198"},
        {"--printer 3 --stock 0 --sheet 5160,0.5,0 -o OUT.PDF", "1 612x792"},
    };
    for (const Case& c : cases) {
        fs::remove("OUT.PDF");
        const ToolRun r = tool_run(std::string("render ") + c.args);
        EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
        EXPECT_EQ(pages_and_size("OUT.PDF"), c.want) << c.args;
    }
    // Host paths, as every verb takes them: the name as given.
    fs::create_directories("pdfs");
    EXPECT_EQ(tool_run("render ./LPT1.PRN --printer 0 -o " + (fs::current_path() / "pdfs/JOB.PDF").string()).code, 0);
    EXPECT_EQ(pages_and_size("pdfs/JOB.PDF"), "1 612x792");
    // Standard output, for a pipe into lp. Both labels fit the first 5.25-inch
    // label; the line ends after them only begin a blank one, which is no page.
    EXPECT_EQ(tool_run("render --printer 1 --stock 2 -o -").code, 0);
    EXPECT_EQ(pages_and_size("tool.out"), "1 342x90");
}

// The PDF gets exactly the name the user gave, as from any Linux tool: letter
// case, length and blanks kept, never an upper-cased DOS name beside it.
TEST_F(ZelnorDbRender, WritesThePdfUnderTheNameGiven)
{
    fs::remove_all("names");
    fs::create_directories("names");
    struct Back {
        fs::path to = fs::current_path();
        ~Back() { fs::current_path(to); }
    } back;
    fs::current_path("names");  // a directory of this test's files only
    write("LPT1.PRN", two_labels);
    fs::create_directories("out dir");
    const std::string long_name = std::string(100, 'n') + ".pdf";
    const char* names[] = {"label.pdf", "Tray 2 labels.pdf", "out dir/Report.Pdf", "report",
                           long_name.c_str()};
    for (const char* name : names) {
        const ToolRun r = tool_run(std::string("render --printer 0 --stock 0 -o '") + name + "'");
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_EQ(pages_and_size(name), "2 252x67.5") << name;
    }
    // Nothing but those names (and the printer file) was made: no DOS names, no leftovers.
    std::vector<std::string> made;
    for (const auto& e : fs::recursive_directory_iterator("."))
        if (e.is_regular_file() && e.path().extension() != ".out" && e.path().extension() != ".err")
            made.push_back(e.path().lexically_relative(".").string());
    std::sort(made.begin(), made.end());
    std::vector<std::string> want = {"LPT1.PRN", "Tray 2 labels.pdf", "label.pdf", long_name,
                                     "out dir/Report.Pdf", "report"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(made, want);
}

// Rendering again replaces the file (keeping its mode); a write that fails
// says why and leaves the earlier file whole.
TEST_F(ZelnorDbRender, ReplacesTheOutputAndKeepsItWhenAWriteFails)
{
    write("LPT1.PRN", two_labels);
    fs::remove_all("a dir");
    for (const char* f : {"job.pdf", "link.pdf"})
        fs::remove(f);
    ASSERT_EQ(tool_run("render --printer 0 -o job.pdf").code, 0);
    fs::permissions("job.pdf", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(tool_run("render --printer 0 --stock 0 -o job.pdf").code, 0);
    EXPECT_EQ(pages_and_size("job.pdf"), "2 252x67.5");
    EXPECT_EQ(fs::status("job.pdf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Through a link: the file it names is replaced, the link stays.
    fs::create_symlink("job.pdf", "link.pdf");
    ASSERT_EQ(tool_run("render --printer 0 -o link.pdf").code, 0);
    EXPECT_TRUE(fs::is_symlink("link.pdf"));
    EXPECT_EQ(pages_and_size("job.pdf"), "1 612x792");

    const ToolRun full = tool_run("render --printer 0 -o /dev/full");
    EXPECT_EQ(full.code, 2);
    EXPECT_NE(full.err.find("/dev/full: cannot write: disk full"), std::string::npos) << full.err;
    fs::create_directories("a dir");
    const ToolRun dir = tool_run("render --printer 0 -o 'a dir'");
    EXPECT_EQ(dir.code, 2);
    EXPECT_NE(dir.err.find("a dir: cannot write: permission denied, or a directory"),
              std::string::npos)
        << dir.err;
    EXPECT_TRUE(fs::is_directory("a dir"));
    EXPECT_EQ(pages_and_size("job.pdf"), "1 612x792");
}

TEST_F(ZelnorDbRender, BadUsageIsOneLineAndNoPdf)
{
    write("JOB.PRN", two_labels);
    write("EMPTY.PRN", std::string("\x1b@\0", 3));
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"JOB.PRN -o OUT.PDF", "render wants --printer TYPE"},
        {"JOB.PRN --printer 4 -o OUT.PDF", "--printer wants 0-3"},
        {"JOB.PRN --printer 0", "render wants -o OUT.pdf"},
        {"JOB.PRN --printer 0 --stock 3 -o OUT.PDF", "--stock wants 0, 1 or 2"},
        {"JOB.PRN --printer 0 --paper legal -o OUT.PDF", "unknown paper \"legal\""},
        {"JOB.PRN --printer 0 --stock 1 --sheet L9999 -o OUT.PDF", "unknown label sheet"},
        {"JOB.PRN --printer 0 --stock 1 --sheet L7160,x -o OUT.PDF", "not DX,DY"},
        {"JOB.PRN --printer 0 --sheet L7160 -o OUT.PDF", "--sheet wants --stock N"},
        {"NONE.PRN --printer 0 -o OUT.PDF", "NONE.PRN: cannot open: no such file"},
        {"JOB.PRN --printer 0 -o nodir/OUT.PDF", "no such directory: nodir"},
        {"EMPTY.PRN --printer 0 -o OUT.PDF", "prints nothing"},
    };
    for (const Case& c : cases) {
        const ToolRun r = tool_run(std::string("render ") + c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find("zelnor-db: "), 0u) << c.args << ": " << r.err;
        EXPECT_FALSE(fs::exists("OUT.PDF")) << c.args;
    }
}

}  // namespace
