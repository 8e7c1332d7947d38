// Records in the data file: layout, store, read, rewrite, free, free-space
// reuse and merging, the physical walk. Files are checked byte by byte and
// with db_check (free-space entries against the data file's holes).
#include "tests/dbengine/db_support.h"

#include "dbengine/db_int.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class DbRecord : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db = make("R", {"a", "bc"});
        ASSERT_NE(db, nullptr);
        phys = idx_get(db, "Physical Index");
        ASSERT_NE(phys, nullptr);
    }
    // Adds a record through the Physical Index; returns its address.
    uint32_t add(const std::string& a, const std::string& b) {
        const char* v[] = {a.c_str(), b.c_str()};
        EXPECT_EQ(db_add(db, phys, v), 1) << "db_error " << db_error;
        return last_address = position();
    }
    // Address of the record the Physical Index stands on (white-box: the
    // walk keeps the address of the record's length word).
    uint32_t position() { return phys->status == 1 ? phys->position : 0; }
    uint32_t locate() { return position(); }
    // Goes to the record at address (walking physically).
    void go(uint32_t address) {
        ASSERT_EQ(db_first(db, phys), 1);
        while (position() != address)
            ASSERT_EQ(db_next(db, phys), 1) << "no record at " << address;
    }
    std::vector<uint8_t> file() { return db_test_read("R.DB"); }
    DbHandle* db = nullptr;
    IndexHandle* phys = nullptr;
    uint32_t last_address = 0;
};

TEST_F(DbRecord, NewDataFileIsHeaderOnly) {
    ASSERT_EQ(db_close(db), 1);
    const std::vector<uint8_t> want = {5, 0, 2, 0, 'a', 0, 'b', 'c', 0};
    EXPECT_EQ(file(), want);
    db = db_open("R");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_field_count(db), 2);
    EXPECT_STREQ(db_field_name(db, 1), "bc");
}

TEST_F(DbRecord, StoreAndReadBack) {
    EXPECT_EQ(add("x", "yz"), 9u);
    EXPECT_EQ(add("", ""), 16u);  // all empty: L = F = 2
    const std::vector<uint8_t> want = {5, 0,   2,   0, 'a', 0, 'b', 'c', 0, 5, 0,
                                       'x', 0, 'y', 'z', 0, 2, 0, 0, 0};
    EXPECT_EQ(file(), want);
    ASSERT_EQ(db_first(db, phys), 1);
    char* f[3];
    char buf[16];
    ASSERT_EQ(db_read(db, phys, f, buf, sizeof buf), 1);
    EXPECT_STREQ(f[0], "x");
    EXPECT_STREQ(f[1], "yz");
    EXPECT_EQ(f[2], nullptr);
    ASSERT_EQ(db_next(db, phys), 1);
    ASSERT_EQ(db_read(db, phys, f, buf, sizeof buf), 1);
    EXPECT_STREQ(f[0], "");
    EXPECT_STREQ(f[1], "");
    EXPECT_EQ(db_next(db, phys), -3);  // the last record
    EXPECT_EQ(db_next(db, phys), -3);
}

TEST_F(DbRecord, ShortBufferCutsTheLastFieldRead) {
    add("hello", "world");
    ASSERT_EQ(db_first(db, phys), 1);
    char* f[3] = {};
    char buf[8];
    ASSERT_EQ(db_read(db, phys, f, buf, sizeof buf), 1);  // 7 bytes: "hello\0w"
    EXPECT_STREQ(f[0], "hello");
    EXPECT_STREQ(f[1], "w");
    char tiny[4];
    ASSERT_EQ(db_read(db, phys, f, tiny, sizeof tiny), 1);
    EXPECT_STREQ(f[0], "hel");
    EXPECT_EQ(f[1], nullptr);
}

