// Buffer pool: LRU replacement, pinning, write-back of dirty blocks, victim
// rules and the refusal of unknown pools, files and pointers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bt_support.h"
#include "dbengine/pool.h"
#include "platform/dos.h"

namespace {

// Blocks are smaller than the 512-byte buffers, and ten of them cannot fit in the four buffers the
// tests use, so replacement is easy to provoke.
constexpr int block = 64;
constexpr int blocks = 10;

// A block file of `blocks` blocks of 64 bytes; block n is filled with n
// (its first two bytes, in block 0, are the block size).
void make_file(const char* path) {
    std::vector<uint8_t> bytes(size_t(block) * blocks);
    for (int n = 0; n < blocks; ++n) std::memset(bytes.data() + n * block, n, block);
    // These two bytes are the little-endian size word, 64 then 0, and must be set after the fill,
    // which would overwrite them.
    bytes[0] = block;
    bytes[1] = 0;
    ASSERT_TRUE(bt_test_write_file(path, bytes));
}

uint8_t file_byte(const char* path, long offset) {
    const std::vector<uint8_t> bytes = bt_test_read_file(path);
    // 0xEE is no block number and no mark used in these tests, so an offset past the end cannot
    // pass for expected data.
    return offset < long(bytes.size()) ? bytes[size_t(offset)] : 0xEE;
}

class Pool : public ::testing::Test {
protected:
    void SetUp() override {
        bt_test_drives();
        make_file(path);
        // The file must exist before it is opened, and the pool must exist before the file, since
        // bf_open takes both.
        pool = pool_create(512, 4);
        ASSERT_NE(pool, nullptr);
        file = bf_open(path, pool);
        ASSERT_NE(file, nullptr) << pool_error;
    }
    void TearDown() override {
        // The file may still be open here. A test that destroys the pool itself must set the
        // pointer to null or to a new pool, or it would be destroyed twice.
        if (pool) pool_destroy(pool);
    }
    // Gets and releases block n unchanged.
    void touch(uint32_t n) {
        uint8_t* d = bf_get(file, n);
        ASSERT_NE(d, nullptr) << "block " << n;
        // Byte 1 is compared because in block 0 byte 0 holds the block size 64, while byte 1 is
        // still 0.
        EXPECT_EQ(d[1], n) << "block " << n;
        EXPECT_EQ(bf_unpin(file, d), 1);
    }
    const char* path = "C:\\POOL.BLK";
    BufferPool* pool = nullptr;
    BlockFile* file = nullptr;
};

}  // namespace

TEST_F(Pool, LeastRecentlyUsedBufferIsTheVictim) {
    struct Case {
        std::vector<uint32_t> touches;
        std::vector<uint32_t> cached;  // afterwards, with 4 buffers
        std::vector<uint32_t> gone;
    };
    // In the third row, after 1 2 3 4 4 3 2 the order from oldest is 1, 4, 3, 2, so 5 takes the
    // buffer of 1 and 6 that of 4. In the last row 9 pushes out 5, the return of 5 pushes out 6,
    // and the return of 6 pushes out 7.
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, {2, 3, 4, 5}, {1}},
        {{1, 2, 3, 4, 1, 5}, {1, 3, 4, 5}, {2}},
        {{1, 2, 3, 4, 4, 3, 2, 5, 6}, {2, 3, 5, 6}, {1, 4}},
        {{1, 1, 1, 1, 2}, {1, 2}, {}},
        {{5, 6, 7, 8, 9, 5, 6}, {5, 6, 8, 9}, {7}},
    };
    for (const Case& c : cases) {
        std::string seq;
        for (uint32_t n : c.touches) seq += std::to_string(n) + " ";
        SCOPED_TRACE("touches " + seq);
        // A new pool for each case starts with no cached blocks; the file is opened again because
        // the old handle belonged to the old pool.
        ASSERT_EQ(pool_destroy(pool), 1);
        pool = pool_create(512, 4);
        file = bf_open(path, pool);
        ASSERT_NE(file, nullptr);
        for (uint32_t n : c.touches) touch(n);
        for (uint32_t n : c.cached) EXPECT_EQ(bf_cached(file, n), 1) << "block " << n;
        for (uint32_t n : c.gone) EXPECT_EQ(bf_cached(file, n), 0) << "block " << n;
    }
}

