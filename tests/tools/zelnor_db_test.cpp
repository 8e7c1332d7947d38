// zelnor-db and the catalogue schema: the exact files of a new catalogue and
// of a tiny one (fixtures derived by hand), every verb, and the exits on bad
// input (one line on stderr, code 2, nothing stored lost).
#include "tests/dbengine/db_support.h"

#include "catalog/cat_schema.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <string>

namespace {

const std::string tool = std::string(ZELNOR_BINARY_DIR) + "/tools/zelnor-db";

std::string fixture(const char* name) {
    return std::string(ZELNOR_SOURCE_DIR) + "/tests/tools/fixtures/" + name;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct ToolRun {
    int code = -1;
    std::string out, err;
};

// Runs the tool with arguments (a shell word list) in the scratch directory.
ToolRun run(const std::string& args) {
    const std::string cmd = tool + " " + args + " >tool.out 2>tool.err";
    const int status = std::system(cmd.c_str());
    ToolRun r;
    r.code = status >= 0 && (status & 0x7f) == 0 ? (status >> 8) & 0xff : -1;
    r.out = slurp("tool.out");
    r.err = slurp("tool.err");
    return r;
}

int lines(const std::string& s) {
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

// One TSV line of 27 fields from a few set ones.
std::string row(std::initializer_list<std::pair<CatField, const char*>> set) {
    std::string f[CAT_FIELD_COUNT];
    for (const auto& [k, v] : set)
        f[k] = v;
    std::string line;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i)
        line += (i ? "\t" : "") + f[i];
    return line + "\n";
}

std::string header_line() {
    std::string line;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i)
        line += (i ? "\t" : "") + std::string(cat_fields[i].name);
    return line + "\n";
}

class ZelnorDb : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db_test_remove("ZELNOR.DB");
        db_test_remove("ZELNOR.IDX");
    }
};

TEST_F(ZelnorDb, NewCatalogueBytes) {
    ASSERT_EQ(cat_schema_create("zelnor", nullptr), 0) << db_error;
    const auto db = db_test_read("ZELNOR.DB"), idx = db_test_read("ZELNOR.IDX");
    EXPECT_EQ(db, db_test_fixture(fixture("new_catalogue.db.hex")));
    EXPECT_EQ(idx, db_test_fixture(fixture("new_catalogue.idx.hex")));
    // The tool makes the same files.
    db_test_remove("ZELNOR.DB");
    db_test_remove("ZELNOR.IDX");
    const ToolRun r = run("create zelnor");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(db_test_read("ZELNOR.DB"), db);
    EXPECT_EQ(db_test_read("ZELNOR.IDX"), idx);
}

TEST_F(ZelnorDb, TinyCatalogueDataBytes) {
    ASSERT_EQ(cat_schema_create("zelnor", nullptr), 0);
    DbHandle* db = db_open("zelnor");
    ASSERT_NE(db, nullptr);
    std::string f[CAT_FIELD_COUNT];
    auto add = [&] {
        const char* v[CAT_FIELD_COUNT];
        for (int i = 0; i < CAT_FIELD_COUNT; ++i)
            v[i] = f[i].c_str();
        ASSERT_EQ(db_add(db, nullptr, v), 1);
    };
    f[CAT_DISKNO] = "1";
    f[CAT_DISKTRAY] = "2";
    f[CAT_DISKTITLE] = "T";
    f[CAT_HEADER] = "H";
    f[CAT_REC_TYPE] = "D";
    add();
    f[CAT_DISKTITLE] = f[CAT_HEADER] = "";
    f[CAT_REC_TYPE] = "R";
    f[CAT_FILENAME] = "A.TXT";
    add();
    f[CAT_FILENAME] = "B";
    add();
    IndexHandle* idex4 = idx_get(db, "Idex4");
    ASSERT_NE(idex4, nullptr);
    const char* key[] = {"a.txt", "R"};  // case ignored
    ASSERT_EQ(db_find(db, idex4, key), 2);
    ASSERT_EQ(db_delete(db, idex4), 1);
    f[CAT_FILENAME] = "CD";
    add();
    EXPECT_EQ(db_test_faults(db), "");
    ASSERT_EQ(db_close(db), 1);
    EXPECT_EQ(db_test_read("ZELNOR.DB"), db_test_fixture(fixture("tiny_catalogue.db.hex")));
}

