// The tree: key order, search results, reading at the cursor, splits and
// merges at the edges (first and last slot, root split and collapse, equal
// keys over several leaves), cursors and marks of other handles across
// changes, and the exact bytes of a tiny tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bt_support.h"
#include "dbengine/bt.h"
#include "dbengine/le_bytes.h"
#include "dbengine/pool.h"

namespace {

class BtTree : public ::testing::Test {
protected:
    void SetUp() override {
        bt_test_drives();
        ASSERT_EQ(bt_init(8, 512), 1);
        bt_error = 0;
    }
    void TearDown() override { bt_shutdown(); }

    TreeHandle* make(int block_size, BtComparator cmp = nullptr) {
        TreeHandle* h = bt_create(path, cmp, block_size);
        EXPECT_NE(h, nullptr) << bt_error;
        return h;
    }
    void sound(TreeHandle* h, const std::string& when) {
        std::vector<std::string> faults;
        EXPECT_EQ(bt_check(h, faults), 0) << when << ": " << (faults.empty() ? "" : faults[0]);
        EXPECT_EQ(pool_pinned(bt_pool()), 0) << when;
    }
    std::string key_at(TreeHandle* h) {
        char buf[600] = {};
        int len = 0;
        if (bt_key_length(h, len) != 1 || bt_read_key(h, buf, len) != 1) return "<none>";
        return std::string(buf, size_t(len));
    }
    // Every (key, value) in order.
    std::vector<std::pair<std::string, int32_t>> all(TreeHandle* h) {
        std::vector<std::pair<std::string, int32_t>> out;
        int32_t v = 0;
        for (int r = bt_first(h, v); r == 1; r = bt_next(h, v)) out.emplace_back(key_at(h), v);
        return out;
    }
    const char* path = "C:\\TREE.IDX";
};

std::string k(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\x01k%04d", i);
    return buf;
}

}  // namespace

TEST_F(BtTree, Comparators) {
    struct Case {
        std::string a, b;
        int folded, exact;
    };
    const Case cases[] = {
        {"ab", "AB", 0, 1},
        {"AB", "ab", 0, -1},
        {"ab", std::string("ab\0x", 4), -1, -1},  // a prefix sorts first
        {"", "a", -1, -1},
        {"", "", 0, 0},
        {"Z", "[", 1, -1},          // only A-Z fold: 'z' is above '[', 'Z' below
        {"\xC4", "\xE4", -1, -1},   // no folding outside A-Z
        {"a", "b", -1, -1},
        {"\x02", "\x01zzz", 1, 1},  // the first byte decides
    };
    for (const Case& c : cases) {
        const auto* a = reinterpret_cast<const uint8_t*>(c.a.data());
        const auto* b = reinterpret_cast<const uint8_t*>(c.b.data());
        EXPECT_EQ(bt_compare_default(a, int(c.a.size()), b, int(c.b.size())), c.folded)
            << bt_test_hex({c.a.begin(), c.a.end()}) << " vs " << bt_test_hex({c.b.begin(), c.b.end()});
        EXPECT_EQ(bt_compare_exact(a, int(c.a.size()), b, int(c.b.size())), c.exact)
            << bt_test_hex({c.a.begin(), c.a.end()}) << " vs " << bt_test_hex({c.b.begin(), c.b.end()});
    }
}

