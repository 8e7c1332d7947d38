// Internals shared by the tree's source files (bt_*.cpp); nothing outside
// them includes this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/bt.h"
#include "dbengine/pool.h"

constexpr uint32_t bt_leaf_mark = 0xFFFFFFFFu;
constexpr uint32_t bt_no_block = 0xFFFFFFFFu;
constexpr int bt_node_header = 16;
constexpr int bt_leaf_slot = 8;
constexpr int bt_inner_slot = 12;
constexpr int bt_max_height = 40;  // far beyond any real file; guards descents

// A cursor or mark: status 1 with a leaf block and slot, or -2 / -3 (-1 for
// an unset mark) with block bt_no_block and slot -1.
struct BtCursor {
    int status = -2;
    uint32_t block = bt_no_block;
    int slot = -1;
};

struct TreeFile {
    BtHeader head;               // the truth between flushes
    TreeFile* next = nullptr;
    int open_count = 0;
    bool read_only = false;      // opened for reading: never written
    BlockFile* file = nullptr;
    std::string path;
    std::vector<TreeHandle*> handles;  // open handles, for cursor fix-ups
    // Order of the keys that are not binary (see bt_compare_entry): the
    // comparator of the handle that opened the file first.
    BtComparator order = nullptr;
};

struct TreeHandle {
    TreeHandle* next = nullptr;
    TreeFile* tf = nullptr;
    BtComparator cmp = nullptr;
    BtCursor cursor;
    BtCursor mark{-1, bt_no_block, -1};
};

// ---- Handles and blocks (bt_file.cpp) ----------------------------------------------

// The handle if it is open and its file too, else null with bt_error 15 / 14.
TreeHandle* bt_valid(TreeHandle* h);
// Block n pinned (null with bt_error 6: unreadable or past the highest block).
uint8_t* bt_get(TreeFile* tf, uint32_t n);
void bt_release(TreeFile* tf, uint8_t* data, bool dirty);
// Sets bt_error 20 and returns -1: a damaged node or chain.
int bt_damaged();

// ---- Nodes (bt_node.cpp) ------------------------------------------------------------

// Two keys share their bytes in a node: equal in the stored order (above),
// which for the binary keys means byte-equal.
bool bt_same_key(const TreeHandle* h, const uint8_t* a, int a_len, const uint8_t* b, int b_len);
// Compares (key a, value a) with (key b, value b) in the order the tree
// stores them: two keys both beginning with 0xFE or 0xFF (the binary
// free-space keys) byte for byte, any other pair by the file's order (the
// comparator of its first handle), then the values. Every search and every
// placement uses this order, whichever handle acts, so that a handle with
// the other comparator, mending a parent slot that names other keys than
// its own, still puts it in its place. A handle's own comparator decides
// only its equality questions (find results, duplicates).
int bt_compare_entry(const TreeHandle* h, const uint8_t* a, int a_len, int32_t av,
                     const uint8_t* b, int b_len, int32_t bv);

// Read-only view of a node block with light checks on every access: header
// checked once, each slot before it is used, so a damaged block is never read
// past its end.
struct NodeView {
    const uint8_t* d = nullptr;
    int bsize = 0;
    bool leaf = false;
    int count = 0;  // -1 for an internal node without children
    int slot_size = 0;
    // False when the header cannot be a node of this block size.
    bool load(const uint8_t* data, int block_size);
    // Key of slot i, or false when its offset or length lies outside.
    bool key(int i, const uint8_t*& k, int& len) const;
    int32_t value(int i) const;
    uint32_t child(int i) const;  // -1 = leftmost
    uint32_t prev() const;
    uint32_t next() const;
};

// Binary search of (key, value) in a node. Returns 0 equal (pos = slot), 1
// smaller than the entry at pos, 2 greater than all (pos = count), or -1 with
// bt_error 20 for a damaged slot.
int bt_node_search(const TreeHandle* h, const NodeView& v, const uint8_t* key, int len,
                   int32_t value, int& pos);

