// Index files: the pool of the tree layer, creating and opening files, the
// header and its check word, block allocation and the free list, and files
// that are damaged on purpose (every one must end in an error code, never in
// a crash or an endless walk).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bt_support.h"
#include "dbengine/bt.h"
#include "dbengine/le_bytes.h"
#include "dbengine/pool.h"

namespace {

// Each test starts with a pool of its own and ends by giving it up, so no buffer or open file
// carries over from one test to the next.
class BtFile : public ::testing::Test {
protected:
    void SetUp() override {
        bt_test_drives();
        // A pool that is still up would make this fail, since a second bt_init is refused with
        // code 4. Eight buffers of 512 bytes also set the largest block size a test file may have.
        ASSERT_EQ(bt_init(8, 512), 1);
        bt_error = 0;
    }
    void TearDown() override { bt_shutdown(); }
};

// A header block of block_size bytes with the fields given and a right
// check word (unless check says otherwise).
std::vector<uint8_t> header(int block_size, uint32_t root, uint32_t highest, uint32_t first,
                            uint32_t last, uint32_t free_head, int height, int check = -1) {
    std::vector<uint8_t> b(size_t(block_size), 0);
    put_u16le(&b[0], uint16_t(block_size));
    put_u32le(&b[2], root);
    put_u32le(&b[6], highest);
    put_u32le(&b[10], first);
    put_u32le(&b[14], last);
    put_u32le(&b[18], free_head);
    put_u16le(&b[22], uint16_t(height));
    uint16_t x = 0;
    // The check word covers the twelve 16-bit words before it, so both halves of each 32-bit field
    // count. For header(64, 1, 1, 1, 1, 0, 1) that is 0x40 and five words of 1, which gives 0x41.
    for (int i = 0; i < 24; i += 2) x ^= get_u16le(&b[size_t(i)]);
    put_u16le(&b[24], check < 0 ? x : uint16_t(check));
    return b;
}

// A leaf of block_size bytes with one-byte-apart keys "k0", "k1", ...
std::vector<uint8_t> leaf(int block_size, int count, uint32_t prev, uint32_t next) {
    std::vector<uint8_t> b(size_t(block_size), 0);
    // All ones in the first four bytes mark a leaf. An internal node keeps its leftmost child's
    // block number there.
    put_u32le(&b[0], 0xFFFFFFFFu);
    put_u32le(&b[4], prev);
    put_u32le(&b[8], next);
    put_u16le(&b[12], uint16_t(count));
    int low = block_size;
    // Keys are packed down from the end of the block, last key first, so they lie in ascending
    // order. With 64 bytes and 3 keys, k2 goes to 62, k1 to 60 and k0 to 58, and low ends at 58.
    // Nothing checks for room: 16 + 10 * count must not exceed block_size, so 64 bytes take at
    // most 4 keys.
    for (int i = count - 1; i >= 0; --i) {
        low -= 2;
        b[size_t(low)] = 'k';
        b[size_t(low) + 1] = uint8_t('0' + i);
    }
    for (int i = 0; i < count; ++i) {
        // Slots start right after the 16 header bytes and take 8 bytes each: key offset, key
        // length, value. In the example above, slot 1 is at byte 24 and holds (60, 2, 1).
        uint8_t* s = &b[size_t(16 + 8 * i)];
        put_u16le(s, uint16_t(low + 2 * i));
        put_u16le(s + 2, 2);
        put_u32le(s + 4, uint32_t(i));
    }
    put_u16le(&b[14], uint16_t(low));
    return b;
}

// Block n of a file starts at n * block size, so the parts must be whole blocks in block order,
// header first.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST_F(BtFile, InitRulesAndSecondInit) {
    // The fixture's pool has to go first, or every bt_init in the table would be refused.
    bt_shutdown();
    struct Case {
        int count, size, pool_size;
    };
    // Sizes below 26, the length of a header with its check word, give buffers of 512 bytes; 26
    // itself is taken as asked. Counts of 0 and 2 are accepted too.
    const Case cases[] = {{0, 0, 512}, {2, 20, 512}, {4, 25, 512}, {4, 26, 26}, {30, 1024, 1024}};
    for (const Case& c : cases) {
        ASSERT_EQ(bt_init(c.count, c.size), 1) << c.count << " x " << c.size;
        EXPECT_EQ(bt_pool_block_size(), c.pool_size) << c.count << " x " << c.size;
        // The second init asks for other numbers than the first, so that a pool it had touched
        // could show a different size.
        EXPECT_EQ(bt_init(5, 512), -1);
        EXPECT_EQ(bt_error, 4);
        EXPECT_EQ(bt_pool_block_size(), c.pool_size) << "a refused init changed the pool";
        EXPECT_EQ(bt_shutdown(), 1);
        EXPECT_EQ(bt_pool_block_size(), 0);
    }
    EXPECT_EQ(bt_shutdown(), -1);
    EXPECT_EQ(bt_error, 3);
    EXPECT_EQ(bt_create("C:\\NOPOOL.IDX", nullptr, 512), nullptr);
    EXPECT_EQ(bt_error, 3);
    EXPECT_EQ(bt_open("C:\\NOPOOL.IDX", nullptr), nullptr);
    EXPECT_EQ(bt_error, 3);
    // Leaves the fixture as SetUp made it, with a pool for TearDown to shut down.
    ASSERT_EQ(bt_init(8, 512), 1);
}