TEST_F(Pool, HitsAreServedWithoutReading) {
    touch(3);
    touch(3);
    touch(3);
    const PoolStats s = pool_stats(pool);
    // The single read is the first touch, so reading the size word in bf_open must not be counted.
    EXPECT_EQ(s.reads, 1u);
    EXPECT_EQ(s.hits, 2u);
}

TEST_F(Pool, PinnedBufferIsNeverTaken) {
    uint8_t* held = bf_get(file, 1);
    ASSERT_NE(held, nullptr);
    // Eight blocks pass through the three buffers left, so the pinned one would be the oldest
    // candidate many times over.
    for (uint32_t n = 2; n < blocks; ++n) touch(n);
    EXPECT_EQ(bf_cached(file, 1), 1);
    EXPECT_EQ(held[5], 1);
    EXPECT_EQ(pool_pinned(pool), 1);
    EXPECT_EQ(bf_unpin(file, held), 1);
    EXPECT_EQ(pool_pinned(pool), 0);
}

TEST_F(Pool, AllPinnedRefusesAndChangesNothing) {
    uint8_t* d[4];
    // Holding blocks 1 to 4 without unpinning uses up all four buffers.
    for (int i = 0; i < 4; ++i) ASSERT_NE(d[i] = bf_get(file, uint32_t(i + 1)), nullptr);
    const PoolStats before = pool_stats(pool);
    EXPECT_EQ(bf_get(file, 6), nullptr);
    EXPECT_EQ(pool_error, 3);
    // A new block needs no read but does need a buffer, so it is refused with the same code.
    EXPECT_EQ(bf_get_new(file, 7), nullptr);
    EXPECT_EQ(pool_error, 3);
    EXPECT_EQ(pool_stats(pool).reads, before.reads);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bf_cached(file, uint32_t(i + 1)), 1);
        // The held pointers must still show their own blocks after the refusals.
        EXPECT_EQ(d[i][9], i + 1);
        EXPECT_EQ(bf_unpin(file, d[i]), 1);
    }
    touch(6);  // free again
}