// One entry of a node image. key points at bytes that stay valid while the
// image is in use (the image's copy of the block, or a caller's key).
struct BtEnt {
    const uint8_t* key = nullptr;
    int klen = 0;
    int32_t value = 0;
    uint32_t child = 0;
    bool shared = false;  // uses the key bytes of the entry before it
};

// A node decoded for change: entries in order, then written back whole.
struct NodeImg {
    uint32_t block = 0;
    bool leaf = true;
    bool has_leftmost = false;  // internal: false while count is -1
    uint32_t leftmost = 0;
    uint32_t prev = 0;
    uint32_t next = 0;
    std::vector<BtEnt> e;
    std::vector<uint8_t> raw;  // copy of the block; keys point here
    int bsize = 0;
    int slot_size() const { return leaf ? bt_leaf_slot : bt_inner_slot; }
    int used() const;              // header + slots + key bytes
    int ent_size(size_t i) const;  // slot + key bytes unless shared
};

// Decodes block data (full check of counts, offsets and sharing) into img.
// -1 with bt_error 20 when the block is not a sound node.
int bt_img_load(NodeImg& img, uint32_t block, const uint8_t* data, int block_size);
// Encodes img into data (block_size bytes): slots, key bytes packed at the
// end in slot order, shared runs stored once, the gap zeroed.
void bt_img_store(const NodeImg& img, uint8_t* data);
// Reads block n into img (-1 with bt_error 6 or 20).
int bt_img_read(TreeFile* tf, uint32_t n, NodeImg& img);
// Writes img back to its block (released dirty). -1 with bt_error 6.
int bt_img_write(TreeFile* tf, const NodeImg& img);
// Recomputes the shared flag of entry i against entry i - 1 (false for the
// first); a shared entry takes the spelling of the one before it.
void bt_img_join(const TreeHandle* h, NodeImg& img, size_t i);

// Inserts ent at p; sharing follows the neighbours (an entry equal to the
// one after it takes that one's spelling).
void bt_img_insert(const TreeHandle* h, NodeImg& img, size_t p, const BtEnt& ent);
// Removes entry p; the entry after it keeps its key bytes.
void bt_img_erase(const TreeHandle* h, NodeImg& img, size_t p);
// Unlinks block from its level chain (and the header's first / last leaf)
// and puts it on the free list.
int bt_unlink_free(TreeHandle* h, uint32_t block, bool leaf);

// ---- Cursors (bt_search.cpp) -----------------------------------------------------------

// Every cursor and mark of every handle on tf, for fix-ups after a change.
template <typename F>
void bt_each_cursor(TreeFile* tf, F f) {
    for (TreeHandle* h : tf->handles) {
        f(h->cursor);
        f(h->mark);
    }
}
// Entry inserted at slot pos of leaf b: later slots move up.
void bt_cursor_inserted(TreeFile* tf, uint32_t b, int pos);
// Entry removed at slot pos of leaf b, which now holds count entries and is
// followed by leaf next (0 = none).
void bt_cursor_removed(TreeFile* tf, uint32_t b, int pos, int count, uint32_t next);
// Slots from..from+n-1 of leaf src moved to dst from slot to; later slots of
// src move down by n.
void bt_cursor_moved(TreeFile* tf, uint32_t src, int from, int n, uint32_t dst, int to);

// The way down to a node: block[l] is the node at level l (0 = root) and
// slot[l] the slot of block[l - 1] that leads to it (-1 = leftmost child).
struct BtPath {
    int depth = 0;  // levels filled
    uint32_t block[bt_max_height] = {};
    int slot[bt_max_height] = {};
};

// Descends from the root towards (key, value) down to level `level` (height
// - 1 = the leaf level), filling path. The tree must not be empty. -1 with
// bt_error 6 or 20 (zero child, a leaf above the leaf level, an internal
// node at the leaf level).
int bt_descend(TreeHandle* h, const uint8_t* key, int len, int32_t value, int level,
               BtPath& path);

// The smallest entry below block n (following leftmost children): key copied
// into key (at most the pool block size), its length and value. -1 on a read
// failure or damage.
int bt_subtree_smallest(TreeFile* tf, uint32_t n, std::vector<uint8_t>& key, int& len,
                        int32_t& value);
