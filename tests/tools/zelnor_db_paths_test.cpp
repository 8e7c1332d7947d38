// zelnor-db's path arguments: every verb takes its database and files as host
// paths (absolute, relative, through "..", with or without .DB) or as DOS
// paths with a drive letter, run from a directory that is not the
// catalogue's; wrong paths are told in plain words.
#include "catalog/cat_schema.h"

#include "tests/tools/tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void spit(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

long entries(const fs::path& dir) {
    return long(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// One TSV record: disk diskno of tray 1, a file record named name.
std::string file_row(const std::string& diskno, const std::string& name) {
    std::string f[CAT_FIELD_COUNT];
    f[CAT_DISKNO] = diskno;
    f[CAT_DISKTRAY] = "1";
    f[CAT_FILENAME] = name;
    f[CAT_REC_TYPE] = "R";
    std::string line;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) line += (i ? "\t" : "") + f[i];
    return line + "\n";
}

// A scratch tree: cat/ holds the catalogue, work/sub/ is where the tool
// runs (never the catalogue's directory), data/ holds input files, disk/ is
// a host directory catalogued as a diskette.
class ZelnorDbPaths : public ::testing::Test {
protected:
    fs::path top = fs::absolute("paths");
    void SetUp() override {
        fs::remove_all(top);
        for (const char* d : {"cat", "work/sub", "data", "disk"}) fs::create_directories(top / d);
        spit(top / "disk" / "GAME.EXE", "MZ");
        spit(top / "data" / "rows.tsv", file_row("7", "ONE.TXT"));
        spit(top / "data" / "more rows.tsv", file_row("8", "TWO.TXT"));
    }
    void TearDown() override { fs::remove_all(top); }

    // Runs the tool in dir (relative to top) with a shell word list; stdout
    // and stderr go to files outside the tree the verbs see.
    ToolRun run(const std::string& dir, const std::string& args, const std::string& env = "") {
        return tool_run(args, "cd '" + (top / dir).string() + "' && " + env, top.string());
    }
};

// Each form names cat/ZELNOR and data/; the verbs run in dir.
struct Form {
    const char* what;
    const char* dir;   // relative to the scratch tree
    std::string base;  // the database, as the user types it
    std::string rows;  // data/rows.tsv
    std::string more;  // data/more rows.tsv (a long host name)
    std::string env;   // variables the form needs
};

TEST_F(ZelnorDbPaths, EveryVerbTakesEveryPathForm) {
    const std::string t = top.string();
    const Form forms[] = {
        {"absolute", "work", t + "/cat/zelnor", t + "/data/rows.tsv", "'" + t + "/data/more rows.tsv'", ""},
        {"absolute with .DB", "work", t + "/cat/ZELNOR.DB", t + "/data/rows.tsv", "'" + t + "/data/more rows.tsv'", ""},
        {"relative", "work", "../cat/zelnor", "../data/rows.tsv", "'../data/more rows.tsv'", ""},
        {"../ twice, .db", "work/sub", "../../cat/zelnor.db", "../../data/ROWS.TSV", "'../../data/more rows.tsv'", ""},
        {"below the directory", "", "cat/zelnor", "./data/rows.tsv", "'data/more rows.tsv'", ""},
        {"DOS path", "work", "E:\\\\ZELNOR", "F:ROWS.TSV", "'" + t + "/data/more rows.tsv'",
         "ZELNOR_DRIVE_E='" + t + "/cat' ZELNOR_DRIVE_F='" + t + "/data'"},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.what);
        fs::remove(top / "cat" / "ZELNOR.DB");
        fs::remove(top / "cat" / "ZELNOR.IDX");
        auto verb = [&](const std::string& words) { return run(f.dir, words, f.env); };
        ToolRun r = verb("create " + f.base);
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_TRUE(fs::exists(top / "cat" / "ZELNOR.DB"));
        ASSERT_TRUE(fs::exists(top / "cat" / "ZELNOR.IDX"));
        r = verb("create " + f.base);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("exists"), std::string::npos) << r.err;
        EXPECT_EQ(verb("create " + f.base + " --force").code, 0);
        r = verb("load " + f.base + " " + f.rows);
        ASSERT_EQ(r.code, 0) << r.err;
        r = verb("load " + f.base + " " + f.more);
        ASSERT_EQ(r.code, 0) << r.err;
        r = verb("catalogue " + f.base + " " + t + "/disk --disk 9 --tray 1");
        ASSERT_EQ(r.code, 0) << r.err;
        r = verb("dump " + f.base);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("ONE.TXT"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("TWO.TXT"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("GAME.EXE"), std::string::npos) << r.out;
        r = verb("dump " + f.base + " --index Idex4");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_LT(r.out.find("GAME.EXE"), r.out.find("ONE.TXT"));
        r = verb("find " + f.base + " Idex1 8");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("TWO.TXT"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("ONE.TXT"), std::string::npos) << r.out;
        r = verb("check " + f.base);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        r = verb("stats " + f.base);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(" 4 records"), std::string::npos) << r.out;  // 2 loaded, a disk and its file
        r = verb("export " + f.base + " --format json");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("\"filename\":\"GAME.EXE\""), std::string::npos) << r.out;
        // Nothing landed where the tool ran.
        EXPECT_EQ(entries(top), 4);
        EXPECT_EQ(entries(top / "work"), 1);
        EXPECT_EQ(entries(top / "work" / "sub"), 0);
        EXPECT_EQ(entries(top / "cat"), 2);
    }
}