TEST_F(BtFile, FreshFileIsOneHeaderBlock) {
    // Golden bytes of a new file of block size 512: block size 512 at 0
    // (00 02), root, highest, first leaf, last leaf, free list and height all
    // 0, and the check word at 24 = XOR of the twelve words = 0x0200 (only
    // the block-size word is not 0). Everything else is zero.
    std::vector<uint8_t> golden(512, 0);
    golden[1] = 0x02;
    golden[25] = 0x02;
    TreeHandle* h = bt_create("C:\\FRESH.IDX", nullptr, 512);
    ASSERT_NE(h, nullptr) << bt_error;
    // Read while the handle is still open, which shows that creating the file writes the header,
    // not closing it.
    EXPECT_EQ(bt_test_read_file("C:\\FRESH.IDX"), golden);
    ASSERT_EQ(bt_close(h), 1);
    EXPECT_EQ(bt_test_read_file("C:\\FRESH.IDX"), golden) << "closing changed an empty file";
    EXPECT_EQ(bt_file_block_size("C:\\FRESH.IDX"), 512);
}

TEST_F(BtFile, CreateBlockSizeRules) {
    struct Case {
        int asked;
        int got;   // -1: refused
        int error;
    };
    // A size under 38 is raised to 38, and 0 gives 512. 513 is one byte more than a pool buffer
    // holds, so it is refused with 13.
    const Case cases[] = {{0, 512, 0}, {20, 38, 0}, {38, 38, 0}, {100, 100, 0}, {513, -1, 13}};
    for (const Case& c : cases) {
        // Every round creates the same path again. That works only because the round before closed
        // its handle: a file in use cannot be created anew.
        TreeHandle* h = bt_create("C:\\SIZES.IDX", nullptr, c.asked);
        if (c.got < 0) {
            EXPECT_EQ(h, nullptr) << c.asked;
            EXPECT_EQ(bt_error, c.error) << c.asked;
            continue;
        }
        ASSERT_NE(h, nullptr) << c.asked;
        BtHeader hd;
        ASSERT_EQ(bt_header(h, hd), 1);
        EXPECT_EQ(hd.block_size, c.got) << c.asked;
        ASSERT_EQ(bt_close(h), 1);
        EXPECT_EQ(bt_test_read_file("C:\\SIZES.IDX").size(), size_t(c.got)) << c.asked;
    }
}

TEST_F(BtFile, FreedBlockIsReusedFirst) {
    TreeHandle* h = bt_create("C:\\ALLOC.IDX", nullptr, 128);
    ASSERT_NE(h, nullptr);
    BlockFile* bf = bt_block_file(h);
    uint32_t n[3] = {};
    for (uint32_t& b : n) {
        // The buffer comes back pinned, and bf_put releases it. Block 0 is the header, so the
        // first three numbers are 1, 2 and 3.
        uint8_t* d = bt_alloc_block(h, b);
        ASSERT_NE(d, nullptr) << bt_error;
        ASSERT_EQ(bf_put(bf, d, 0), 1);
    }
    EXPECT_EQ(n[0], 1u);
    EXPECT_EQ(n[1], 2u);
    EXPECT_EQ(n[2], 3u);
    EXPECT_EQ(bt_test_read_file("C:\\ALLOC.IDX").size(), 4u * 128) << "new blocks are written";
    uint8_t* d = bf_get(bf, 2);
    ASSERT_NE(d, nullptr);
    // bt_free_block takes over the pinned buffer. There is no bf_put for it here, and the pin
    // count at the end of the test must still be 0.
    ASSERT_EQ(bt_free_block(h, 2, d), 1);
    BtHeader hd;
    ASSERT_EQ(bt_header(h, hd), 1);
    EXPECT_EQ(hd.free_head, 2u);
    uint32_t again = 0;
    // The free list is used before the file grows: block 2 comes back instead of a new block 4, so
    // highest stays 3 and the list is empty again.
    d = bt_alloc_block(h, again);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(again, 2u);
    ASSERT_EQ(bf_put(bf, d, 0), 1);
    ASSERT_EQ(bt_header(h, hd), 1);
    EXPECT_EQ(hd.free_head, 0u);
    EXPECT_EQ(hd.highest, 3u);
    EXPECT_EQ(pool_pinned(bt_pool()), 0);
    EXPECT_EQ(bt_close(h), 1);
}