TEST_F(BtTree, GoldenBytesOfATinyTree) {
    // Block size 64; entries inserted: ("\x01b", 7), ("\x01a", 3), ("\x01B", 9).
    // Block 0 (bytes 0-63): block size 64 = 40 00; root 1, highest 1, first
    // and last leaf 1 (01 00 00 00 each); free list 0; height 1 = 01 00; the
    // check word is the XOR of 0x0040 and five words of 1 = 0x0041 = 41 00.
    // Block 1 (bytes 64-127), the root leaf: FF FF FF FF; previous and next
    // 0; count 3; entries in order (a,3) (b,7) (B,9). "\x01B" equals "\x01b"
    // ignoring case, so it shares b's two key bytes; key bytes: "\x01a" at
    // 60-61, "\x01b" at 62-63, lowest key offset 60 = 3C 00. Slots from 16:
    // (60, 2, 3), (62, 2, 7), (62, 2, 9); bytes 40-59 free (zero).
    std::vector<uint8_t> golden(128, 0);
    const uint8_t head[] = {0x40, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                            1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x41, 0};
    std::copy(std::begin(head), std::end(head), golden.begin());
    const uint8_t node[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0x3C, 0,
                            0x3C, 0, 2, 0, 3, 0, 0, 0,   // slot 0
                            0x3E, 0, 2, 0, 7, 0, 0, 0,   // slot 1
                            0x3E, 0, 2, 0, 9, 0, 0, 0};  // slot 2
    std::copy(std::begin(node), std::end(node), golden.begin() + 64);
    const uint8_t keys[] = {0x01, 'a', 0x01, 'b'};
    std::copy(std::begin(keys), std::end(keys), golden.begin() + 124);

    TreeHandle* h = make(64);
    ASSERT_EQ(bt_insert(h, "\x01" "b", 2, 7, 1), 1);
    ASSERT_EQ(bt_insert(h, "\x01" "a", 2, 3, 1), 1);
    ASSERT_EQ(bt_insert(h, "\x01" "B", 2, 9, 1), 1);
    ASSERT_EQ(bt_close(h), 1);
    const std::vector<uint8_t> got = bt_test_read_file(path);
    EXPECT_EQ(got, golden) << "got\n" << bt_test_hex(got) << "\nwanted\n" << bt_test_hex(golden);
}

TEST_F(BtTree, GoldenBytesOfARootSplit) {
    // Block size 64; keys "k0".."k4" (2 bytes) with values 0..4, in order. A
    // leaf entry takes 8 + 2 = 10 bytes; 48 bytes follow the header, so four
    // fit and k4 splits the root leaf. Split with n = 4, p = 4: L = 40, R = 0,
    // e = 10; R < L, so the new entry goes right: left 40, right 10, k = 4;
    // first move: m = 10 + 10 = 20, |40 - 20| < |40 - 10|: left 30, k = 3, right
    // 20; second move: m = 30, |30 - 30| < |30 - 20|: left 20, k = 2, right 30;
    // right >= left ends it. Entries 2 and 3 move to the new leaf (block 2)
    // and k4 joins them; block 3 becomes the root with leftmost child 1 and
    // one slot (k2, 2) for child 2.
    // Header: 40 00 | root 3 | highest 3 | first leaf 1 | last leaf 2 |
    // free 0 | height 2 | check 0x40^3^3^1^2^2 = 0x41.
    std::vector<uint8_t> golden(256, 0);
    const uint8_t head[] = {0x40, 0, 3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0,
                            2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0x41, 0};
    std::copy(std::begin(head), std::end(head), golden.begin());
    // Block 1: leaf, next 2, count 2, keys "k0k1" at 60, slots (60,2,0) (62,2,1).
    const uint8_t b1[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 60, 0,
                          60, 0, 2, 0, 0, 0, 0, 0, 62, 0, 2, 0, 1, 0, 0, 0};
    std::copy(std::begin(b1), std::end(b1), golden.begin() + 64);
    const uint8_t k1[] = {'k', '0', 'k', '1'};
    std::copy(std::begin(k1), std::end(k1), golden.begin() + 64 + 60);
    // Block 2: leaf, previous 1, count 3, keys "k2k3k4" at 58.
    const uint8_t b2[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 58, 0,
                          58, 0, 2, 0, 2, 0, 0, 0, 60, 0, 2, 0, 3, 0, 0, 0,
                          62, 0, 2, 0, 4, 0, 0, 0};
    std::copy(std::begin(b2), std::end(b2), golden.begin() + 128);
    const uint8_t k2[] = {'k', '2', 'k', '3', 'k', '4'};
    std::copy(std::begin(k2), std::end(k2), golden.begin() + 128 + 58);
    // Block 3: internal, leftmost 1, count 1, key "k2" at 62, slot (62,2,2,child 2).
    const uint8_t b3[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 62, 0,
                          62, 0, 2, 0, 2, 0, 0, 0, 2, 0, 0, 0};
    std::copy(std::begin(b3), std::end(b3), golden.begin() + 192);
    golden[192 + 62] = 'k';
    golden[192 + 63] = '2';

    TreeHandle* h = make(64);
    for (int i = 0; i < 5; ++i) {
        const char key[2] = {'k', char('0' + i)};
        ASSERT_EQ(bt_insert(h, key, 2, i, 1), 1);
    }
    ASSERT_EQ(bt_close(h), 1);
    const std::vector<uint8_t> got = bt_test_read_file(path);
    EXPECT_EQ(got, golden) << "got\n" << bt_test_hex(got) << "\nwanted\n" << bt_test_hex(golden);
}

