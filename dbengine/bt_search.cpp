// Search and cursors: descent from the root, find, stepping, reading at the
// cursor, marks, and the cursor fix-ups that changes apply to every handle.
//
// Cursor states: before the first entry (-2, a new handle), on an entry (1:
// leaf block and slot, 0 <= slot < count), past the last entry (-3). Only
// leaf blocks are ever named by a cursor. Changes keep every cursor and mark
// of every handle on the file on the same entry (bt_cursor_*), so a cursor
// is always valid after any change; an operation reading at a cursor still
// checks the slot (bt_error 16) because the file is not trusted.
#include <climits>
#include <cstring>

#include "dbengine/bt_int.h"
#include "dbengine/le_bytes.h"

namespace {

void set_on(BtCursor& c, uint32_t block, int slot) {
    c.status = 1;
    c.block = block;
    c.slot = slot;
}

void set_off(BtCursor& c, int status) {
    c.status = status;
    c.block = bt_no_block;
    c.slot = -1;
}

// Pins leaf n and checks that it is a leaf with at least one entry.
uint8_t* get_leaf(TreeFile* tf, uint32_t n, NodeView& v) {
    uint8_t* d = bt_get(tf, n);
    if (!d) return nullptr;
    if (!v.load(d, tf->head.block_size) || !v.leaf || v.count < 1) {
        bt_release(tf, d, false);
        bt_damaged();
        return nullptr;
    }
    return d;
}

// Reads the value at cursor c (which must be on an entry).
int value_at(TreeHandle* h, const BtCursor& c, int32_t& value) {
    NodeView v;
    uint8_t* d = bt_get(h->tf, c.block);
    if (!d) return -1;
    int r = 1;
    if (!v.load(d, h->tf->head.block_size) || !v.leaf) r = bt_damaged();
    else if (c.slot < 0 || c.slot >= v.count) bt_error = 16, r = -1;
    else value = v.value(c.slot);
    bt_release(h->tf, d, false);
    return r;
}

// Puts the cursor on slot 0 of leaf n (0 = none: past the end).
int go_first_of(TreeHandle* h, uint32_t n, int32_t& value) {
    if (n == 0) {
        set_off(h->cursor, -3);
        return -3;
    }
    NodeView v;
    uint8_t* d = get_leaf(h->tf, n, v);
    if (!d) return -1;
    value = v.value(0);
    bt_release(h->tf, d, false);
    set_on(h->cursor, n, 0);
    return 1;
}

// Puts the cursor on the last slot of leaf n (0 = none: before the first).
int go_last_of(TreeHandle* h, uint32_t n, int32_t& value) {
    if (n == 0) {
        set_off(h->cursor, -2);
        return -2;
    }
    NodeView v;
    uint8_t* d = get_leaf(h->tf, n, v);
    if (!d) return -1;
    value = v.value(v.count - 1);
    const int slot = v.count - 1;
    bt_release(h->tf, d, false);
    set_on(h->cursor, n, slot);
    return 1;
}

// The entry a step across leaves leaves behind, to prove the step went the
// right way: a damaged chain that loops back would otherwise walk forever.
std::vector<uint8_t> crossing_key;
int32_t crossing_value = 0;

void remember(const NodeView& v, int slot) {
    const uint8_t* k = nullptr;
    int len = 0;
    if (!v.key(slot, k, len)) len = 0, k = nullptr;
    crossing_key.assign(k, k + len);
    crossing_value = v.value(slot);
}

// After a step onto leaf slot `slot` of the cursor's leaf: the entry there
// must lie after (dir 1) or before (dir -1) the remembered one.
int check_crossing(TreeHandle* h, int dir) {
    uint8_t* d = bt_get(h->tf, h->cursor.block);
    if (!d) return -1;
    NodeView v;
    v.load(d, h->tf->head.block_size);
    const uint8_t* k = nullptr;
    int len = 0;
    int c = 0;
    const bool ok = v.key(h->cursor.slot, k, len);
    if (ok)
        c = bt_compare_entry(h, k, len, v.value(h->cursor.slot), crossing_key.data(),
                             int(crossing_key.size()), crossing_value);
    bt_release(h->tf, d, false);
    return ok && c == dir ? 1 : -1;
}

// The search of bt_find and bt_find_entry: cursor on the first entry >= (key,
// value). 1 on an entry (found_key tells whether its key equals key, exact
// whether the value does too), -3 past the end.
int find(TreeHandle* h, const uint8_t* key, int len, int32_t& value, bool& found_key,
         bool& exact) {
    found_key = exact = false;
    TreeFile* tf = h->tf;
    if (tf->head.root == 0) {
        set_off(h->cursor, -3);
        return -3;
    }
    BtPath path;
    if (bt_descend(h, key, len, value, tf->head.height - 1, path) < 0) return -1;
    const uint32_t leaf = path.block[path.depth - 1];
    uint8_t* d = bt_get(tf, leaf);
    if (!d) return -1;
    NodeView v;
    int pos = 0;
    int r = v.load(d, tf->head.block_size) ? bt_node_search(h, v, key, len, value, pos)
                                           : bt_damaged();
    if (r < 0) {
        bt_release(tf, d, false);
        return -1;
    }
    uint32_t at = leaf;
    if (r == 2) {
        const uint32_t next = v.next();
        bt_release(tf, d, false);
        r = go_first_of(h, next, value);
        if (r != 1) return r;
        // Compare the key found in the next leaf.
        at = next;
        d = bt_get(tf, at);
        if (!d) return -1;
        v.load(d, tf->head.block_size);
        pos = 0;
    }
    const uint8_t* k = nullptr;
    int klen = 0;
    if (!v.key(pos, k, klen)) {
        bt_release(tf, d, false);
        return bt_damaged();
    }
    const int32_t found_value = v.value(pos);
    found_key = h->cmp(key, len, k, klen) == 0;
    exact = found_key && found_value == value;
    set_on(h->cursor, at, pos);
    bt_release(tf, d, false);
    value = found_value;
    return 1;
}

}  // namespace

