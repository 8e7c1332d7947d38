// Insertion and replacement of tree entries.
//
// An entry goes into its leaf when it fits. Otherwise entries are first
// shifted into the right sibling, then into the left sibling (siblings under
// the same parent), and the node is split only when neither makes room; the
// split point balances the bytes of the two halves. Each change that alters
// what a parent must say about its children is then mended at once, one
// level up, before the operation returns: a sibling whose smallest entry
// changed gets its parent slot re-entered, a new node gets a slot. Each of
// those is itself an insertion into the parent level (found again by a
// descent), so the tree above a level is always whole when the level is
// changed. A root that splits gets a new root above it.
//
// Cursors: every entry that moves between leaves takes the cursors and
// marks on it along (bt_cursor_*), so every handle stays on its entry.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dbengine/bt_int.h"
#include "dbengine/le_bytes.h"

namespace {

// Scratch images, reused by every call (their buffers keep their capacity).
// A level finishes with them before it mends the level above.
NodeImg img_node, img_side, img_new;

// A parent-level change to make after a level is written.
struct Mend {
    bool replace = false;          // re-enter: remove (old key, old value) first
    std::vector<uint8_t> old_key;
    int32_t old_value = 0;
    std::vector<uint8_t> key;       // the child's smallest entry
    int32_t value = 0;
    uint32_t child = 0;
};

int node_insert(TreeHandle* h, int from_leaf, BtPath& path, BtEnt ent, bool allow_dup);

int search_img(const TreeHandle* h, const NodeImg& img, const uint8_t* key, int len,
               int32_t value, size_t& pos) {
    size_t low = 0, high = img.e.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const BtEnt& m = img.e[mid];
        const int c = bt_compare_entry(h, key, len, value, m.key, m.klen, m.value);
        if (c == 0) {
            pos = mid;
            return 0;
        }
        if (c < 0) high = mid;
        else low = mid + 1;
    }
    pos = low;
    return 1;
}

// Inserts ent at p when the node then fits its block; false (unchanged) if not.
bool try_insert(const TreeHandle* h, NodeImg& img, size_t p, const BtEnt& ent) {
    const bool has_after = p < img.e.size();
    const BtEnt after = has_after ? img.e[p] : BtEnt{};
    bt_img_insert(h, img, p, ent);
    if (img.used() <= img.bsize) return true;
    img.e.erase(img.e.begin() + long(p));
    if (has_after) img.e[p] = after;
    return false;
}

int level_of(const TreeFile* tf, int from_leaf) {
    return tf->head.height - 1 - from_leaf;
}

// Copies the smallest entry below node img (written already) into m.
int smallest_of(TreeFile* tf, const NodeImg& img, Mend& m) {
    m.child = img.block;
    if (img.leaf) {
        if (img.e.empty()) return bt_damaged();
        m.key.assign(img.e[0].key, img.e[0].key + img.e[0].klen);
        m.value = img.e[0].value;
        return 1;
    }
    int len = 0;
    return bt_subtree_smallest(tf, img.block, m.key, len, m.value);
}

// Makes a new root above the old one with a slot for its new right node.
int grow_root(TreeHandle* h, const Mend& m) {
    TreeFile* tf = h->tf;
    uint32_t n = 0;
    uint8_t* d = bt_alloc_block(h, n);
    if (!d) return -1;
    NodeImg& root = img_new;
    root.block = n;
    root.bsize = tf->head.block_size;
    root.leaf = false;
    root.has_leftmost = true;
    root.leftmost = tf->head.root;
    root.prev = root.next = 0;
    root.e.clear();
    BtEnt ent;
    ent.key = m.key.data();
    ent.klen = int(m.key.size());
    ent.value = m.value;
    ent.child = m.child;
    root.e.push_back(ent);
    bt_img_store(root, d);
    bt_release(tf, d, true);
    tf->head.root = n;
    ++tf->head.height;
    return 1;
}

