// Whole-database operations: file names, create/open/close/destroy/rename/
// copy, index definition, positioning rules, and every error code reached by
// a real bad input.
#include "tests/dbengine/db_support.h"

#include "dbengine/db_int.h"
#include "platform/dos.h"

#include <functional>
#include <string>

namespace {

// Runs the database calls against real files and checks the return value together with db_error,
// since some calls succeed and still leave a code there. Most tests build a database with make,
// drive it through a handle and index handles, and finish with db_test_faults or file sizes to
// show that the stored state is sound. Moving through an index returns 1 on a record, -2 before
// the first and -3 past the last. Files are removed, overwritten, renamed or copied by name only
// after the handle on them is closed.
class DbApi : public DbTest {};

TEST_F(DbApi, EveryErrorCodeHasItsText) {
    for (int code = 1; code <= 24; ++code)
        EXPECT_FALSE(db_error_message(code).empty()) << "code " << code;
    // Codes 0 and 25 lie just outside the range 1 to 24 and must give an empty text, not fail.
    EXPECT_EQ(db_error_message(0), "");
    EXPECT_EQ(db_error_message(25), "");
    EXPECT_EQ(db_error_message(7), "I/O error ..Possible corrupted Db file");
    EXPECT_EQ(db_error_message(19), "Can't copy database to itself ..");
}

TEST_F(DbApi, FileNames) {
    // The result is ignored because the call fails when the directory exists; the chdir below is
    // what must succeed, as the relative names in the table resolve against C:\DATA.
    dos_mkdir("C:\\DATA");  // may exist from an earlier run
    ASSERT_EQ(dos_chdir("C:\\DATA"), 0);
    struct Case {
        const char* name;
        const char* data;  // null: refused with 16
    };
    // A given extension is checked for length, then replaced: "c:sub/x.dat" starts from the
    // current directory, has its slash turned and its letters raised, and ends as
    // C:\DATA\SUB\X.DB. One ".." from \DATA reaches the root, so "..\z" is accepted while a second
    // ".." has nowhere to go.
    const Case cases[] = {
        {"catalog", "C:\\DATA\\CATALOG.DB"},
        {"catalog.dat", "C:\\DATA\\CATALOG.DB"},
        {"c:sub/x.dat", "C:\\DATA\\SUB\\X.DB"},
        {"\\top\\y", "C:\\TOP\\Y.DB"},
        {"..\\z", "C:\\Z.DB"},
        {".\\w", "C:\\DATA\\W.DB"},
        {"12345678", "C:\\DATA\\12345678.DB"},
        {"123456789", nullptr},      // file part over 8 characters
        {"a.long", nullptr},         // extension over 4 with its dot
        {"..\\..\\q", nullptr},      // above the root
        {"ab:c", nullptr},           // colon not second
        {"sub\\..", nullptr},        // no file name
        {"x*y", nullptr},            // wildcard
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string data, index;
        const bool ok = db_make_paths(c.name, data, index);
        if (!c.data) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(db_error, 16) << c.name;
            // After a refusal nothing is expected of the two output strings, so they are not
            // looked at.
            continue;
        }
        ASSERT_TRUE(ok) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
        // Dropping the three characters of ".DB" leaves the common stem, so both files must share
        // directory and name.
        EXPECT_EQ(index, data.substr(0, data.size() - 3) + ".IDX") << c.name;
    }
    // The directory is 1 + 31 + 1 + 31 + 1 = 65 characters with its backslashes. The file part is
    // just "f", so the 8-character limit on it cannot be the cause of the refusal.
    const std::string deep = "\\" + std::string(31, 'd') + "\\" + std::string(31, 'e') + "\\";
    std::string data, index;
    EXPECT_FALSE(db_make_paths((deep + "f").c_str(), data, index));  // directory over 63
}