TEST_F(BtFile, HeaderReachesTheFileOnFlush) {
    TreeHandle* h = bt_create("C:\\FLUSH.IDX", nullptr, 64);
    ASSERT_NE(h, nullptr);
    // The first entry makes block 1 the root in memory, while the header in the file still says
    // root 0. The x ends the hex escape, so the key is the two bytes 01 and 'x'.
    ASSERT_EQ(bt_insert(h, "\x01x", 2, 5, 1), 1);
    std::vector<uint8_t> bytes = bt_test_read_file("C:\\FLUSH.IDX");
    ASSERT_GE(bytes.size(), 26u);
    EXPECT_EQ(get_u32le(&bytes[2]), 0u) << "header written before the flush";
    ASSERT_EQ(bt_flush(h), 1);
    bytes = bt_test_read_file("C:\\FLUSH.IDX");
    EXPECT_EQ(get_u32le(&bytes[2]), 1u);
    EXPECT_EQ(get_u16le(&bytes[22]), 1);
    EXPECT_EQ(bt_close(h), 1);
}

TEST_F(BtFile, SharedFileAndHandleValidation) {
    TreeHandle* a = bt_create("C:\\SHARE.IDX", nullptr, 0);
    ASSERT_NE(a, nullptr);
    TreeHandle* b = bt_open("C:\\SHARE.IDX", nullptr);
    ASSERT_NE(b, nullptr);
    // Both handles work on one block file, which is why b finds what a inserted without a flush in
    // between.
    EXPECT_EQ(bt_block_file(a), bt_block_file(b));
    EXPECT_EQ(bt_create("C:\\SHARE.IDX", nullptr, 0), nullptr) << "truncated a file in use";
    ASSERT_EQ(bt_insert(a, "\x01k", 2, 1, 1), 1);
    int32_t v = 0;
    EXPECT_EQ(bt_find(b, "\x01k", 2, v), 2) << "the second handle sees the change";
    EXPECT_EQ(bt_close(a), 1);
    // Closing one handle must leave the shared file open for the other.
    EXPECT_EQ(bt_find(b, "\x01k", 2, v), 2);
    bt_error = 0;
    // The closed handle is passed on purpose: it must be recognised as no longer valid and refused
    // with 15.
    EXPECT_EQ(bt_find(a, "\x01k", 2, v), -1);
    EXPECT_EQ(bt_error, 15);
    EXPECT_EQ(bt_close(a), -1);
    EXPECT_EQ(bt_error, 15);
    EXPECT_EQ(bt_close(b), 1);
}

TEST_F(BtFile, DamagedHeadersAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int error;
    };
    const std::vector<uint8_t> good = header(512, 0, 0, 0, 0, 0, 0);
    std::vector<uint8_t> flipped = good;
    flipped[24] ^= 1;
    // Except for the flipped one, the full-length headers carry a matching check word, so their
    // refusal has to come from the tests on the fields themselves. Files of 0 or 1 byte give 2,
    // the code of a missing file, while 20 of the 26 header bytes give 6.
    const Case cases[] = {
        {"zero length", {}, 2},
        {"one byte", {0x00}, 2},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20), 6},
        {"wrong check word", flipped, 12},
        {"block size above the pool's", header(1024, 0, 0, 0, 0, 0, 0), 13},
        {"block size below a node's", header(30, 0, 0, 0, 0, 0, 0), 12},
        {"root past the highest block", header(512, 5, 1, 1, 1, 0, 1), 12},
        {"free list past the highest block", header(512, 0, 2, 0, 0, 9, 0), 12},
        {"empty root with a height", header(512, 0, 0, 0, 0, 0, 3), 12},
        {"height beyond any tree", header(512, 1, 1, 1, 1, 0, 200), 12},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(bt_test_write_file("C:\\BAD.IDX", c.bytes)) << c.what;
        bt_error = 0;
        TreeHandle* h = bt_open("C:\\BAD.IDX", nullptr);
        EXPECT_EQ(h, nullptr) << c.what;
        EXPECT_EQ(bt_error, c.error) << c.what;
        // A handle opened by mistake is closed, so that the next round can write the file again.
        if (h) bt_close(h);
        EXPECT_EQ(pool_pinned(bt_pool()), 0) << c.what;
    }
    bt_error = 0;
    EXPECT_EQ(bt_open("C:\\MISSING.IDX", nullptr), nullptr);
    EXPECT_EQ(bt_error, 2);
}