// Applies one mend to the level above from_leaf.
int apply_mend(TreeHandle* h, int from_leaf, Mend& m) {
    TreeFile* tf = h->tf;
    const int parent_from_leaf = from_leaf + 1;
    if (level_of(tf, from_leaf) == 0) return m.replace ? bt_damaged() : grow_root(h, m);
    const int plevel = level_of(tf, parent_from_leaf);
    BtPath path;
    if (m.replace) {
        if (bt_descend(h, m.old_key.data(), int(m.old_key.size()), m.old_value, plevel, path) < 0)
            return -1;
        NodeImg& p = img_node;
        if (bt_img_read(tf, path.block[plevel], p) < 0) return -1;
        size_t pos = 0;
        if (search_img(h, p, m.old_key.data(), int(m.old_key.size()), m.old_value, pos) != 0) {
            // An earlier mend moved the child to the front of another node, as
            // its leftmost child: the slot is gone, and the level above already
            // names the child's present smallest entry.
            const bool leftmost = p.has_leftmost && (pos == 0 ? p.leftmost : p.e[pos - 1].child) ==
                                                        m.child;
            return leftmost ? 1 : bt_damaged();
        }
        if (p.e[pos].child != m.child) return bt_damaged();
        bt_img_erase(h, p, pos);
        if (bt_img_write(tf, p) < 0) return -1;
    }
    if (bt_descend(h, m.key.data(), int(m.key.size()), m.value, plevel, path) < 0) return -1;
    BtEnt ent;
    ent.key = m.key.data();
    ent.klen = int(m.key.size());
    ent.value = m.value;
    ent.child = m.child;
    const int r = node_insert(h, parent_from_leaf, path, ent, true);
    return r == 2 ? bt_damaged() : r;
}

// ---- Split ------------------------------------------------------------------------------

// Size of entry i of seq when the entry before it in its node is `before`
// (null: it is the first).
int size_in(const TreeHandle* h, int slot, const BtEnt& i, const BtEnt* before) {
    if (before && bt_same_key(h, before->key, before->klen, i.key, i.klen)) return slot;
    return slot + i.klen;
}

// The split point of the node's entries e (n of them) with the new entry at
// p: returns k (entries k..n-1 go right) and whether the new entry stays left.
size_t balanced_split(const TreeHandle* h, const NodeImg& nd, const BtEnt& ent, size_t p,
                      bool& stays_left) {
    const std::vector<BtEnt>& e = nd.e;
    const size_t n = e.size();
    const int s = nd.slot_size();
    const int limit = nd.bsize - bt_node_header;
    auto size_range = [&](size_t from, size_t to) {  // entries as they stand, from first
        int total = 0;
        for (size_t i = from; i < to; ++i)
            total += size_in(h, s, e[i], i > from ? &e[i - 1] : nullptr);
        return total;
    };
    auto right_from = [&](size_t k) { return size_range(nd.leaf ? k : k + 1, n); };
    const int L = size_range(0, p);
    const int R = right_from(p);
    const BtEnt* before = p > 0 ? &e[p - 1] : nullptr;
    int esize = size_in(h, s, ent, before);
    if (p < n && esize > s && bt_same_key(h, ent.key, ent.klen, e[p].key, e[p].klen)) esize = s;
    if (R >= L && L + esize < limit) {
        stays_left = true;
        int left = L + esize, right = R;
        size_t k = p;
        while (left < right && k < n) {
            const BtEnt& prev_left = k == p ? ent : e[k - 1];
            const int m = left + size_in(h, s, e[k], &prev_left);
            if (m >= limit || std::abs(right - m) >= std::abs(right - left)) break;
            ++k;
            right = right_from(k);
            left = m;
        }
        return k;
    }
    stays_left = false;
    int left = L, right = nd.leaf ? R + esize : R;
    size_t k = p;
    while (right < left && k > 1) {
        const BtEnt& front = k == p ? ent : e[k];
        const int m = right + (bt_same_key(h, e[k - 1].key, e[k - 1].klen, front.key, front.klen)
                                   ? s
                                   : s + e[k - 1].klen);
        if (m >= limit || std::abs(left - m) >= std::abs(left - right)) break;
        left = size_range(0, k - 1);
        --k;
        right = m;
    }
    return k;
}