TEST_F(DbApi, CreateOpenCloseDestroyRename) {
    DbHandle* db = make("ONE", {"f1", "f2"});
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_test_size("ONE.IDX"), 1024);
    EXPECT_EQ(db_open("one"), nullptr);  // open already (any case)
    EXPECT_EQ(db_error, 3);
    EXPECT_EQ(db_field_count(db), 2);  // the first handle still works
    // An open database cannot be destroyed; the handle has to be closed first, and the refusal
    // must leave it closable.
    EXPECT_EQ(db_destroy("ONE"), -1);
    EXPECT_EQ(db_error, 3);
    ASSERT_EQ(db_close(db), 1);
    // The stale pointer is passed again on purpose: a closed handle must be recognised and
    // answered with error 1.
    EXPECT_EQ(db_close(db), -1);
    EXPECT_EQ(db_error, 1);
    ASSERT_EQ(db_rename("ONE", "TWO"), 1);
    // A size of -1 means the file does not exist, so the rename must have moved the data file and
    // not copied it.
    EXPECT_EQ(db_test_size("ONE.DB"), -1);
    EXPECT_EQ(db_test_size("TWO.IDX"), 1024);
    ASSERT_EQ(db_destroy("TWO"), 1);
    EXPECT_EQ(db_test_size("TWO.DB"), -1);
    EXPECT_EQ(db_test_size("TWO.IDX"), -1);
}

TEST_F(DbApi, RenameKeepsBothFilesWhenTheIndexFileCannotMove) {
    DbHandle* db = make("OLD", {"f"});
    ASSERT_EQ(db_close(db), 1);
    db_test_write("NEW.IDX", {1, 2, 3});  // the index file cannot take the new name
    // Only the index file is blocked here, NEW.DB being free. A rename that moved the data file
    // and stopped would separate the pair, so both old files must still be in place afterwards.
    EXPECT_EQ(db_rename("OLD", "NEW"), -1);
    EXPECT_EQ(db_error, 15);
    EXPECT_EQ(db_test_size("OLD.DB"), 4 + 2);  // N, F and "f" NUL
    EXPECT_EQ(db_test_size("OLD.IDX"), 1024);
    EXPECT_EQ(db_test_size("NEW.DB"), -1);
}

TEST_F(DbApi, MissingIndexFileLeavesThePhysicalIndex) {
    DbHandle* db = make("M", {"f"});
    // Record values carry one entry per field and no terminator, unlike the key field lists, which
    // end with a null pointer.
    const char* v[] = {"x"};
    ASSERT_EQ(db_add(db, nullptr, v), 1);
    ASSERT_EQ(db_add(db, nullptr, v), 1);
    ASSERT_EQ(db_close(db), 1);
    db_test_remove("M.IDX");
    db = db_open("M");
    // The open succeeds and reports 12 at the same time, so a caller has to look at both the
    // handle and db_error.
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_error, 12);
    // With no index file the lookup reports 12; with one present, an unknown name gives 8 instead.
    EXPECT_EQ(idx_get(db, "anything"), nullptr);
    EXPECT_EQ(db_error, 12);
    // The built-in index needs no index file, and its name is matched in any case. It walks the
    // two records added above and then returns -3.
    IndexHandle* p = idx_get(db, "physical index");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(db_first(db, p), 1);
    EXPECT_EQ(db_next(db, p), 1);
    EXPECT_EQ(db_next(db, p), -3);
    // Without an index file there is no free space: storing appends.
    ASSERT_EQ(db_add(db, nullptr, v), 1);
    // And the index file can be made again.
    ASSERT_EQ(db_new_index_file(db, 512, 0), 1);
    const char* keys[] = {"f", nullptr};
    // Three records exist by now, so the fault check that follows covers an index defined on a
    // database that already holds data.
    ASSERT_EQ(idx_create(db, "byF", keys), 1);
    EXPECT_EQ(db_test_faults(db), "");
    ASSERT_EQ(db_close(db), 1);
}

TEST_F(DbApi, IndexNumbersAndNames) {
    DbHandle* db = make("N", {"a", "b"});
    const char* ka[] = {"a", nullptr};
    // Field names are matched in any case, so "B" names field "b". The two names before the null
    // pointer give the key count of 2 checked below.
    const char* kb[] = {"B", "a", nullptr};
    ASSERT_EQ(idx_create(db, "First", ka), 1);
    ASSERT_EQ(idx_create(db, "Second", kb), 1);
    EXPECT_EQ(idx_create(db, "FIRST", kb), -1);
    EXPECT_EQ(db_error, 17);
    EXPECT_EQ(idx_key_count(db, idx_get(db, "second")), 2);
    EXPECT_EQ(db_first(db, idx_get(db, "first")), -3);  // empty index
    ASSERT_EQ(db_close(db), 1);
    // Reopening shows that the index definitions were stored in the file and do not live only in
    // the handle.
    db = db_open("N");
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_error, 0);
    EXPECT_NE(idx_get(db, "First"), nullptr);
    EXPECT_NE(idx_get(db, "Second"), nullptr);
    ASSERT_EQ(db_close(db), 1);
}