// ---- Fix-ups ----------------------------------------------------------------------------

void bt_cursor_inserted(TreeFile* tf, uint32_t b, int pos) {
    bt_each_cursor(tf, [&](BtCursor& c) {
        if (c.status == 1 && c.block == b && c.slot >= pos) ++c.slot;
    });
}

void bt_cursor_removed(TreeFile* tf, uint32_t b, int pos, int count, uint32_t next) {
    bt_each_cursor(tf, [&](BtCursor& c) {
        if (c.status != 1 || c.block != b) return;
        if (c.slot > pos) --c.slot;
        if (c.slot >= count) {
            if (next) set_on(c, next, 0);
            else set_off(c, -3);
        }
    });
}

void bt_cursor_moved(TreeFile* tf, uint32_t src, int from, int n, uint32_t dst, int to) {
    bt_each_cursor(tf, [&](BtCursor& c) {
        if (c.status != 1 || c.block != src || c.slot < from) return;
        if (c.slot < from + n) set_on(c, dst, to + c.slot - from);
        else c.slot -= n;
    });
}

// ---- Descent ------------------------------------------------------------------------------

int bt_descend(TreeHandle* h, const uint8_t* key, int len, int32_t value, int level,
               BtPath& path) {
    TreeFile* tf = h->tf;
    const int leaf_level = tf->head.height - 1;
    uint32_t n = tf->head.root;
    path.depth = 0;
    path.slot[0] = -1;
    for (int l = 0;; ++l) {
        if (n == 0 || l >= bt_max_height) return bt_damaged();
        path.block[l] = n;
        path.depth = l + 1;
        uint8_t* d = bt_get(tf, n);
        if (!d) return -1;
        NodeView v;
        if (!v.load(d, tf->head.block_size) || v.leaf != (l == leaf_level)) {
            bt_release(tf, d, false);
            return bt_damaged();
        }
        if (l == level) {
            bt_release(tf, d, false);
            return 1;
        }
        int pos = 0;
        const int r = bt_node_search(h, v, key, len, value, pos);
        const int slot = r < 0 ? 0 : (r == 0 ? pos : pos - 1);
        const uint32_t child = r < 0 || v.count < 0 ? 0 : v.child(slot);
        bt_release(tf, d, false);
        if (r < 0) return -1;
        path.slot[l + 1] = slot;
        n = child;
    }
}