TEST_F(ZelnorDb, Verbs) {
    ASSERT_EQ(run("create zelnor").code, 0);
    const std::string tsv =
        header_line() +
        row({{CAT_DISKNO, "2"}, {CAT_DISKTRAY, "1"}, {CAT_DISKTITLE, "Games"},
             {CAT_HEADER, "H"}, {CAT_REC_TYPE, "D"}}) +
        row({{CAT_DISKNO, "2"}, {CAT_DISKTRAY, "1"}, {CAT_FILENAME, "doom.exe"},
             {CAT_REC_TYPE, "R"}}) +
        row({{CAT_DISKNO, "1"}, {CAT_DISKTRAY, "1"}, {CAT_DISKTITLE, "Tools"},
             {CAT_HEADER, "H"}, {CAT_REC_TYPE, "S"}});
    spit("IN.TSV", tsv);
    ToolRun r = run("load zelnor in.tsv");
    ASSERT_EQ(r.code, 0) << r.err;
    r = run("dump zelnor");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, tsv);  // data-file order, with the header line
    r = run("dump zelnor --index idex3");
    ASSERT_EQ(r.code, 0) << r.err;
    // By title: the file record (empty title and header) first, then Games, Tools.
    EXPECT_EQ(lines(r.out), 4);
    EXPECT_LT(r.out.find("doom.exe"), r.out.find("Games"));
    EXPECT_LT(r.out.find("Games"), r.out.find("Tools"));
    r = run("find zelnor Idex4 DOOM.EXE r");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, row({{CAT_DISKNO, "2"}, {CAT_DISKTRAY, "1"}, {CAT_FILENAME, "doom.exe"},
                          {CAT_REC_TYPE, "R"}}));
    r = run("find zelnor Idex1 2");  // key prefix: every record of disk 2
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.out), 2);
    r = run("find zelnor Idex1 3");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    r = run("check zelnor");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    r = run("stats zelnor");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("3 records"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tree height"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Idex1a"), std::string::npos) << r.out;
    r = run("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("drive C: is the current directory"), std::string::npos);
}

TEST_F(ZelnorDb, CheckReportsBrokenInvariants) {
    ASSERT_EQ(run("create zelnor").code, 0);
    spit("IN.TSV", row({{CAT_DISKNO, "1"}, {CAT_HEADER, "H"}}) +
                       row({{CAT_DISKNO, "2"}, {CAT_HEADER, "H"}}));
    ASSERT_EQ(run("load zelnor in.tsv").code, 0);
    // The second record's length word (at 205 + 2 + 29) made a free area's:
    // the data file now has a hole no free-space entry names, and eleven
    // index entries that name no record.
    std::vector<uint8_t> b = db_test_read("ZELNOR.DB");
    ASSERT_EQ(db_test_i16(b, 236), 29);
    b[236] = uint8_t(-29);
    b[237] = 0xff;
    db_test_write("ZELNOR.DB", b);
    const ToolRun r = run("check zelnor");
    EXPECT_EQ(r.code, 1);
    EXPECT_GE(lines(r.out), 12) << r.out;
    EXPECT_NE(r.out.find("no offset entry"), std::string::npos) << r.out;
}

