// Damaged files: a small database is built with the engine, bytes are changed
// at known offsets, and every operation must end in an engine error code, not
// a crash or an endless walk.
#include "tests/dbengine/db_support.h"

#include <functional>
#include <set>
#include <string>

namespace {

constexpr int record_count = 300;
constexpr long max_steps = 5000;  // more than the records: a loop ends here

class DbCorrupt : public DbTest {
protected:
    // Builds C.DB / C.IDX: 300 records under two indexes, then deletes all
    // but every tenth one, leaving free areas and freed tree blocks.
    void build() {
        DbHandle* db = make("C", {"name", "size"});
        ASSERT_NE(db, nullptr);
        const char* k1[] = {"name", nullptr};
        const char* k2[] = {"size", "name", nullptr};
        ASSERT_EQ(idx_create(db, "ByName", k1), 1);
        ASSERT_EQ(idx_create(db, "BySize", k2), 1);
        for (int i = 0; i < record_count; ++i) {
            const std::string n = "file" + std::to_string(i * 7919 % 1000);
            const std::string s = std::to_string(i % 13);
            const char* v[] = {n.c_str(), s.c_str()};
            ASSERT_EQ(db_add(db, nullptr, v), 1);
        }
        IndexHandle* ix = idx_get(db, "ByName");
        ASSERT_EQ(db_first(db, ix), 1);
        for (int i = 0; i < record_count; ++i) {
            if (i % 10 == 0) {
                if (db_next(db, ix) != 1)
                    break;
                continue;
            }
            ASSERT_EQ(db_delete(db, ix), 1);
        }
        ASSERT_EQ(db_test_faults(db), "");
        ASSERT_EQ(db_close(db), 1);
        idx = db_test_read("C.IDX");
        dat = db_test_read("C.DB");
        ASSERT_GE(idx.size(), 2048u);
    }
    // Runs every kind of operation on the damaged database; collects codes.
    std::set<int> workout() {
        std::set<int> codes;
        auto note = [&] {
            if (db_error)
                codes.insert(db_error);
        };
        DbHandle* db = db_open("C");
        note();
        if (!db)
            return codes;
        for (const char* name : {"Physical Index", "ByName", "BySize"}) {
            IndexHandle* ix = idx_get(db, name);
            note();
            if (!ix)
                continue;
            long steps = 0;
            char* f[3];
            char buf[64];
            for (int r = db_first(db, ix); r == 1 && steps < max_steps; r = db_next(db, ix)) {
                ++steps;
                if (db_read(db, ix, f, buf, sizeof buf) != 1)
                    break;
            }
            note();
            EXPECT_LT(steps, max_steps) << name << ": walk does not end";
        }
        const char* v[] = {"new", "1"};
        db_add(db, nullptr, v);
        note();
        std::vector<std::string> faults;
        db_check(db, faults);
        note();
        if (!faults.empty())
            codes.insert(-1);  // the checker saw the damage
        db_close(db);
        note();
        return codes;
    }
    void put16(std::vector<uint8_t>& b, size_t at, int v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    }
    void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    // Recomputes the header check word after a header field was changed.
    void fix_check(std::vector<uint8_t>& b) {
        int x = 0;
        for (size_t at = 0; at < 24; at += 2)
            x ^= b[at] | b[at + 1] << 8;
        put16(b, 24, x);
    }
    std::vector<uint8_t> idx, dat;
};

TEST_F(DbCorrupt, DamagedFilesGiveEngineErrors) {
    build();
    if (HasFatalFailure())
        return;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>& idx, std::vector<uint8_t>& dat)> damage;
        std::set<int> any_of;  // at least one of these codes (-1: checker fault)
    };
    const Case cases[] = {
        {"zero-length data file", [](auto&, auto& d) { d.clear(); }, {7}},
        {"data header longer than the file",
         [&](auto&, auto& d) { put16(d, 0, 30000); }, {7}},
        {"truncated data file",
         [](auto&, auto& d) { d.resize(d.size() - 3); }, {7}},
        {"record length past the end",
         [&](auto&, auto& d) { put16(d, 4 + 10, 30000); }, {7}},
        {"zero-length index file", [](auto& i, auto&) { i.clear(); }, {12}},
        {"truncated index file",
         [](auto& i, auto&) { i.resize(i.size() - 700); }, {9, 12, -1}},
        {"wrong check word", [](auto& i, auto&) { i[24] ^= 1; }, {12}},
        {"root block past the end",
         [&](auto& i, auto&) {
             put32(i, 2, 999999);
             fix_check(i);
         },
         {9, 12}},
        {"leaf links to a block past the end",
         [&](auto& i, auto&) {
             const uint32_t first_leaf = i[10] | i[11] << 8 | i[12] << 16 | uint32_t(i[13]) << 24;
             put32(i, size_t(first_leaf) * 512 + 8, 999999);
         },
         {9, -1}},
        {"free-list cycle",
         [&](auto& i, auto&) {
             const uint32_t head = i[18] | i[19] << 8 | i[20] << 16 | uint32_t(i[21]) << 24;
             ASSERT_NE(head, 0u) << "no freed block to damage";
             put32(i, size_t(head) * 512 + 4, head);  // the head's next is itself
         },
         {9, -1}},
        {"free area named twice",
         [&](auto&, auto& d) {
             // The first free area's length word turned into a record's.
             for (size_t at = 4 + 10; at + 2 <= d.size();) {
                 const int L = int16_t(d[at] | d[at + 1] << 8);
                 if (L < 0) {
                     put16(d, at, -L);
                     return;
                 }
                 at += 2 + size_t(L);
             }
         },
         {-1, 7, 9}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> i = idx, d = dat;
        c.damage(i, d);
        if (HasFatalFailure())
            return;
        db_test_write("C.IDX", i);
        db_test_write("C.DB", d);
        const std::set<int> codes = workout();
        bool hit = false;
        std::string seen;
        for (int code : codes) {
            seen += std::to_string(code) + " ";
            hit = hit || c.any_of.count(code);
        }
        EXPECT_TRUE(hit) << c.what << ": codes seen " << seen;
    }
}

}  // namespace
