// Index files and their B+ tree. Internal to dbengine/ (used by the data
// file and the database API; no other folder includes it).
//
// An index file is a file of fixed-size blocks: block 0 is the header, every
// other block is a tree node or on the free-block list. One process-wide
// buffer pool (bt_init) caches the blocks of every open index file. A
// TreeHandle is one open handle on an index file, with its own comparator,
// cursor and mark; all handles on the same path share one open file and its
// cached blocks, so a change through one handle is seen by all at once.
//
// An entry is a key (0 .. min(pool block size, file block size) - 28 bytes)
// with a signed 32-bit value; the pair (key, value) is unique. Entries are
// ordered by key, then by value (signed). Key order: two keys that both
// begin with 0xFE or 0xFF (the data file's binary free-space keys) byte for
// byte; any other two by the comparator of the first handle opened on the
// file (the default one, in the engine). A handle's own comparator decides
// its equality questions: the 2 of bt_find, the duplicate test of
// bt_insert. So the default-comparator index handles and the exact
// free-space handle can share one tree.
//
// Cursor and mark: status 1 = on an entry (leaf block and slot), -2 = before
// the first entry (a new handle), -3 = past the last entry. Inserting,
// deleting and replacing entries through ANY handle keeps the cursor and mark
// of every handle on the same file on the same entry; a cursor on a deleted
// entry moves to the entry that followed it (or past the last entry).
//
// Conventions: every operation returns -1 (or null) on failure with bt_error
// set; a call that succeeds leaves bt_error as it was (callers reset it). No
// operation keeps a block pinned when it returns. Codes of bt_error:
//   1 index file cannot be created       12 header check word wrong (or the
//   2 file cannot be registered / opened    header is not an index header)
//   3 pool not initialised               13 block size above the pool's
//   4 pool already initialised           14 not an open index file
//   5 out of memory                      15 not an open handle
//   6 block cannot be read (also: a      16 cursor slot outside its block
//     block number past the file's end)  17 equal key present, no duplicates
//   7 no buffer for a new block          18 entry (key and value) present
//   8 block cannot be written/released   19 the tree is empty
//   9 block cannot be released           20 damaged node (zero child, bad
//  10 writing changed blocks back failed    count or key offset, loop)
//  11 index file cannot be closed        21 entry not in the tree
//                                        22 no mark set
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BufferPool;
struct BlockFile;
struct TreeFile;
struct TreeHandle;

extern int bt_error;

// Key comparator: -1, 0 or 1 as key a sorts before, equal to or after key b.
// Keys are byte strings with lengths (no terminator; a may be null if a_len
// is 0).
using BtComparator = int (*)(const uint8_t* a, int a_len, const uint8_t* b, int b_len);

// Default comparator (index keys, directory): unsigned bytes with A-Z folded
// to a-z; a key that is a prefix of the other sorts first.
int bt_compare_default(const uint8_t* a, int a_len, const uint8_t* b, int b_len);
// Exact comparator (free-space keys): the same without folding.
int bt_compare_exact(const uint8_t* a, int a_len, const uint8_t* b, int b_len);

// ---- Pool and index files -------------------------------------------------------

// Makes the pool: buffer count 0 means 5, below 4 becomes 4; block size 0
// means 512, below 26 becomes 512. 1, or -1 with bt_error 4 (a pool exists;
// nothing changes) or 5 (no memory for the pool).
int bt_init(int buffer_count, int block_size);

// Closes every open handle (as bt_close), destroys the pool and forgets it,
// so that bt_init may run again. 1, or -1 with bt_error 3 (no pool) or the
// first failure's code (4 when the pool could not be destroyed cleanly);
// everything is still closed and freed.
int bt_shutdown();

// The pool block size, or 0 when there is no pool.
int bt_pool_block_size();

// Creates (or truncates) the index file at the DOS path with an empty tree
// and opens a handle on it (cursor before the first entry, no mark). Block
// size 0 means 512, below 38 becomes 38. A null comparator means
// bt_compare_default. The file is 1 block long (header only). Null with
// bt_error 3 (no pool), 13 (block size above the pool's), 1 (cannot create),
// 8 (cannot write), 2 (cannot register), 7 (no buffer) or 5; nothing is left
// open. Creating a path that is open through other handles fails with 1.
TreeHandle* bt_create(const char* path, BtComparator compare, int block_size);

// Opens a handle on an existing index file (shared with the handles already
// open on the exactly same path). read_only opens the file for reading with
// deny-write and never writes it (flushes write nothing); it must match the
// handles already open on the path. Null with bt_error 3, 13 (file block
// size above the pool's), 2 (cannot open or register; dos_error tells why
// the file did not open), 6 (block 0 unreadable), 12 (check word wrong, or
// header fields impossible) or 5.
TreeHandle* bt_open(const char* path, BtComparator compare, bool read_only = false);

// Writes back every changed block of the handle's file, then the header
// block. 1, or -1 with bt_error 15, 14, 10 (write-back failed) or 6/8 (the
// header block could not be read or written).
int bt_flush(TreeHandle* handle);

// Flushes and frees the handle; the last handle of a file also closes the
// file. -1 with bt_error 15, or the flush's code (the handle then stays
// open), or 11 (the file could not be closed; the handle is freed).
int bt_close(TreeHandle* handle);

// Block size of an index file from its header (read from the file itself,
// opened read-only, so an open file may be asked too), or -1 with bt_error
// 2 (cannot open), 6 (short read) or 12 (check word wrong).
int bt_file_block_size(const char* path);

// Takes a block for a new node: the head of the free list, else a new block
// at the end of the file (written as zeros at once). Returns its data pinned
// (the caller fills it and releases it with bf_put, dirty) and its number
// in block. Null with bt_error 15, 14, 6 (free-list head unreadable or past
// the end), 20 (the free-list head is not a free block), 7 or 8.
uint8_t* bt_alloc_block(TreeHandle* handle, uint32_t& block);