TEST_F(DbApi, PositioningAcrossNeighbouringIndexes) {
    DbHandle* db = make("P", {"a", "b"});
    const char* ka[] = {"a", nullptr};
    const char* kb[] = {"b", nullptr};
    ASSERT_EQ(idx_create(db, "IA", ka), 1);  // number 1, stays empty of "zz"
    ASSERT_EQ(idx_create(db, "IB", kb), 1);  // number 2
    IndexHandle* ia = idx_get(db, "IA");
    IndexHandle* ib = idx_get(db, "IB");
    // The two keys are equal apart from case, and the second field, "x" or "y", tells which record
    // a search reached.
    const char* r1[] = {"Apple", "x"};
    const char* r2[] = {"apple", "y"};
    ASSERT_EQ(db_add(db, nullptr, r1), 1);
    ASSERT_EQ(db_add(db, nullptr, r2), 1);
    // Keys differing only in case: either spelling finds the lower address.
    char* f[3];
    char buf[32];
    for (const char* spelling : {"APPLE", "apple"}) {
        const char* k[] = {spelling};
        // Even "apple", which matches the second record letter for letter, must stop on the first
        // one added, whose second field is "x".
        ASSERT_EQ(db_find(db, ia, k), 2) << spelling;
        ASSERT_EQ(db_read(db, ia, f, buf, sizeof buf), 1);
        EXPECT_STREQ(f[1], "x") << spelling;
        EXPECT_EQ(db_key_equals(db, ia, k), 1);
    }
    // Greater than every key of IA while IB has entries: past IA's last.
    const char* zz[] = {"zz"};
    EXPECT_EQ(db_find(db, ia, zz), 3);
    EXPECT_EQ(db_next(db, ia), -3);
    EXPECT_EQ(db_key_equals(db, ia, zz), 0);  // cursor on IB's entry
    // Past the end there is no current record, so size and update answer -3 as well. That is a
    // position and not a failure, which is why db_error stays 0.
    EXPECT_EQ(db_record_size(db, ia, nullptr), -3);
    EXPECT_EQ(db_update(db, ia, r1), -3);
    EXPECT_EQ(db_error, 0);
    EXPECT_EQ(db_prev(db, ia), 1);  // from past the last: the last record
    ASSERT_EQ(db_read(db, ia, f, buf, sizeof buf), 1);
    EXPECT_STREQ(f[1], "y");
    EXPECT_EQ(db_prev(db, ia), 1);
    // Equal keys are ordered by address, so walking back gives "y", then "x", then -2 before the
    // first record.
    EXPECT_EQ(db_prev(db, ia), -2);
    EXPECT_EQ(db_last(db, ib), 1);
    EXPECT_EQ(db_next(db, ib), -3);
    // Mark and return, with the mark following its entry across a delete.
    ASSERT_EQ(db_first(db, ib), 1);  // "x"
    ASSERT_EQ(db_mark(db, ib), 1);
    // Stepping on to "y" first makes the return meaningful: reading "x" afterwards proves that the
    // position came from the mark.
    ASSERT_EQ(db_next(db, ib), 1);
    ASSERT_EQ(db_goto_mark(db, ib), 1);
    ASSERT_EQ(db_read(db, ib, f, buf, sizeof buf), 1);
    EXPECT_STREQ(f[1], "x");
    // Add through an index: it stands on the new record.
    const char* r3[] = {"b", "w"};
    ASSERT_EQ(db_add(db, ib, r3), 1);
    ASSERT_EQ(db_read(db, ib, f, buf, sizeof buf), 1);
    EXPECT_STREQ(f[1], "w");
    EXPECT_EQ(db_test_faults(db), "");
    ASSERT_EQ(db_close(db), 1);
}