int bt_subtree_smallest(TreeFile* tf, uint32_t n, std::vector<uint8_t>& key, int& len,
                        int32_t& value) {
    for (int l = 0; l < bt_max_height; ++l) {
        if (n == 0) return bt_damaged();
        uint8_t* d = bt_get(tf, n);
        if (!d) return -1;
        NodeView v;
        if (!v.load(d, tf->head.block_size) || v.count < (v.leaf ? 1 : 0)) {
            bt_release(tf, d, false);
            return bt_damaged();
        }
        if (!v.leaf) {
            n = v.child(-1);
            bt_release(tf, d, false);
            continue;
        }
        const uint8_t* k = nullptr;
        const bool ok = v.key(0, k, len);
        if (ok) {
            key.assign(k, k + len);
            value = v.value(0);
        }
        bt_release(tf, d, false);
        return ok ? 1 : bt_damaged();
    }
    return bt_damaged();
}

// ---- Public search and cursor operations ------------------------------------------------------

int bt_find(TreeHandle* h, const void* key, int length, int32_t& value) {
    if (!bt_valid(h)) return -1;
    if (length < 0 || (!key && length > 0)) return bt_damaged();
    // From the lowest value, so that every entry of an equal key is found.
    int32_t v = INT32_MIN;
    bool found_key = false, exact = false;
    const int r = find(h, static_cast<const uint8_t*>(key), length, v, found_key, exact);
    if (r != 1) return r;
    value = v;
    return found_key ? 2 : 3;
}

int bt_find_entry(TreeHandle* h, const void* key, int length, int32_t& value) {
    if (!bt_valid(h)) return -1;
    if (length < 0 || (!key && length > 0)) return bt_damaged();
    int32_t v = value;
    bool found_key = false, exact = false;
    const int r = find(h, static_cast<const uint8_t*>(key), length, v, found_key, exact);
    if (r != 1) return r;
    value = v;
    return exact ? 2 : 3;
}

int bt_next(TreeHandle* h, int32_t& value) {
    if (!bt_valid(h)) return -1;
    BtCursor& c = h->cursor;
    if (c.status == -2) return go_first_of(h, h->tf->head.first_leaf, value);
    if (c.status != 1) return -3;
    NodeView v;
    uint8_t* d = get_leaf(h->tf, c.block, v);
    if (!d) return -1;
    if (c.slot < 0 || c.slot >= v.count) {
        bt_release(h->tf, d, false);
        bt_error = 16;
        return -1;
    }
    if (c.slot + 1 < v.count) {
        value = v.value(c.slot + 1);
        bt_release(h->tf, d, false);
        ++c.slot;
        return 1;
    }
    const uint32_t next = v.next();
    remember(v, c.slot);
    bt_release(h->tf, d, false);
    // Only the last leaf ends the chain: a lost link would end a walk early
    // and silently, as if every entry after it were gone.
    if (next == 0 && c.block != h->tf->head.last_leaf) return bt_damaged();
    const BtCursor was = c;
    const int r = go_first_of(h, next, value);
    if (r == 1 && check_crossing(h, 1) < 0) {
        c = was;
        return bt_damaged();
    }
    return r;
}

