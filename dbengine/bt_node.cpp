// Tree nodes: key comparison, the node format, search inside a node, and
// node images (a node decoded into entries for change, then written whole).
//
// Node block of B bytes (B = the file's block size). Header, 16 bytes,
// little-endian:
//
// | offset | width | leaf                        | internal node                          |
// |--------|-------|-----------------------------|----------------------------------------|
// | 0      | 4     | 0xFFFFFFFF (marks a leaf)   | leftmost child block                   |
// | 4      | 4     | previous leaf (0 = none)    | previous node of the level (0 = none)  |
// | 8      | 4     | next leaf (0 = none)        | next node of the level (0 = none)      |
// | 12     | 2     | entry count (signed)        | entry count (-1: no leftmost child yet)|
// | 14     | 2     | offset of the lowest key byte (B when the block holds no key bytes)  |
//
// Slots from offset 16, in entry order:
//   leaf slot, 8 bytes:      key offset (2), key length (2), value (4)
//   internal slot, 12 bytes: key offset (2), key length (2), value (4), child (4)
// Key bytes fill the end of the block, from the lowest key offset up to B, in
// slot order (entry 0 lowest). Adjacent entries with equal keys share one
// copy (same key offset). Bytes between the last slot and the lowest key
// byte are free (written as zeros here).
//
// An internal node's leftmost child holds the entries below slot 0; the child
// of slot i holds the entries from (key i, value i) up to (key i+1, value
// i+1); a slot's key and value are at most those of its child's smallest
// entry (equal when the slot was made). Leaves are all on one level; each
// level is a doubly linked list through offsets 4 and 8.
#include <algorithm>
#include <cstring>

#include "dbengine/bt_int.h"
#include "dbengine/le_bytes.h"