// A record read by its format alone must hold its 27 fields (with at most 2
// slack bytes after the last), even when indexes made again over it agree
// with what a read of it gives.
TEST_F(ZelnorDb, CheckCountsTheFieldsOfEveryRecord) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>& b);
        const char* fault;
    };
    const Case cases[] = {
        {"a terminator made a letter: 26 of 27 fields",
         [](std::vector<uint8_t>& b) { b[205 + 2 + 1] = 'X'; },
         "holds 26 of its 27 fields"},
        {"3 bytes after the last field",
         [](std::vector<uint8_t>& b) {
             const size_t last = b.size() - 2 - size_t(db_test_i16(b, 236));
             ASSERT_EQ(last, 236u);
             b[236] = uint8_t(b[236] + 3);
             b.insert(b.end(), {'a', 'b', 'c'});
         },
         "3 bytes after its last field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db_test_remove("ZELNOR.DB");
        db_test_remove("ZELNOR.IDX");
        ASSERT_EQ(run("create zelnor").code, 0);
        spit("IN.TSV", row({{CAT_DISKNO, "1"}, {CAT_HEADER, "H"}}) +
                           row({{CAT_DISKNO, "2"}, {CAT_HEADER, "H"}}));
        ASSERT_EQ(run("load zelnor in.tsv").code, 0);
        std::vector<uint8_t> b = db_test_read("ZELNOR.DB");
        ASSERT_EQ(db_test_i16(b, 205), 29);
        c.damage(b);
        db_test_write("ZELNOR.DB", b);
        // The indexes made again from the damaged file, as a new index file
        // of the engine makes them: they agree with the record as read.
        DbHandle* db = db_open("zelnor");
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db_new_index_file(db, 512, 1), 1);
        ASSERT_EQ(cat_schema_make_indexes(db, nullptr), 0);
        ASSERT_EQ(db_close(db), 1);
        const ToolRun r = run("check zelnor");
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find(c.fault), std::string::npos) << r.out;
        EXPECT_EQ(lines(r.out), 1) << "the field count alone is wrong: " << r.out;
    }
}

// A walk that meets damage says where on stderr and exits 4; the records
// before it are written. The offset is the first area the walk reaches in
// the zeroed block, found here from the undamaged file's own layout.
// A catalogue of 60 summary disks, enough for several data and index blocks.
void load_sixty_disks() {
    ASSERT_EQ(run("create zelnor").code, 0);
    std::string tsv;
    for (int i = 1; i <= 60; ++i) {
        const std::string n = std::to_string(i);
        tsv += row({{CAT_DISKNO, n.c_str()}, {CAT_DISKTITLE, "A diskette of some length"},
                    {CAT_HEADER, "H"}, {CAT_REC_TYPE, "S"}});
    }
    spit("IN.TSV", tsv);
    ASSERT_EQ(run("load zelnor in.tsv").code, 0);
}

TEST_F(ZelnorDb, DumpAndExportStopLoudlyAtDamage) {
    ASSERT_NO_FATAL_FAILURE(load_sixty_disks());
    std::vector<uint8_t> b = db_test_read("ZELNOR.DB");
    ASSERT_GT(b.size(), 2048u);
    // Records starting before the block are written (the last, reaching into
    // it, keeps its length word); the walk stops at the next area's.
    size_t at = 205, before = 0;
    for (; at < 1024; ++before)
        at += 2 + size_t(db_test_i16(b, at));
    std::fill(b.begin() + 1024, b.begin() + 1536, 0);
    db_test_write("ZELNOR.DB", b);
    const std::string where = "at byte " + std::to_string(at) + " of the data file";
    struct Case {
        const char* args;
        int header_lines;
    };
    for (const Case& c : {Case{"dump zelnor", 1}, Case{"export zelnor --format csv", 1},
                          Case{"export zelnor --format json", 0}}) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, 4) << r.err;
        EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("after " + std::to_string(before) + " records"),
                  std::string::npos) << r.err;
        EXPECT_EQ(lines(r.out), c.header_lines + int(before));
    }
    // By an index: the first entry naming a record in the block.
    const ToolRun r = run("dump zelnor --index Idex1");
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("stopped at damaged data at byte "), std::string::npos) << r.err;
}

