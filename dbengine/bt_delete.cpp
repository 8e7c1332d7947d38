// Deletion of tree entries, with the merging of nodes that fall under three
// quarters full.
//
// A leaf that loses its last entry is unlinked and freed; a node under the
// merge threshold ((B - 16) * 3 / 4) is merged into its left neighbour and
// its right neighbour into the survivor, when the two fit together under the
// threshold. Every freed child is then removed from its parent, which may
// itself be freed (no children left) or merged, up to the root; a root left
// with a single child hands the root over to it.
//
// Cursors: cursors and marks on a removed entry move to the entry after it
// (slot 0 of the next leaf, or past the last entry); those on a merged leaf
// move with their entries.
#include "dbengine/bt_int.h"
#include "dbengine/le_bytes.h"

namespace {

NodeImg del_left, del_right, del_node, del_parent;

// Children removed from one parent during one level's merges (at most two).
struct Removed {
    uint32_t block[2] = {0, 0};
    int count = 0;
    void add(uint32_t b) {
        if (count < 2) block[count++] = b;
    }
    bool has(uint32_t b) const {
        for (int i = 0; i < count; ++i)
            if (block[i] == b) return true;
        return false;
    }
};

int threshold(const TreeFile* tf) {
    return (tf->head.block_size - bt_node_header) * 3 / 4;
}

// Merges node rb into its left neighbour lb when they fit together under
// the threshold: 1 merged (rb freed), 0 refused, -1 failure.
int merge_pair(TreeHandle* h, uint32_t lb, uint32_t rb) {
    TreeFile* tf = h->tf;
    NodeImg& lf = del_left;
    NodeImg& rt = del_right;
    if (lb == rb || bt_img_read(tf, lb, lf) < 0 || bt_img_read(tf, rb, rt) < 0) {
        return lb == rb ? bt_damaged() : -1;
    }
    if (lf.leaf != rt.leaf || (!lf.leaf && (!lf.has_leftmost || !rt.has_leftmost)))
        return bt_damaged();
    std::vector<uint8_t> small_key;
    BtEnt small;
    int combined = lf.used() + rt.used() - bt_node_header;
    if (lf.leaf) {
        if (!lf.e.empty() && !rt.e.empty() &&
            bt_same_key(h, lf.e.back().key, lf.e.back().klen, rt.e[0].key, rt.e[0].klen))
            combined -= rt.e[0].klen;
    } else {
        int len = 0;
        int32_t v = 0;
        if (bt_subtree_smallest(tf, rt.leftmost, small_key, len, v) < 0) return -1;
        small = BtEnt{small_key.data(), len, v, rt.leftmost, false};
        combined += bt_inner_slot + len;
        if (!lf.e.empty() && bt_same_key(h, lf.e.back().key, lf.e.back().klen, small.key, len))
            combined -= len;
        else if (!rt.e.empty() && bt_same_key(h, small.key, len, rt.e[0].key, rt.e[0].klen))
            combined -= rt.e[0].klen;
    }
    const bool both_bare = !lf.leaf && lf.e.empty() && rt.e.empty();
    if (!both_bare && combined >= threshold(tf)) return 0;
    const size_t old = lf.e.size();
    if (lf.leaf) {
        bt_cursor_moved(tf, rb, 0, int(rt.e.size()), lb, int(old));
    } else {
        lf.e.push_back(small);
        bt_img_join(h, lf, old);
    }
    const size_t joint = lf.e.size();
    lf.e.insert(lf.e.end(), rt.e.begin(), rt.e.end());
    bt_img_join(h, lf, joint);
    if (lf.used() > lf.bsize) return bt_damaged();
    if (bt_img_write(tf, lf) < 0) return -1;
    return bt_unlink_free(h, rb, rt.leaf) < 0 ? -1 : 1;
}

// Tries the merges of the node at `level` of path with its neighbours under
// the same parent; freed nodes are added to removed.
int try_merges(TreeHandle* h, const BtPath& path, int level, Removed& removed) {
    TreeFile* tf = h->tf;
    NodeImg& p = del_parent;
    if (bt_img_read(tf, path.block[level - 1], p) < 0) return -1;
    const int j = path.slot[level];
    const int count = int(p.e.size());
    auto child = [&](int i) { return i < 0 ? p.leftmost : p.e[size_t(i)].child; };
    if (j >= count || child(j) != path.block[level]) return bt_damaged();
    const uint32_t node = path.block[level];
    const uint32_t left = j >= 0 ? child(j - 1) : 0;
    const uint32_t right = j + 1 < count ? child(j + 1) : 0;
    uint32_t target = j < 0 ? node : 0;
    if (j >= 0) {
        const int r = merge_pair(h, left, node);
        if (r <= 0) return r;
        removed.add(node);
        target = left;
    }
    if (right && target) {
        const int r = merge_pair(h, target, right);
        if (r < 0) return -1;
        if (r > 0) removed.add(right);
    }
    return 1;
}

// Removes the slots of removed children from the node img.
void drop_children(const TreeHandle* h, NodeImg& img, const Removed& removed) {
    for (size_t i = img.e.size(); i-- > 0;)
        if (removed.has(img.e[i].child)) bt_img_erase(h, img, i);
    if (img.has_leftmost && removed.has(img.leftmost)) {
        if (img.e.empty()) {
            img.has_leftmost = false;
            img.leftmost = 0;
        } else {
            img.leftmost = img.e[0].child;
            bt_img_erase(h, img, 0);
        }
    }
}

void empty_tree(TreeFile* tf) {
    tf->head.root = tf->head.first_leaf = tf->head.last_leaf = 0;
    tf->head.height = 0;
}

// Mends the levels above the leaf after children were freed.
int mend_upward(TreeHandle* h, const BtPath& path, Removed removed) {
    TreeFile* tf = h->tf;
    for (int level = path.depth - 2; level >= 0 && removed.count > 0; --level) {
        NodeImg& nd = del_node;
        if (bt_img_read(tf, path.block[level], nd) < 0) return -1;
        drop_children(h, nd, removed);
        removed = Removed{};
        if (level == 0) {
            if (!nd.has_leftmost) {
                if (bt_unlink_free(h, nd.block, false) < 0) return -1;
                empty_tree(tf);
            } else if (nd.e.empty()) {
                tf->head.root = nd.leftmost;
                --tf->head.height;
                if (bt_unlink_free(h, nd.block, false) < 0) return -1;
            } else if (bt_img_write(tf, nd) < 0) {
                return -1;
            }
            return 1;
        }
        if (!nd.has_leftmost) {
            if (bt_unlink_free(h, nd.block, false) < 0) return -1;
            removed.add(nd.block);
            continue;
        }
        if (bt_img_write(tf, nd) < 0) return -1;
        if (try_merges(h, path, level, removed) < 0) return -1;
    }
    return 1;
}

}  // namespace