// Fills nd (left) and nw (right) from the sequence seq cut at `cut` (for an
// internal node seq[cut] becomes the right node's leftmost child); true when
// both fit their blocks.
bool build_halves(const TreeHandle* h, const std::vector<BtEnt>& seq, size_t cut, NodeImg& nd,
                  NodeImg& nw) {
    if (cut >= seq.size() || (nd.leaf && cut == 0)) return false;
    nd.e.assign(seq.begin(), seq.begin() + long(cut));
    nw.e.clear();
    if (nd.leaf) {
        nw.e.assign(seq.begin() + long(cut), seq.end());
    } else {
        nw.has_leftmost = true;
        nw.leftmost = seq[cut].child;
        nw.e.assign(seq.begin() + long(cut) + 1, seq.end());
    }
    bt_img_join(h, nw, 0);
    return nd.used() <= nd.bsize && nw.used() <= nw.bsize;
}

// Splits nd (which cannot take ent at p) into nd and a new right node.
int split(TreeHandle* h, NodeImg& nd, const BtEnt& ent, size_t p, Mend& mend, bool& placed) {
    TreeFile* tf = h->tf;
    placed = true;
    const size_t n = nd.e.size();
    bool stays_left = true;
    size_t k = balanced_split(h, nd, ent, p, stays_left);

    // The whole sequence with the new entry in place.
    std::vector<BtEnt> seq(nd.e);
    {
        NodeImg probe;
        probe.leaf = nd.leaf;
        probe.bsize = nd.bsize;
        probe.e.swap(seq);
        bt_img_insert(h, probe, p, ent);
        seq.swap(probe.e);
    }
    const std::vector<BtEnt> old_entries(nd.e);
    NodeImg& nw = img_new;
    nw.leaf = nd.leaf;
    nw.bsize = nd.bsize;
    nw.has_leftmost = false;
    size_t cut = stays_left ? k + 1 : k;
    if (!build_halves(h, seq, cut, nd, nw)) {
        // The balanced point leaves a half too full (very long keys): take
        // the most even cut that fits.
        size_t best = 0;
        int best_gap = INT_MAX;
        for (size_t c = nd.leaf ? 1 : 0; c < seq.size(); ++c) {
            if (!build_halves(h, seq, c, nd, nw)) continue;
            const int gap = std::abs(nd.used() - nw.used());
            if (gap < best_gap) best_gap = gap, best = c;
        }
        if (best_gap != INT_MAX) {
            build_halves(h, seq, best, nd, nw);
            cut = best;
        } else if (p > 0 && p < n && build_halves(h, old_entries, p, nd, nw)) {
            // Three leaves are needed: cut in front of the new entry's place;
            // the caller then inserts it again into the leaf it belongs to.
            cut = p;
            placed = false;
        } else {
            nd.e = old_entries;
            return bt_damaged();
        }
    }
    uint32_t nb = 0;
    uint8_t* d = bt_alloc_block(h, nb);
    if (!d) {
        nd.e = old_entries;
        return -1;
    }
    nw.block = nb;
    nw.prev = nd.block;
    nw.next = nd.next;
    if (nd.next) {
        uint8_t* o = bt_get(tf, nd.next);
        if (!o) {
            bt_free_block(h, nb, d);
            nd.e = old_entries;
            return -1;
        }
        put_u32le(o + 4, nb);
        bt_release(tf, o, true);
    } else if (nd.leaf) {
        tf->head.last_leaf = nb;
    }
    nd.next = nb;
    if (nd.leaf) {
        // Old entry i stands at i (before the new entry) or i + 1 in seq;
        // cursors follow it to whichever half it landed in.
        bt_each_cursor(tf, [&](BtCursor& c) {
            if (c.status != 1 || c.block != nd.block || c.slot < 0 || size_t(c.slot) >= n) return;
            const size_t at = size_t(c.slot) < p || !placed ? size_t(c.slot) : size_t(c.slot) + 1;
            if (at < cut) {
                c.slot = int(at);
            } else {
                c.block = nb;
                c.slot = int(at - cut);
            }
        });
    }
    bt_img_store(nw, d);
    bt_release(tf, d, true);
    if (smallest_of(tf, nw, mend) < 0) return -1;
    return 1;
}

// ---- Redistribution ------------------------------------------------------------------------