TEST_F(BtTree, GoldenBytesOfAShiftIntoTheRightSibling) {
    // The tree of the root split above, then "j0" (10), "j1" (11): leaf 1
    // becomes j0 j1 k0 k1, full (4 x 10 bytes of 48). "j5" (15) belongs at
    // position 2 of leaf 1 and does not fit; leaf 1 is not its parent's last
    // child, so its last entry k1 moves to the front of leaf 2 (3 entries,
    // room for one more), after which j5 fits in leaf 1. The root's slot for
    // leaf 2 is entered again with leaf 2's new smallest entry (k1, 1).
    std::vector<uint8_t> golden(256, 0);
    const uint8_t head[] = {0x40, 0, 3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0,
                            2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0x41, 0};
    std::copy(std::begin(head), std::end(head), golden.begin());
    // Block 1: j0 j1 j5 k0 at 56, slots (56,2,10) (58,2,11) (60,2,15) (62,2,0).
    const uint8_t b1[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 56, 0,
                          56, 0, 2, 0, 10, 0, 0, 0, 58, 0, 2, 0, 11, 0, 0, 0,
                          60, 0, 2, 0, 15, 0, 0, 0, 62, 0, 2, 0, 0, 0, 0, 0};
    std::copy(std::begin(b1), std::end(b1), golden.begin() + 64);
    const char* k1 = "j0j1j5k0";
    std::copy(k1, k1 + 8, golden.begin() + 64 + 56);
    // Block 2: k1 k2 k3 k4 at 56, values 1 to 4.
    const uint8_t b2[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 56, 0,
                          56, 0, 2, 0, 1, 0, 0, 0, 58, 0, 2, 0, 2, 0, 0, 0,
                          60, 0, 2, 0, 3, 0, 0, 0, 62, 0, 2, 0, 4, 0, 0, 0};
    std::copy(std::begin(b2), std::end(b2), golden.begin() + 128);
    const char* k2 = "k1k2k3k4";
    std::copy(k2, k2 + 8, golden.begin() + 128 + 56);
    // Block 3: root, leftmost 1, slot (62, 2, 1, child 2), key "k1".
    const uint8_t b3[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 62, 0,
                          62, 0, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    std::copy(std::begin(b3), std::end(b3), golden.begin() + 192);
    golden[192 + 62] = 'k';
    golden[192 + 63] = '1';

    TreeHandle* h = make(64);
    for (int i = 0; i < 5; ++i) {
        const char key[2] = {'k', char('0' + i)};
        ASSERT_EQ(bt_insert(h, key, 2, i, 1), 1);
    }
    int32_t v = 0;
    ASSERT_EQ(bt_find(h, "k1", 2, v), 2);  // a cursor on the entry that moves
    ASSERT_EQ(bt_insert(h, "j0", 2, 10, 1), 1);
    ASSERT_EQ(bt_insert(h, "j1", 2, 11, 1), 1);
    ASSERT_EQ(bt_insert(h, "j5", 2, 15, 1), 1);
    EXPECT_EQ(key_at(h), "k1") << "the cursor moved with its entry";
    ASSERT_EQ(bt_close(h), 1);
    const std::vector<uint8_t> got = bt_test_read_file(path);
    EXPECT_EQ(got, golden) << "got\n" << bt_test_hex(got) << "\nwanted\n" << bt_test_hex(golden);
}

TEST_F(BtTree, FindResults) {
    TreeHandle* h = make(128);
    const std::pair<std::string, int32_t> entries[] = {
        {"\x01" "apple", 4}, {"\x01" "Apple", 9}, {"\x01" "pear", 1}, {"\x02" "fig", 5},
        {"\x02" "fig", 6},   {"\x03" "ab", 2},    {std::string("\x03" "ab\0x", 5), 1}};
    for (const auto& e : entries)
        ASSERT_EQ(bt_insert(h, e.first.data(), int(e.first.size()), e.second, 1), 1) << e.first;
    struct Case {
        std::string key;
        int result;
        int32_t value;      // of the entry found
        std::string found;  // its key as stored
    };
    const Case cases[] = {
        {"\x01", 3, 4, "\x01" "apple"},      // a one-byte key finds its index's first
        {"\x02", 3, 5, "\x02" "fig"},
        {"\x01" "APPLE", 2, 4, "\x01" "apple"},  // case ignored; the lowest value
        {"\x01" "b", 3, 1, "\x01" "pear"},
        {"\x02" "FIG", 2, 5, "\x02" "fig"},
        {"\x03" "ab", 2, 2, "\x03" "ab"},        // the prefix sorts first
        {std::string("\x03" "ab\0", 4), 3, 1, std::string("\x03" "ab\0x", 5)},
        {"\x04", -3, 0, ""},                     // beyond every key
    };
    for (const Case& c : cases) {
        int32_t v = -99;
        const int r = bt_find(h, c.key.data(), int(c.key.size()), v);
        EXPECT_EQ(r, c.result) << bt_test_hex({c.key.begin(), c.key.end()});
        if (r < 0) {
            EXPECT_EQ(bt_cursor_status(h), -3);
            EXPECT_EQ(bt_prev(h, v), 1) << "prev after the end gives the last entry";
            EXPECT_EQ(v, 1);
            continue;
        }
        EXPECT_EQ(v, c.value) << bt_test_hex({c.key.begin(), c.key.end()});
        EXPECT_EQ(key_at(h), c.found);
    }
    int32_t v = 5;
    EXPECT_EQ(bt_find_entry(h, "\x02" "fig", 4, v), 2);
    v = 7;
    EXPECT_EQ(bt_find_entry(h, "\x02" "fig", 4, v), 3);
    EXPECT_EQ(v, 2) << "the next entry, (\\x03ab, 2)";
    // The shared spelling: "Apple" was stored after "apple" and reads back so.
    v = 9;
    ASSERT_EQ(bt_find_entry(h, "\x01" "Apple", 6, v), 2);
    EXPECT_EQ(key_at(h), "\x01" "apple");
    bt_close(h);
}

TEST_F(BtTree, ExactComparatorOrdersCapitalsFirst) {
    TreeHandle* h = make(128, bt_compare_exact);
    ASSERT_EQ(bt_insert(h, "ab", 2, 1, 1), 1);
    ASSERT_EQ(bt_insert(h, "AB", 2, 2, 1), 1);
    ASSERT_EQ(bt_insert(h, "ab", 2, 3, 0), -1);
    EXPECT_EQ(bt_error, 17);
    ASSERT_EQ(bt_insert(h, "aB", 2, 3, 0), 1) << "differs exactly";
    const auto got = all(h);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, "AB");
    EXPECT_EQ(got[1].first, "aB");
    EXPECT_EQ(got[2].first, "ab");
    bt_close(h);
}