TEST_F(DbRecord, DeletedOnlyRecordIsReusedBySameSize) {
    add("abc", "de");  // L = 7 at 9
    ASSERT_EQ(db_delete(db, phys), 1);
    EXPECT_EQ(db_test_i16(file(), 9), -7);
    DbStats s;
    ASSERT_EQ(db_stats(db, s), 1);
    EXPECT_EQ(s.free_areas, 1);
    EXPECT_EQ(s.records, 0);
    EXPECT_EQ(db_test_faults(db), "");
    EXPECT_EQ(add("xyz", "uv"), 9u);
    EXPECT_EQ(db_test_size("R.DB"), 18);
    EXPECT_EQ(db_test_i16(file(), 9), 7);
    ASSERT_EQ(db_stats(db, s), 1);
    EXPECT_EQ(s.free_areas, 0);
    EXPECT_EQ(db_test_faults(db), "");
}

// Three records of lengths 7, 9, 11 at 9, 18, 29 (next area at 42); each
// deletion order ends in the one merged area the touching rule gives.
TEST_F(DbRecord, TouchingFreeAreasMerge) {
    struct Case {
        std::vector<int> order;  // record numbers deleted, in order
        std::vector<std::pair<int, int>> areas;  // (address, -L) expected
    };
    const Case cases[] = {
        {{0, 1}, {{9, 7 + 9 + 2}}},
        {{1, 0}, {{9, 7 + 9 + 2}}},
        {{0, 2, 1}, {{9, 7 + 9 + 11 + 4}}},
        {{2, 0}, {{9, 7}, {29, 11}}},
        {{1, 2}, {{18, 9 + 11 + 2}}},
    };
    for (const Case& c : cases) {
        db_close(db);
        db = make("R", {"a", "bc"});
        phys = idx_get(db, "Physical Index");
        const uint32_t at[] = {add("abc", "de"), add("abcde", "fg"), add("abcdefg", "hi")};
        ASSERT_EQ(at[0], 9u);
        ASSERT_EQ(at[1], 18u);
        ASSERT_EQ(at[2], 29u);
        std::string order;
        for (int r : c.order) {
            order += std::to_string(r) + " ";
            go(at[r]);
            ASSERT_EQ(db_delete(db, phys), 1) << order;
        }
        const std::vector<uint8_t> f = file();
        for (const auto& [address, size] : c.areas)
            EXPECT_EQ(db_test_i16(f, size_t(address)), -size) << "order " << order;
        DbStats s;
        ASSERT_EQ(db_stats(db, s), 1);
        EXPECT_EQ(s.free_areas, int64_t(c.areas.size())) << "order " << order;
        EXPECT_EQ(db_test_faults(db), "") << "order " << order;
    }
}

TEST_F(DbRecord, SlackAndSplitOfTheLargestArea) {
    add("abcdefghij", "");  // L = 12 at 9
    add("k", "");           // keeps the area from the end of the file
    go(9);
    ASSERT_EQ(db_delete(db, phys), 1);  // free area of 12 at 9
    // 10 bytes (2 less): takes the whole area, length word 12.
    EXPECT_EQ(add("abcdefgh", ""), 9u);
    EXPECT_EQ(db_test_i16(file(), 9), 12);
    int size = 0;
    EXPECT_EQ(db_record_size(db, phys, &size), 1);
    EXPECT_EQ(size, 12);
    char* f[3];
    char buf[64];
    ASSERT_EQ(db_read(db, phys, f, buf, sizeof buf), 1);
    EXPECT_STREQ(f[0], "abcdefgh");
    EXPECT_STREQ(f[1], "");
    ASSERT_EQ(db_delete(db, phys), 1);
    // 9 bytes (3 less): splits off a free area of 1 byte at 9 + 2 + 9.
    EXPECT_EQ(add("abcdefg", ""), 9u);
    const std::vector<uint8_t> b = file();
    EXPECT_EQ(db_test_i16(b, 9), 9);
    EXPECT_EQ(db_test_i16(b, 20), -1);
    EXPECT_EQ(db_test_faults(db), "");
}