// Loads the parent of the node at level and its right (dir 1) or left (-1)
// sibling into img_side. 0 when there is none.
int load_sibling(TreeHandle* h, const BtPath& path, int level, int dir, NodeImg& parent,
                 Mend& mend) {
    if (level == 0) return 0;
    TreeFile* tf = h->tf;
    if (bt_img_read(tf, path.block[level - 1], parent) < 0) return -1;
    const int j = path.slot[level];
    const int count = int(parent.e.size());
    int target = 0;  // slot of the parent naming the sibling whose slot changes
    uint32_t sib = 0;
    if (dir > 0) {
        if (j + 1 >= count) return 0;
        target = j + 1;
        sib = parent.e[size_t(target)].child;
    } else {
        if (j < 0) return 0;
        target = j;
        sib = j == 0 ? parent.leftmost : parent.e[size_t(j - 1)].child;
    }
    if (j >= count) return bt_damaged();
    const BtEnt& slot = parent.e[size_t(target)];
    mend.replace = true;
    mend.old_key.assign(slot.key, slot.key + slot.klen);
    mend.old_value = slot.value;
    if (bt_img_read(tf, sib, img_side) < 0) return -1;
    if (img_side.leaf != img_node.leaf) return bt_damaged();
    return 1;
}

// Moves entries from the end of nd (down to p) to the front of the right
// sibling rt; places ent when room appears. Returns 2 placed, 1 moved only,
// 0 nothing moved.
int shift_right(TreeHandle* h, NodeImg& nd, NodeImg& rt, const BtEnt& ent, size_t p,
                std::vector<uint8_t>& rt_small, bool& placed) {
    TreeFile* tf = h->tf;
    placed = false;
    bool moved = false;
    int32_t small_value = 0;
    BtEnt small;  // smallest entry of rt's leftmost subtree (internal nodes)
    if (!rt.leaf) {
        int len = 0;
        if (bt_subtree_smallest(tf, rt.leftmost, rt_small, len, small_value) < 0) return -1;
        small.key = rt_small.data();
        small.klen = len;
        small.value = small_value;
    }
    // Puts x (its child as rt's new leftmost for internal nodes) at rt's front.
    auto front = [&](const BtEnt& x) {
        if (rt.leaf) return try_insert(h, rt, 0, x);
        BtEnt old = small;
        old.child = rt.leftmost;
        old.shared = false;
        if (!try_insert(h, rt, 0, old)) return false;
        rt.leftmost = x.child;
        small = x;
        return true;
    };
    while (nd.e.size() > p) {
        const BtEnt x = nd.e.back();
        if (!front(x)) break;
        if (nd.leaf) {
            bt_cursor_inserted(tf, rt.block, 0);
            bt_cursor_moved(tf, nd.block, int(nd.e.size()) - 1, 1, rt.block, 0);
        }
        nd.e.pop_back();
        moved = true;
        if (try_insert(h, nd, p, ent)) {
            if (nd.leaf) bt_cursor_inserted(tf, nd.block, int(p));
            placed = true;
            return 2;
        }
    }
    if (nd.e.size() == p && front(ent)) {
        if (nd.leaf) bt_cursor_inserted(tf, rt.block, 0);
        placed = true;
        return 2;
    }
    return moved ? 1 : 0;
}

// Moves entries from the front of nd (before position p) to the end of the
// left sibling lf; places ent when room appears. Same results as shift_right.
int shift_left(TreeHandle* h, NodeImg& nd, NodeImg& lf, const BtEnt& ent, size_t& p,
               std::vector<uint8_t>& nd_small, bool& placed) {
    TreeFile* tf = h->tf;
    placed = false;
    bool moved = false;
    BtEnt small;  // smallest entry of nd's leftmost subtree (internal nodes)
    if (!nd.leaf) {
        int len = 0;
        int32_t v = 0;
        if (bt_subtree_smallest(tf, nd.leftmost, nd_small, len, v) < 0) return -1;
        small.key = nd_small.data();
        small.klen = len;
        small.value = v;
    }
    // Internal nodes keep at least their leftmost child and the new entry
    // stays after it, so one entry before p must remain.
    while (p > 0) {
        const size_t at = lf.e.size();
        if (nd.leaf) {
            if (!try_insert(h, lf, at, nd.e[0])) break;
            bt_cursor_moved(tf, nd.block, 0, 1, lf.block, int(at));
        } else {
            BtEnt x = small;
            x.child = nd.leftmost;
            x.shared = false;
            if (!try_insert(h, lf, at, x)) break;
            nd.leftmost = nd.e[0].child;
            small = nd.e[0];
        }
        bt_img_erase(h, nd, 0);
        bt_img_join(h, nd, 0);
        --p;
        moved = true;
        if (try_insert(h, nd, p, ent)) {
            if (nd.leaf) bt_cursor_inserted(tf, nd.block, int(p));
            placed = true;
            return 2;
        }
    }
    if (nd.leaf && p == 0 && try_insert(h, lf, lf.e.size(), ent)) {
        bt_cursor_inserted(tf, lf.block, int(lf.e.size()) - 1);
        placed = true;
        return 2;
    }
    return moved ? 1 : 0;
}