TEST_F(DbApi, CopyRebuildsWithoutHoles) {
    DbHandle* db = make("SRC", {"k", "v"});
    const char* ka[] = {"k", nullptr};
    ASSERT_EQ(idx_create(db, "ByK", ka), 1);
    IndexHandle* ix = idx_get(db, "ByK");
    for (int i = 0; i < 50; ++i) {
        // Value lengths run from 0 to 6 (i = 0 gives an empty one, i = 6 six letters), so records
        // and the holes left by deleting them differ in size.
        const std::string k = std::to_string(1000 - i), v(size_t(i % 7), 'v');
        const char* r[] = {k.c_str(), v.c_str()};
        ASSERT_EQ(db_add(db, nullptr, r), 1);
    }
    ASSERT_EQ(db_first(db, ix), 1);
    // The index is positioned once, before the loop. Each delete must therefore leave it on
    // another record, or the next one would fail with 4.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(db_delete(db, ix), 1);
    ASSERT_EQ(db_close(db), 1);
    int seen = 0;
    db_set_progress([](int32_t) {});
    // "src.x" loses its extension and is raised to SRC.DB, so the comparison has to be made on
    // resolved paths and not on the names as typed.
    EXPECT_EQ(db_copy("SRC", "src.x", nullptr, 0), -1);  // same data path
    EXPECT_EQ(db_error, 19);
    db_set_progress(nullptr);
    ASSERT_EQ(db_copy("SRC", "DST", "byk", 0), 1) << db_error;
    DbHandle* d = db_open("DST");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(db_error, 0);
    DbStats s;
    ASSERT_EQ(db_stats(d, s), 1);
    // 50 added less 10 deleted leaves 40. The copy writes live records only, hence no free areas.
    EXPECT_EQ(s.records, 40);
    EXPECT_EQ(s.free_areas, 0);
    IndexHandle* dk = idx_get(d, "ByK");
    ASSERT_NE(dk, nullptr);
    // Counting through the index as well shows that it has one entry for each of the 40 records.
    for (int r = db_first(d, dk); r == 1; r = db_next(d, dk))
        ++seen;
    EXPECT_EQ(seen, 40);
    EXPECT_EQ(db_test_faults(d), "");
    ASSERT_EQ(db_close(d), 1);
}

// A source whose index file cannot be used is still copied whole (a repair
// needs that), and the copy says it has the "Physical Index" only.
TEST_F(DbApi, CopyOfASourceWithoutItsIndexFileSaysSo) {
    DbHandle* db = make("SRC", {"k", "v"});
    const char* ka[] = {"k", nullptr};
    ASSERT_EQ(idx_create(db, "ByK", ka), 1);
    for (int i = 0; i < 20; ++i) {
        const std::string k = std::to_string(i);
        const char* r[] = {k.c_str(), "v"};
        ASSERT_EQ(db_add(db, nullptr, r), 1);
    }
    ASSERT_EQ(db_close(db), 1);
    // The index file exists but holds 512 bytes that are no index, a different case from a missing
    // file; the copy reports 12 for it too.
    db_test_write("SRC.IDX", std::vector<uint8_t>(512, 0xEE));
    ASSERT_EQ(db_copy("SRC", "DST", nullptr, 0), 1);
    EXPECT_EQ(db_error, 12);
    DbHandle* d = db_open("DST");
    ASSERT_NE(d, nullptr);
    // The copy gets a usable index file of its own, so opening it raises no notice. ByK is gone
    // because its definition was held in the overwritten file.
    EXPECT_EQ(db_error, 0);
    EXPECT_EQ(idx_get(d, "ByK"), nullptr);
    DbStats st;
    ASSERT_EQ(db_stats(d, st), 1);
    EXPECT_EQ(st.records, 20);
    EXPECT_EQ(db_test_faults(d), "");
    ASSERT_EQ(db_close(d), 1);
    // A sound source: no notice.
    ASSERT_EQ(db_copy("DST", "DST2", nullptr, 0), 1);
    EXPECT_EQ(db_error, 0);
}