int bt_prev(TreeHandle* h, int32_t& value) {
    if (!bt_valid(h)) return -1;
    BtCursor& c = h->cursor;
    if (c.status == -3) return go_last_of(h, h->tf->head.last_leaf, value);
    if (c.status != 1) return -2;
    NodeView v;
    uint8_t* d = get_leaf(h->tf, c.block, v);
    if (!d) return -1;
    if (c.slot < 0 || c.slot >= v.count) {
        bt_release(h->tf, d, false);
        bt_error = 16;
        return -1;
    }
    if (c.slot > 0) {
        value = v.value(c.slot - 1);
        bt_release(h->tf, d, false);
        --c.slot;
        return 1;
    }
    const uint32_t prev = v.prev();
    remember(v, c.slot);
    bt_release(h->tf, d, false);
    if (prev == 0 && c.block != h->tf->head.first_leaf) return bt_damaged();
    const BtCursor was = c;
    const int r = go_last_of(h, prev, value);
    if (r == 1 && check_crossing(h, -1) < 0) {
        c = was;
        return bt_damaged();
    }
    return r;
}

int bt_first(TreeHandle* h, int32_t& value) {
    if (!bt_valid(h)) return -1;
    return go_first_of(h, h->tf->head.first_leaf, value);
}

int bt_last(TreeHandle* h, int32_t& value) {
    if (!bt_valid(h)) return -1;
    return go_last_of(h, h->tf->head.last_leaf, value);
}

int bt_value(TreeHandle* h, int32_t& value) {
    if (!bt_valid(h)) return -1;
    if (h->cursor.status != 1) return h->cursor.status;
    return value_at(h, h->cursor, value);
}

namespace {

// Pins the cursor's leaf and finds its key. 1, or the status, or -1.
int key_at_cursor(TreeHandle* h, uint8_t*& d, const uint8_t*& k, int& len) {
    if (h->cursor.status != 1) return h->cursor.status;
    d = bt_get(h->tf, h->cursor.block);
    if (!d) return -1;
    NodeView v;
    int r = 1;
    if (!v.load(d, h->tf->head.block_size) || !v.leaf) r = bt_damaged();
    else if (h->cursor.slot < 0 || h->cursor.slot >= v.count) bt_error = 16, r = -1;
    else if (!v.key(h->cursor.slot, k, len)) r = bt_damaged();
    if (r < 0) bt_release(h->tf, d, false);
    return r;
}

}  // namespace

int bt_read_key(TreeHandle* h, void* buffer, int maximum) {
    if (!bt_valid(h)) return -1;
    uint8_t* d = nullptr;
    const uint8_t* k = nullptr;
    int len = 0;
    const int r = key_at_cursor(h, d, k, len);
    if (r != 1) return r;
    const int n = maximum < 0 ? 0 : (len < maximum ? len : maximum);
    if (n > 0) std::memcpy(buffer, k, size_t(n));
    if (len < maximum) static_cast<uint8_t*>(buffer)[n] = 0;
    bt_release(h->tf, d, false);
    return 1;
}

int bt_key_length(TreeHandle* h, int& length) {
    if (!bt_valid(h)) return -1;
    uint8_t* d = nullptr;
    const uint8_t* k = nullptr;
    int len = 0;
    const int r = key_at_cursor(h, d, k, len);
    if (r != 1) return r;
    length = len;
    bt_release(h->tf, d, false);
    return 1;
}

int bt_cursor_status(TreeHandle* h) {
    if (!bt_valid(h)) return -1;
    return h->cursor.status;
}

int bt_mark(TreeHandle* h) {
    if (!bt_valid(h)) return -1;
    h->mark = h->cursor;
    return 1;
}

int bt_goto_mark(TreeHandle* h, int32_t& value) {
    if (!bt_valid(h)) return -1;
    if (h->mark.status == -1) {
        bt_error = 22;
        return -1;
    }
    if (h->mark.status != 1) {
        h->cursor = h->mark;
        return h->cursor.status;
    }
    int32_t v = 0;
    if (value_at(h, h->mark, v) < 0) return -1;
    h->cursor = h->mark;
    value = v;
    return 1;
}
