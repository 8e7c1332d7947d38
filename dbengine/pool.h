// Buffer pool and block files: the cache of fixed-size blocks under the index
// files. Internal to dbengine/ (the tree layer in bt.h is its only user).
//
// A BufferPool owns a fixed number of buffers of one capacity (the pool block
// size). A BlockFile is a file registered with a pool; its block size (the
// first two bytes of the file, little-endian) is at most the pool block size,
// and block n of the file lies at byte n x block size.
//
// Invariants (checked by the pool tests):
// - Every buffer is always in the one LRU list of its pool; it holds nothing
//   or exactly one (file, block), and no two buffers hold the same one.
// - A buffer with a pin count above 0 is never taken as a victim; it keeps
//   its block and its data address until the last bf_put / bf_unpin.
// - A dirty buffer holds data newer than the file. It becomes clean only when
//   written back: as a victim, by bf_flush / bf_close, by pool_destroy, or by
//   bf_put with write_now 1.
// - Every bf_get / bf_get_new that succeeds is matched by exactly one bf_put
//   or bf_unpin with the returned data pointer.
//
// Failures return -1 or null and set pool_error (0 is never set by a
// failure; a call that succeeds leaves pool_error as it was):
//   1 not a known pool            6 a file closed while one of its buffers was pinned
//   2 out of memory               7 the file's block size exceeds the pool block size
//   3 no buffer can be freed      8 not a registered block file
//   4 block read/write failed, or the file could not be opened or its first
//     two bytes read
//   5 the data pointer is not a pinned buffer of that file
#pragma once

#include <cstdint>

struct BufferPool;
struct BlockFile;

extern int pool_error;
// Writes of blocks that came back short (the disk was full), counted from
// the start of the program.
extern long pool_short_writes;

// Makes a pool of buffer_count buffers of block_size bytes each, all empty.
// Null with pool_error 2 when memory is short (nothing is kept), or when the
// size or count is not positive.
BufferPool* pool_create(int block_size, int buffer_count);

// Writes every dirty buffer back, closes every file still registered with
// the pool and frees the pool. 1, or -1 with pool_error 4 when a write-back
// failed (the pool is freed all the same), or 1 (not a known pool).
int pool_destroy(BufferPool* pool);

// Opens the file at the DOS path read/write (read_only: for reading with
// deny-write, so that no block of it is ever written) and registers it with
// the pool. Null with pool_error 1 (unknown pool), 4 (cannot open, or the
// first two bytes cannot be read; dos_error tells why it did not open), 7
// (its block size is above the pool block size, or too small to be a block:
// below 2) or 2 (out of memory).
BlockFile* bf_open(const char* path, BufferPool* pool, bool read_only = false);

// Writes back every dirty buffer of the file (LRU end first). 1, or -1 with
// pool_error 8 (unknown file) or 4 (a write failed; the others are still
// tried, and the failed buffer stays dirty).
int bf_flush(BlockFile* file);

// Flushes the file, makes every buffer of it hold nothing, closes the file
// and ends its registration; the BlockFile is freed in every case except
// pool_error 8. -1 with pool_error 4 (flush or close failed) or 6 (a buffer
// was still pinned: it is released and forgets its block, so the data
// pointer the caller holds must not be used any more).
int bf_close(BlockFile* file);

// The file's block size in bytes, or -1 with pool_error 8.
int bf_block_size(BlockFile* file);

// Returns the data of block n of the file, pinned and moved to the MRU end,
// read from the file unless a buffer already holds it. The buffer stays
// valid and pinned until the matching bf_put / bf_unpin. Null with
// pool_error 8 (unknown file), 3 (every buffer pinned, or no victim could be
// written back; nothing changes) or 4 (the block cannot be read whole, e.g.
// it lies past the end of the file).
uint8_t* bf_get(BlockFile* file, uint32_t block);

// As bf_get, but the block is not read: the buffer (pool block size bytes)
// is filled with zeros and stands for the block from now on (clean). For
// blocks that do not exist in the file yet. Null with pool_error 8 or 3.
uint8_t* bf_get_new(BlockFile* file, uint32_t block);

// The caller changed the pinned block at data and lets go of it: pin - 1,
// moved to the MRU end; marked dirty (write_now 0), or written at once and
// marked clean (write_now 1). -1 with pool_error 8, 5 (data is not a pinned
// buffer of the file; nothing changes) or 4 (the write failed: the buffer
// stays dirty, the pin is still dropped).
int bf_put(BlockFile* file, uint8_t* data, int write_now);

// The caller lets go of a pinned block it did not change: pin - 1, moved to
// the MRU end. -1 with pool_error 8 or 5.
int bf_unpin(BlockFile* file, uint8_t* data);

// ---- Journal support -------------------------------------------------------

// Called before a block of the file is written to it (a write-back of any
// kind), with the block number and the bytes about to be written; false
// makes the write fail as a failed write does (pool_error 4), and nothing
// is written. The engine saves the block's old bytes there first.
using BfBeforeWrite = bool (*)(void* context, uint32_t block, int size);
// Sets (or with null clears) the file's hook. -1 with pool_error 8.
int bf_set_before_write(BlockFile* file, BfBeforeWrite hook, void* context);

// Makes every buffer of the file hold nothing, dirty ones included, without
// writing them (the file was put back to an earlier state underneath). A
// pinned buffer is released too. -1 with pool_error 8.
int bf_discard(BlockFile* file);

// The file's DOS handle, for reads and writes beside the pool (restoring old
// blocks, the file's length). -1 with pool_error 8.
int bf_handle(BlockFile* file);

// Calls of bf_put on the file so far: a change of a cached block counts
// even before it is written. -1 with pool_error 8.
long bf_changes(BlockFile* file);

// ---- Test and benchmark aids -------------------------------------------------

// Counters of a pool since it was made: block reads and writes done on files,
// and bf_get calls served from a buffer.
struct PoolStats {
    uint32_t reads = 0;
    uint32_t writes = 0;
    uint32_t hits = 0;
};
PoolStats pool_stats(const BufferPool* pool);

// 1 when a buffer holds block n of the file (without moving it), 0 when not,
// -1 with pool_error 8.
int bf_cached(BlockFile* file, uint32_t block);

// Sum of the pin counts of every buffer of the pool (0 when every caller let
// go), or -1 with pool_error 1.
int pool_pinned(const BufferPool* pool);