// A leaf whose link to the next (or previous) leaf is lost must not end a walk
// by an index quietly, as if the entries after it were gone.
TEST_F(ZelnorDb, AWalkByAnIndexThatLosesALeafLinkFailsLoudly) {
    ASSERT_NO_FATAL_FAILURE(load_sixty_disks());
    const std::vector<uint8_t> idx = db_test_read("ZELNOR.IDX");
    const std::vector<uint8_t> dbf = db_test_read("ZELNOR.DB");
    const char* indexes[] = {"Idex1", "Idex2", "Idex3", "Idex5", "Idex7"};
    std::map<std::string, int> whole;
    for (const char* ix : indexes)
        whole[ix] = lines(run(std::string("dump zelnor --index ") + ix).out);
    constexpr size_t block = 512;
    int leaves = 0, caught = 0;
    for (size_t at = block; at + block <= idx.size(); at += block) {
        const bool leaf = idx[at] == 0xFF && idx[at + 1] == 0xFF && idx[at + 2] == 0xFF &&
                          idx[at + 3] == 0xFF;
        if (!leaf) continue;
        for (const size_t link : {size_t(4), size_t(8)}) {
            if (!(idx[at + link] | idx[at + link + 1] | idx[at + link + 2] | idx[at + link + 3]))
                continue;
            ++leaves;
            std::vector<uint8_t> damaged = idx;
            std::fill(damaged.begin() + long(at + link), damaged.begin() + long(at + link + 4), 0);
            db_test_write("ZELNOR.IDX", damaged);
            db_test_write("ZELNOR.DB", dbf);
            for (const char* ix : indexes) {
                SCOPED_TRACE("leaf at " + std::to_string(at) + " link " + std::to_string(link) +
                             " " + ix);
                const ToolRun r = run(std::string("dump zelnor --index ") + ix);
                if (r.code == 0) {
                    EXPECT_EQ(lines(r.out), whole[ix]) << "a walk ended early without a word";
                } else {
                    ++caught;
                    EXPECT_FALSE(r.err.empty());
                }
            }
        }
    }
    db_test_write("ZELNOR.IDX", idx);
    EXPECT_GE(leaves, 4);
    EXPECT_GT(caught, 0);
}