// Wrong paths are told in plain words, the same for every verb, and exit 2.
TEST_F(ZelnorDbPaths, WrongPathsInPlainWords) {
    const std::string t = top.string();
    ASSERT_EQ(run("work", "create ../cat/zelnor").code, 0);
    const char* verbs[] = {"load %s ../data/rows.tsv", "dump %s", "find %s Idex1 7",
                           "check %s", "stats %s", "export %s --format csv",
                           "catalogue %s ../disk", "create %s"};
    struct Case {
        std::string base;
        std::string says;
    };
    const Case cases[] = {
        {t + "/nodir/zelnor", "no such directory: " + t + "/nodir"},
        {"../data/rows.tsv/zelnor", "not a directory: ../data/rows.tsv"},
        {"../cat/", "not a file name: ../cat/"},
        {"../cat/catalogue-of-games", "not a database name: ../cat/catalogue-of-games"},
    };
    for (const char* v : verbs)
        for (const Case& c : cases) {
            char words[256];
            std::snprintf(words, sizeof words, v, c.base.c_str());
            const ToolRun r = run("work", words);
            EXPECT_EQ(r.code, 2) << words;
            EXPECT_NE(r.err.find("zelnor-db: " + c.says), std::string::npos) << words << ": " << r.err;
            EXPECT_EQ(r.err.find("db_error"), std::string::npos) << words << ": " << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << words << ": " << r.err;
        }
    // A database that is not there; a file that is not there.
    for (const char* v : verbs) {
        if (std::string(v).rfind("create", 0) == 0) continue;
        char words[256];
        std::snprintf(words, sizeof words, v, "../cat/other");
        const ToolRun r = run("work", words);
        EXPECT_EQ(r.code, 2) << words;
        EXPECT_NE(r.err.find("no such database: ../cat/other"), std::string::npos) << words << r.err;
    }
    ToolRun r = run("work", "load ../cat/zelnor ../data/none.tsv");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot open ../data/none.tsv: no such file"), std::string::npos) << r.err;
    r = run("work", "load ../cat/zelnor ../nodir/rows.tsv");
    EXPECT_NE(r.err.find("no such directory: ../nodir"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(top / "cat" / "OTHER.DB"));
    EXPECT_TRUE(fs::is_empty(top / "work" / "sub"));
}

}  // namespace