namespace {

// A to Z folded to a to z; every other byte is itself.
struct FoldTable {
    uint8_t to[256] = {};
    constexpr FoldTable() {
        for (int c = 0; c < 256; ++c) to[c] = uint8_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
};
constexpr FoldTable fold_table;

int compare_bytes(const uint8_t* a, int a_len, const uint8_t* b, int b_len, bool fold) {
    const int n = std::min(a_len, b_len);
    for (int i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const int x = fold ? fold_table.to[a[i]] : a[i];
        const int y = fold ? fold_table.to[b[i]] : b[i];
        if (x != y) return x < y ? -1 : 1;
    }
    return a_len == b_len ? 0 : (a_len < b_len ? -1 : 1);
}

}  // namespace

int bt_compare_default(const uint8_t* a, int a_len, const uint8_t* b, int b_len) {
    return compare_bytes(a, a_len, b, b_len, true);
}

int bt_compare_exact(const uint8_t* a, int a_len, const uint8_t* b, int b_len) {
    return compare_bytes(a, a_len, b, b_len, false);
}

namespace {

BtComparator order_of(const TreeHandle* h, const uint8_t* a, int a_len, const uint8_t* b,
                      int b_len) {
    if (a_len > 0 && b_len > 0 && a[0] >= 0xFE && b[0] >= 0xFE) return bt_compare_exact;
    return h->tf && h->tf->order ? h->tf->order : h->cmp;
}

}  // namespace

bool bt_same_key(const TreeHandle* h, const uint8_t* a, int a_len, const uint8_t* b, int b_len) {
    return a_len == b_len && order_of(h, a, a_len, b, b_len)(a, a_len, b, b_len) == 0;
}

int bt_compare_entry(const TreeHandle* h, const uint8_t* a, int a_len, int32_t av,
                     const uint8_t* b, int b_len, int32_t bv) {
    const int c = order_of(h, a, a_len, b, b_len)(a, a_len, b, b_len);
    if (c != 0) return c < 0 ? -1 : 1;
    return av == bv ? 0 : (av < bv ? -1 : 1);
}

// ---- Read-only view --------------------------------------------------------------

bool NodeView::load(const uint8_t* data, int block_size) {
    d = data;
    bsize = block_size;
    leaf = get_u32le(d) == bt_leaf_mark;
    slot_size = leaf ? bt_leaf_slot : bt_inner_slot;
    count = get_i16le(d + 12);
    const int low = get_u16le(d + 14);
    if (count < (leaf ? 0 : -1)) return false;
    const int slots_end = bt_node_header + std::max(count, 0) * slot_size;
    if (slots_end > low || low > bsize) return false;
    return leaf || count < 0 || get_u32le(d) != 0;
}

bool NodeView::key(int i, const uint8_t*& k, int& len) const {
    const uint8_t* s = d + bt_node_header + i * slot_size;
    const int off = get_u16le(s);
    len = get_u16le(s + 2);
    if (off < get_u16le(d + 14) || off + len > bsize) return false;
    k = d + off;
    return true;
}

int32_t NodeView::value(int i) const {
    return get_i32le(d + bt_node_header + i * slot_size + 4);
}

uint32_t NodeView::child(int i) const {
    return i < 0 ? get_u32le(d) : get_u32le(d + bt_node_header + i * slot_size + 8);
}

uint32_t NodeView::prev() const {
    return get_u32le(d + 4);
}

uint32_t NodeView::next() const {
    return get_u32le(d + 8);
}

int bt_node_search(const TreeHandle* h, const NodeView& v, const uint8_t* key, int len,
                   int32_t value, int& pos) {
    if (v.count < 1) {
        pos = 0;
        return 2;
    }
    int low = 0, high = v.count - 1, mid = 0, last = 0;
    while (low <= high) {
        mid = (low + high) / 2;
        const uint8_t* k = nullptr;
        int klen = 0;
        if (!v.key(mid, k, klen)) return bt_damaged();
        last = bt_compare_entry(h, key, len, value, k, klen, v.value(mid));
        if (last == 0) {
            pos = mid;
            return 0;
        }
        if (last < 0) high = mid - 1;
        else low = mid + 1;
    }
    pos = last > 0 ? mid + 1 : mid;
    return pos == v.count ? 2 : 1;
}

// ---- Images ----------------------------------------------------------------------------

int NodeImg::ent_size(size_t i) const {
    return slot_size() + (e[i].shared ? 0 : e[i].klen);
}

int NodeImg::used() const {
    int u = bt_node_header;
    for (size_t i = 0; i < e.size(); ++i) u += ent_size(i);
    return u;
}

int bt_img_load(NodeImg& img, uint32_t block, const uint8_t* data, int block_size) {
    NodeView v;
    if (!v.load(data, block_size)) return bt_damaged();
    img.block = block;
    img.bsize = block_size;
    img.leaf = v.leaf;
    img.has_leftmost = !v.leaf && v.count >= 0;
    img.leftmost = v.leaf ? 0 : get_u32le(data);
    img.prev = v.prev();
    img.next = v.next();
    img.raw.assign(data, data + block_size);
    img.e.clear();
    const uint8_t* base = img.raw.data();
    int expect = get_u16le(data + 14);  // where the next unshared key must start
    int last_off = -1, last_len = 0;
    for (int i = 0; i < v.count; ++i) {
        const uint8_t* s = data + bt_node_header + i * v.slot_size;
        const int off = get_u16le(s), len = get_u16le(s + 2);
        BtEnt en;
        if (off == expect && off + len <= block_size) {
            en.shared = false;
        } else if (off == last_off && len == last_len && len > 0) {
            en.shared = true;
        } else {
            return bt_damaged();
        }
        en.key = base + off;
        en.klen = len;
        en.value = get_i32le(s + 4);
        en.child = v.leaf ? 0 : get_u32le(s + 8);
        if (!v.leaf && en.child == 0) return bt_damaged();
        if (!en.shared) expect = off + len;
        last_off = off;
        last_len = len;
        img.e.push_back(en);
    }
    if (expect != block_size) return bt_damaged();
    return 1;
}

void bt_img_store(const NodeImg& img, uint8_t* data) {
    const int n = int(img.e.size());
    const int ss = img.slot_size();
    int off = img.bsize;
    // Key bytes from the last entry down; a shared run is stored once, under
    // its first entry's spelling.
    for (int i = n - 1; i >= 0;) {
        int first = i;
        while (first > 0 && img.e[size_t(first)].shared) --first;
        const BtEnt& lead = img.e[size_t(first)];
        off -= lead.klen;
        std::memmove(data + off, lead.key, size_t(lead.klen));
        for (int j = first; j <= i; ++j) {
            uint8_t* s = data + bt_node_header + j * ss;
            put_u16le(s, uint16_t(off));
            put_u16le(s + 2, uint16_t(img.e[size_t(j)].klen));
            put_u32le(s + 4, uint32_t(img.e[size_t(j)].value));
            if (!img.leaf) put_u32le(s + 8, img.e[size_t(j)].child);
        }
        i = first - 1;
    }
    const int slots_end = bt_node_header + n * ss;
    std::memset(data + slots_end, 0, size_t(off - slots_end));
    put_u32le(data, img.leaf ? bt_leaf_mark : (img.has_leftmost ? img.leftmost : 0));
    put_u32le(data + 4, img.prev);
    put_u32le(data + 8, img.next);
    put_u16le(data + 12, uint16_t(img.leaf || img.has_leftmost ? n : -1));
    put_u16le(data + 14, uint16_t(off));
}

int bt_img_read(TreeFile* tf, uint32_t n, NodeImg& img) {
    uint8_t* d = bt_get(tf, n);
    if (!d) return -1;
    const int r = bt_img_load(img, n, d, tf->head.block_size);
    bt_release(tf, d, false);
    return r;
}

int bt_img_write(TreeFile* tf, const NodeImg& img) {
    uint8_t* d = bt_get(tf, img.block);
    if (!d) return -1;
    bt_img_store(img, d);
    bt_release(tf, d, true);
    return 1;
}

void bt_img_join(const TreeHandle* h, NodeImg& img, size_t i) {
    if (i >= img.e.size()) return;
    BtEnt& cur = img.e[i];
    if (i == 0) {
        cur.shared = false;
        return;
    }
    const BtEnt& before = img.e[i - 1];
    cur.shared = bt_same_key(h, before.key, before.klen, cur.key, cur.klen);
    if (cur.shared) cur.key = before.key;
}

// ---- Image edits ------------------------------------------------------------------------

void bt_img_insert(const TreeHandle* h, NodeImg& img, size_t p, const BtEnt& ent) {
    img.e.insert(img.e.begin() + long(p), ent);
    bt_img_join(h, img, p);
    if (p + 1 >= img.e.size()) return;
    BtEnt& mine = img.e[p];
    BtEnt& after = img.e[p + 1];
    if (!mine.shared && bt_same_key(h, mine.key, mine.klen, after.key, after.klen)) {
        // The new entry takes the spelling of the entry already there.
        mine.key = after.key;
        after.shared = true;
    } else if (after.shared) {
        bt_img_join(h, img, p + 1);
    }
}

void bt_img_erase(const TreeHandle* h, NodeImg& img, size_t p) {
    const bool was_shared = img.e[p].shared;
    img.e.erase(img.e.begin() + long(p));
    if (p < img.e.size() && img.e[p].shared) {
        // It shared the removed entry's bytes: it keeps them unless it can
        // still share with the entry now before it.
        img.e[p].shared = was_shared && p > 0;
        if (!img.e[p].shared) bt_img_join(h, img, p);
    }
}

int bt_unlink_free(TreeHandle* h, uint32_t block, bool leaf) {
    TreeFile* tf = h->tf;
    uint8_t* d = bt_get(tf, block);
    if (!d) return -1;
    const uint32_t prev = get_u32le(d + 4), next = get_u32le(d + 8);
    for (const uint32_t side : {prev, next}) {
        if (side == 0) continue;
        uint8_t* o = bt_get(tf, side);
        if (!o) {
            bt_release(tf, d, false);
            return -1;
        }
        if (side == prev) put_u32le(o + 8, next);
        else put_u32le(o + 4, prev);
        bt_release(tf, o, true);
    }
    if (leaf) {
        if (tf->head.first_leaf == block) tf->head.first_leaf = next;
        if (tf->head.last_leaf == block) tf->head.last_leaf = prev;
    }
    return bt_free_block(h, block, d);
}
