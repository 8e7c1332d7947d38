// A database after a crash or a full disk: an index file older than the data
// file (its free-space entries name areas that now hold records), a new
// index file over a data file with free areas, and a data file whose last
// append was cut off. No record that was on file may be written over or
// lost, a failed change writes nothing, and the repairs leave a sound
// database whose free areas are reused.
#include "tests/dbengine/db_support.h"

#include "dbengine/db_int.h"
#include "platform/dos.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Ten records r00..r09 with notes of these lengths (record length 5 + n).
constexpr int note_lengths[] = {10, 10, 30, 10, 10, 20, 10, 10, 10, 10};

const char* const name_key[] = {"name", nullptr};

std::string note_of(int i, int n) { return std::string(size_t(n), char('a' + i)); }
std::string name_of(int i) { return "r0" + std::to_string(i); }

class DbRecovery : public DbTest {
protected:
    void TearDown() override {
        dos_fault_inject(0, 0, 0);
        DbTest::TearDown();
    }

    // A new S with the index ByName on "name".
    void create() {
        db = make("S", {"name", "note"});
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(idx_create(db, "ByName", name_key), 1);
        phys = idx_get(db, "Physical Index");
        by_name = idx_get(db, "ByName");
    }
    // "Create New Index file": a new index file and ByName again.
    void new_index_file() {
        ASSERT_EQ(db_new_index_file(db, 512, 1), 1) << "db_error " << db_error;
        ASSERT_EQ(idx_create(db, "ByName", name_key), 1);
        phys = idx_get(db, "Physical Index");
        by_name = idx_get(db, "ByName");
    }

    void open() {
        db = db_open("S");
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db_error, 0);
        phys = idx_get(db, "Physical Index");
        by_name = idx_get(db, "ByName");
        ASSERT_NE(phys, nullptr);
        ASSERT_NE(by_name, nullptr);
    }
    void close() {
        ASSERT_EQ(db_close(db), 1);
        db = nullptr;
    }

    // Builds S with r00..r09 under ByName; deletes r02 and r05 (holes H1 of
    // 35 and H2 of 25 bytes), closes, and keeps the index file of that
    // moment. Then, later: a record n01 takes H1 whole, r04 is deleted,
    // which merges it with H2 (the area F starts at r04; H2's old length
    // word stays inside F), and r07 is renamed q07 in place. The old index
    // file is put back over the new one.
    void build_stale() {
        ASSERT_NO_FATAL_FAILURE(create());
        for (int i = 0; i < 10; ++i) {
            add(name_of(i), note_of(i, note_lengths[i]));
            at[name_of(i)] = phys->position;
        }
        ASSERT_EQ(at["r09"], 14u + 15 + 15 + 35 + 15 + 15 + 25 + 15 + 15 + 15 + 2 * 9);
        remove("r02");
        remove("r05");
        ASSERT_EQ(db_test_faults(db), "");
        close();
        const std::vector<uint8_t> old_index = db_test_read("S.IDX");
        open();
        add("n01", note_of(20, 30));  // takes H1 whole (35 bytes)
        ASSERT_EQ(phys->position, at["r02"]);
        remove("r04");
        const char* r07[] = {"r07"};
        const std::string note7 = note_of(7, 10);
        const char* q07[] = {"q07", note7.c_str()};
        ASSERT_EQ(db_find(db, by_name, r07), 2);
        ASSERT_EQ(db_update(db, by_name, q07), 1);
        close();
        ASSERT_EQ(db_test_i16(db_test_read("S.DB"), at["r04"]), -(15 + 25 + 2));
        ASSERT_EQ(db_test_i16(db_test_read("S.DB"), at["r05"]), -25);
        db_test_write("S.IDX", old_index);
        records = walk_file();
    }

    void add(const std::string& name, const std::string& note) {
        const char* v[] = {name.c_str(), note.c_str()};
        ASSERT_EQ(db_add(db, phys, v), 1) << name << ": db_error " << db_error;
    }
    void remove(const std::string& name) {
        const char* key[] = {name.c_str()};
        ASSERT_EQ(db_find(db, by_name, key), 2) << name;
        ASSERT_EQ(db_delete(db, by_name), 1) << name << ": db_error " << db_error;
    }

    // The records of the data file, address -> "name/note", read from its
    // bytes (a walk of the length words, not the engine's).
    std::map<uint32_t, std::string> walk_file() {
        const std::vector<uint8_t> f = db_test_read("S.DB");
        std::map<uint32_t, std::string> out;
        size_t offset = 4 + size_t(db_test_i16(f, 0));
        while (offset + 2 <= f.size()) {
            const int L = db_test_i16(f, offset);
            if (L == 0 || offset + 2 + size_t(L < 0 ? -L : L) > f.size())
                break;
            if (L > 0) {
                const char* p = reinterpret_cast<const char*>(f.data() + offset + 2);
                const std::string name(p);
                out[uint32_t(offset)] = name + "/" + std::string(p + name.size() + 1);
            }
            offset += 2 + size_t(L < 0 ? -L : L);
        }
        return out;
    }

    // Every record on file before still there, at its address, unchanged.
    void expect_records_kept(const std::string& what) {
        const std::map<uint32_t, std::string> now = walk_file();
        for (const auto& [address, text] : records) {
            const auto f = now.find(address);
            EXPECT_TRUE(f != now.end() && f->second == text)
                << what << ": record " << text << " at " << address << " is "
                << (f == now.end() ? "gone" : f->second);
        }
    }

    DbHandle* db = nullptr;
    IndexHandle* phys = nullptr;
    IndexHandle* by_name = nullptr;
    std::map<std::string, uint32_t> at;       // first address of each record
    std::map<uint32_t, std::string> records;  // the data file after the crash
};

