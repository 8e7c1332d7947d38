// Structural checker of an index file (tests and the check tool): walks the
// whole tree and the free list and reports every rule that does not hold.
//
// Key order is judged in the tree's stored order (bt_compare_entry): binary
// keys (0xFE / 0xFF first) byte for byte, the others by the file's order.
#include <set>
#include <string>
#include <vector>

#include "dbengine/bt_int.h"
#include "dbengine/le_bytes.h"

namespace {

// Owns a copy of its key bytes, so it stays valid after the node image it came from is gone. The
// parent bounds and the last leaf entry both need that.
struct Entry {
    std::vector<uint8_t> key;
    int32_t value = 0;
};

// State of one checking run, good for a single call of run. Claiming blocks fills seen, and the
// tree walk fills levels and leaves from left to right. The chain check then compares the stored
// sibling links with that order, the free list claims its own blocks, and a last sweep reports
// whatever nobody claimed.
struct Checker {
    TreeHandle* h = nullptr;
    TreeFile* tf = nullptr;
    std::vector<std::string>& faults;
    std::vector<int> seen;  // per block: 0 unseen, 1 in the tree, 2 free
    // Block numbers per level, root level first, each level from left to right because walk visits
    // children in slot order.
    std::vector<std::vector<uint32_t>> levels;
    std::vector<uint32_t> leaves;
    Entry last_leaf_entry;
    bool have_last = false;

    int cmp(const uint8_t* a, int al, int32_t av, const uint8_t* b, int bl, int32_t bv) const {
        return bt_compare_entry(h, a, al, av, b, bl, bv);
    }

    void fault(const std::string& what, uint32_t block) {
        faults.push_back("block " + std::to_string(block) + ": " + what);
    }

    // The range test comes first because block indexes seen. A false result tells the caller not
    // to follow the block, which is what ends the walk on a loop or on a child with two parents.
    bool claim(uint32_t block, int as, const char* what) {
        if (block == 0 || block > tf->head.highest) {
            fault(std::string(what) + " names a block outside the file", block);
            return false;
        }
        if (seen[block] != 0) {
            fault(std::string(what) + " reaches a block a second time", block);
            return false;
        }
        seen[block] = as;
        return true;
    }

    // Walks the subtree at block, whose entries must lie in [lo, hi).
    void walk(uint32_t block, int level, const Entry* lo, const Entry* hi) {
        if (!claim(block, 1, "a child pointer")) return;
        if (int(levels.size()) <= level) levels.resize(size_t(level) + 1);
        // Recorded before the node is read, so a damaged node keeps its place when its neighbours'
        // links are checked.
        levels[size_t(level)].push_back(block);
        NodeImg img;
        // A node that cannot be read hides its subtree, so blocks below it can show up again in
        // the final sweep as belonging nowhere.
        if (bt_img_read(tf, block, img) < 0) {
            fault("not a readable, well-formed node (bt_error " + std::to_string(bt_error) + ")",
                  block);
            return;
        }
        // Levels count from 0 at the root: with height 3 the leaves must be on level 2, and with
        // height 1 the root is itself the leaf.
        const bool leaf_level = level == tf->head.height - 1;
        if (img.leaf != leaf_level) {
            fault(img.leaf ? "leaf above the leaf level" : "internal node at the leaf level", block);
            return;
        }
        if (img.leaf && img.e.empty()) fault("empty leaf", block);
        if (!img.leaf && !img.has_leftmost) fault("internal node without children", block);
        for (size_t i = 0; i < img.e.size(); ++i) {
            const BtEnt& e = img.e[i];
            if (i > 0) {
                const BtEnt& p = img.e[i - 1];
                // Equality is a fault too, since a pair of key and value may occur only once.
                if (cmp(p.key, p.klen, p.value, e.key, e.klen, e.value) >= 0)
                    fault("entries " + std::to_string(i - 1) + " and " + std::to_string(i) +
                              " out of order",
                          block);
                if (!e.shared && bt_same_key(h, p.key, p.klen, e.key, e.klen))
                    fault("equal keys of slots " + std::to_string(i - 1) + " and " +
                              std::to_string(i) + " not shared",
                          block);
            }
            // The lower bound is inclusive and the upper one exclusive; a null bound, as on the
            // outer edges of the tree, is not tested.
            if (lo && cmp(e.key, e.klen, e.value, lo->key.data(), int(lo->key.size()), lo->value) < 0)
                fault("slot " + std::to_string(i) + " below its parent's bound", block);
            if (hi && cmp(e.key, e.klen, e.value, hi->key.data(), int(hi->key.size()), hi->value) >= 0)
                fault("slot " + std::to_string(i) + " not below the next parent slot", block);
        }
        if (img.leaf) {
            leaves.push_back(block);
            for (const BtEnt& e : img.e) {
                // The remembered entry survives from one leaf to the next, so the first entry of a
                // leaf is compared with the last entry of the leaf before it.
                if (have_last && cmp(last_leaf_entry.key.data(), int(last_leaf_entry.key.size()),
                                     last_leaf_entry.value, e.key, e.klen, e.value) >= 0)
                    fault("entry out of order with the previous leaf", block);
                last_leaf_entry.key.assign(e.key, e.key + e.klen);
                last_leaf_entry.value = e.value;
                have_last = true;
            }
            return;
        }
        if (level + 1 >= bt_max_height) {
            fault("tree deeper than any sound file", block);
            return;
        }
        // Copy the bounds out: img is gone once the children are walked.
        std::vector<Entry> bounds(img.e.size());
        std::vector<uint32_t> kids;
        // There is one child more than there are entries: the leftmost child, then one per slot.
        kids.push_back(img.leftmost);
        for (size_t i = 0; i < img.e.size(); ++i) {
            bounds[i].key.assign(img.e[i].key, img.e[i].key + img.e[i].klen);
            bounds[i].value = img.e[i].value;
            kids.push_back(img.e[i].child);
        }
        for (size_t c = 0; c < kids.size(); ++c) {
            // With two entries b0 and b1, the three children get the ranges [lo, b0), [b0, b1) and
            // [b1, hi).
            const Entry* clo = c == 0 ? lo : &bounds[c - 1];
            const Entry* chi = c < bounds.size() ? &bounds[c] : hi;
            // Reported against the parent, which holds the bad pointer; the remaining children are
            // still walked.
            if (kids[c] == 0) {
                fault("zero child pointer", block);
                continue;
            }
            walk(kids[c], level + 1, clo, chi);
        }
    }