int bt_delete(TreeHandle* h, const void* key, int length, int32_t value) {
    if (!bt_valid(h)) return -1;
    TreeFile* tf = h->tf;
    if (tf->head.root == 0) {
        bt_error = 19;
        return -1;
    }
    if (length < 0 || (!key && length > 0)) {
        bt_error = 21;
        return -1;
    }
    const uint8_t* k = static_cast<const uint8_t*>(key);
    BtPath path;
    if (bt_descend(h, k, length, value, tf->head.height - 1, path) < 0) return -1;
    const int level = path.depth - 1;
    NodeImg& leaf = del_node;
    if (bt_img_read(tf, path.block[level], leaf) < 0) return -1;
    size_t pos = 0;
    bool found = false;
    for (size_t lo = 0, hi = leaf.e.size(); lo < hi;) {
        const size_t mid = (lo + hi) / 2;
        const BtEnt& m = leaf.e[mid];
        const int c = bt_compare_entry(h, k, length, value, m.key, m.klen, m.value);
        if (c == 0) {
            pos = mid;
            found = true;
            break;
        }
        if (c < 0) hi = mid;
        else lo = mid + 1;
    }
    if (!found) {
        bt_error = 21;
        return -1;
    }
    Removed removed;
    if (leaf.e.size() > 1) {
        bt_cursor_removed(tf, leaf.block, int(pos), int(leaf.e.size()) - 1, leaf.next);
        bt_img_erase(h, leaf, pos);
        if (bt_img_write(tf, leaf) < 0) return -1;
        if (level > 0 && leaf.used() < threshold(tf) && try_merges(h, path, level, removed) < 0)
            return -1;
    } else {
        bt_cursor_removed(tf, leaf.block, 0, 0, leaf.next);
        if (bt_unlink_free(h, leaf.block, true) < 0) return -1;
        if (level == 0) {
            empty_tree(tf);
            return 1;
        }
        removed.add(leaf.block);
    }
    return mend_upward(h, path, removed);
}