TEST_F(BtTree, ReadingAtTheCursor) {
    TreeHandle* h = make(0);
    char buf[8];
    int len = 0;
    int32_t v = 0;
    EXPECT_EQ(bt_read_key(h, buf, 8), -2) << "a new handle stands before the first entry";
    EXPECT_EQ(bt_value(h, v), -2);
    EXPECT_EQ(bt_goto_mark(h, v), -1);
    EXPECT_EQ(bt_error, 22);
    ASSERT_EQ(bt_insert(h, "abcd", 4, 1, 1), 1);
    ASSERT_EQ(bt_next(h, v), 1);
    struct Case {
        int maximum;
        std::string expect;  // bytes written, NUL included when shorter
    };
    const Case cases[] = {{8, std::string("abcd\0", 5)}, {4, "abcd"}, {2, "ab"}, {0, ""}};
    for (const Case& c : cases) {
        std::fill(std::begin(buf), std::end(buf), '#');
        EXPECT_EQ(bt_read_key(h, buf, c.maximum), 1);
        EXPECT_EQ(std::string(buf, c.expect.size()), c.expect) << c.maximum;
        EXPECT_EQ(buf[c.expect.size()], '#') << "wrote past the maximum " << c.maximum;
    }
    EXPECT_EQ(bt_key_length(h, len), 1);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(bt_next(h, v), -3);
    EXPECT_EQ(bt_next(h, v), -3) << "past the end stays there";
    EXPECT_EQ(bt_key_length(h, len), -3);
    EXPECT_EQ(bt_prev(h, v), 1);
    EXPECT_EQ(bt_prev(h, v), -2);
    EXPECT_EQ(bt_prev(h, v), -2) << "before the first stays there";
    bt_close(h);
}

