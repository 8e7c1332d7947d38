// Golden bytes: the exact files of a tiny database after a few adds and
// deletes, against fixtures derived by hand from the file layouts (each byte
// is explained in the fixture).
#include "tests/dbengine/db_support.h"

namespace {

class DbGolden : public DbTest {};

std::string fixture(const char* name) {
    return std::string(ZELNOR_SOURCE_DIR) + "/tests/dbengine/fixtures/" + name;
}

// First differing offset of two byte strings, for the failure message.
std::string first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return "offset " + std::to_string(i) + ": got " + std::to_string(a[i]) + ", want " +
                   std::to_string(b[i]);
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

TEST_F(DbGolden, TinyDatabaseAfterAddsAndDeletes) {
    DbHandle* db = make("TINY", {"a", "bc"});
    ASSERT_NE(db, nullptr);
    const char* key[] = {"a", nullptr};
    ASSERT_EQ(idx_create(db, "K", key), 1);
    IndexHandle* k = idx_get(db, "K");
    for (const auto& [a, b] : {std::pair{"x", "1"}, {"y", "22"}, {"z", "333"}}) {
        const char* v[] = {a, b};
        ASSERT_EQ(db_add(db, nullptr, v), 1);
    }
    const char* y[] = {"y"};
    ASSERT_EQ(db_find(db, k, y), 2);
    ASSERT_EQ(db_delete(db, k), 1);
    const char* w[] = {"w", ""};
    ASSERT_EQ(db_add(db, nullptr, w), 1);
    const char* x[] = {"x"};
    ASSERT_EQ(db_find(db, k, x), 2);
    ASSERT_EQ(db_delete(db, k), 1);
    EXPECT_EQ(db_test_faults(db), "");
    ASSERT_EQ(db_close(db), 1);
    const auto want_db = db_test_fixture(fixture("tiny.db.hex"));
    const auto want_idx = db_test_fixture(fixture("tiny.idx.hex"));
    const auto got_db = db_test_read("TINY.DB"), got_idx = db_test_read("TINY.IDX");
    EXPECT_EQ(got_db, want_db) << first_difference(got_db, want_db);
    EXPECT_EQ(got_idx, want_idx) << first_difference(got_idx, want_idx);
}

}  // namespace
