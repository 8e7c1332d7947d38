// Randomized model test of the tree: insert, delete, replace, find, next,
// prev and marks through three handles on one file, checked after every
// operation against an ordered set of (folded key, value) and, every few
// hundred operations and after a close and reopen, by the structural
// checker. Fixed seeds; ZELNOR_BT_MODEL_OPS sets a longer run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bt_support.h"
#include "dbengine/bt.h"
#include "dbengine/pool.h"

namespace {

using Entry = std::pair<std::string, int32_t>;  // folded key, value
using Model = std::set<Entry>;

// The model's spelling of a key: folded, except the binary free-space keys
// (0xFE / 0xFF first), which the tree keeps byte for byte.
std::string fold(std::string s) {
    if (!s.empty() && uint8_t(s[0]) >= 0xFE) return s;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A handle's expected cursor or mark: status and the entry it is on.
struct Pos {
    int status = -2;
    Entry at;
};

struct Run {
    Model model;
    std::vector<TreeHandle*> h;
    std::vector<Pos> cur, mark;
    std::mt19937 rng;
    int ops = 0;
    int limit = 0;  // longest key the file takes
    std::string last_op;

    explicit Run(uint32_t seed) : rng(seed) {}

    int pick(int n) { return int(rng() % uint32_t(n)); }

    // A binary key as the data file's free-space entries have: 0xFE or 0xFF,
    // then bytes that are letters of both cases, so that folding them would
    // be wrong.
    std::string binary_key() {
        static const char bytes[] = {'A', 'a', 'B', 'b', '\0'};
        std::string k(1, char(0xFE + pick(2)));
        for (int i = 0; i < 2; ++i) k += bytes[pick(5)];
        return k;
    }

    std::string random_key() {
        // Few distinct keys, two spellings each, and a leading index byte,
        // so that equal keys, case-only differences and prefixes are common.
        static const char* stems[] = {"a", "ab", "abc", "b", "ba", "c", "cab", "d",
                                      "long key for wide entries", "x", "xy", "zz"};
        std::string k(1, char(1 + pick(3)));
        k += stems[pick(12)];
        if (pick(2)) k += std::to_string(pick(40));
        for (size_t i = 1; i < k.size(); ++i)
            if (pick(4) == 0 && k[i] >= 'a' && k[i] <= 'z') k[i] = char(k[i] - 'a' + 'A');
        return k;
    }

    // Moves every position on e (being removed) to the entry after it.
    void removing(const Entry& e) {
        auto after = model.upper_bound(e);
        for (auto* list : {&cur, &mark})
            for (Pos& p : *list)
                if (p.status == 1 && p.at == e) {
                    if (after == model.end()) p.status = -3;
                    else p.at = *after;
                }
    }

    void check_handle(size_t i) {
        const int status = bt_cursor_status(h[i]);
        ASSERT_EQ(status, cur[i].status) << "handle " << i << " after " << last_op;
        if (status != 1) return;
        int32_t v = 0;
        ASSERT_EQ(bt_value(h[i], v), 1) << last_op;
        int len = 0;
        ASSERT_EQ(bt_key_length(h[i], len), 1);
        std::string k(size_t(len), '\0');
        ASSERT_EQ(bt_read_key(h[i], k.data(), len), 1);
        ASSERT_EQ(Entry(fold(k), v), cur[i].at) << "handle " << i << " after " << last_op;
    }

    void check_structure() {
        std::vector<std::string> faults;
        ASSERT_EQ(bt_check(h[0], faults), 0) << "after op " << ops << " " << last_op << ":\n"
                                             << (faults.empty() ? "" : faults[0]);
        ASSERT_EQ(pool_pinned(bt_pool()), 0) << last_op;
    }

    void step() {
        ++ops;
        // Handle 2 has the exact comparator and works on binary keys only, as
        // the engine's free-space handle does; handles 0 and 1 on the rest.
        const size_t hi = size_t(pick(int(h.size())));
        const std::string key = hi == 2 ? binary_key() : random_key();
        const int32_t value = pick(6);
        const Entry e(fold(key), value);
        const int op = pick(100);
        last_op = "op " + std::to_string(ops) + " kind " + std::to_string(op) + " key " + key +
                  " value " + std::to_string(value);
        if (op < 40) {  // insert
            const bool dup = pick(8) != 0;
            const int r = bt_insert(h[hi], key.data(), int(key.size()), value, dup);
            auto first = model.lower_bound(Entry(e.first, INT32_MIN));
            const bool key_there = first != model.end() && first->first == e.first;
            if (int(key.size()) > limit) {
                ASSERT_EQ(r, -1) << last_op;
            } else if (model.count(e)) {
                ASSERT_EQ(r, -1) << last_op;
                ASSERT_EQ(bt_error, 18) << last_op;
            } else if (!dup && key_there) {
                ASSERT_EQ(r, -1) << last_op;
                ASSERT_EQ(bt_error, 17) << last_op;
            } else {
                ASSERT_EQ(r, 1) << last_op << " bt_error " << bt_error;
                model.insert(e);
            }
        } else if (op < 65) {  // delete, mostly of an entry that exists
            Entry victim = e;
            std::string spelled = key;
            if (!model.empty() && pick(5) != 0) {
                auto it = model.begin();
                std::advance(it, pick(int(model.size())));
                victim = *it;
                spelled = victim.first;
            }
            const int r = bt_delete(h[hi], spelled.data(), int(spelled.size()), victim.second);
            if (model.count(victim)) {
                ASSERT_EQ(r, 1) << last_op << " bt_error " << bt_error;
                removing(victim);
                model.erase(victim);
            } else {
                ASSERT_EQ(r, -1) << last_op;
                ASSERT_EQ(bt_error, model.empty() ? 19 : 21) << last_op;
            }
        } else if (op < 72 && !model.empty()) {  // replace an entry
            auto it = model.begin();
            std::advance(it, pick(int(model.size())));
            const Entry old = *it;
            const int r = bt_replace(h[hi], old.first.data(), int(old.first.size()), old.second,
                                     key.data(), int(key.size()), value, 1);
            if (int(key.size()) > limit) {
                ASSERT_EQ(r, -1) << last_op;
            } else if (old == e) {
                ASSERT_EQ(r, 1) << last_op;
            } else if (model.count(e)) {
                ASSERT_EQ(r, -1) << last_op;
                ASSERT_EQ(bt_error, 18) << last_op;
            } else {
                ASSERT_EQ(r, 1) << last_op << " bt_error " << bt_error;
                removing(old);
                model.erase(old);
                model.insert(e);
            }
        } else if (op < 80) {  // find
            int32_t v = 0;
            const int r = bt_find(h[hi], key.data(), int(key.size()), v);
            auto it = model.lower_bound(Entry(e.first, INT32_MIN));
            if (it == model.end()) {
                ASSERT_EQ(r, -3) << last_op;
                cur[hi].status = -3;
            } else {
                ASSERT_EQ(r, it->first == e.first ? 2 : 3) << last_op;
                ASSERT_EQ(v, it->second) << last_op;
                cur[hi] = Pos{1, *it};
            }
        } else if (op < 88) {  // next
            int32_t v = 0;
            const int r = bt_next(h[hi], v);
            Pos& p = cur[hi];
            auto it = p.status == -2 ? model.begin()
                                     : (p.status == 1 ? model.upper_bound(p.at) : model.end());
            if (it == model.end()) {
                ASSERT_EQ(r, -3) << last_op;
                p.status = -3;
            } else {
                ASSERT_EQ(r, 1) << last_op;
                p = Pos{1, *it};
            }
        } else if (op < 96) {  // prev
            int32_t v = 0;
            const int r = bt_prev(h[hi], v);
            Pos& p = cur[hi];
            auto it = p.status == -3 ? model.end()
                                     : (p.status == 1 ? model.lower_bound(p.at) : model.begin());
            if (p.status == -2 || it == model.begin()) {
                ASSERT_EQ(r, -2) << last_op;
                p.status = -2;
            } else {
                --it;
                ASSERT_EQ(r, 1) << last_op;
                p = Pos{1, *it};
            }
        } else if (op < 98) {
            ASSERT_EQ(bt_mark(h[hi]), 1);
            mark[hi] = cur[hi];
        } else {
            int32_t v = 0;
            const int r = bt_goto_mark(h[hi], v);
            if (mark[hi].status == -1) {
                ASSERT_EQ(r, -1);
                ASSERT_EQ(bt_error, 22);
            } else {
                ASSERT_EQ(r, mark[hi].status) << last_op;
                cur[hi] = mark[hi];
            }
        }
        for (size_t i = 0; i < h.size(); ++i) {
            check_handle(i);
            if (testing::Test::HasFatalFailure()) return;
        }
    }

    void check_contents() {
        int32_t v = 0;
        auto it = model.begin();
        int r = bt_first(h[0], v);
        for (; it != model.end(); ++it) {
            ASSERT_EQ(r, 1);
            ASSERT_EQ(v, it->second);
            r = bt_next(h[0], v);
        }
        ASSERT_EQ(r, -3);
        cur[0].status = -3;
    }
};

void run_model(uint32_t seed, int block_size, int buffers, int ops) {
    bt_test_drives();
    ASSERT_EQ(bt_init(buffers, 512), 1);
    const char* path = "C:\\MODEL.IDX";
    Run run(seed);
    run.limit = (block_size < 512 ? block_size : 512) - 28;
    run.h.push_back(bt_create(path, nullptr, block_size));
    ASSERT_NE(run.h[0], nullptr) << bt_error;
    run.h.push_back(bt_open(path, nullptr));
    run.h.push_back(bt_open(path, bt_compare_exact));
    run.cur.resize(3);
    run.mark.assign(3, Pos{-1, {}});
    for (int i = 0; i < ops; ++i) {
        run.step();
        if (testing::Test::HasFatalFailure()) break;
        if (i % 300 == 299) {
            run.check_structure();
            if (testing::Test::HasFatalFailure()) break;
        }
    }
    if (!testing::Test::HasFatalFailure()) {
        run.check_structure();
        run.check_contents();
        for (TreeHandle* t : run.h) EXPECT_EQ(bt_close(t), 1) << bt_error;
        TreeHandle* again = bt_open(path, nullptr);
        ASSERT_NE(again, nullptr) << bt_error;
        run.h.assign(1, again);
        run.cur.assign(1, Pos{});
        run.mark.assign(1, Pos{-1, {}});
        run.check_structure();
        run.check_contents();
        EXPECT_EQ(bt_close(again), 1);
    }
    bt_shutdown();
}

int model_ops(int normal) {
    const char* env = std::getenv("ZELNOR_BT_MODEL_OPS");
    return env && std::atoi(env) > 0 ? std::atoi(env) : normal;
}

struct ModelCase {
    uint32_t seed;
    int block_size;
    int buffers;
};

}  // namespace

TEST(BtModel, AgainstOrderedSet) {
    // Small blocks give deep trees and many splits and merges; four buffers
    // is the least pool and proves the tree never holds too many pins.
    const ModelCase cases[] = {
        {1, 128, 4},
        {2, 64, 6},
        {3, 512, 22},
        {4, 38, 8},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " block " + std::to_string(c.block_size));
        run_model(c.seed, c.block_size, c.buffers, model_ops(6000));
        if (HasFatalFailure()) return;
    }
}