TEST_F(BtTree, LeafOfOneRepeatedKeyHoldsItsCapacity) {
    // Equal keys share their bytes: a leaf of 512 holds (512 - 16 - L) / 8
    // entries of one key of length L; one more splits the root.
    TreeHandle* h = make(512);
    const std::string key = "\x01" "the same key";
    const int capacity = (512 - 16 - int(key.size())) / 8;
    BtHeader hd;
    for (int i = 0; i < capacity; ++i) ASSERT_EQ(bt_insert(h, key.data(), int(key.size()), i, 1), 1);
    ASSERT_EQ(bt_header(h, hd), 1);
    EXPECT_EQ(hd.height, 1);
    EXPECT_EQ(hd.root, 1u);
    ASSERT_EQ(bt_insert(h, key.data(), int(key.size()), capacity, 1), 1);
    ASSERT_EQ(bt_header(h, hd), 1);
    EXPECT_EQ(hd.height, 2) << "the root split";
    sound(h, "after the split");
    // Equal keys now span two leaves: finding the key gives its first entry,
    // and no duplicate is let in on either side of the boundary.
    int32_t v = -1;
    EXPECT_EQ(bt_find(h, key.data(), int(key.size()), v), 2);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(bt_insert(h, key.data(), int(key.size()), -5, 0), -1);
    EXPECT_EQ(bt_error, 17);
    EXPECT_EQ(bt_insert(h, key.data(), int(key.size()), 1000, 0), -1);
    EXPECT_EQ(bt_error, 17);
    EXPECT_EQ(bt_insert(h, "\x01" "THE SAME KEY", int(key.size()), 7, 1), -1);
    EXPECT_EQ(bt_error, 18) << "same entry, other spelling";
    bt_close(h);
}

TEST_F(BtTree, FirstEntryMakesBlockOneTheRootLeaf) {
    TreeHandle* h = make(512);
    ASSERT_EQ(bt_insert(h, "\x01x", 2, 1, 1), 1);
    BtHeader hd;
    ASSERT_EQ(bt_header(h, hd), 1);
    EXPECT_EQ(hd.root, 1u);
    EXPECT_EQ(hd.first_leaf, 1u);
    EXPECT_EQ(hd.last_leaf, 1u);
    EXPECT_EQ(hd.height, 1);
    EXPECT_EQ(hd.highest, 1u);
    bt_close(h);
}

