// The consistency checker and the statistics of an open database: one walk
// of the data file, one walk of the whole tree, and the tree layer's own
// structural check.
#include "dbengine/db_int.h"
#include "dbengine/le_bytes.h"
#include "dbengine/pool.h"

#include <algorithm>
#include <map>
#include <new>
#include <string>

// ---- Local types and functions ----------------------------------------------------

// What one walk of the data file found. Memory stays a few bytes a record:
// the record addresses (in file order, so sorted) and the free areas.
struct DataWalk {
    // Addresses of the length words, ascending because walk_data appends them as its offset grows;
    // record_at's binary search depends on that order.
    std::vector<uint32_t> records;
    // Sizes are stored positive and leave out the 2-byte length word, while record_bytes and
    // free_bytes include it.
    std::vector<std::pair<uint32_t, int>> free;  // (address, size), sorted
    int64_t record_bytes = 0, free_bytes = 0;

    // Position of a record address in records, or -1.
    int64_t record_at(uint32_t address) const {
        // The position, not the address, is returned because it indexes the per-record counters in
        // TreeWalk::entered.
        const auto r = std::lower_bound(records.begin(), records.end(), address);
        return r != records.end() && *r == address ? r - records.begin() : -1;
    }
    bool is_free(uint32_t address) const {
        // A free area's size is above 0, so (address, 0) sorts just before its entry: looking up
        // 100 among {(100, 40), (300, 20)} lands on (100, 40), and looking up 200 lands on (300,
        // 20), which the address test rejects.
        const auto f = std::lower_bound(free.begin(), free.end(), std::make_pair(address, 0));
        return f != free.end() && f->first == address;
    }
};

static std::string hex(uint32_t v) {
    // The number is written in decimal, like the offsets walk_data reports, so the two can be
    // matched. A 32-bit value needs at most 10 digits and a NUL.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u", v);
    return buf;
}

// A record must hold its F fields, each ending in a NUL, and at most the 2
// slack bytes a reused area leaves after the last; a record read by its
// format alone that is short of a field is damaged, whatever its indexes say.
static void check_fields(DbHandle* db, uint32_t address, std::vector<std::string>& faults) {
    // Works on db->image, so the caller must have just read the record at this address into it.
    const RecordImage& im = db->image;
    int nuls = 0, end = 0;
    // Stops at the NUL of the last expected field, leaving end one past it. With 2 fields, "ab",
    // NUL, "c", NUL gives end 5: a length of 7 leaves 2 slack bytes and passes, a length of 8 is a
    // fault.
    for (int i = 0; i < im.length && nuls < db->field_count; ++i)
        if (im.bytes[size_t(i)] == '\0') {
            ++nuls;
            end = i + 1;
        }
    if (nuls < db->field_count)
        faults.push_back("data file: record " + hex(address) + " holds " + std::to_string(nuls) +
                         " of its " + std::to_string(db->field_count) + " fields");
    else if (im.length - end > 2)
        faults.push_back("data file: record " + hex(address) + " has " +
                         std::to_string(im.length - end) +
                         " bytes after its last field (at most 2)");
}

// Walks every area of the data file; faults for a bad layout or a record
// short of its fields (when fields is set). -1: read error.
static int walk_data(DbHandle* db, DataWalk& w, std::vector<std::string>& faults, bool fields) {
    // Areas lie end to end, and each length word is the only way to find the next area.
    int64_t offset = db->first_record;
    while (offset < db->data_end) {
        int L = 0;
        // L comes back signed: positive for a record, negative for a free area.
        const int r = df_area_length(db, offset, &L);
        if (r == -1)
            return -1;
        if (r == -2 || r == 0) {
            if (df_tail_cut(db, offset))
                faults.push_back("data file: the area at " + std::to_string(offset) +
                                 " is an append cut off by the end of the file");
            else if (r == -2)
                faults.push_back("data file: area at " + std::to_string(offset) +
                                 " runs past the end of the file");
            else
                faults.push_back("data file: zero length word at " + std::to_string(offset));
            // Without a usable length the next area can't be located, so the walk ends here.
            // Callers test only for a negative result and go on with the areas gathered so far.
            return 0;
        }
        if (L > 0) {
            w.records.push_back(uint32_t(offset));
            w.record_bytes += 2 + L;
            if (fields) {
                // Replaces whatever record db->image held.
                if (rec_read(db, uint32_t(offset), db->image) != 1)
                    return -1;
                check_fields(db, uint32_t(offset), faults);
            }
        } else {
            w.free.push_back({uint32_t(offset), -L});
            // L is negative here, so this adds the length word and the area: L = -40 adds 42.
            w.free_bytes += 2 - int64_t(L);
        }
        // Steps over the 2-byte length word and the area's bytes, whichever sign L has: from 1000,
        // both 40 and -40 lead to 1042.
        offset += 2 + (L < 0 ? -int64_t(L) : L);
    }
    return 1;
}