// Puts block (whose pinned data the caller holds and gives up) at the head
// of the free list: bytes 0-3 become 0, bytes 4-7 the old head. The block is
// released dirty in every case. 1, or -1 with bt_error 15, 14 or 9.
int bt_free_block(TreeHandle* handle, uint32_t block, uint8_t* data);

// The tree layer's pool (null before bt_init), for tests and benchmarks.
BufferPool* bt_pool();

// The block file under a handle (for the structural checker and tests), or
// null with bt_error 15.
BlockFile* bt_block_file(TreeHandle* handle);

// After the file was put back to an earlier state underneath the pool (a
// change undone): forgets every cached block of the handle's file without
// writing it, reads the header again from block 0, and puts every handle
// on the file before its first entry with no mark. 1, or -1 with bt_error
// 15, 14, 6 or 12 (the header read back is unsound).
int bt_reload(TreeHandle* handle);

// The header fields as the open file holds them now (newer than block 0 of
// the file until the next flush).
struct BtHeader {
    int block_size = 0;
    uint32_t root = 0;
    uint32_t highest = 0;
    uint32_t first_leaf = 0;
    uint32_t last_leaf = 0;
    uint32_t free_head = 0;
    int height = 0;
};
// 1 and the header, or -1 with bt_error 15 or 14.
int bt_header(TreeHandle* handle, BtHeader& out);

// ---- Search and cursor --------------------------------------------------------------
// Every operation below validates the handle (15) and its file (14), gives 6
// for an unreadable block, 16 for a cursor slot outside its block and 20 for
// a damaged node; on failure the cursor stays where it was unless said.

// Puts the cursor on the first entry whose key is >= key (of any value, the
// lowest first). 2 with its value when its key equals key, 3 with its value
// when greater, -3 (cursor past the end) when there is none or the tree is
// empty.
int bt_find(TreeHandle* handle, const void* key, int length, int32_t& value);

// As bt_find with (key, value): 2 only when key and value are equal; value
// is replaced by the found entry's value on 2 and 3.
int bt_find_entry(TreeHandle* handle, const void* key, int length, int32_t& value);

// Moves to the next entry: 1 and its value; -3 (past the last entry). From
// before the first entry it goes to the first entry of the tree.
int bt_next(TreeHandle* handle, int32_t& value);

// Moves to the previous entry: 1 and its value; -2 (before the first). From
// past the last entry it goes to the last entry of the tree.
int bt_prev(TreeHandle* handle, int32_t& value);

// Moves to the first entry: 1 and its value, or -3 (empty tree; the cursor
// is then past the end).
int bt_first(TreeHandle* handle, int32_t& value);

// Moves to the last entry: 1 and its value, or -2 (empty tree; the cursor
// is then before the first entry).
int bt_last(TreeHandle* handle, int32_t& value);

// The value at the cursor: 1, or the cursor status -2 / -3, or -1.
int bt_value(TreeHandle* handle, int32_t& value);

// Copies min(key length, maximum) bytes of the key at the cursor into
// buffer and a NUL after them when the key is shorter than maximum. 1, or
// the cursor status -2 / -3, or -1.
int bt_read_key(TreeHandle* handle, void* buffer, int maximum);

// The length of the key at the cursor: 1, or the status -2 / -3, or -1.
int bt_key_length(TreeHandle* handle, int& length);

// Status of the cursor (1, -2, -3), or -1 with bt_error 15.
int bt_cursor_status(TreeHandle* handle);

// Saves the cursor as the mark. 1, or -1 with bt_error 15.
int bt_mark(TreeHandle* handle);

// Puts the cursor back on the mark: 1 with the value there, or -2 / -3 (the
// marked status), or -1 with bt_error 22 (nothing marked) or a read error
// (the cursor is then as it was).
int bt_goto_mark(TreeHandle* handle, int32_t& value);

// ---- Changes -----------------------------------------------------------------------
// All three keep every handle's cursor and mark on their entries; changed
// blocks are released dirty and reach the file at the next flush. A failure
// in the middle may leave the tree partly changed (no undo).

// Inserts (key, value). -1 without a bt_error code (bt_error unchanged)
// when length is negative or above the key limit; 18 when (key, value) is
// present; 17 when allow_duplicates is 0 and an equal key is present (any
// value; nothing changes).
int bt_insert(TreeHandle* handle, const void* key, int length, int32_t value,
              int allow_duplicates);

// Deletes the entry (key, value). -1 with bt_error 19 (empty tree) or 21
// (not present).
int bt_delete(TreeHandle* handle, const void* key, int length, int32_t value);

// Replaces the entry (old key, old value) by (new key, new value). Equal old
// and new entries: 1 and nothing changes. -1 without a code for a bad new
// length; 18 when the new entry is present; 17 as bt_insert; 21 when the
// old entry is missing (nothing changes in those cases).
int bt_replace(TreeHandle* handle, const void* old_key, int old_length, int32_t old_value,
               const void* new_key, int new_length, int32_t new_value, int allow_duplicates);

// ---- Structural check (tests and the check tool) ------------------------------------

// Walks the whole index file of the handle and appends one line per fault to
// faults: header fields, key order inside and across nodes, node format
// (counts, key offsets, shared key bytes), internal slots naming their
// child's smallest entry, level chains, leaves all on one level, every block
// 1..highest either in the tree or on the free list exactly once, free-list
// cycles. Returns the number of faults added (0 = sound), or -1 with
// bt_error 15 / 14. Reads through the pool; moves no cursor.
int bt_check(TreeHandle* handle, std::vector<std::string>& faults);