TEST_F(BtTree, GrowingAndShrinkingAtEveryEdge) {
    // Orders of insertion and deletion that split and merge at the first and
    // the last slot, grow the root several levels and collapse it again.
    struct Case {
        const char* what;
        std::vector<int> insert, erase;
    };
    std::vector<int> up, down, inside_out, zigzag;
    for (int i = 0; i < 300; ++i) up.push_back(i);
    down.assign(up.rbegin(), up.rend());
    for (int i = 0; i < 150; ++i) inside_out.push_back(149 - i), inside_out.push_back(150 + i);
    for (int i = 0; i < 150; ++i) zigzag.push_back(i), zigzag.push_back(299 - i);
    const Case cases[] = {
        {"ascending, deleted ascending", up, up},
        {"ascending, deleted descending", up, down},
        {"descending, deleted from the middle out", down, inside_out},
        {"zigzag, deleted ascending", zigzag, up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeHandle* h = make(128);
        int tallest = 0;
        for (int i : c.insert) {
            const std::string key = k(i);
            ASSERT_EQ(bt_insert(h, key.data(), int(key.size()), i, 1), 1) << i;
            BtHeader hd;
            bt_header(h, hd);
            tallest = std::max(tallest, hd.height);
        }
        EXPECT_GE(tallest, 3);
        sound(h, "full");
        int left = int(c.insert.size());
        for (int i : c.erase) {
            const std::string key = k(i);
            ASSERT_EQ(bt_delete(h, key.data(), int(key.size()), i), 1) << i;
            --left;
            if (left % 25 == 0) sound(h, "after deleting " + std::to_string(i));
            if (HasFailure()) break;
        }
        BtHeader hd;
        ASSERT_EQ(bt_header(h, hd), 1);
        EXPECT_EQ(hd.root, 0u);
        EXPECT_EQ(hd.height, 0);
        sound(h, "empty");  // every block is on the free list
        // The next insertion reuses the most recently freed block.
        const uint32_t last_freed = hd.free_head;
        ASSERT_EQ(bt_insert(h, "\x01z", 2, 0, 1), 1);
        ASSERT_EQ(bt_header(h, hd), 1);
        EXPECT_EQ(hd.root, last_freed);
        ASSERT_EQ(bt_close(h), 1);
        if (HasFailure()) return;
    }
}

TEST_F(BtTree, CursorsOfOtherHandlesFollowTheirEntries) {
    TreeHandle* w = make(128);  // the writer
    TreeHandle* r = bt_open(path, nullptr);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 100; i += 2) {
        const std::string key = k(i);
        ASSERT_EQ(bt_insert(w, key.data(), int(key.size()), i, 1), 1);
    }
    int32_t v = 0;
    const std::string k40 = k(40);
    ASSERT_EQ(bt_find(r, k40.data(), int(k40.size()), v), 2);
    ASSERT_EQ(bt_mark(r), 1);
    // Many insertions before and after the entry split and shift its leaf.
    for (int i = 1; i < 100; i += 2) {
        const std::string key = k(i);
        ASSERT_EQ(bt_insert(w, key.data(), int(key.size()), i, 1), 1);
        ASSERT_EQ(bt_value(r, v), 1);
        ASSERT_EQ(v, 40) << "after inserting " << i;
    }
    // Deleting the entry moves the cursor to the next; the mark follows too.
    ASSERT_EQ(bt_delete(w, k40.data(), int(k40.size()), 40), 1);
    ASSERT_EQ(bt_value(r, v), 1);
    EXPECT_EQ(v, 41);
    // Deleting its neighbours on both sides merges leaves under it.
    for (int i = 0; i < 100; ++i) {
        if (i == 41) continue;
        if (i == 40) continue;
        const std::string key = k(i);
        ASSERT_EQ(bt_delete(w, key.data(), int(key.size()), i), 1);
        ASSERT_EQ(bt_value(r, v), 1);
        ASSERT_EQ(v, 41) << "after deleting " << i;
    }
    EXPECT_EQ(bt_goto_mark(r, v), 1);
    EXPECT_EQ(v, 41) << "the mark moved with the deleted entry";
    // Deleting the last entry of the tree puts the cursor past the end.
    const std::string k41 = k(41);
    ASSERT_EQ(bt_delete(w, k41.data(), int(k41.size()), 41), 1);
    EXPECT_EQ(bt_cursor_status(r), -3);
    EXPECT_EQ(bt_goto_mark(r, v), -3);
    sound(w, "end");
    bt_close(r);
    bt_close(w);
}