struct TreeWalk {
    // Per index number: entries seen for each record (by its position in
    // DataWalk::records), up to 255.
    std::map<int, std::vector<uint8_t>> entered;
    std::map<uint32_t, int> by_offset;         // free areas by offset entries
    // Keyed by address and not by size, so that two size entries for one area end up side by side
    // and compare_walks can see the duplicate.
    std::multimap<uint32_t, int> by_size;      // address -> size (size entries)
    std::map<int, int64_t> keys;               // index number -> entries
};

static void check_index_entry(DbHandle* db, const DataWalk& w, const std::vector<uint8_t>& key,
                              int32_t value, TreeWalk& t, std::vector<std::string>& faults) {
    // The first key byte is the index number; walk_tree has already refused empty keys.
    const int n = key[0];
    IndexHandle* ix = db_index_by_number(db, n);
    // Counted before any test, so faulty entries are included in the totals db_stats reports.
    ++t.keys[n];
    const std::string where = "index " + std::to_string(n) + " entry -> " + hex(uint32_t(value));
    if (!ix) {
        faults.push_back(where + ": no index of that number");
        return;
    }
    const int64_t at = w.record_at(uint32_t(value));
    if (at < 0) {
        faults.push_back(ix->name + ": entry names no record (address " + hex(uint32_t(value)) +
                         ")");
        return;
    }
    std::vector<uint8_t>& seen = t.entered[n];
    // The counters are created at the first entry that names a record; an index with no such entry
    // stays out of the map, which compare_walks reads as zero.
    if (seen.empty())
        seen.assign(w.records.size(), 0);
    // Held at 255 because a byte would wrap: 257 entries for one record would otherwise read as 1
    // and look correct.
    if (seen[size_t(at)] < 255)
        ++seen[size_t(at)];
    // Rebuilds the key from the record's current fields; the result is left in db_key and
    // db_key_length for the comparison below.
    if (rec_read(db, uint32_t(value), db->image) != 1 ||
        !db_key_from_fields(ix, db->image.fields.data())) {
        faults.push_back(ix->name + ": record " + hex(uint32_t(value)) + " unreadable");
        return;
    }
    if (bt_compare_default(key.data(), int(key.size()), db_key.data(), db_key_length) != 0)
        faults.push_back(ix->name + ": key of record " + hex(uint32_t(value)) +
                         " differs from the record");
}

static void check_directory_entry(DbHandle* db, const std::vector<uint8_t>& key, int32_t value,
                                  std::vector<std::string>& faults) {
    // In a directory entry the value is the index number and the key after its first byte is the
    // name; both must match an index in the handle's list.
    IndexHandle* ix = db_index_by_number(db, value);
    const std::string name(reinterpret_cast<const char*>(key.data() + 1));
    if (!ix || !db_same_text(ix->name.c_str(), name.c_str()))
        faults.push_back("directory: entry \"" + name + "\" (number " + std::to_string(value) +
                         ") is not a loaded index");
}