// 1 when the entry just before position p or at it, looked for in the
// neighbouring leaves too, has a key equal to ent's; 0 if not; -1 on failure.
// Equal keys are adjacent, so these two decide it.
int equal_key_beside(TreeHandle* h, const NodeImg& nd, size_t p, const BtEnt& ent) {
    const auto equal = [&](const uint8_t* k, int len) {
        return h->cmp(ent.key, ent.klen, k, len) == 0;
    };
    if (p < nd.e.size() && equal(nd.e[p].key, nd.e[p].klen)) return 1;
    if (p > 0 && equal(nd.e[p - 1].key, nd.e[p - 1].klen)) return 1;
    const uint32_t other = p == 0 ? nd.prev : (p == nd.e.size() ? nd.next : 0);
    if (other == 0) return 0;
    uint8_t* d = bt_get(h->tf, other);
    if (!d) return -1;
    NodeView v;
    const uint8_t* k = nullptr;
    int len = 0;
    int r = 0;
    if (!v.load(d, h->tf->head.block_size) || !v.leaf || v.count < 1 ||
        !v.key(p == 0 ? v.count - 1 : 0, k, len))
        r = bt_damaged();
    else
        r = equal(k, len) ? 1 : 0;
    bt_release(h->tf, d, false);
    return r;
}

// ---- Insertion into one node -----------------------------------------------------------------