// The index file is trusted as the program trusts it: the first change finds
// that its free-space entries name areas the data file does not hold, and
// every change fails with db_error 9, writing nothing, until the index file
// is made anew. The new one lists F, which the next add reuses.
TEST_F(DbRecovery, OlderIndexFileStopsEveryChange) {
    ASSERT_NO_FATAL_FAILURE(build_stale());
    open();
    const std::string faults = db_test_faults(db);
    EXPECT_NE(faults.find("offset entry " + std::to_string(at["r02"]) + " (35 bytes) names no "
                          "free area"), std::string::npos) << faults;
    EXPECT_NE(faults.find("offset entry " + std::to_string(at["r05"]) + " (25 bytes) names no "
                          "free area"), std::string::npos) << faults;
    const std::vector<uint8_t> before = db_test_read("S.DB");
    struct Change {
        const char* what;
        std::function<int()> run;
    };
    const std::string big = note_of(3, 30), small = note_of(4, 3);
    const Change changes[] = {
        {"add into the largest free area", [&] {
             const char* v[] = {"x1", big.c_str()};
             return db_add(db, nullptr, v);
         }},
        {"add at the end", [&] {
             const std::string huge(300, 'z');
             const char* v[] = {"x2", huge.c_str()};
             return db_add(db, nullptr, v);
         }},
        {"delete beside a stale area", [&] {
             const char* key[] = {"r01"};
             return db_find(db, by_name, key) == 2 ? db_delete(db, by_name) : -2;
         }},
        {"update growing", [&] {
             const char* key[] = {"r07"};
             const char* v[] = {"r07", big.c_str()};
             return db_find(db, by_name, key) == 2 ? db_update(db, by_name, v) : -2;
         }},
        {"update shrinking", [&] {
             const char* key[] = {"r08"};
             const char* v[] = {"r08", small.c_str()};
             return db_find(db, by_name, key) == 2 ? db_update(db, by_name, v) : -2;
         }},
        {"delete in physical order", [&] {
             return db_first(db, phys) == 1 ? db_delete(db, phys) : -2;
         }},
    };
    for (const Change& c : changes) {
        EXPECT_EQ(c.run(), -1) << c.what;
        EXPECT_EQ(db_error, 9) << c.what;
        EXPECT_EQ(db_test_read("S.DB"), before) << c.what << ": the data file was written";
    }
    ASSERT_NO_FATAL_FAILURE(new_index_file());
    EXPECT_EQ(db_test_faults(db), "");
    expect_records_kept("new index file");
    EXPECT_EQ(walk_file(), records);
    add("x3", note_of(5, 36));  // 40 bytes: F (42) with 2 slack bytes
    EXPECT_EQ(phys->position, at["r04"]);
    EXPECT_EQ(db_test_faults(db), "");
    close();
    expect_records_kept("after the add");
}