TEST_F(Pool, DirtyBlocksReachTheFileOnlyWhenWrittenBack) {
    struct Case {
        const char* how;
        // The handles are passed by reference so that a step which closes the file or destroys the
        // pool can null them; the loop then makes new ones for the next case.
        void (*write_back)(BufferPool*& pool, BlockFile*& file, const char* path);
    };
    const Case cases[] = {
        {"bf_flush", [](BufferPool*&, BlockFile*& f, const char*) { EXPECT_EQ(bf_flush(f), 1); }},
        {"bf_close",
         [](BufferPool*&, BlockFile*& f, const char*) {
             EXPECT_EQ(bf_close(f), 1);
             f = nullptr;
         }},
        {"pool_destroy",
         [](BufferPool*& p, BlockFile*& f, const char*) {
             EXPECT_EQ(pool_destroy(p), 1);
             p = nullptr;
             f = nullptr;
         }},
        {"eviction",
         [](BufferPool*&, BlockFile*& f, const char*) {
             // Blocks 5 to 9 are five, one more than there are buffers, so block 2 has to leave
             // and be written.
             for (uint32_t n = 5; n < 10; ++n) {
                 uint8_t* d = bf_get(f, n);
                 ASSERT_NE(d, nullptr);
                 bf_unpin(f, d);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (!pool) pool = pool_create(512, 4);
        if (!file) file = bf_open(path, pool);
        ASSERT_NE(file, nullptr);
        uint8_t* d = bf_get(file, 2);
        ASSERT_NE(d, nullptr);
        // Each case gets its own mark, 0xA0 to 0xA3, because the file keeps the mark of the case
        // before, which would otherwise hide a missing write.
        const uint8_t mark = uint8_t(0xA0 + (&c - cases));
        d[7] = mark;
        // The last argument 0 releases the block as changed but leaves the write for later; 1 asks
        // for it at once.
        ASSERT_EQ(bf_put(file, d, 0), 1);
        EXPECT_NE(file_byte(path, 2 * block + 7), mark) << "written before its time";
        c.write_back(pool, file, path);
        EXPECT_EQ(file_byte(path, 2 * block + 7), mark);
    }
}

TEST_F(Pool, WriteNowWritesAtOnceAndLeavesTheBufferClean) {
    uint8_t* d = bf_get(file, 3);
    ASSERT_NE(d, nullptr);
    d[0] = 0x5A;
    ASSERT_EQ(bf_put(file, d, 1), 1);
    EXPECT_EQ(file_byte(path, 3 * block), 0x5A);
    const uint32_t writes = pool_stats(pool).writes;
    // The flush finds nothing dirty, so the write count must stay where bf_put left it.
    EXPECT_EQ(bf_flush(file), 1);
    EXPECT_EQ(pool_stats(pool).writes, writes) << "a clean buffer was written again";
}

TEST_F(Pool, NewBlockIsZeroedAndNotRead) {
    const uint32_t reads = pool_stats(pool).reads;
    // The file ends after block 9, so block 12 lies past its end: bf_get_new accepts what bf_get
    // refuses.
    uint8_t* d = bf_get_new(file, 12);
    ASSERT_NE(d, nullptr);
    // The whole 512-byte buffer must be zero, beyond the 64 bytes that belong to the block.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(d[i], 0) << i;
    EXPECT_EQ(pool_stats(pool).reads, reads);
    d[0] = 1;
    ASSERT_EQ(bf_put(file, d, 1), 1);
    // Writing block 12 extends the file from 640 to 13 * 64 = 832 bytes, with the gap of blocks 10
    // and 11 included.
    EXPECT_EQ(bt_test_read_file(path).size(), size_t(13 * block));
}

TEST_F(Pool, ClosingWithAPinnedBufferReportsItAndFreesTheBuffer) {
    uint8_t* d = bf_get(file, 4);
    ASSERT_NE(d, nullptr);
    // The close reports the pin with -1 but still takes effect, so the handle is dropped and must
    // not be used again.
    EXPECT_EQ(bf_close(file), -1);
    EXPECT_EQ(pool_error, 6);
    file = nullptr;
    EXPECT_EQ(pool_pinned(pool), 0);
}

TEST_F(Pool, RefusesWhatItDoesNotKnow) {
    uint8_t stray[64] = {};
    uint8_t* d = bf_get(file, 1);
    ASSERT_NE(d, nullptr);
    BufferPool* bogus_pool = reinterpret_cast<BufferPool*>(stray);
    BlockFile* bogus_file = reinterpret_cast<BlockFile*>(stray);
    BlockFile* f = file;
    struct Case {
        const char* what;
        // Calls that return a pointer are mapped to 1 or -1, so one comparison serves all the
        // cases.
        std::function<int()> call;
        int error;
    };
    const Case cases[] = {
        {"bf_open on an unknown pool", [&] { return bf_open(path, bogus_pool) ? 1 : -1; }, 1},
        {"pool_destroy of an unknown pool", [&] { return pool_destroy(bogus_pool); }, 1},
        {"pool_pinned of an unknown pool", [&] { return pool_pinned(bogus_pool); }, 1},
        {"bf_get of an unknown file", [&] { return bf_get(bogus_file, 1) ? 1 : -1; }, 8},
        {"bf_flush of an unknown file", [&] { return bf_flush(bogus_file); }, 8},
        {"bf_close of an unknown file", [&] { return bf_close(bogus_file); }, 8},
        {"bf_put of a foreign pointer", [&] { return bf_put(f, stray, 0); }, 5},
        {"bf_unpin of a pointer inside a buffer", [&] { return bf_unpin(f, d + 1); }, 5},
        {"bf_get past the end of the file", [&] { return bf_get(f, 40) ? 1 : -1; }, 4},
        {"bf_open of a missing file", [&] { return bf_open("C:\\NONE.BLK", pool) ? 1 : -1; }, 4},
    };
    for (const Case& c : cases) {
        // Cleared before each call, so that a code left by the previous case cannot satisfy the
        // check.
        pool_error = 0;
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(pool_error, c.error) << c.what;
    }
    // Block 1 stayed pinned through all the refusals; this unpin succeeds only if none of them
    // dropped the pin.
    EXPECT_EQ(bf_unpin(file, d), 1);
    pool_error = 0;
    EXPECT_EQ(bf_unpin(file, d), -1) << "unpinned twice";
    EXPECT_EQ(pool_error, 5);
}

TEST_F(Pool, OpenChecksTheFilesBlockSize) {
    struct Case {
        std::vector<uint8_t> bytes;
        int error;  // 0: opens
    };
    const Case cases[] = {
        {{}, 4},                    // empty: no block size to read
        {{0x40}, 4},                // one byte
        {{0x00, 0x04, 0, 0}, 7},    // 1024 > the pool's 512
        {{0x00, 0x00}, 7},          // 0 is no block size
        {{0x00, 0x02}, 0},          // 512 exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(bt_test_hex(c.bytes));
        // The same path is rewritten for each case, so a file that did open is closed again before
        // the next one. The 512 case holds just the two size bytes: opening needs no complete
        // first block.
        ASSERT_TRUE(bt_test_write_file("C:\\SIZE.BLK", c.bytes));
        BlockFile* f = bf_open("C:\\SIZE.BLK", pool);
        if (c.error == 0) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(bf_block_size(f), 512);
            EXPECT_EQ(bf_close(f), 1);
        } else {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(pool_error, c.error);
        }
    }
}

TEST_F(Pool, VictimWhoseWriteFailsStaysAndAnotherIsTaken) {
    // Block 1 dirty at the LRU end; its write-back fails, so block 2 (clean,
    // next in LRU order) makes room instead and block 1 keeps its change.
    uint8_t* d = bf_get(file, 1);
    ASSERT_NE(d, nullptr);
    d[3] = 0x77;
    ASSERT_EQ(bf_put(file, d, 0), 1);
    touch(2);
    touch(3);
    touch(4);
    // The fault is set after the touches and cleared right after bf_get, so it meets the
    // write-back of block 1 and not the flush further down.
    dos_fault_inject(DOS_FAULT_WRITE, 1, 0);
    uint8_t* e = bf_get(file, 5);
    const long hits = dos_fault_hits();
    dos_fault_inject(0, 0, 0);
    ASSERT_NE(e, nullptr) << pool_error;
    // One hit shows that block 1 was tried first and that taking clean block 2 needed no write.
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(bf_unpin(file, e), 1);
    EXPECT_EQ(bf_cached(file, 1), 1) << "the block whose write failed was dropped";
    EXPECT_EQ(bf_cached(file, 2), 0);
    EXPECT_NE(file_byte(path, 64 + 3), 0x77);
    // With the fault gone the flush succeeds, which it can do for this byte only because block 1
    // is still marked dirty.
    EXPECT_EQ(bf_flush(file), 1);
    EXPECT_EQ(file_byte(path, 64 + 3), 0x77) << "the change was lost";
}

TEST_F(Pool, FailedWritesAreReported) {
    uint8_t* d = bf_get(file, 6);
    ASSERT_NE(d, nullptr);
    d[0] = 1;
    // Unlike in the test above, the fault has to last: bf_put, bf_flush and the search for a
    // victim must all fail.
    dos_fault_inject(DOS_FAULT_WRITE, 1, 0, true);
    EXPECT_EQ(bf_put(file, d, 1), -1);
    EXPECT_EQ(pool_error, 4);
    EXPECT_EQ(pool_pinned(pool), 0) << "the pin is dropped all the same";
    EXPECT_EQ(bf_flush(file), -1);
    EXPECT_EQ(pool_error, 4);
    // Every buffer pinned or unwritable: no victim.
    for (uint32_t n = 1; n <= 3; ++n) {
        // Block 6 still sits dirty in one buffer, and blocks 1 to 3 fill the other three. All four
        // are unpinned, yet none can be written, so the next bf_get reports 3, no buffer, and not
        // the write error 4.
        uint8_t* x = bf_get(file, n);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(bf_put(file, x, 0), 1);
    }
    pool_error = 0;
    EXPECT_EQ(bf_get(file, 9), nullptr);
    EXPECT_EQ(pool_error, 3);
    dos_fault_inject(0, 0, 0);
    // This block is left pinned on purpose for the count that follows; TearDown destroys the pool
    // with the pin in place.
    EXPECT_NE(bf_get(file, 9), nullptr) << "writes work again";
    EXPECT_EQ(pool_pinned(pool), 1);
}
