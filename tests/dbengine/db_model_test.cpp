// Randomized model test: thousands of random adds, updates, deletes, finds,
// steps, marks and returns through several indexes at once, each index
// checked against an ordered model of its (key, address) entries, with the
// checker after every few hundred operations and after close and reopen.
// Fixed seed; ZELNOR_MODEL_OPS=n runs longer.
#include "tests/dbengine/db_support.h"

#include "dbengine/db_int.h"

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives the engine and an in-memory model through the same random operations and stops at a fatal
// mismatch. A typical op_ method works out the expected position in the model, makes the engine
// call and hands the result to expect_position, which compares status, address and field values.
// Two things are taken from the engine rather than predicted: the address of an added record and
// that of a record that outgrew its place. Handles and model must change in step, so reopen and
// check_all, which disturb the engine's cursors, also reset the model's positions.
constexpr int field_count = 4;
const char* const fields[] = {"a", "b", "c", "d", nullptr};

struct IndexDef {
    const char* name;
    std::vector<int> keys;
};
// The numbers are positions in fields, so I3 sorts by c, then d, then a. index_count must equal
// the number of rows, because it sizes the model's arrays and bounds the loops.
const IndexDef index_defs[] = {
    {"I1", {0}},
    {"I2", {1, 0}},
    {"I3", {2, 3, 0}},
    {"I4", {3}},
};
constexpr int index_count = 4;

using Values = std::vector<std::string>;
using Entry = std::pair<std::string, uint32_t>;  // folded key, address