TEST_F(BtFile, BlockSizeOfAClosedFile) {
    std::vector<uint8_t> bad = header(256, 0, 0, 0, 0, 0, 0);
    // Only the check word changes, from 0x0100 to 0x8100; the block size itself still reads 256.
    bad[25] ^= 0x80;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int result, error;
    };
    // The short file's first two bytes do say 256, but the answer must be 6: a block size counts
    // only once the whole header has been read and checked.
    const Case cases[] = {
        {"sound", header(256, 0, 0, 0, 0, 0, 0), 256, 0},
        {"wrong check word", bad, -1, 12},
        {"short", {0x00, 0x01, 0, 0}, -1, 6},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(bt_test_write_file("C:\\BS.IDX", c.bytes));
        bt_error = 0;
        EXPECT_EQ(bt_file_block_size("C:\\BS.IDX"), c.result) << c.what;
        EXPECT_EQ(bt_error, c.error) << c.what;
    }
    EXPECT_EQ(bt_file_block_size("C:\\NOFILE.IDX"), -1);
    EXPECT_EQ(bt_error, 2);
    // A file open through the pool can be asked too.
    TreeHandle* h = bt_create("C:\\OPEN.IDX", nullptr, 128);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(bt_file_block_size("C:\\OPEN.IDX"), 128);
    bt_close(h);
}

TEST_F(BtFile, DamagedNodesGiveErrorCodes) {
    // One-leaf trees of block size 64 with one field of the leaf damaged;
    // every read must end in an error code.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int error;
    };
    // The header agrees with a tree of one leaf in block 1, so opening succeeds and the damage
    // shows only when the node is read.
    auto one_leaf = [](auto damage) {
        std::vector<uint8_t> l = leaf(64, 3, 0, 0);
        damage(l);
        return join({header(64, 1, 1, 1, 1, 0, 1), l});
    };
    std::vector<uint8_t> inner = leaf(64, 0, 0, 0);
    put_u32le(&inner[0], 0);  // internal node without a leftmost child...
    put_u16le(&inner[12], 0);  // ...but a count of 0
    // Offsets in the leaf: 12 is the count, 14 the lowest key offset, 16 the first slot's key
    // offset. A 2-byte key at 63 would end at 65, past the 64 bytes; a lowest offset of 20 lies
    // within the three slots, which end at 40. 0xFFFE is -2 as a signed word. Height 2 in the last
    // two cases makes the search expect an internal node in block 1.
    const Case cases[] = {
        {"root block past the end of the file", header(64, 1, 1, 1, 1, 0, 1), 6},
        {"count larger than the block", one_leaf([](auto& l) { put_u16le(&l[12], 0x7FFF); }), 20},
        {"negative count", one_leaf([](auto& l) { put_u16le(&l[12], 0xFFFE); }), 20},
        {"key offset past the block", one_leaf([](auto& l) { put_u16le(&l[16], 63); }), 20},
        {"lowest key offset inside the slots",
         one_leaf([](auto& l) { put_u16le(&l[14], 20); }), 20},
        {"internal root with a zero child", join({header(64, 1, 1, 1, 1, 0, 2), inner}), 20},
        {"leaf where an internal node belongs", join({header(64, 1, 1, 1, 1, 0, 2),
                                                      leaf(64, 3, 0, 0)}), 20},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(bt_test_write_file("C:\\NODE.IDX", c.file)) << c.what;
        TreeHandle* h = bt_open("C:\\NODE.IDX", nullptr);
        ASSERT_NE(h, nullptr) << c.what << " " << bt_error;
        int32_t v = 0;
        bt_error = 0;
        EXPECT_EQ(bt_find(h, "k1", 2, v), -1) << c.what;
        EXPECT_EQ(bt_error, c.error) << c.what;
        bt_error = 0;
        // On a sound leaf this insert and the delete below would both succeed, k5 being new and
        // (k1, 1) present, so -1 can only come from the damage.
        EXPECT_EQ(bt_insert(h, "k5", 2, 9, 1), -1) << c.what;
        EXPECT_NE(bt_error, 0) << c.what;
        bt_error = 0;
        EXPECT_EQ(bt_delete(h, "k1", 2, 1), -1) << c.what;
        EXPECT_NE(bt_error, 0) << c.what;
        std::vector<std::string> faults;
        // The checker reports damage as a count of faults above 0, unlike the calls above, which
        // return -1.
        EXPECT_GT(bt_check(h, faults), 0) << c.what;
        EXPECT_EQ(pool_pinned(bt_pool()), 0) << c.what;
        bt_close(h);
    }
}

