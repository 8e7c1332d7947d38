// zelnor-db load reads its file a line at a time, twice: records that
// straddle the reads arrive whole, a bad line anywhere (far past the first
// read too) stores nothing, a run without a line end is refused instead of
// being gathered, and a good load after a refused one stores every record.
#include "tests/dbengine/db_support.h"
#include "tests/tools/tool_run.h"

#include "catalog/cat_schema.h"

#include <cctype>
#include <fstream>
#include <string>

namespace {

ToolRun run(const std::string& args) { return tool_run(args); }

// Record n: a file record of disk n / 100 with a name and a size, LF ended.
std::string record(int n) {
    std::string f[CAT_FIELD_COUNT];
    f[CAT_DISKNO] = std::to_string(n / 100 + 1);
    f[CAT_DISKTRAY] = "1";
    f[CAT_FILENAME] = "F" + std::to_string(n) + ".DAT";
    f[CAT_SIZE] = std::to_string(n * 37);
    f[CAT_REC_TYPE] = "R";
    std::string line;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) line += (i ? "\t" : "") + f[i];
    return line + "\n";
}

std::string header() {
    std::string line;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) line += (i ? "\t" : "") + std::string(cat_fields[i].name);
    return line + "\n";
}

// n records (about 40 bytes each, so a few thousand pass several 64 KB reads).
std::string records(int from, int to) {
    std::string s;
    for (int n = from; n < to; ++n) s += record(n);
    return s;
}

class ZelnorDbLoad : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db_test_remove("ZELNOR.DB");
        db_test_remove("ZELNOR.IDX");
        ASSERT_EQ(run("create zelnor").code, 0);
    }
};

TEST_F(ZelnorDbLoad, RecordsAcrossReadsArriveWhole) {
    // CR LF on every third line and no line end after the last one.
    std::string file = header(), want = header();
    for (int n = 0; n < 5000; ++n) {
        std::string line = record(n);
        want += line;
        if (n % 3 == 0) line.insert(line.size() - 1, "\r");
        if (n == 4999) line.pop_back();
        file += line;
    }
    ASSERT_GT(file.size(), 3u * 65536);
    std::ofstream("MANY.TSV", std::ios::binary) << file;
    ToolRun r = run("load zelnor many.tsv");
    ASSERT_EQ(r.code, 0) << r.err;
    r = run("dump zelnor");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(run("check zelnor").code, 0);
    r = run("find zelnor Idex4 F4321.DAT");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, record(4321));
}

// Each bad file is refused with one line naming the place, and changes
// nothing; the good load after them stores everything once.
TEST_F(ZelnorDbLoad, ABadLineAnywhereStoresNothing) {
    std::ofstream("EMPTY.TSV", std::ios::binary) << "";
    ASSERT_EQ(run("load zelnor empty.tsv").code, 0);
    std::ofstream("FIRST.TSV", std::ios::binary) << records(0, 10);
    ASSERT_EQ(run("load zelnor first.tsv").code, 0);
    const auto db_before = db_test_read("ZELNOR.DB"), idx_before = db_test_read("ZELNOR.IDX");
    struct Case {
        const char* file;
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"FEW.TSV", records(10, 4000) + "only\tthree\tfields\n" + records(4000, 4100),
         "few.tsv:3991: 3 fields, want 27"},
        {"LONG.TSV", records(10, 3000) + std::string(70000, 'x') + "\n",
         "long.tsv:2991: line longer than 65536 bytes"},
        {"NUL.TSV", records(10, 2000) + std::string("1\t\0", 3) + "\n", "nul.tsv:1991: NUL byte"},
        {"WIDE.TSV", records(10, 2500) + "1234" + record(1).substr(1), "wide.tsv:2491: field diskno"},
        {"HEADER2.TSV", record(10) + header(), "header2.tsv:2: field diskno has 6 characters"},
    };
    for (const Case& c : cases) {
        std::ofstream(c.file, std::ios::binary) << c.text;
        std::string lower = c.file;
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        const ToolRun r = run("load zelnor " + lower);
        EXPECT_EQ(r.code, 2) << c.file;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.file << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.file << ": " << r.err;
        EXPECT_EQ(db_test_read("ZELNOR.DB"), db_before) << c.file;
        EXPECT_EQ(db_test_read("ZELNOR.IDX"), idx_before) << c.file;
    }
    std::ofstream("REST.TSV", std::ios::binary) << records(10, 3000);
    ToolRun r = run("load zelnor rest.tsv");
    ASSERT_EQ(r.code, 0) << r.err;
    r = run("dump zelnor");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, header() + records(0, 3000));
    EXPECT_EQ(run("check zelnor").code, 0);
}

}  // namespace