// Folds ASCII letters only, whatever the locale: "aB" and "AB" both become "ab" and count as one
// key.
std::string fold(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// Joins the key fields in index order, with a NUL after every field. The NUL keeps field borders
// visible: "a","b" gives a,NUL,b,NUL while "ab","" gives a,b,NUL,NUL. It also sorts below other
// characters, so a shorter field comes before its extensions.
std::string key_of(int ix, const Values& v) {
    std::string k;
    for (int f : index_defs[ix].keys)
        k += v[size_t(f)] + '\0';
    return fold(k);
}

// Where the model says an index stands.
struct Pos {
    // -2 is before the first entry, 1 is on an entry, -3 is past the last one. A newly opened
    // handle starts at -2.
    int status = -2;
    Entry at;  // when status == 1
};

// Entries pair the key with the record address, so records with equal keys stay apart in the sets
// and sort by address. The records map is ordered by address, which is the order of the physical
// walk.
struct Model {
    std::map<uint32_t, Values> records;
    std::set<Entry> index[index_count];
    Pos pos[index_count];
    Pos mark[index_count];
    bool marked[index_count] = {};
    Pos phys;  // at.second = address
};

class DbModel : public DbTest {
protected:
    void open_all() {
        for (int i = 0; i < index_count; ++i) {
            ix[i] = idx_get(db, index_defs[i].name);
            ASSERT_NE(ix[i], nullptr);
            m.pos[i] = Pos{};
            m.marked[i] = false;
        }
        phys = idx_get(db, "Physical Index");
        m.phys = Pos{};
    }

    // 65% of values come from a small pool full of duplicates and case variants, 25% are runs of 0
    // to 29 letters, and 10% are runs of 60 to 199 letters that make records outgrow their places.
    std::string random_value() {
        static const char* const pool[] = {"", "a", "A", "ab", "aB", "AB", "b", "ba", "zz",
                                           "Zz", "m", "mM", "q"};
        const int r = int(rng() % 20);
        if (r < 13)
            return pool[r];
        if (r < 18)
            return std::string(size_t(rng() % 30), char('a' + rng() % 3));
        return std::string(size_t(60 + rng() % 140), char('A' + rng() % 2));
    }
    Values random_record() {
        Values v(field_count);
        for (auto& s : v)
            s = random_value();
        return v;
    }
    // The engine's address at an index's cursor (white-box).
    uint32_t engine_address(IndexHandle* h) {
        // The Physical Index has no tree and keeps the address in the handle itself; for the
        // others the address is the value stored with the tree key.
        if (!h->tree)
            return h->position;
        int32_t value = 0;
        EXPECT_EQ(bt_value(h->tree, value), 1);
        return uint32_t(value);
    }

    // Entry that follows e in index i (after e is gone), as a position.
    Pos successor(int i, const Entry& e) {
        // upper_bound gives the same answer whether or not e is still in the set. Among equal keys
        // the next higher address follows.
        const auto it = m.index[i].upper_bound(e);
        return it == m.index[i].end() ? Pos{-3, {}} : Pos{1, *it};
    }

    void expect_position(int i, int result) {
        ASSERT_EQ(result, m.pos[i].status) << trace;
        if (m.pos[i].status == 1) {
            ASSERT_EQ(engine_address(ix[i]), m.pos[i].at.second) << trace;
            expect_record(ix[i], m.pos[i].at.second);
        }
    }
    void expect_record(IndexHandle* h, uint32_t address) {
        // One pointer more than the fields, for the null that ends the list. The longest record is
        // 4 x (199 + 1) = 800 bytes, so the buffer never cuts a field.
        char* f[field_count + 1];
        char buf[1024];
        ASSERT_EQ(db_read(db, h, f, buf, sizeof buf), 1) << trace;
        const Values& want = m.records.at(address);
        for (int k = 0; k < field_count; ++k)
            ASSERT_STREQ(f[k], want[size_t(k)].c_str()) << trace << " field " << k;
    }

    void op_add() {
        const Values v = random_record();
        const int via = int(rng() % (index_count + 1));  // index_count: Physical Index
        IndexHandle* h = via == index_count ? phys : ix[via];
        std::vector<const char*> p;
        for (const auto& s : v)
            p.push_back(s.c_str());
        ASSERT_EQ(db_add(db, h, p.data()), 1) << trace << " db_error " << db_error;
        // The address depends on free space, which the model does not track, so it is read from
        // the cursor that db_add leaves on the new record. It must not belong to a live record.
        const uint32_t a = engine_address(h);
        ASSERT_EQ(m.records.count(a), 0u) << trace;
        m.records[a] = v;
        for (int i = 0; i < index_count; ++i)
            m.index[i].insert({key_of(i, v), a});
        if (via == index_count)
            m.phys = Pos{1, {"", a}};
        else
            m.pos[via] = Pos{1, {key_of(via, v), a}};
    }

    // Moves positions and marks of index i off an entry that goes away.
    void entry_leaves(int i, const Entry& e) {
        // Cursors and marks on a vanished entry slide to the one after it, or to -3 if it was the
        // last. Those on other entries stay, since they are held by key and address and not by
        // rank.
        if (m.pos[i].status == 1 && m.pos[i].at == e)
            m.pos[i] = successor(i, e);
        if (m.marked[i] && m.mark[i].status == 1 && m.mark[i].at == e)
            m.mark[i] = successor(i, e);
    }

    void op_delete(int i) {
        const int r = db_delete(db, ix[i]);
        // Without a current record the delete must fail with error 4 and change nothing, so the
        // model is left alone.
        if (m.pos[i].status != 1) {
            ASSERT_EQ(r, -1) << trace;
            ASSERT_EQ(db_error, 4) << trace;
            return;
        }
        ASSERT_EQ(r, 1) << trace << " db_error " << db_error;
        const uint32_t a = m.pos[i].at.second;
        const Values v = m.records.at(a);
        for (int j = 0; j < index_count; ++j) {
            const Entry e{key_of(j, v), a};
            m.index[j].erase(e);
            entry_leaves(j, e);
        }
        m.records.erase(a);
        // The physical cursor slides forward too, to the next higher address still in use.
        if (m.phys.status == 1 && m.phys.at.second == a) {
            const auto next = m.records.upper_bound(a);
            m.phys = next == m.records.end() ? Pos{-3, {}} : Pos{1, {"", next->first}};
        }
    }

    void op_update(int i) {
        const Values v = random_record();
        std::vector<const char*> p;
        for (const auto& s : v)
            p.push_back(s.c_str());
        const int r = db_update(db, ix[i], p.data());
        // Off an entry, db_update returns the cursor's status (-2 or -3), unlike db_delete, which
        // returns -1.
        if (m.pos[i].status != 1) {
            ASSERT_EQ(r, m.pos[i].status) << trace;
            return;
        }
        ASSERT_EQ(r, 1) << trace << " db_error " << db_error;
        const uint32_t old_a = m.pos[i].at.second;
        const Values old = m.records.at(old_a);
        // Where did it go? Into the old place unless it grew.
        size_t length = 0, old_length = 0;
        // Stored length counts one terminator per field: "ab","","","" takes 3 + 1 + 1 + 1 = 6
        // bytes.
        for (size_t k = 0; k < v.size(); ++k) {
            length += v[k].size() + 1;
            old_length += old[k].size() + 1;
        }
        // Must come before find_new_address, which looks for an address missing from the map. With
        // the old one gone, the search also succeeds if the longer record still fitted where it
        // was.
        m.records.erase(old_a);
        const uint32_t new_a = length <= old_length ? old_a : find_new_address();
        m.records[new_a] = v;
        for (int j = 0; j < index_count; ++j) {
            // The same folded key at the same address is the same entry, so cursors on it stay. A
            // change from "ab" to "AB" in place is such a case; a move to a new address changes
            // the entry in every index.
            const Entry oe{key_of(j, old), old_a}, ne{key_of(j, v), new_a};
            if (oe == ne)
                continue;
            // The new entry goes in last, because successor must not see it. If "b" becomes "c"
            // and "d" exists, a cursor on "b" has to land on "d", not on "c".
            m.index[j].erase(oe);
            entry_leaves(j, oe);
            m.index[j].insert(ne);
        }
        // Unlike the index cursors, the physical one follows the record to its new address.
        if (m.phys.status == 1 && m.phys.at.second == old_a)
            m.phys.at.second = new_a;
    }

    // The record address the model does not know (the moved record), from a
    // walk of the data file of its own.
    uint32_t find_new_address() {
        // A local handle keeps the walk from moving phys, whose position the model tracks.
        IndexHandle walk;
        walk.db = db;
        for (int r = phys_first(db, &walk); r == 1; r = phys_next(db, &walk))
            if (!m.records.count(walk.position))
                return walk.position;
        ADD_FAILURE() << trace << ": moved record not found";
        return 0;
    }

    void op_find(int i) {
        Values v = random_record();
        // About half the searches use the values of an existing record, and half of those in
        // capitals, so that exact hits occur and case must be ignored.
        if (!m.records.empty() && rng() % 2) {
            auto it = m.records.begin();
            std::advance(it, long(rng() % m.records.size()));
            v = it->second;
            if (rng() % 2)  // other spelling
                for (auto& s : v)
                    for (char& c : s)
                        c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        }
        // Gives at least the first key field and passes null for the rest, which tests searches on
        // a leading part of the key.
        const size_t given = 1 + rng() % index_defs[i].keys.size();
        std::vector<const char*> k;
        std::string search;
        for (size_t n = 0; n < index_defs[i].keys.size(); ++n) {
            const std::string& s = v[size_t(index_defs[i].keys[n])];
            k.push_back(n < given ? s.c_str() : nullptr);
            if (n < given)
                search += s + '\0';
        }
        search = fold(search);
        const int r = db_find(db, ix[i], k.data());
        // Address 0 sorts before the real ones, so the search lands on the lowest address among
        // equal keys.
        const auto it = m.index[i].lower_bound({search, 0});
        if (it == m.index[i].end()) {
            m.pos[i] = Pos{-3, {}};
            ASSERT_EQ(r, 3) << trace;
        } else {
            m.pos[i] = Pos{1, *it};
            // 2 means the whole key matched, 3 that the cursor stands on the next larger entry. On
            // I2, searching only b = "m" lands on m,NUL,a,NUL but returns 3, because the full key
            // is longer.
            ASSERT_EQ(r, it->first == search ? 2 : 3) << trace;
        }
        // The return code of db_find is not a position status, so the model's own status is passed
        // and only address and record are really compared.
        expect_position(i, m.pos[i].status);
    }

    void op_first(int i) {
        const auto& s = m.index[i];
        m.pos[i] = s.empty() ? Pos{-3, {}} : Pos{1, *s.begin()};
        expect_position(i, db_first(db, ix[i]));
    }
    void op_last(int i) {
        const auto& s = m.index[i];
        // An empty index gives -2 here but -3 in op_first: the cursor ends up on the side the move
        // was heading for.
        m.pos[i] = s.empty() ? Pos{-2, {}} : Pos{1, *s.rbegin()};
        expect_position(i, db_last(db, ix[i]));
    }
    void op_next(int i) {
        Pos& p = m.pos[i];
        const auto& s = m.index[i];
        // From -2 a step enters at the first entry; at -3 no branch applies and the position
        // stays.
        if (p.status == -2)
            p = s.empty() ? Pos{-3, {}} : Pos{1, *s.begin()};
        else if (p.status == 1)
            p = successor(i, p.at);
        expect_position(i, db_next(db, ix[i]));
    }
    void op_prev(int i) {
        Pos& p = m.pos[i];
        const auto& s = m.index[i];
        if (p.status == -3) {
            p = s.empty() ? Pos{-2, {}} : Pos{1, *s.rbegin()};
        } else if (p.status == 1) {
            // The current entry is in the set, so lower_bound finds it exactly and the one before
            // it is the answer.
            auto it = s.lower_bound(p.at);
            p = it == s.begin() ? Pos{-2, {}} : Pos{1, *std::prev(it)};
        }
        expect_position(i, db_prev(db, ix[i]));
    }
    void op_mark(int i) {
        if (m.pos[i].status != 1)
            return;  // a mark beyond the index's range is not modelled
        ASSERT_EQ(db_mark(db, ix[i]), 1);
        m.mark[i] = m.pos[i];
        m.marked[i] = true;
    }
    void op_goto_mark(int i) {
        if (!m.marked[i])
            return;
        // The mark may have moved since it was set, because entry_leaves shifts it when its entry
        // goes; it can even be -3.
        m.pos[i] = m.mark[i];
        expect_position(i, db_goto_mark(db, ix[i]));
    }
    void op_phys_next() {
        Pos& p = m.phys;
        if (p.status == -2 || p.status == 1) {
            const auto it = p.status == -2 ? m.records.begin() : m.records.upper_bound(p.at.second);
            p = it == m.records.end() ? Pos{-3, {}} : Pos{1, {"", it->first}};
        }
        const int r = db_next(db, phys);
        ASSERT_EQ(r, p.status) << trace;
        if (r == 1) {
            ASSERT_EQ(phys->position, p.at.second) << trace;
            expect_record(phys, p.at.second);
        }
    }

    void check_all() {
        ASSERT_EQ(db_test_faults(db), "") << trace;
        for (int i = 0; i < index_count; ++i) {
            std::vector<Entry> seen;
            IndexHandle* h = ix[i];
            // Walk with a fresh handle so that the model positions stay.
            for (int r = db_first(db, h); r == 1; r = db_next(db, h)) {
                std::vector<char> key(600, 0);
                bt_read_key(h->tree, key.data(), int(key.size()));
                int len = 0;
                bt_key_length(h->tree, len);
                // The key's length includes a leading byte that the model's keys lack, hence + 1
                // and - 1. Stored keys keep their spelling, so they are folded before comparing.
                seen.push_back({fold(std::string(key.data() + 1, size_t(len - 1))),
                                engine_address(h)});
            }
            ASSERT_EQ(seen, std::vector<Entry>(m.index[i].begin(), m.index[i].end()))
                << trace << " index " << i;
            // The walk ran on ix[i] itself and left it past the last entry, so the model position
            // follows. Marks are not touched.
            m.pos[i] = Pos{-3, {}};
        }
    }

    void reopen() {
        ASSERT_EQ(db_close(db), 1);
        db = db_open("MODEL");
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(db_error, 0);
        // Old handles went with the closed database. Records and entries stay in the model, so the
        // next check_all proves that they reached the files.
        open_all();
    }

    DbHandle* db = nullptr;
    IndexHandle* ix[index_count] = {};
    IndexHandle* phys = nullptr;
    Model m;
    std::mt19937 rng{20261222};
    std::string trace;
};

TEST_F(DbModel, RandomOperationsMatchTheModel) {
    db = make("MODEL", {"a", "b", "c", "d"});
    ASSERT_NE(db, nullptr);
    for (const IndexDef& d : index_defs) {
        std::vector<const char*> k;
        for (int f : d.keys)
            k.push_back(fields[f]);
        k.push_back(nullptr);
        ASSERT_EQ(idx_create(db, d.name, k.data()), 1);
    }
    open_all();
    const char* env = std::getenv("ZELNOR_MODEL_OPS");
    const long ops = env ? std::atol(env) : 4000;
    const char* every = std::getenv("ZELNOR_MODEL_CHECK");
    const long check_every = every ? std::atol(every) : 300;
    for (long n = 0; n < ops; ++n) {
        const int i = int(rng() % index_count);
        const int op = int(rng() % 100);
        // The kind is the random roll, not an operation number: 35 means a delete, or an add while
        // fewer than five records exist.
        trace = "op " + std::to_string(n) + " kind " + std::to_string(op) + " index " +
                std::to_string(i);
        if (op < 30 || m.records.size() < 5)
            op_add();
        else if (op < 40)
            op_delete(i);
        else if (op < 48)
            op_update(i);
        else if (op < 60)
            op_find(i);
        else if (op < 64)
            op_first(i);
        else if (op < 68)
            op_last(i);
        else if (op < 80)
            op_next(i);
        else if (op < 88)
            op_prev(i);
        else if (op < 91)
            op_mark(i);
        else if (op < 94)
            op_goto_mark(i);
        else
            op_phys_next();
        // A failed ASSERT only leaves the helper it stands in, so the loop has to stop here
        // itself.
        if (HasFatalFailure())
            return;
        if (n % check_every == check_every - 1) {
            check_all();
            if (HasFatalFailure())
                return;
        }
        if (n % 1000 == 999) {
            reopen();
            check_all();
            if (HasFatalFailure())
                return;
        }
    }
    reopen();
    check_all();
}

}  // namespace