TEST_F(BtFile, DamagedChainsNeverWalkForever) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int error;
    };
    const Case cases[] = {
        {"leaf whose next is itself",
         join({header(64, 1, 1, 1, 1, 0, 1), leaf(64, 3, 0, 1)}), 20},
        {"next leaf past the end of the file",
         join({header(64, 1, 1, 1, 1, 0, 1), leaf(64, 3, 0, 7)}), 6},
        {"two leaves pointing at each other",
         join({header(64, 1, 2, 1, 2, 0, 1), leaf(64, 2, 0, 2), leaf(64, 2, 1, 1)}), 20},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(bt_test_write_file("C:\\CHAIN.IDX", c.file)) << c.what;
        TreeHandle* h = bt_open("C:\\CHAIN.IDX", nullptr);
        ASSERT_NE(h, nullptr) << c.what;
        int32_t v = 0;
        // The files hold at most four entries, so the limit of 100 steps is reached only by a walk
        // in circles, and it keeps the test itself from hanging.
        int r = 0, steps = 0;
        bt_error = 0;
        while ((r = bt_next(h, v)) == 1 && steps < 100) ++steps;
        EXPECT_LT(steps, 100) << c.what << ": the walk does not end";
        // The walk must end in -1, not in -3, the result at the normal end: damage may not pass
        // for the end of the data.
        EXPECT_EQ(r, -1) << c.what;
        EXPECT_EQ(bt_error, c.error) << c.what;
        std::vector<std::string> faults;
        EXPECT_GT(bt_check(h, faults), 0) << c.what;
        bt_close(h);
    }
}

TEST_F(BtFile, DamagedFreeListsAreRefused) {
    // A tree of one leaf (block 1); the free list names blocks 2 and 3.
    auto free_block = [](uint32_t next) {
        std::vector<uint8_t> b(64, 0);
        put_u32le(&b[4], next);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int good_allocations;  // before the refusal
    };
    // The link is checked before a block is handed out, so a block naming itself or block 9 allows
    // no allocation. The cycle through the leaf gives out 2 and 3, then meets block 1, which bears
    // the leaf mark. In the last cycle 2 and 3 are given out and block 2 comes up again, by then
    // marked as a leaf by the loop below.
    const Case cases[] = {
        {"free block naming itself",
         join({header(64, 1, 2, 1, 1, 2, 1), leaf(64, 1, 0, 0), free_block(2)}), 0},
        {"cycle through the tree's leaf",
         join({header(64, 1, 3, 1, 1, 2, 1), leaf(64, 1, 0, 0), free_block(3), free_block(1)}), 2},
        {"two free blocks naming each other",
         join({header(64, 1, 3, 1, 1, 2, 1), leaf(64, 1, 0, 0), free_block(3), free_block(2)}), 2},
        {"free block past the highest block",
         join({header(64, 1, 2, 1, 1, 2, 1), leaf(64, 1, 0, 0), free_block(9)}), 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(bt_test_write_file("C:\\FREE.IDX", c.file)) << c.what;
        TreeHandle* h = bt_open("C:\\FREE.IDX", nullptr);
        ASSERT_NE(h, nullptr) << c.what << " " << bt_error;
        std::vector<std::string> faults;
        // Checked before the allocations, since those change the free list.
        EXPECT_GT(bt_check(h, faults), 0) << c.what;
        BlockFile* bf = bt_block_file(h);
        int got = 0;
        // The limit of 10 ends the test even if a cycle were followed for ever.
        for (; got < 10; ++got) {
            uint32_t n = 0;
            uint8_t* d = bt_alloc_block(h, n);
            if (!d) break;
            // A live node, as the tree would make of it.
            put_u32le(d, 0xFFFFFFFFu);
            bf_put(bf, d, 0);
        }
        EXPECT_EQ(got, c.good_allocations) << c.what;
        EXPECT_EQ(bt_error, 20) << c.what;
        EXPECT_EQ(pool_pinned(bt_pool()), 0) << c.what;
        bt_close(h);
    }
}