// The second guard, white-box: with the session's check taken as done, each
// free area the tree names is still read before it is written by or merged
// with, and a change whose area the data file contradicts fails with
// db_error 9 and writes nothing. Index entries that name other records or
// free areas are refused as well.
TEST_F(DbRecovery, EachStaleAreaIsCheckedBeforeUse) {
    ASSERT_NO_FATAL_FAILURE(build_stale());
    open();
    db->data_checked = true;
    struct Change {
        const char* what;
        std::function<int()> run;
        int error;  // db_error of the refusal, 0: the change is sound and succeeds
    };
    const std::string note = note_of(6, 12);
    auto delete_by_name = [&](const char* name) {
        const char* key[] = {name};
        return db_find(db, by_name, key) == 2 ? db_delete(db, by_name) : -2;
    };
    const Change changes[] = {
        // The tree's largest area, H1, holds n01.
        {"add into H1", [&] {
             const char* v[] = {"x1", note.c_str()};
             return db_add(db, nullptr, v);
         }, 9},
        // r01 touches H1 from before, r03 from after: a merge would swallow n01.
        {"delete r01", [&] { return delete_by_name("r01"); }, 9},
        {"delete r03", [&] { return delete_by_name("r03"); }, 9},
        // ByName still names r04, whose area is free now.
        {"delete r04", [&] { return delete_by_name("r04"); }, 7},
        // ByName names r07 at the address that holds q07.
        {"update r07", [&] {
             const char* key[] = {"r07"};
             const char* v[] = {"r07", "x"};
             return db_find(db, by_name, key) == 2 ? db_update(db, by_name, v) : -2;
         }, 9},
        // A record with no stale area beside it shrinks and frees its tail.
        {"update r08 shrinking", [&] {
             const char* key[] = {"r08"};
             const char* v[] = {"r08", "s"};
             return db_find(db, by_name, key) == 2 ? db_update(db, by_name, v) : -2;
         }, 0},
    };
    for (const Change& c : changes) {
        const std::vector<uint8_t> before = db_test_read("S.DB");
        const int r = c.run();
        if (c.error == 0) {
            EXPECT_EQ(r, 1) << c.what << ": db_error " << db_error;
            records[at["r08"]] = "r08/s";
        } else {
            EXPECT_EQ(r, -1) << c.what;
            EXPECT_EQ(db_error, c.error) << c.what;
            EXPECT_EQ(db_test_read("S.DB"), before) << c.what << ": the data file was written";
        }
        expect_records_kept(c.what);
        db->data_checked = true;  // a failed change asks for the scan again
    }
    close();
    expect_records_kept("closed");
}