    // Expects bytes 4-7 to name the left neighbour and bytes 8-11 the right one, with 0 at either
    // end. For nodes 5, 9, 12, block 5 must hold 0/9 and block 9 must hold 5/12.
    void check_chain(const std::vector<uint32_t>& nodes, int level) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            uint8_t* d = bt_get(tf, nodes[i]);
            if (!d) continue;
            const uint32_t prev = get_u32le(d + 4), next = get_u32le(d + 8);
            bt_release(tf, d, false);
            const uint32_t want_prev = i > 0 ? nodes[i - 1] : 0;
            const uint32_t want_next = i + 1 < nodes.size() ? nodes[i + 1] : 0;
            if (prev != want_prev || next != want_next)
                fault("level " + std::to_string(level) + " chain links " + std::to_string(prev) +
                          "/" + std::to_string(next) + ", expected " + std::to_string(want_prev) +
                          "/" + std::to_string(want_next),
                      nodes[i]);
        }
    }

    void check_free_list() {
        uint32_t n = tf->head.free_head;
        // Runs after the tree walk, so claim refuses a block that is in the tree as well as one
        // the list has already passed. Either ends the loop, since the links beyond it cannot be
        // relied on.
        for (uint32_t steps = 0; n != 0; ++steps) {
            if (steps > tf->head.highest || !claim(n, 2, "the free list")) {
                faults.push_back("free list: cycle or block in use at " + std::to_string(n));
                return;
            }
            uint8_t* d = bt_get(tf, n);
            if (!d) {
                fault("free block unreadable", n);
                return;
            }
            // A missing mark is reported but the list is still followed through bytes 4-7.
            if (get_u32le(d) != 0) fault("free block without the zero mark", n);
            const uint32_t next = get_u32le(d + 4);
            bt_release(tf, d, false);
            n = next;
        }
    }

    void run() {
        const BtHeader& hd = tf->head;
        // One slot more than the highest block number, so that block numbers index directly; slot
        // 0, the header, stays unused.
        seen.assign(size_t(hd.highest) + 1, 0);
        if (hd.root == 0) {
            if (hd.height != 0 || hd.first_leaf != 0 || hd.last_leaf != 0)
                faults.push_back("header: empty tree with height or leaves set");
        } else {
            walk(hd.root, 0, nullptr, nullptr);
            if (int(levels.size()) != hd.height)
                faults.push_back("header: height " + std::to_string(hd.height) + ", tree has " +
                                 std::to_string(levels.size()) + " levels");
            for (size_t l = 0; l < levels.size(); ++l) check_chain(levels[l], int(l));
            // The emptiness test guards front and back, as a damaged tree may yield no leaf at
            // all.
            if (!leaves.empty() && (hd.first_leaf != leaves.front() || hd.last_leaf != leaves.back()))
                faults.push_back("header: first/last leaf " + std::to_string(hd.first_leaf) + "/" +
                                 std::to_string(hd.last_leaf) + ", tree has " +
                                 std::to_string(leaves.front()) + "/" +
                                 std::to_string(leaves.back()));
        }
        check_free_list();
        for (uint32_t b = 1; b <= hd.highest; ++b)
            if (seen[b] == 0) fault("neither in the tree nor on the free list", b);
    }
};

}  // namespace

// Faults are appended to what the caller's list already holds, and only the new ones are counted.
// An unreadable block met on the way counts as a fault and does not give -1.
int bt_check(TreeHandle* h, std::vector<std::string>& faults) {
    if (!bt_valid(h)) return -1;
    const size_t before = faults.size();
    // The initialisers follow the declaration order of the fields, so a field added to Checker
    // must be matched here.
    Checker c{h, h->tf, faults, {}, {}, {}, {}, false};
    c.run();
    return int(faults.size() - before);
}