static int walk_tree(DbHandle* db, TreeHandle* h, const DataWalk& w, TreeWalk& t,
                     std::vector<std::string>& faults) {
    int32_t value = 0;
    int r = bt_first(h, value);
    std::vector<uint8_t> key;
    // Moves the current position of h, and every entry of every kind passes through this one loop.
    for (; r == 1; r = bt_next(h, value)) {
        int len = 0;
        if (bt_key_length(h, len) != 1 || len < 1)
            return -1;
        key.assign(size_t(len) + 1, 0);
        if (bt_read_key(h, key.data(), len) != 1)
            return -1;
        key.resize(size_t(len));
        // The first byte tells the kinds apart. 0x00 is a directory entry. 0xFE with a 4-byte
        // big-endian address has the area's size as value. 0xFF with a 2-byte big-endian size has
        // the address as value. 0x01 to 0xFD are index numbers.
        if (key[0] == 0x00) {
            check_directory_entry(db, key, value, faults);
        } else if (key[0] == 0xFE && len == 5) {
            t.by_offset[get_u32be(key.data() + 1)] = value;
        } else if (key[0] == 0xFF && len == 3) {
            // Key FF 00 28 with value 1000 is stored as address 1000, size 40.
            t.by_size.insert({uint32_t(value), get_u16be(key.data() + 1)});
        } else if (key[0] >= 0xFE) {
            // Reached only when the length tests above failed, for example a 0xFE key of 4 bytes.
            faults.push_back("free space: entry with a key of " + std::to_string(len) + " bytes");
        } else {
            check_index_entry(db, w, key, value, t, faults);
        }
    }
    // -3 is the normal end of the entries; anything else means the walk broke off.
    return r == -3 ? 1 : -1;
}

// Every record once in every index; every free area once in each kind.
static void compare_walks(DbHandle* db, const DataWalk& w, const TreeWalk& t,
                          std::vector<std::string>& faults) {
    for (const auto& ix : db->indexes) {
        // An index without a tree has no entries to compare.
        if (!ix->tree)
            continue;
        const auto e = t.entered.find(ix->number);
        for (size_t i = 0; i < w.records.size(); ++i) {
            // Both a missing entry (0) and a repeated one (2 or more) are faults.
            const int n = e == t.entered.end() ? 0 : e->second[i];
            if (n != 1)
                faults.push_back(ix->name + ": record " + hex(w.records[i]) + " entered " +
                                 std::to_string(n) + " times");
        }
    }
    for (const auto& [address, size] : w.free) {
        const auto o = t.by_offset.find(address);
        if (o == t.by_offset.end() || o->second != size)
            faults.push_back("free space: area " + hex(address) + " of " + std::to_string(size) +
                             " bytes has no offset entry");
        const auto range = t.by_size.equal_range(address);
        const auto n = std::count_if(range.first, range.second,
                                     [&](const auto& p) { return p.second == size; });
        // One entry of the right size is not enough: size entries 40 and 30 for a 40-byte area
        // give n = 1 but a distance of 2, which is a fault.
        if (n != 1 || std::distance(range.first, range.second) != 1)
            faults.push_back("free space: area " + hex(address) + " of " + std::to_string(size) +
                             " bytes has " +
                             std::to_string(std::distance(range.first, range.second)) +
                             " size entries");
    }
    // The reverse direction: entries left behind for areas that are in use or don't exist.
    for (const auto& [at, size] : t.by_offset)
        if (!w.is_free(at))
            faults.push_back("free space: offset entry " + hex(at) + " (" +
                             std::to_string(size) + " bytes) names no free area");
    for (const auto& [at, size] : t.by_size)
        if (!w.is_free(at))
            faults.push_back("free space: size entry " + std::to_string(size) + " at " +
                             hex(at) + " names no free area");
}