TEST_F(BtTree, ReplaceKeepsOrderAndCursors) {
    TreeHandle* h = make(128);
    TreeHandle* other = bt_open(path, nullptr);
    for (int i = 0; i < 60; ++i) {
        const std::string key = k(i);
        ASSERT_EQ(bt_insert(h, key.data(), int(key.size()), i, 1), 1);
    }
    ASSERT_EQ(bt_close(h), 1);
    h = bt_open(path, nullptr);
    const std::vector<uint8_t> before = bt_test_read_file(path);
    const std::string k10 = k(10), k11 = k(11);
    EXPECT_EQ(bt_replace(h, k10.data(), 6, 10, "\x01K0010", 6, 10, 0), 1) << "equal: no change";
    ASSERT_EQ(bt_flush(h), 1);
    EXPECT_EQ(bt_test_read_file(path), before);
    EXPECT_EQ(bt_replace(h, k10.data(), 6, 10, k11.data(), 6, 11, 1), -1);
    EXPECT_EQ(bt_error, 18);
    EXPECT_EQ(bt_replace(h, k10.data(), 6, 10, k11.data(), 6, 99, 0), -1);
    EXPECT_EQ(bt_error, 17);
    EXPECT_EQ(bt_replace(h, k10.data(), 6, 999, k11.data(), 6, 99, 1), -1);
    EXPECT_EQ(bt_error, 21);
    // Same key, other value: allowed without duplicates (only itself is equal).
    EXPECT_EQ(bt_replace(h, k10.data(), 6, 10, k10.data(), 6, 100, 0), 1);
    int32_t v = 0;
    const std::string k20 = k(20);
    ASSERT_EQ(bt_find(other, k20.data(), 6, v), 2);
    // Moving entry 20 to the far end: the cursor on it goes to entry 21.
    EXPECT_EQ(bt_replace(h, k20.data(), 6, 20, "\x01z", 2, 20, 1), 1);
    ASSERT_EQ(bt_value(other, v), 1);
    EXPECT_EQ(v, 21);
    ASSERT_EQ(bt_last(h, v), 1);
    EXPECT_EQ(v, 20);
    EXPECT_EQ(key_at(h), "\x01z");
    sound(h, "after replacing");
    bt_close(other);
    bt_close(h);
}

TEST_F(BtTree, KeyLengthLimit) {
    TreeHandle* h = make(128);
    const std::string fits(100, 'x'), too_long(101, 'x');
    bt_error = 0;
    EXPECT_EQ(bt_insert(h, too_long.data(), 101, 1, 1), -1);
    EXPECT_EQ(bt_error, 0) << "too long is refused without a code";
    EXPECT_EQ(bt_insert(h, fits.data(), 100, 1, 1), 1);
    EXPECT_EQ(bt_insert(h, fits.data(), 100, 2, 1), 1);
    EXPECT_EQ(bt_insert(h, "y", 1, 2, 1), 1);
    EXPECT_EQ(bt_delete(h, "q", 1, 2), -1);
    EXPECT_EQ(bt_error, 21);
    sound(h, "long keys");
    bt_close(h);
    h = make(128);
    EXPECT_EQ(bt_delete(h, "q", 1, 2), -1);
    EXPECT_EQ(bt_error, 19) << "empty tree";
    bt_close(h);
}