// A new index file gives every free area of the data file its two entries
// (touching areas, left apart by the merge limit, stay apart), so db_check
// finds it sound and the next adds reuse the areas, largest first.
TEST_F(DbRecovery, NewIndexFileListsEveryFreeArea) {
    ASSERT_NO_FATAL_FAILURE(create());
    const std::string big(20000, 'b');
    const int sizes[] = {10, 20000, 20000, 10, 50, 10, 30, 10};
    for (int i = 0; i < 8; ++i) {
        add(name_of(i), sizes[i] == 20000 ? big : note_of(i, sizes[i]));
        at[name_of(i)] = phys->position;
    }
    // r01 and r02 touch but together exceed a length word: two areas. r04
    // and r06 are single holes.
    for (const char* name : {"r01", "r02", "r04", "r06"})
        remove(name);
    ASSERT_EQ(db_test_i16(db_test_read("S.DB"), at["r01"]), -20005);
    ASSERT_EQ(db_test_i16(db_test_read("S.DB"), at["r02"]), -20005);
    ASSERT_EQ(db_test_faults(db), "");
    const std::vector<uint8_t> data = db_test_read("S.DB");
    ASSERT_NO_FATAL_FAILURE(new_index_file());
    EXPECT_EQ(db_test_faults(db), "");
    EXPECT_EQ(db_test_read("S.DB"), data);  // only the index file was written
    DbStats s;
    ASSERT_EQ(db_stats(db, s), 1);
    EXPECT_EQ(s.free_areas, 4);
    // Largest first: r02's area (the higher address of the two equal ones),
    // then r01's, r04's and r06's; each record takes a whole area with one
    // slack byte, so the file does not grow.
    add("n1", big);  // 20,004 bytes into 20,005
    EXPECT_EQ(phys->position, at["r02"]);
    add("n2", big);
    EXPECT_EQ(phys->position, at["r01"]);
    add("n3", note_of(3, 50));  // 54 into 55
    EXPECT_EQ(phys->position, at["r04"]);
    add("n4", note_of(4, 30));  // 34 into 35
    EXPECT_EQ(phys->position, at["r06"]);
    EXPECT_EQ(db_test_faults(db), "");
    ASSERT_EQ(db_stats(db, s), 1);
    EXPECT_EQ(s.data_file_bytes, int64_t(data.size()));
    close();
}

// The last append cut off: by a full disk (the engine puts the file back to
// its length at once), by a crash (a part of a record, or zeros, after the
// last whole area), or by hand. The walk ends before it, db_check names it,
// and the next change cuts it away so that the new record follows the last
// whole one.
TEST_F(DbRecovery, CutOffAppendIsCutAway) {
    auto build = [&] {
        ASSERT_NO_FATAL_FAILURE(create());
        for (int i = 0; i < 4; ++i)
            add(name_of(i), note_of(i, 10 + i));
    };
    // A full disk: the write takes some bytes past the end, then comes back
    // short, and so does every later one until room is made.
    for (const long bytes : {1L, 2L, 7L, 20L}) {
        SCOPED_TRACE("full disk after " + std::to_string(bytes) + " bytes");
        ASSERT_NO_FATAL_FAILURE(build());
        const int64_t size = db_test_size("S.DB");
        dos_fault_inject(DOS_FAULT_WRITE, 1, 0, true);
        dos_fault_short_bytes(bytes);
        const char* v[] = {"x", "a note of twenty one"};
        EXPECT_EQ(db_add(db, nullptr, v), -1);
        EXPECT_EQ(db_error, 7);
        dos_fault_inject(0, 0, 0);
        EXPECT_EQ(db_test_size("S.DB"), size);
        EXPECT_EQ(db_test_faults(db), "");
        add("y", "after");
        EXPECT_EQ(phys->position, uint32_t(size));
        EXPECT_EQ(db_test_faults(db), "");
        close();
        EXPECT_EQ(walk_file().size(), 5u);
    }
    // A crash: the record's first bytes (or zeros, from a file system) after
    // the last whole area; its index entries were never made.
    const std::vector<uint8_t> record = {22, 0, 'x', 0, 'o', 'n', 'e', ' ', 't', 'w', 'o'};
    const std::vector<std::vector<uint8_t>> crashed = {
        {22}, {22, 0}, record, std::vector<uint8_t>(24, 0), std::vector<uint8_t>(1, 0)};
    for (const auto& tail : crashed) {
        SCOPED_TRACE("crash tail of " + std::to_string(tail.size()) + " bytes");
        ASSERT_NO_FATAL_FAILURE(build());
        close();
        std::vector<uint8_t> f = db_test_read("S.DB");
        const uint32_t end = uint32_t(f.size());
        records = walk_file();
        f.insert(f.end(), tail.begin(), tail.end());
        db_test_write("S.DB", f);
        open();
        const std::string faults = db_test_faults(db);
        EXPECT_EQ(faults, "data file: the area at " + std::to_string(end) +
                              " is an append cut off by the end of the file\n");
        int seen = 0, r = db_first(db, phys);
        for (; r == 1; r = db_next(db, phys))
            ++seen;
        EXPECT_EQ(r, -3);  // the end of the data
        EXPECT_EQ(seen, 4);
        add("y", "after");
        EXPECT_EQ(phys->position, end);
        EXPECT_EQ(db_test_faults(db), "");
        close();
        expect_records_kept("add after the crash");
        EXPECT_EQ(db_test_size("S.DB"), int64_t(end) + 2 + 8);
    }
    // By hand: the file cut inside its last record, which is lost with its
    // bytes; a new index file cuts the rest away and the database is sound.
    for (const int keep : {1, 2, 9, 16}) {
        SCOPED_TRACE("last record cut to " + std::to_string(keep) + " bytes");
        ASSERT_NO_FATAL_FAILURE(build());
        const uint32_t last = phys->position;
        close();
        std::vector<uint8_t> f = db_test_read("S.DB");
        ASSERT_EQ(f.size(), last + 2 + 18u);
        f.resize(last + size_t(keep));
        db_test_write("S.DB", f);
        records = walk_file();
        EXPECT_EQ(records.size(), 3u);
        open();
        ASSERT_NO_FATAL_FAILURE(new_index_file());
        EXPECT_EQ(db_test_faults(db), "");
        EXPECT_EQ(db_test_size("S.DB"), int64_t(last));
        add("y", "after");
        EXPECT_EQ(phys->position, last);
        EXPECT_EQ(db_test_faults(db), "");
        close();
        expect_records_kept("add after the cut");
    }
}