// Inserts ent into the node at from_leaf levels above the leaves, reached by
// path, and mends the levels above.
int node_insert(TreeHandle* h, int from_leaf, BtPath& path, BtEnt ent, bool allow_dup) {
    TreeFile* tf = h->tf;
    const int level = level_of(tf, from_leaf);
    NodeImg& nd = img_node;
    if (level < 0 || level >= path.depth) return bt_damaged();
    if (bt_img_read(tf, path.block[level], nd) < 0) return -1;
    if (nd.leaf != (from_leaf == 0)) return bt_damaged();
    size_t p = 0;
    if (search_img(h, nd, ent.key, ent.klen, ent.value, p) == 0) {
        bt_error = 18;
        return -1;
    }
    if (nd.leaf && !allow_dup) {
        const int r = equal_key_beside(h, nd, p, ent);
        if (r != 0) {
            if (r > 0) bt_error = 17;
            return -1;
        }
    }
    std::vector<uint8_t> lm_small;  // keeps the bytes of a converted leftmost entry
    if (!nd.leaf && p == 0) {
        if (!nd.has_leftmost) {
            nd.has_leftmost = true;
            nd.leftmost = ent.child;
            return bt_img_write(tf, nd);
        }
        int len = 0;
        int32_t v = 0;
        if (bt_subtree_smallest(tf, nd.leftmost, lm_small, len, v) < 0) return -1;
        const int c = bt_compare_entry(h, ent.key, ent.klen, ent.value, lm_small.data(), len, v);
        if (c == 0) {
            bt_error = 18;
            return -1;
        }
        if (c < 0) {
            // The new child comes first: the old leftmost becomes slot 0.
            const uint32_t old_leftmost = nd.leftmost;
            nd.leftmost = ent.child;
            ent = BtEnt{lm_small.data(), len, v, old_leftmost, false};
        }
    }
    if (try_insert(h, nd, p, ent)) {
        if (nd.leaf) bt_cursor_inserted(tf, nd.block, int(p));
        return bt_img_write(tf, nd);
    }

    Mend right_mend, left_mend, split_mend;
    bool right_moved = false, left_moved = false, placed = false, split_done = false;
    NodeImg parent;
    std::vector<uint8_t> side_small;
    int r = load_sibling(h, path, level, 1, parent, right_mend);
    if (r < 0) return -1;
    if (r > 0) {
        r = shift_right(h, nd, img_side, ent, p, side_small, placed);
        if (r < 0) return -1;
        right_moved = r > 0;
        if (right_moved && bt_img_write(tf, img_side) < 0) return -1;
        if (right_moved && smallest_of(tf, img_side, right_mend) < 0) return -1;
    }
    if (!placed) {
        r = load_sibling(h, path, level, -1, parent, left_mend);
        if (r < 0) return -1;
        if (r > 0) {
            r = shift_left(h, nd, img_side, ent, p, side_small, placed);
            if (r < 0) return -1;
            left_moved = r > 0;
            if (left_moved && bt_img_write(tf, img_side) < 0) return -1;
        }
    }
    int result = 1;
    if (!placed) {
        if (try_insert(h, nd, p, ent)) {
            if (nd.leaf) bt_cursor_inserted(tf, nd.block, int(p));
        } else if (split(h, nd, ent, p, split_mend, placed) < 0) {
            result = -1;  // still write what moved, and mend it
        } else {
            split_done = true;
            if (!placed) result = 2;
        }
    }
    if (bt_img_write(tf, nd) < 0) return -1;
    if (left_moved) {
        left_mend.child = nd.block;
        if (smallest_of(tf, nd, left_mend) < 0) return -1;
    }
    const int saved_error = bt_error;
    if (left_moved && apply_mend(h, from_leaf, left_mend) < 0) return -1;
    if (split_done && apply_mend(h, from_leaf, split_mend) < 0) return -1;
    if (right_moved && apply_mend(h, from_leaf, right_mend) < 0) return -1;
    if (result < 0) bt_error = saved_error;
    return result;  // 2: the entry still waits to be inserted again
}

}  // namespace

// Inserts (key, value) straight into the leaf's block when it fits there,
// as the node format describes: later slots move up one slot, the key bytes
// of the earlier entries move down by the key length (or the new slot shares
// its neighbour's bytes). 1 done, 0 when it does not fit (or a duplicate
// check beyond the leaf would be needed), -1 on failure.
int insert_in_place(TreeHandle* h, uint32_t leaf, const uint8_t* key, int len, int32_t value) {
    TreeFile* tf = h->tf;
    const int bsize = tf->head.block_size;
    uint8_t* d = bt_get(tf, leaf);
    if (!d) return -1;
    NodeView v;
    int pos = 0;
    int r = v.load(d, bsize) && v.leaf ? bt_node_search(h, v, key, len, value, pos) : bt_damaged();
    // The slots must describe packed key bytes before any of them move.
    int expect = get_u16le(d + 14);
    for (int i = 0; r >= 0 && i < v.count; ++i) {
        const uint8_t* slot = d + bt_node_header + i * bt_leaf_slot;
        const int off = get_u16le(slot), klen = get_u16le(slot + 2);
        if (off == expect && off + klen <= bsize) expect = off + klen;
        else if (!(i > 0 && off == get_u16le(slot - bt_leaf_slot) && klen > 0 &&
                   klen == get_u16le(slot - bt_leaf_slot + 2)))
            r = bt_damaged();
    }
    if (r >= 0 && expect != bsize) r = bt_damaged();
    if (r <= 0) {
        bt_release(tf, d, false);
        if (r == 0) bt_error = 18;
        return -1;
    }
    const int count = v.count;
    const int low = get_u16le(d + 14);
    const uint8_t* k = nullptr;
    int klen = 0;
    int share = -1;  // key offset of the neighbour whose bytes it takes
    if (pos > 0 && v.key(pos - 1, k, klen) && bt_same_key(h, k, klen, key, len))
        share = get_u16le(d + bt_node_header + (pos - 1) * bt_leaf_slot);
    else if (pos < count && v.key(pos, k, klen) && bt_same_key(h, k, klen, key, len))
        share = get_u16le(d + bt_node_header + pos * bt_leaf_slot);
    const int need = bt_leaf_slot + (share >= 0 ? 0 : len);
    if (need > low - (bt_node_header + count * bt_leaf_slot)) {
        bt_release(tf, d, false);
        return 0;
    }
    uint8_t* slots = d + bt_node_header;
    std::memmove(slots + (pos + 1) * bt_leaf_slot, slots + pos * bt_leaf_slot,
                 size_t(count - pos) * bt_leaf_slot);
    int off = share;
    if (share < 0) {
        // The new key goes just below the key of the entry after it.
        const int top = pos < count ? get_u16le(slots + (pos + 1) * bt_leaf_slot) : bsize;
        std::memmove(d + low - len, d + low, size_t(top - low));
        off = top - len;
        if (len > 0) std::memcpy(d + off, key, size_t(len));
        for (int i = 0; i < pos; ++i)
            put_u16le(slots + i * bt_leaf_slot, uint16_t(get_u16le(slots + i * bt_leaf_slot) - len));
        put_u16le(d + 14, uint16_t(low - len));
    }
    uint8_t* slot = slots + pos * bt_leaf_slot;
    put_u16le(slot, uint16_t(off));
    put_u16le(slot + 2, uint16_t(len));
    put_u32le(slot + 4, uint32_t(value));
    put_u16le(d + 12, uint16_t(count + 1));
    bt_release(tf, d, true);
    bt_cursor_inserted(tf, leaf, pos);
    return 1;
}