static int run_check(DbHandle* db, std::vector<std::string>& faults, DataWalk& w, TreeWalk& t) {
    // Only a read error ends the check. After a bad area the tree is still compared with the part
    // walked, so entries for records beyond the damage are reported too.
    if (walk_data(db, w, faults, true) < 0)
        return -1;
    if (!db->has_index)
        return 1;
    // The check walks a tree handle of its own, so db->dir is not the one being moved; it must be
    // closed on each path below.
    TreeHandle* h = bt_open(db->index_path.c_str(), db_tree_compare, db->read_only);
    if (!h) {
        db_error = 9;
        return -1;
    }
    // Structural damage goes into faults and the check continues; a negative result means the
    // check itself could not be done.
    int result = bt_check(h, faults) < 0 ? -1 : 1;
    // A walk that breaks off is recorded as a fault, not returned as an error, so compare_walks
    // then also reports the entries it never reached.
    if (result == 1 && walk_tree(db, h, w, t, faults) != 1) {
        faults.push_back("index file: walk of the tree failed (bt_error " +
                         std::to_string(bt_error) + ")");
    }
    bt_close(h);
    if (result != 1) {
        db_error = 9;
        return -1;
    }
    compare_walks(db, w, t, faults);
    return 1;
}

// Blocks on the free-block list (stops at a cycle or a bad block).
static int64_t count_free_blocks(TreeHandle* h, const BtHeader& head) {
    BlockFile* f = bt_block_file(h);
    int64_t count = 0;
    // Counting past highest can only mean a cycle, since the list has no more distinct blocks than
    // that: with highest 10, a looping list ends at a count of 11.
    for (uint32_t b = head.free_head; b != 0 && b <= head.highest && count <= head.highest;
         ++count) {
        uint8_t* data = bf_get(f, b);
        if (!data)
            break;
        // The link must be read while the block is still pinned, as its buffer may be reused after
        // the unpin.
        const uint32_t next = get_u32le(data + 4);
        bf_unpin(f, data);
        b = next;
    }
    return count;
}

// ---- Public functions --------------------------------------------------------------

int db_check(DbHandle* db, std::vector<std::string>& faults) {
    db_error = 0;
    if (!db_valid(db))
        return -1;
    try {
        // The caller's list may already hold entries, so only growth counts as a fault: 1 for none
        // added, 0 for some, -1 when the check could not finish. After -1 the list may still have
        // gained entries.
        const size_t before = faults.size();
        DataWalk w;
        TreeWalk t;
        if (run_check(db, faults, w, t) != 1)
            return -1;
        return faults.size() == before ? 1 : 0;
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return -1;
    }
}

int db_stats(DbHandle* db, DbStats& out) {
    db_error = 0;
    if (!db_valid(db))
        return -1;
    try {
        out = DbStats{};
        // Collected because the walks require a list, then dropped: damage does not make the
        // statistics fail, it only shortens the totals.
        std::vector<std::string> faults;
        DataWalk w;
        TreeWalk t;
        // Record contents are not read here; the length words are enough for the totals.
        if (walk_data(db, w, faults, false) < 0)
            return -1;
        out.data_file_bytes = db->data_end;
        out.records = int64_t(w.records.size());
        out.record_bytes = w.record_bytes;
        out.free_areas = int64_t(w.free.size());
        out.free_bytes = w.free_bytes;
        if (db->has_index) {
            BtHeader head;
            // Walks db->dir itself, so its current position is moved.
            if (bt_header(db->dir, head) != 1 || walk_tree(db, db->dir, w, t, faults) != 1) {
                db_error = 9;
                return -1;
            }
            out.block_size = head.block_size;
            // Block numbers start at 0, so a highest block of 9 means 10 blocks, or 5120 bytes at
            // a block size of 512.
            out.index_blocks = int64_t(head.highest) + 1;
            out.index_file_bytes = out.index_blocks * head.block_size;
            out.tree_height = head.height;
            out.free_blocks = count_free_blocks(db->dir, head);
        }
        for (const auto& ix : db->indexes) {
            DbIndexStats s;
            s.name = ix->name;
            s.number = ix->number;
            s.key_fields = int(ix->keys.size());
            // An index with a tree but no entries gets 0 from the map; one without a tree covers
            // each record of the data file once.
            s.keys = ix->tree ? t.keys[ix->number] : int64_t(w.records.size());
            out.indexes.push_back(s);
        }
        std::sort(out.indexes.begin(), out.indexes.end(),
                  [](const DbIndexStats& a, const DbIndexStats& b) { return a.number < b.number; });
        return 1;
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return -1;
    }
}
