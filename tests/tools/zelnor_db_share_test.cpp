// zelnor-db beside another program and over read-only files: a catalogue
// held by another writer is named as in use on stderr with exit code 3 by
// every verb, and changes in nothing; the verbs that only read work on a
// catalogue without write bits and write nothing to it.
#include "tests/dbengine/db_support.h"
#include "tests/support/held_open.h"

#include "catalog/cat_schema.h"
#include "platform/dos.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Absolute path from the build directory, so the tool is found from whatever directory the tests
// run in.
const std::string tool = std::string(ZELNOR_BINARY_DIR) + "/tools/zelnor-db";

// A file that cannot be opened reads as an empty string, the same as an empty file; files_state
// therefore calls stat first to tell the two apart.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolRun {
    // Stays outside 0 to 255, so a run without an exit status of its own matches no expected code.
    int code = -1;
    std::string out, err;
};

// The shell splits args into words and truncates tool.out and tool.err on each run, so both are
// read back before returning.
ToolRun run_tool(const std::string& args) {
    const int status = std::system((tool + " " + args + " >tool.out 2>tool.err").c_str());
    ToolRun r;
    // A wait status holds the signal in its low 7 bits and the exit code in the next byte: exit 3
    // arrives as 0x0300 and gives 3. A failed system call or a death by signal gives -1.
    r.code = status >= 0 && (status & 0x7f) == 0 ? (status >> 8) & 0xff : -1;
    r.out = slurp("tool.out");
    r.err = slurp("tool.err");
    return r;
}

// Both catalogue files: bytes and modification times.
std::string files_state() {
    // The times catch a rewrite that puts identical bytes back, which comparing contents alone
    // would miss.
    std::string out;
    for (const char* f : {"ZELNOR.DB", "ZELNOR.IDX"}) {
        struct stat st {};
        if (::stat(f, &st) != 0) return std::string("missing ") + f;
        out += slurp(f) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + "|";
    }
    return out;
}

// One TSV line: disk 4/2 "Held" and its file record.
constexpr const char* kTsv =
    "4\t2\tHeld\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tH\tD\n"
    "4\t2\t\t\t\t\t\t\t\t\t\t\t\tHELD.TXT\t\t\t\t\t\t\t\t\t\t\t\t\tR\n";

// Gives each test a fresh catalogue holding the two kTsv records, and makes the files writable
// again afterwards, since one test leaves them at mode 0444.
class ZelnorDbShare : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ::chmod("ZELNOR.DB", 0644);
        ::chmod("ZELNOR.IDX", 0644);
        db_test_remove("ZELNOR.DB");
        db_test_remove("ZELNOR.IDX");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the tool loads it.
        std::ofstream("IN.TSV", std::ios::binary) << kTsv;
        ::mkdir("DISK", 0755);
        std::ofstream("DISK/A.TXT") << "a";
        ASSERT_EQ(run_tool("create zelnor").code, 0);
        const ToolRun r = run_tool("load zelnor IN.TSV");
        ASSERT_EQ(r.code, 0) << r.err;
    }
    void TearDown() override {
        ::chmod("ZELNOR.DB", 0644);
        ::chmod("ZELNOR.IDX", 0644);
        DbTest::TearDown();
    }
};

TEST_F(ZelnorDbShare, EveryVerbNamesACatalogueInUseAndLeavesIt) {
    // Taken before the holder opens the catalogue, so that open must leave bytes and times alone
    // too.
    const std::string before = files_state();
    HeldOpen other([] {
        dos_init_drives();
        return db_open("zelnor") != nullptr;
    });
    // Without a holder the verbs would run normally, and create --force or load could change the
    // files.
    ASSERT_TRUE(other.held());
    for (const char* args : {"create zelnor", "create zelnor --force", "load zelnor IN.TSV",
                             "dump zelnor", "find zelnor Idex1 4", "check zelnor", "stats zelnor",
                             "export zelnor --format csv", "catalogue zelnor DISK/ --disk 9"}) {
        SCOPED_TRACE(args);
        const ToolRun r = run_tool(args);
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("try again"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no catalogue there"), std::string::npos) << r.err;
        // Exactly one newline means one message line, with no usage text after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(files_state(), before);
    }
    other.release();
    // Success after the release ties the earlier refusals to the holder, and HELD.TXT shows the
    // record outlived create --force.
    const ToolRun r = run_tool("dump zelnor");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("HELD.TXT"), std::string::npos);
}

// A reader beside it: zelnor-db reads too, and a writing verb is told "in use".
TEST_F(ZelnorDbShare, ReadingGoesOnBesideAnotherReader) {
    HeldOpen other([] {
        dos_init_drives();
        return db_open_read("zelnor") != nullptr;
    });
    ASSERT_TRUE(other.held());
    EXPECT_EQ(run_tool("check zelnor").code, 0);
    EXPECT_NE(run_tool("dump zelnor").out.find("HELD.TXT"), std::string::npos);
    // SetUp ran this same load with code 0, so the open reader accounts for the 3.
    const ToolRun r = run_tool("load zelnor IN.TSV");
    EXPECT_EQ(r.code, 3) << r.err;
}

TEST_F(ZelnorDbShare, ReadOnlyCatalogueIsReadAndNeverWritten) {
    ASSERT_EQ(::chmod("ZELNOR.DB", 0444), 0);
    ASSERT_EQ(::chmod("ZELNOR.IDX", 0444), 0);
    const std::string before = files_state();
    struct Case {
        const char* args;
        const char* shows;  // on stdout
    };
    const Case cases[] = {
        {"check zelnor", ""},
        {"dump zelnor", "HELD.TXT"},
        {"dump zelnor --index Idex4", "HELD.TXT"},
        {"find zelnor Idex1 4", "Held"},
        {"stats zelnor", "2 records"},
        {"export zelnor --format csv", "HELD.TXT"},
        {"export zelnor --format json", "\"filename\":\"HELD.TXT\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run_tool(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
        EXPECT_EQ(files_state(), before);
    }
    // A writing verb is refused in plain words, never "no catalogue".
    const ToolRun r = run_tool("load zelnor IN.TSV");
    // Nobody holds the catalogue here, so the refusal is 2, distinct from the 3 of a catalogue in
    // use.
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
    EXPECT_EQ(files_state(), before);
}

}  // namespace