// ---- Public operations ------------------------------------------------------------------------

namespace {

int key_limit(const TreeFile* tf) {
    return std::min(bt_pool_block_size(), tf->head.block_size) - 28;
}

// Makes block 1 (or a free one) the root and only leaf of an empty tree.
int start_tree(TreeHandle* h) {
    TreeFile* tf = h->tf;
    uint32_t n = 0;
    uint8_t* d = bt_alloc_block(h, n);
    if (!d) return -1;
    NodeImg& leaf = img_new;
    leaf.block = n;
    leaf.bsize = tf->head.block_size;
    leaf.leaf = true;
    leaf.has_leftmost = false;
    leaf.prev = leaf.next = 0;
    leaf.e.clear();
    bt_img_store(leaf, d);
    bt_release(tf, d, true);
    tf->head.root = tf->head.first_leaf = tf->head.last_leaf = n;
    tf->head.height = 1;
    return 1;
}

}  // namespace

int bt_insert(TreeHandle* h, const void* key, int length, int32_t value, int allow_duplicates) {
    if (!bt_valid(h)) return -1;
    TreeFile* tf = h->tf;
    if (length < 0 || length > key_limit(tf) || (!key && length > 0)) return -1;
    if (tf->head.root == 0 && start_tree(h) < 0) return -1;
    const uint8_t* k = static_cast<const uint8_t*>(key);
    for (int tries = 0; tries < 4; ++tries) {
        BtPath path;
        if (bt_descend(h, k, length, value, tf->head.height - 1, path) < 0) return -1;
        if (allow_duplicates) {
            const int fast = insert_in_place(h, path.block[path.depth - 1], k, length, value);
            if (fast != 0) return fast;
        }
        const int r = node_insert(h, 0, path, BtEnt{k, length, value, 0, false},
                                  allow_duplicates != 0);
        if (r != 2) return r;
    }
    return bt_damaged();
}