// One real bad input per error code (14 is the callers' own code; 5, out of
// memory, cannot be caused by input).
TEST_F(DbApi, EveryErrorCodeIsReached) {
    DbHandle* db = make("E", {"a", "b"});
    ASSERT_NE(db, nullptr);
    const char* ka[] = {"a", nullptr};
    ASSERT_EQ(idx_create(db, "IA", ka), 1);
    DbHandle* other = make("E2", {"a"});
    ASSERT_NE(other, nullptr);
    IndexHandle* foreign = idx_get(other, "Physical Index");
    DbHandle* closed = make("E3", {"a"});
    // The pointer is kept for the closed-handle case, and the files of E3 stay on disk for the
    // missing-index and copy cases.
    db_close(closed);
    // Three bytes are one short of the four that precede the field names in a data file, so the
    // header cannot be read whole.
    db_test_write("SHORT.DB", {5, 0, 2});
    db_test_write("SHORT.IDX", {});
    const std::string long_key(600, 'k');

    // Each call reduces its result to a number, at most 0 for a refusal; a returned pointer
    // becomes 1 or -1.
    struct Case {
        int code;
        const char* what;
        std::function<int()> call;  // -1 / 0 for "failed"
    };
    // The cases run in order on shared databases. Case 13 uses up the index numbers, so the later
    // 17 and 18 also require that a taken name and an unknown field are detected before the lack
    // of a number. No code repeats, so a value left over from the previous case cannot pass.
    const Case cases[] = {
        {1, "closed handle", [&] { return db_field_count(closed); }},
        {2, "index of another database", [&] { return db_first(db, foreign); }},
        {3, "open twice", [&] { return db_open("E") ? 1 : -1; }},
        {4, "delete without a current record",
         [&] { return db_delete(db, idx_get(db, "IA")); }},
        {6, "previous on the Physical Index",
         [&] { return db_prev(db, idx_get(db, "Physical Index")); }},
        {7, "short data-file header", [&] { return db_open("SHORT") ? 1 : -1; }},
        {8, "unknown index name", [&] { return idx_get(db, "nope") ? 1 : -1; }},
        {9, "return to a mark never set",
         [&] { return db_goto_mark(db, idx_get(db, "IA")); }},
        {10, "missing database", [&] { return db_open("NOSUCH") ? 1 : -1; }},
        {11, "key longer than the key buffer",
         [&] {
             const char* k[] = {long_key.c_str()};
             return db_find(db, idx_get(db, "IA"), k);
         }},
        {12, "missing index file",
         [&] {
             db_test_remove("E3.IDX");
             DbHandle* h = db_open("E3");
             // The open succeeds with a notice, so the handle must be closed; the code is saved
             // first and put back, because closing may change db_error.
             const int e = db_error;
             db_close(h);
             db_error = e;
             return e == 0 ? 1 : -1;
         }},
        {13, "more indexes than index numbers",
         [&] {
             // The loop stops at the first refusal so that db_error still holds that call's code.
             // IA already occupies a number, and 70 more are expected to exceed the limit.
             for (int i = 0; i < 70; ++i)
                 if (idx_create(db, ("X" + std::to_string(i)).c_str(), ka) != 1)
                     return -1;
             return 1;
         }},
        {15, "rename of a missing database", [&] { return db_rename("NOSUCH", "OTHER"); }},
        {16, "file part too long", [&] { return db_open("NINECHARS") ? 1 : -1; }},
        {17, "index name taken (other case)", [&] { return idx_create(db, "ia", ka); }},
        {18, "key field not a field",
         [&] {
             const char* k[] = {"zz", nullptr};
             return idx_create(db, "IZ", k);
         }},
        {19, "copy onto itself", [&] { return db_copy("E3", "e3", nullptr, 0); }},
        {20, "block size above the pool's",
         [&] {
             const char* f[] = {"a", nullptr};
             return db_create("BIG", 1024, f) ? 1 : -1;
         }},
        {21, "index file exists", [&] { return db_new_index_file(db, 512, 0); }},
        {22, "initialised twice", [&] { return db_init(22, 512); }},
    };
    for (const Case& c : cases) {
        const int r = c.call();
        EXPECT_LE(r, 0) << c.what;
        EXPECT_EQ(db_error, c.code) << c.what;
    }
    // The refused operations changed nothing that was there.
    EXPECT_NE(idx_get(db, "IA"), nullptr);
    // The oversized block must be refused before a file is created, so no BIG.DB may be left
    // behind.
    EXPECT_EQ(db_test_size("BIG.DB"), -1);
    EXPECT_EQ(db_test_faults(db), "");
}

TEST_F(DbApi, InitTwiceChangesNothingAndShutdownClosesAll) {
    DbHandle* db = make("S", {"a"});
    // The second initialisation asks for a different pool, and the open handle must go on working
    // after the refusal.
    EXPECT_EQ(db_init(5, 512), -1);
    EXPECT_EQ(db_error, 22);
    EXPECT_EQ(db_field_count(db), 1);
    EXPECT_EQ(db_shutdown(), 1);
    // Shutdown closed the handle without a db_close, so the old pointer now gives error 1.
    EXPECT_EQ(db_field_count(db), -1);
    EXPECT_EQ(db_error, 1);
    // db_open initialises by itself (5 x 512).
    db = db_open("S");
    ASSERT_NE(db, nullptr);
    // No db_init ran after the shutdown, so being refused here proves that db_open did the
    // initialising.
    EXPECT_EQ(db_init(22, 512), -1);
    EXPECT_EQ(db_close(db), 1);
}

}  // namespace