TEST_F(DbRecord, RewriteInPlaceShrinksAndMovesWhenLonger) {
    struct Case {
        const char* a;
        int word_at_9;    // length word at the old address afterwards
        int tail_free;    // -L of a freed tail at 9 + 2 + L (0: none)
        bool moved;
    };
    const Case cases[] = {
        {"abcdefghij", 12, 0, false},  // same length
        {"abcdefghi", 12, 0, false},   // 1 shorter: slack
        {"abcdefgh", 12, 0, false},    // 2 shorter: slack
        {"abcdefg", 9, 1, false},      // 3 shorter: tail of 1 freed
        {"abc", 5, 5, false},
        {"abcdefghijklmno", -12, 0, true},  // longer: moved, old area freed
    };
    for (const Case& c : cases) {
        db_close(db);
        db = make("R", {"a", "bc"});
        phys = idx_get(db, "Physical Index");
        add("abcdefghij", "");  // L = 12 at 9
        add("z", "");           // at 23
        go(9);
        const char* v[] = {c.a, ""};
        ASSERT_EQ(db_update(db, phys, v), 1) << c.a;
        const std::vector<uint8_t> b = file();
        EXPECT_EQ(db_test_i16(b, 9), c.word_at_9) << c.a;
        if (c.tail_free) {
            EXPECT_EQ(db_test_i16(b, size_t(9 + 2 + c.word_at_9)), -c.tail_free) << c.a;
        }
        // The walk followed the record it stood on.
        char* f[3];
        char buf[64];
        ASSERT_EQ(db_read(db, phys, f, buf, sizeof buf), 1) << c.a;
        EXPECT_STREQ(f[0], c.a);
        EXPECT_EQ(locate() != 9, c.moved) << c.a;
        EXPECT_EQ(db_test_faults(db), "") << c.a;
    }
}

TEST_F(DbRecord, MergedAreasStayWithinALengthWord) {
    const std::string big(16000, 'x');  // records of 16,000 + 1 + 1 + 1 = 16,003
    const uint32_t a = add(big, big.substr(0, 1));
    const uint32_t b = add(big, big.substr(0, 1));
    const uint32_t c = add(big, big.substr(0, 1));
    add("end", "");
    go(a);
    ASSERT_EQ(db_delete(db, phys), 1);
    go(c);
    ASSERT_EQ(db_delete(db, phys), 1);
    go(b);
    ASSERT_EQ(db_delete(db, phys), 1);  // touches both: 3 x 16,003 + 4 > 32,767
    const std::vector<uint8_t> f = file();
    EXPECT_EQ(db_test_i16(f, a), -(16003 * 2 + 2));
    EXPECT_EQ(db_test_i16(f, c), -16003);
    EXPECT_EQ(db_test_faults(db), "");
}

TEST_F(DbRecord, RecordTooLongForALengthWordIsRefused) {
    const std::string big(20000, 'x');
    const char* v[] = {big.c_str(), big.c_str()};
    EXPECT_EQ(db_add(db, phys, v), -1);
    EXPECT_EQ(db_error, 11);
    EXPECT_EQ(db_test_size("R.DB"), 9);
}

TEST_F(DbRecord, WalkStepsOverRecordDeletedUnderIt) {
    add("a", "1");
    add("b", "2");
    add("c", "3");
    IndexHandle* ix = nullptr;
    const char* key[] = {"a", nullptr};
    ASSERT_EQ(idx_create(db, "byA", key), 1);
    ix = idx_get(db, "byA");
    go(9);  // physical on "a"
    ASSERT_EQ(db_next(db, phys), 1);  // on "b"
    const char* want[] = {"b"};
    ASSERT_EQ(db_find(db, ix, want), 2);
    ASSERT_EQ(db_delete(db, ix), 1);  // "b" deleted through another index
    // The walk stood on it and moved on to "c".
    char* f[3];
    char buf[16];
    ASSERT_EQ(db_read(db, phys, f, buf, sizeof buf), 1);
    EXPECT_STREQ(f[0], "c");
    EXPECT_EQ(db_next(db, phys), -3);
    EXPECT_EQ(db_test_faults(db), "");
}

}  // namespace