TEST_F(ZelnorDb, BadInputExitsWithOneLineAndKeepsTheData) {
    ASSERT_EQ(run("create zelnor").code, 0);
    spit("GOOD.TSV", row({{CAT_DISKNO, "1"}, {CAT_HEADER, "H"}}));
    ASSERT_EQ(run("load zelnor good.tsv").code, 0);
    const auto before = db_test_read("ZELNOR.DB");
    spit("FEW.TSV", row({{CAT_DISKNO, "2"}}) + "only\tthree\tfields\n");
    spit("LONG.TSV", row({{CAT_DISKNO, "1234"}}));
    spit("NOTDB.DB", "this is not a database\n");
    spit("NOTDB.IDX", "nor is this\n");
    struct Case {
        const char* args;
        const char* says;  // part of the one stderr line
    };
    const Case cases[] = {
        {"load zelnor missing.tsv", "cannot open"},
        {"load zelnor few.tsv", "few.tsv:2: 3 fields, want 27"},
        {"load zelnor long.tsv", "field diskno has 4 characters, at most 3"},
        {"load nosuch good.tsv", "no such database: nosuch"},
        {"dump notdb", "I/O error"},
        {"dump zelnor --index nosuch", "UNKNOWN index"},
        {"find zelnor Idex1 1 2 3 4", "has 3 key fields"},
        {"create zelnor", "exists"},
        {"create toolongname", "not a database name: toolongname"},
        {"frobnicate zelnor", "unknown verb"},
        {"dump", "missing verb or BASE"},
        {"--buffers 1 dump zelnor", "--buffers"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_EQ(lines(r.err), 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_EQ(db_test_read("ZELNOR.DB"), before);
    EXPECT_EQ(run("check zelnor").code, 0);
}

// Bytes < 0x20 other than the TSV's tab and newline, DEL, or a C1 control
// (U+0080-U+009F, as UTF-8 C2 80-9F): anything a terminal would act on.
std::string control_bytes(const std::string& out) {
    std::string found;
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        const bool c1 = c == 0xC2 && i + 1 < out.size() &&
                        (static_cast<unsigned char>(out[i + 1]) & 0xE0) == 0x80;
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || c1)
            found += std::to_string(c) + " at " + std::to_string(i) + "; ";
    }
    return found;
}

// A file name that sets a terminal's title (ESC ] 0 ; PWN BEL), a title
// holding CSI, carriage return, backspace and DEL, and an index name reach
// the terminal as their code page 437 glyphs, and what dump writes loads
// back byte for byte.
TEST_F(ZelnorDb, DumpAndFindShowControlBytesAsGlyphs) {
    ASSERT_EQ(cat_schema_create("zelnor", nullptr), 0);
    DbHandle* db = db_open("zelnor");
    ASSERT_NE(db, nullptr);
    std::string f[CAT_FIELD_COUNT];
    f[CAT_DISKNO] = "1";
    f[CAT_FILENAME] = "\x1b]0;PWN\x07";
    f[CAT_DISKTITLE] = "\x1b[2J\r\b\x7f\x9b" "1m\x82t\xe9";
    f[CAT_REC_TYPE] = "R";
    const char* v[CAT_FIELD_COUNT];
    for (int i = 0; i < CAT_FIELD_COUNT; ++i)
        v[i] = f[i].c_str();
    ASSERT_EQ(db_add(db, nullptr, v), 1);
    const char* on_name[] = {"filename", nullptr};
    ASSERT_EQ(idx_create(db, "\x1b]0;IX\x07", on_name), 1) << db_error;
    ASSERT_EQ(db_close(db), 1);
    // An index name from the file is shown the same way by stats.
    const ToolRun stats = run("stats zelnor");
    ASSERT_EQ(stats.code, 0) << stats.err;
    EXPECT_EQ(control_bytes(stats.out), "");
    EXPECT_NE(stats.out.find("\u2190]0;IX\u2022"), std::string::npos) << stats.out;

    // ESC is the left arrow, BEL the bullet, CR and BS the inverse circle and
    // inverse bullet, DEL the house, 9B the cent sign, 82 e-acute, E9 theta.
    const std::string name = "\u2190]0;PWN\u2022";
    const std::string title = "\u2190[2J\u266a\u25d8\u2302\u00a21m\u00e9t\u0398";
    for (const char* args : {"dump zelnor", "dump zelnor --index Idex4", "find zelnor Idex1 1"}) {
        const ToolRun r = run(args);
        ASSERT_EQ(r.code, 0) << args << ": " << r.err;
        EXPECT_EQ(control_bytes(r.out), "") << args;
        EXPECT_NE(r.out.find(name), std::string::npos) << args << ": " << r.out;
        EXPECT_NE(r.out.find(title), std::string::npos) << args << ": " << r.out;
    }
    // The user finds it by the name as the terminal showed it.
    const ToolRun found = run("find zelnor Idex4 '" + name + "' R");
    ASSERT_EQ(found.code, 0) << found.err;
    EXPECT_EQ(lines(found.out), 1);

    // The dump loaded into a new catalogue gives the same bytes back.
    const ToolRun dump = run("dump zelnor");
    spit("COPY.TSV", dump.out);
    ASSERT_EQ(run("create copy").code, 0);
    const ToolRun load = run("load copy copy.tsv");
    ASSERT_EQ(load.code, 0) << load.err;
    db = db_open("copy");
    ASSERT_NE(db, nullptr);
    IndexHandle* idex4 = idx_get(db, "Idex4");
    const char* key[] = {f[CAT_FILENAME].c_str(), "R", nullptr};
    ASSERT_EQ(db_find(db, idex4, key), 2);
    char buf[600];
    char* got[CAT_FIELD_COUNT + 1] = {};
    ASSERT_EQ(db_read(db, idex4, got, buf, int(sizeof buf)), 1);
    EXPECT_EQ(std::string(got[CAT_DISKTITLE]), f[CAT_DISKTITLE]);
    ASSERT_EQ(db_close(db), 1);
    db_test_remove("COPY.DB");
    db_test_remove("COPY.IDX");
}

// The database utilities' rebuild: copy without holes, destroy, rename,
// then a new index file with the eleven indexes made again.
TEST_F(ZelnorDb, RebuildThroughCopyRenameAndNewIndexFile) {
    ASSERT_EQ(cat_schema_create("zelnor", nullptr), 0);
    DbHandle* db = db_open("zelnor");
    ASSERT_NE(db, nullptr);
    std::string f[CAT_FIELD_COUNT];
    const char* v[CAT_FIELD_COUNT];
    for (int d = 0; d < 40; ++d) {
        for (int i = 0; i < CAT_FIELD_COUNT; ++i)
            f[i].clear();
        f[CAT_DISKNO] = std::to_string(d);
        f[CAT_DISKTITLE] = "Disk " + std::to_string(d * 7 % 40);
        f[CAT_HEADER] = "H";
        f[CAT_REC_TYPE] = "S";
        for (int i = 0; i < CAT_FIELD_COUNT; ++i)
            v[i] = f[i].c_str();
        ASSERT_EQ(db_add(db, nullptr, v), 1);
    }
    IndexHandle* idex1 = idx_get(db, "Idex1");
    ASSERT_EQ(db_first(db, idex1), 1);
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(db_delete(db, idex1), 1);
    ASSERT_EQ(db_close(db), 1);
    const ToolRun before = run("dump zelnor --index Idex3");
    ASSERT_EQ(before.code, 0);

    int progress = 0;
    static int* seen = nullptr;
    seen = &progress;
    db_set_progress([](int32_t n) { *seen = n; });
    ASSERT_EQ(db_copy("zelnor", "zelnor1", nullptr, 0), 1) << db_error;
    db_set_progress(nullptr);
    EXPECT_EQ(progress, 25);  // one call per record copied
    ASSERT_EQ(db_destroy("zelnor"), 1);
    ASSERT_EQ(db_rename("zelnor1", "zelnor"), 1);
    db = db_open("zelnor");
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_error, 0);
    ASSERT_EQ(db_new_index_file(db, 512, 1), 1);
    int made = 0;
    static int* count = nullptr;
    count = &made;
    ASSERT_EQ(cat_schema_make_indexes(db, [](int n) { *count = n; }), 0) << db_error;
    EXPECT_EQ(made, 11);
    DbStats s;
    ASSERT_EQ(db_stats(db, s), 1);
    EXPECT_EQ(s.records, 25);
    EXPECT_EQ(s.free_areas, 0);
    ASSERT_EQ(s.indexes.size(), 12u);
    for (int i = 1; i <= cat_index_count; ++i) {
        EXPECT_EQ(s.indexes[size_t(i)].number, i);
        EXPECT_EQ(s.indexes[size_t(i)].name, cat_indexes[i - 1].name);
        EXPECT_EQ(s.indexes[size_t(i)].keys, 25);
    }
    EXPECT_EQ(db_test_faults(db), "");
    ASSERT_EQ(db_close(db), 1);
    const ToolRun after = run("dump zelnor --index Idex3");
    ASSERT_EQ(after.code, 0);
    EXPECT_EQ(after.out, before.out);
}

}  // namespace