namespace {

// The leaf and position where (key, value) belongs, and whether the entry
// there is exactly it. -1 on failure.
int locate(TreeHandle* h, const uint8_t* key, int len, int32_t value, uint32_t& leaf, int& pos,
           bool& exact) {
    TreeFile* tf = h->tf;
    BtPath path;
    if (bt_descend(h, key, len, value, tf->head.height - 1, path) < 0) return -1;
    leaf = path.block[path.depth - 1];
    uint8_t* d = bt_get(tf, leaf);
    if (!d) return -1;
    NodeView v;
    const int r = v.load(d, tf->head.block_size) ? bt_node_search(h, v, key, len, value, pos)
                                                 : bt_damaged();
    bt_release(tf, d, false);
    if (r < 0) return -1;
    exact = r == 0;
    return 1;
}

// True when an entry other than (skip key, skip value) has a key equal to
// key. Equal keys are adjacent, so at most two entries from the first one
// need a look. -1 on failure.
int other_equal_key(TreeHandle* h, const uint8_t* key, int len, const uint8_t* skip_key,
                    int skip_len, int32_t skip_value) {
    TreeFile* tf = h->tf;
    uint32_t leaf = 0;
    int pos = 0;
    bool exact = false;
    if (locate(h, key, len, INT32_MIN, leaf, pos, exact) < 0) return -1;
    for (int seen = 0; seen < 2 && leaf != 0;) {
        uint8_t* d = bt_get(tf, leaf);
        if (!d) return -1;
        NodeView v;
        if (!v.load(d, tf->head.block_size) || !v.leaf) {
            bt_release(tf, d, false);
            return bt_damaged();
        }
        if (pos >= v.count) {
            const uint32_t next = v.next();
            bt_release(tf, d, false);
            if (next == leaf) return bt_damaged();
            leaf = next;
            pos = 0;
            continue;
        }
        const uint8_t* k = nullptr;
        int klen = 0;
        if (!v.key(pos, k, klen)) {
            bt_release(tf, d, false);
            return bt_damaged();
        }
        const bool equal = h->cmp(key, len, k, klen) == 0;
        const bool is_skip =
            bt_compare_entry(h, skip_key, skip_len, skip_value, k, klen, v.value(pos)) == 0;
        bt_release(tf, d, false);
        if (!equal) return 0;
        if (!is_skip) return 1;
        ++seen;
        ++pos;
    }
    return 0;
}

}  // namespace

int bt_replace(TreeHandle* h, const void* old_key, int old_length, int32_t old_value,
               const void* new_key, int new_length, int32_t new_value, int allow_duplicates) {
    if (!bt_valid(h)) return -1;
    TreeFile* tf = h->tf;
    if (new_length < 0 || new_length > key_limit(tf) || (!new_key && new_length > 0)) return -1;
    if (old_length < 0 || (!old_key && old_length > 0)) {
        bt_error = 21;
        return -1;
    }
    const uint8_t* ok = static_cast<const uint8_t*>(old_key);
    const uint8_t* nk = static_cast<const uint8_t*>(new_key);
    if (bt_compare_entry(h, ok, old_length, old_value, nk, new_length, new_value) == 0) return 1;
    if (tf->head.root == 0) {
        bt_error = 21;
        return -1;
    }
    uint32_t new_leaf = 0, old_leaf = 0;
    int new_pos = 0, old_pos = 0;
    bool exact = false;
    if (locate(h, nk, new_length, new_value, new_leaf, new_pos, exact) < 0) return -1;
    if (exact) {
        bt_error = 18;
        return -1;
    }
    if (!allow_duplicates) {
        const int r = other_equal_key(h, nk, new_length, ok, old_length, old_value);
        if (r < 0) return -1;
        if (r > 0) {
            bt_error = 17;
            return -1;
        }
    }
    if (locate(h, ok, old_length, old_value, old_leaf, old_pos, exact) < 0) return -1;
    if (!exact) {
        bt_error = 21;
        return -1;
    }
    if (old_leaf != new_leaf) {
        if (bt_delete(h, ok, old_length, old_value) < 0) return -1;
        return bt_insert(h, nk, new_length, new_value, 1);
    }
    // Both in one leaf: take the old entry out and put the new one in there.
    NodeImg& nd = img_node;
    if (bt_img_read(tf, old_leaf, nd) < 0) return -1;
    if (old_pos >= int(nd.e.size())) return bt_damaged();
    bt_cursor_removed(tf, nd.block, old_pos, int(nd.e.size()) - 1, nd.next);
    bt_img_erase(h, nd, size_t(old_pos));
    if (old_pos < new_pos) --new_pos;
    const BtEnt ent{nk, new_length, new_value, 0, false};
    if (try_insert(h, nd, size_t(new_pos), ent)) {
        bt_cursor_inserted(tf, nd.block, new_pos);
        return bt_img_write(tf, nd);
    }
    if (nd.e.empty()) return bt_damaged();
    if (bt_img_write(tf, nd) < 0) return -1;
    return bt_insert(h, nk, new_length, new_value, 1);
}