// An end the walk cannot pass but that is no cut-off append (a free area's
// length word past the end, or a record with all its fields) is not cut: the
// walk and the rebuild of the data file keep every whole record before it,
// and changes are refused (db_error 7) until the data file is rebuilt.
TEST_F(DbRecovery, BrokenEndIsNotCutButRebuilt) {
    const std::vector<std::vector<uint8_t>> tails = {
        {0xF0, 0xFF, 1, 2, 3},                  // a free area of 16 bytes, 3 present
        {40, 0, 'z', 0, 'w', 'h', 'o', 'l', 'e', 0},  // both fields, 40 bytes claimed
    };
    for (const auto& tail : tails) {
        db = make("S", {"name", "note"});
        ASSERT_NE(db, nullptr);
        phys = idx_get(db, "Physical Index");
        for (int i = 0; i < 3; ++i)
            add(name_of(i), note_of(i, 10));
        close();
        std::vector<uint8_t> f = db_test_read("S.DB");
        records = walk_file();
        f.insert(f.end(), tail.begin(), tail.end());
        db_test_write("S.DB", f);
        db = db_open("S");
        ASSERT_NE(db, nullptr);
        EXPECT_NE(db_test_faults(db).find("runs past the end of the file"), std::string::npos);
        const char* v[] = {"y", "after"};
        EXPECT_EQ(db_add(db, nullptr, v), -1);
        EXPECT_EQ(db_error, 7);
        EXPECT_EQ(db_test_read("S.DB"), f);
        close();
        ASSERT_EQ(db_copy("S", "T", nullptr, 0), 1) << "db_error " << db_error;
        db = db_open("T");
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db_test_faults(db), "");
        EXPECT_EQ(db_test_size("T.DB"), int64_t(f.size() - tail.size()));
        close();
        db_destroy("T");
    }
}

}  // namespace
