// The data file: header, records, free areas and the physical walk.
//
// Data file (NAME.DB), little-endian:
//
//   offset  width  meaning
//   0       2      N: bytes of the field names that follow, NULs included
//   2       2      F: number of fields (1 or more)
//   4       N      the F field names, each ending in a NUL, in field order
//   4 + N   ...    areas, one after another, to the end of the file
//
// Each area starts with a signed 16-bit length word L at its address:
//   L > 0  a record: the F field values, each ending in a NUL, in field
//          order (L bytes; up to 2 slack bytes after the last NUL when the
//          record took a free area up to 2 bytes larger than it needed);
//   L < 0  a free area: -L bytes whose contents do not matter;
//   L = 0  ends the physical walk (never written).
// The next area starts at address + 2 + |L|; there is no end marker.
//
// Free areas are listed in the index file's tree (exact comparator), one
// entry of each kind per area:
//   by size:   key 0xFF, -L as 16-bit big-endian      value: the address
//              (duplicates; equal sizes ordered by address)
//   by offset: key 0xFE, address as 32-bit big-endian value: -L
// Big-endian numbers sort numerically, so the tree's last entry names the
// largest free area (highest address among equals). Merged areas are kept
// within 32,767 bytes, the most a length word and a size key can hold.
//
// The index file may be older than the data file (a crash before its blocks
// reached the disk). Before the first change of a session one scan of the
// data file checks every free-space entry against it and cuts away an
// append that did not finish; then each free area the tree names is read
// again before it is written by or merged with. A tree the data file
// contradicts fails the change with db_error 9 before anything is written,
// and a new index file (which lists the free areas anew) mends it.
#include "dbengine/db_int.h"
#include "dbengine/le_bytes.h"
#include "platform/dos.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---- Local constants and functions ------------------------------------------------

constexpr uint8_t size_tag = 0xFF;
constexpr uint8_t offset_tag = 0xFE;
constexpr int64_t max_address = 0x7FFF0000;  // addresses are signed 32-bit tree values
constexpr size_t window_bytes = 512;

// Moves the file position to offset unless it is there already (a walk and
// a run of appends then need no seek).
static bool df_seek(DbHandle* db, int64_t offset) {
    if (db->data_pos == offset)
        return true;
    db->data_pos = dos_lseek(db->data_fd, long(offset), DOS_SEEK_SET);
    if (db->data_pos == offset)
        return true;
    db->data_pos = -1;
    return false;
}

// Reads n bytes at offset straight from the file.
static long df_read_file(DbHandle* db, int64_t offset, void* buf, size_t n) {
    if (!df_seek(db, offset))
        return -1;
    const long got = dos_read(db->data_fd, buf, n);
    db->data_pos = got < 0 ? -1 : offset + got;
    return got;
}

// Reads n bytes at offset, through the window when they fit in it. n, a
// shorter count at the end of the file, or -1.
static long df_read_at(DbHandle* db, int64_t offset, void* buf, size_t n) {
    if (n > window_bytes)
        return df_read_file(db, offset, buf, n);
    if (offset < db->window_at || offset + int64_t(n) > db->window_at + int64_t(db->window_len)) {
        db->window.resize(window_bytes);
        const long got = df_read_file(db, offset, db->window.data(), window_bytes);
        db->window_len = 0;
        if (got < 0)
            return -1;
        db->window_at = offset;
        db->window_len = size_t(got);
    }
    const size_t have = size_t(std::min<int64_t>(int64_t(n), db->window_at +
                                                 int64_t(db->window_len) - offset));
    std::memcpy(buf, db->window.data() + (offset - db->window_at), have);
    return long(have);
}

// Writes n bytes at offset; false (db_error 7) unless all of them went. The
// window takes the bytes it covers (or forgets itself after a failed write).
static bool df_write_at(DbHandle* db, int64_t offset, const void* buf, size_t n) {
    const int64_t from = std::max(offset, db->window_at);
    const int64_t to = std::min(offset + int64_t(n), db->window_at + int64_t(db->window_len));
    ++db->data_writes;
    // The journal reads the bytes about to be overwritten: the position moves.
    if (offset < db->data_end)
        db->data_pos = -1;
    if (!jn_data_write(db, offset, n)) {
        db->data_pos = -1;
        db_error = 7;
        return false;
    }
    long put = -1;
    if (!df_seek(db, offset) || (put = dos_write(db->data_fd, buf, n)) != long(n)) {
        if (put >= 0)
            jn_note_short_write();
        if (from < to)
            db->window_len = 0;
        db->data_pos = -1;
        db_error = 7;
        return false;
    }
    db->data_pos = offset + int64_t(n);
    if (from < to)
        std::memcpy(db->window.data() + (from - db->window_at),
                    static_cast<const uint8_t*>(buf) + (from - offset), size_t(to - from));
    db->data_end = std::max<int64_t>(db->data_end, offset + int64_t(n));
    return true;
}

// Writes the length word of an area.
static bool write_length(DbHandle* db, int64_t address, int length) {
    uint8_t w[2];
    put_u16le(w, uint16_t(int16_t(length)));
    return df_write_at(db, address, w, 2);
}

// Bytes of a record holding these values (NULs included), or -1 when above
// the length word's range.
static int record_length(const DbHandle* db, const char* const* values) {
    int64_t total = 0;
    for (int i = 0; i < db->field_count; ++i)
        total += int64_t(values[i] ? std::strlen(values[i]) : 0) + 1;
    return total > df_max_record ? -1 : int(total);
}

// Writes the record (length word `word`, then the values) at address. With
// rest > 0 the length word of a free area of rest bytes follows the values in
// the same write, so that a record shrunk in place is never left on disk
// with the old record's tail where the walk expects the next length word.
static bool write_record(DbHandle* db, int64_t address, int word, int length,
                         const char* const* values, int rest = 0) {
    std::vector<uint8_t>& s = db->scratch;
    s.resize(size_t(length) + 2 + (rest > 0 ? 2 : 0));
    put_u16le(s.data(), uint16_t(word));
    size_t at = 2;
    for (int i = 0; i < db->field_count; ++i) {
        const char* v = values[i] ? values[i] : "";
        const size_t n = std::strlen(v) + 1;
        std::memcpy(s.data() + at, v, n);
        at += n;
    }
    if (rest > 0)
        put_u16le(s.data() + at, uint16_t(int16_t(-rest)));
    return df_write_at(db, address, s.data(), s.size());
}

// Tree failures of the free space are db_error 9.
static int space_fail() {
    db_error = 9;
    return -1;
}

// The first max bytes of the key at the space cursor; its whole length, or -1.
static int space_key(DbHandle* db, uint8_t* key, int max) {
    int len = 0;
    if (bt_key_length(db->space, len) != 1 || len < 1)
        return -1;
    return bt_read_key(db->space, key, max) == 1 ? len : -1;
}

// Replaces the two entries of a free area (size, address) by new ones.
static int space_move(DbHandle* db, uint32_t old_at, int old_size, uint32_t new_at,
                      int new_size) {
    uint8_t ok[3], nk[3], oo[5], no[5];
    df_size_key(ok, old_size);
    df_size_key(nk, new_size);
    df_offset_key(oo, old_at);
    df_offset_key(no, new_at);
    if (bt_replace(db->space, ok, 3, int32_t(old_at), nk, 3, int32_t(new_at), 1) != 1 ||
        bt_replace(db->space, oo, 5, old_size, no, 5, new_size, 0) != 1)
        return space_fail();
    return 1;
}

// Removes the two entries of a free area.
static int space_remove(DbHandle* db, uint32_t at, int size) {
    uint8_t sk[3], ok[5];
    df_size_key(sk, size);
    df_offset_key(ok, at);
    if (bt_delete(db->space, sk, 3, int32_t(at)) != 1 ||
        bt_delete(db->space, ok, 5, size) != 1)
        return space_fail();
    return 1;
}

// Adds the two entries of a free area.
static int space_add(DbHandle* db, uint32_t at, int size) {
    uint8_t sk[3], ok[5];
    df_size_key(sk, size);
    df_offset_key(ok, at);
    if (bt_insert(db->space, sk, 3, int32_t(at), 1) != 1 ||
        bt_insert(db->space, ok, 5, size, 0) != 1)
        return space_fail();
    return 1;
}

// True when a free area named by the tree lies inside the data file.
static bool area_sane(const DbHandle* db, int64_t at, int64_t size) {
    return size > 0 && size <= df_max_record && at >= db->first_record &&
           at + 2 + size <= db->data_end;
}

// Whether the data file holds the free area the tree names: 1 when the
// length word at `at` is -size, 0 when it is not (the tree is older than the
// data file, as after a crash, and must not be written by), -1 on a read
// failure (db_error 7). Only areas about to be written are checked; the read
// is mostly served by the window.
static int free_area_holds(DbHandle* db, int64_t at, int size) {
    if (!area_sane(db, at, size))
        return 0;
    uint8_t w[2];
    if (df_read_at(db, at, w, 2) != 2) {
        db_error = 7;
        return -1;
    }
    return get_i16le(w) == -size ? 1 : 0;
}

// A free area the tree names that the data file does not hold: db_error 9,
// or 7 when the data file could not be read.
static int stale_or_unread(int holds) {
    return holds < 0 ? -1 : space_fail();
}

// Where a new record goes: its address and length word, and whether it
// takes the front (rest > 0 bytes stay free after it) or the whole of the
// free area (area, size).
struct Room {
    int64_t address = 0;
    int word = 0;
    bool reused = false;
    uint32_t area = 0;
    int size = 0;
    int rest = 0;
};

// Finds room for a record of length L without writing anything: the largest
// free area when it is large enough and the data file holds it, else the end
// of the file. 1, or -1 with db_error 9 / 7.
static int space_find(DbHandle* db, int L, Room& room) {
    room = Room{};
    room.address = db->data_end;
    room.word = L;
    if (!db->space)
        return 1;
    int32_t value = 0;
    const int r = bt_last(db->space, value);
    if (r == -2)
        return 1;  // empty tree
    if (r != 1)
        return space_fail();
    uint8_t key[8] = {};
    const int len = space_key(db, key, sizeof key);
    if (len < 0)
        return space_fail();
    if (key[0] != size_tag)
        return 1;  // no free area at all
    const int S = get_u16be(key + 1);
    const int64_t A = uint32_t(value);
    if (len != 3 || !area_sane(db, A, S))
        return space_fail();
    if (S < L)
        return 1;
    const int holds = free_area_holds(db, A, S);
    if (holds != 1)
        return stale_or_unread(holds);
    room.address = A;
    room.reused = true;
    room.area = uint32_t(A);
    room.size = S;
    if (L + 2 < S)
        room.rest = S - L - 2;
    else
        room.word = S;  // the whole area: up to 2 slack bytes
    return 1;
}

// The tree after a record took its room: the rest of the area keeps its
// entries under its new address and size, or the whole area's go.
static int space_took(DbHandle* db, const Room& room) {
    if (!room.reused)
        return 1;
    if (room.rest > 0)
        return space_move(db, room.area, room.size, uint32_t(room.address + room.word + 2),
                          room.rest);
    return space_remove(db, room.area, room.size);
}

// The free area just before / just after address in the offset entries.
struct Neighbours {
    bool has_prev = false, has_next = false;
    uint32_t prev = 0, next = 0;
    int prev_size = 0, next_size = 0;
};

// Reads the offset entry at the space cursor into (at, size); false if the
// entry is not an offset entry.
static int offset_entry(DbHandle* db, int32_t value, uint32_t* at, int* size) {
    uint8_t key[8] = {};
    const int len = space_key(db, key, sizeof key);
    if (len < 0)
        return -1;
    if (key[0] != offset_tag)
        return 0;
    if (len != 5 || value <= 0 || value > df_max_record)
        return -1;
    *at = get_u32be(key + 1);
    *size = value;
    return 1;
}

static int find_neighbours(DbHandle* db, uint32_t address, Neighbours& n) {
    uint8_t key[5];
    df_offset_key(key, address);
    int32_t value = 0;
    const int r = bt_find(db->space, key, 5, value);
    if (r == -1)
        return -1;
    if (r == 2)
        return -1;  // the area is free already
    if (r == 3) {
        const int e = offset_entry(db, value, &n.next, &n.next_size);
        if (e < 0)
            return -1;
        n.has_next = e == 1;
    }
    const int p = bt_prev(db->space, value);
    if (p == 1) {
        const int e = offset_entry(db, value, &n.prev, &n.prev_size);
        if (e < 0)
            return -1;
        n.has_prev = e == 1;
    } else if (p == -1) {
        return -1;
    }
    return 1;
}

// How an area is freed: which of its free neighbours it merges with. Made
// (reading the tree and the neighbours' length words) before anything is
// written, so that a tree the data file contradicts changes nothing.
struct FreePlan {
    uint32_t address = 0;
    int length = 0;
    Neighbours n;
    bool prev = false, next = false;
};

static int plan_free(DbHandle* db, uint32_t address, int length, FreePlan& plan) {
    plan = FreePlan{};
    plan.address = address;
    plan.length = length;
    if (!db->space || length <= 0 || length > df_max_record)
        return space_fail();
    Neighbours& n = plan.n;
    if (find_neighbours(db, address, n) != 1)
        return space_fail();
    const int64_t A = address, S = length;
    // A free area named around A that reaches into it: the tree is stale.
    if ((n.has_prev && int64_t(n.prev) + n.prev_size + 2 > A) ||
        (n.has_next && int64_t(n.next) < A + S + 2))
        return space_fail();
    bool prev = n.has_prev && int64_t(n.prev) + n.prev_size + 2 == A;
    bool next = n.has_next && A + S + 2 == int64_t(n.next);
    // Keep merged areas within a length word.
    if (prev && next && n.prev_size + S + n.next_size + 4 > df_max_record)
        next = false;
    if (prev && n.prev_size + S + 2 > df_max_record)
        prev = false;
    if (next && S + n.next_size + 2 > df_max_record)
        next = false;
    if (prev) {
        const int holds = free_area_holds(db, n.prev, n.prev_size);
        if (holds != 1)
            return stale_or_unread(holds);
    }
    if (next) {
        const int holds = free_area_holds(db, n.next, n.next_size);
        if (holds != 1)
            return stale_or_unread(holds);
    }
    plan.prev = prev;
    plan.next = next;
    return 1;
}

static int apply_free(DbHandle* db, const FreePlan& plan) {
    const Neighbours& n = plan.n;
    const uint32_t address = plan.address;
    const int S = plan.length;
    if (plan.prev && plan.next) {
        const int grown = n.prev_size + S + n.next_size + 4;
        if (!write_length(db, n.prev, -grown) ||
            space_move(db, n.prev, n.prev_size, n.prev, grown) != 1)
            return -1;
        return space_remove(db, n.next, n.next_size);
    }
    if (plan.prev) {
        const int grown = n.prev_size + S + 2;
        if (!write_length(db, n.prev, -grown))
            return -1;
        return space_move(db, n.prev, n.prev_size, n.prev, grown);
    }
    if (plan.next) {
        const int grown = S + n.next_size + 2;
        if (!write_length(db, address, -grown))
            return -1;
        return space_move(db, n.next, n.next_size, address, grown);
    }
    if (!write_length(db, address, -S))
        return -1;
    return space_add(db, address, S);
}

// Walks from the area at offset to the next record: 1 (its address in
// *found), -3 at the end of the data, -1 (db_error 7).
// An area the walk cannot pass before the end of the file (a zero length
// word, an area running past the end) is damage, never the end: -1 with
// db_error 7 and its offset kept for db_damage_offset. Only an append that
// did not finish (df_tail_cut; the next change cuts it away) ends the data.
static int walk_to_record(DbHandle* db, int64_t offset, uint32_t* found) {
    for (;;) {
        int L = 0;
        const int r = df_area_length(db, offset, &L);
        if (r == 0 && offset >= db->data_end)
            return -3;
        if ((r == 0 || r == -2) && df_tail_cut(db, offset))
            return -3;
        if (r == 0 || r == -2) {
            db->damage_at = offset;
            db_error = 7;
            return -1;
        }
        if (r < 0)
            return -1;
        if (L > 0) {
            *found = uint32_t(offset);
            return 1;
        }
        offset += 2 + int64_t(-L);
    }
}

// Cuts the data file at `end` (the length a cut-off append had before it):
// DOS cuts a file with a write of 0 bytes at the position. false: db_error 7.
static bool cut_file(DbHandle* db, int64_t end) {
    ++db->data_writes;
    if (!jn_data_cut(db, end) || !df_seek(db, end) || dos_truncate(db->data_fd) != 0) {
        db->data_pos = -1;
        db_error = 7;
        return false;
    }
    db->data_end = end;
    if (db->window_at + int64_t(db->window_len) > end)
        db->window_len = size_t(std::max<int64_t>(0, end - db->window_at));
    return true;
}

// How the data file ends after its last whole area.
enum class Tail {
    clean,   // the last area ends at the end of the file
    cut,     // an append that did not finish (see df_tail_cut)
    broken,  // anything else: an area or a zero word the walk cannot pass
};

// One pass over every area of the data file, in reads of up to scan_bytes
// (the most a trailing area can hold and then some).
struct Scan {
    std::vector<std::pair<uint32_t, int>> free;  // free areas: address, size
    int64_t end = 0;                             // where the whole areas end
    Tail tail = Tail::clean;
};

constexpr size_t scan_bytes = 65536;

static bool tail_cut(const DbHandle* db, const uint8_t* rest, size_t n) {
    // rest: the n bytes from the trailing area's length word to the end.
    if (n < 2)
        return true;  // the length word itself was cut
    const int L = get_i16le(rest);
    if (L == 0)
        return n <= 2 + size_t(df_max_record) &&
               std::all_of(rest, rest + n, [](uint8_t b) { return b == 0; });
    if (L < 0)
        return false;  // free areas are never appended
    // An appended record ends with its last field's NUL, so any part of it
    // short of its whole length holds fewer than F NULs.
    return std::count(rest + 2, rest + n, uint8_t(0)) < db->field_count;
}

static int scan_data(DbHandle* db, Scan& s) {
    std::vector<uint8_t> buf;
    int64_t buf_at = 0;
    size_t buf_len = 0;
    // Makes [at, at + want) (cut at the end of the file) present in buf.
    auto have = [&](int64_t at, int64_t want) {
        const int64_t to = std::min(at + want, db->data_end);
        if (at >= buf_at && to <= buf_at + int64_t(buf_len))
            return true;
        const size_t n = size_t(std::min<int64_t>(int64_t(scan_bytes), db->data_end - at));
        buf.resize(scan_bytes);
        if (df_read_file(db, at, buf.data(), n) != long(n)) {
            buf_len = 0;
            db_error = 7;
            return false;
        }
        buf_at = at;
        buf_len = n;
        return true;
    };
    int64_t at = db->first_record;
    while (at < db->data_end) {
        if (!have(at, 2))
            return -1;
        const uint8_t* w = buf.data() + (at - buf_at);
        const int L = at + 2 <= db->data_end ? get_i16le(w) : 0;
        const int64_t size = L < 0 ? -int64_t(L) : L;
        if (at + 2 > db->data_end || L == 0 || at + 2 + size > db->data_end) {
            const int64_t n = db->data_end - at;
            if (n > int64_t(scan_bytes)) {
                s.tail = Tail::broken;
            } else {
                if (!have(at, n))
                    return -1;
                s.tail = tail_cut(db, buf.data() + (at - buf_at), size_t(n)) ? Tail::cut
                                                                            : Tail::broken;
            }
            break;
        }
        if (L < 0)
            s.free.push_back({uint32_t(at), int(size)});
        at += 2 + size;
    }
    s.end = at;
    return 1;
}

// Whether the free area (at, size) is one the scan found.
static bool scanned_free(const Scan& s, uint32_t at, int size) {
    const auto f = std::lower_bound(s.free.begin(), s.free.end(), std::make_pair(at, 0));
    return f != s.free.end() && f->first == at && f->second == size;
}

// Every free-space entry of the tree must name a free area the scan found.
// 1, or -1 with db_error 9 (an index file older than the data file).
static int space_matches(DbHandle* db, const Scan& s) {
    const uint8_t first = offset_tag;
    int32_t value = 0;
    int r = bt_find(db->space, &first, 1, value);
    for (; r == 2 || r == 3 || r == 1; r = bt_next(db->space, value)) {
        uint8_t key[8] = {};
        const int len = space_key(db, key, sizeof key);
        if (len < 0)
            return space_fail();
        bool ok = false;
        if (key[0] == offset_tag && len == 5)
            ok = scanned_free(s, get_u32be(key + 1), value);
        else if (key[0] == size_tag && len == 3)
            ok = scanned_free(s, uint32_t(value), get_u16be(key + 1));
        if (!ok)
            return space_fail();
    }
    return r == -3 ? 1 : space_fail();
}

// Before the first change of the data file in a session: one scan checks
// that the index file's free-space entries name free areas of the data file
// (an index file left older than the data file by a crash would make the
// engine write over records) and that the file ends after a whole area (an
// append cut off by a crash or a full disk is cut away, so that the next
// append is not stranded behind it). 1, or -1: db_error 9 for a stale tree,
// 7 for a read failure or an end the walk cannot pass. Nothing is written
// when it fails.
static int data_ready(DbHandle* db) {
    if (db->data_checked)
        return 1;
    Scan s;
    if (scan_data(db, s) != 1)
        return -1;
    if (s.tail == Tail::broken) {
        db_error = 7;
        return -1;
    }
    if (db->space && space_matches(db, s) != 1)
        return -1;
    if (s.tail == Tail::cut && !cut_file(db, s.end))
        return -1;
    db->data_checked = true;
    return 1;
}

// ---- Internal functions -----------------------------------------------------------

void df_size_key(uint8_t* key, int size) {
    key[0] = size_tag;
    put_u16be(key + 1, uint16_t(size));
}

void df_offset_key(uint8_t* key, uint32_t offset) {
    key[0] = offset_tag;
    put_u32be(key + 1, offset);
}

int dat_create(const std::string& path, const char* const* names) {
    std::vector<uint8_t> head(4);
    int count = 0;
    for (; names && names[count]; ++count)
        head.insert(head.end(), names[count], names[count] + std::strlen(names[count]) + 1);
    const size_t n = head.size() - 4;
    if (count == 0 || n > 0x7FFF || count > 0x7FFF) {
        db_error = 7;
        return -1;
    }
    put_u16le(head.data(), uint16_t(n));
    put_u16le(head.data() + 2, uint16_t(count));
    const int fd = dos_creat(path.c_str(), 0);
    if (fd < 0) {
        db_error = db_open_failure(path, 7, true);
        return -1;
    }
    const bool ok = dos_write(fd, head.data(), head.size()) == long(head.size());
    if (dos_close(fd) != 0 || !ok) {
        dos_unlink(path.c_str());
        db_error = 7;
        return -1;
    }
    return 1;
}

int dat_open(DbHandle* db) {
    const int access = db->read_only ? DOS_O_RDONLY | DOS_SHARE_DENY_WRITE : DOS_O_RDWR;
    db->data_fd = dos_open(db->data_path.c_str(), access);
    if (db->data_fd < 0) {
        db_error = db_open_failure(db->data_path, 10, !db->read_only);
        return -1;
    }
    db->data_end = dos_filelength(db->data_fd);
    uint8_t head[4];
    if (db->data_end < 4 || df_read_at(db, 0, head, 4) != 4) {
        db_error = 7;
        return -1;
    }
    const int N = get_i16le(head), F = get_i16le(head + 2);
    if (N < 1 || F < 1 || F > N || 4 + int64_t(N) > db->data_end) {
        db_error = 7;
        return -1;
    }
    std::vector<char> names(static_cast<size_t>(N));
    if (df_read_at(db, 4, names.data(), size_t(N)) != N || names.back() != '\0') {
        db_error = 7;
        return -1;
    }
    db->field_names.clear();
    for (size_t at = 0; at < names.size(); at += db->field_names.back().size() + 1)
        db->field_names.emplace_back(names.data() + at);
    if (int(db->field_names.size()) != F) {
        db_error = 7;
        return -1;
    }
    db->field_count = F;
    db->first_record = uint32_t(4 + N);
    db->image.fields.assign(size_t(F) + 1, nullptr);
    return 1;
}

int dat_close(DbHandle* db) {
    int result = 1;
    if (db->data_fd >= 0 && dos_close(db->data_fd) != 0) {
        db_error = 7;
        result = -1;
    }
    db->data_fd = -1;
    db->field_names.clear();
    return result;
}

int df_area_length(DbHandle* db, int64_t offset, int* length) {
    *length = 0;
    if (offset >= db->data_end)
        return 0;
    uint8_t w[2];
    if (offset + 2 > db->data_end)
        return -2;  // a length word cut by the end of the file
    if (df_read_at(db, offset, w, 2) != 2) {
        db_error = 7;
        return -1;
    }
    const int L = get_i16le(w);
    if (L == 0)
        return 0;
    *length = L;
    if (offset + 2 + (L < 0 ? -int64_t(L) : L) > db->data_end)
        return -2;  // the area runs past the end of the file
    return 1;
}

bool df_tail_cut(DbHandle* db, int64_t offset) {
    const int64_t n = db->data_end - offset;
    if (offset < db->first_record || n <= 0 || n > int64_t(scan_bytes))
        return false;
    std::vector<uint8_t> rest(static_cast<size_t>(n));
    return df_read_file(db, offset, rest.data(), rest.size()) == long(n) &&
           tail_cut(db, rest.data(), rest.size());
}

int df_prepare_index(DbHandle* db) {
    db->data_checked = false;
    Scan s;
    if (scan_data(db, s) != 1)
        return -1;
    for (const auto& [at, size] : s.free)
        if (space_add(db, at, size) != 1)
            return -1;
    if (s.tail == Tail::broken)
        return 1;  // changes stay refused until the data file is rebuilt
    if (s.tail == Tail::cut && !cut_file(db, s.end))
        return -1;
    db->data_checked = true;
    return 1;
}

static uint32_t write_new(DbHandle* db, const char* const* values) {
    const int L = record_length(db, values);
    if (L < 0) {
        db_error = 11;  // the record cannot be held by a length word
        return 0;
    }
    Room room;
    if (space_find(db, L, room) != 1)
        return 0;
    if (room.address + 2 + room.word > max_address) {
        db_error = 7;
        return 0;
    }
    // The rest's length word goes first, inside the free area: a record write
    // cut off part-way then still leaves a length word where the walk looks.
    // The tree changes only once the record is on file.
    if (room.rest > 0 && !write_length(db, room.address + L + 2, -room.rest))
        return 0;
    const int64_t end = db->data_end;
    if (!write_record(db, room.address, room.word, L, values)) {
        // An append cut short (a full disk) leaves no part of the record.
        if (room.address == end) {
            const int error = db_error;
            cut_file(db, end);
            db_error = error;
        }
        return 0;
    }
    return space_took(db, room) == 1 ? uint32_t(room.address) : 0;
}

uint32_t rec_write_new(DbHandle* db, const char* const* values) {
    const uint32_t at = data_ready(db) == 1 ? write_new(db, values) : 0;
    if (at == 0)
        db->data_checked = false;  // a change failed part-way: check again
    return at;
}

int rec_length(DbHandle* db, uint32_t address, int* length) {
    int L = 0;
    const int r = address >= db->first_record ? df_area_length(db, address, &L) : 0;
    if (r != 1 || L <= 0) {
        *length = 0;
        if (r != -1)
            db->damage_at = address;
        db_error = 7;  // no record at this address
        return -1;
    }
    *length = L;
    return 1;
}

int rec_read_bytes(DbHandle* db, uint32_t address, int count, char* buffer) {
    if (count < 0 || df_read_at(db, int64_t(address) + 2, buffer, size_t(count)) != count) {
        db_error = 7;
        return -1;
    }
    return count;
}

void rec_split_fields(char* buffer, int count, char** fields, int field_count) {
    int i = 0;
    for (int at = 0; i < field_count && at < count; ++i) {
        fields[i] = buffer + at;
        const void* nul = std::memchr(buffer + at, 0, size_t(count - at));
        if (!nul) {
            ++i;  // cut short: the caller's NUL after the bytes ends it
            break;
        }
        at = int(static_cast<const char*>(nul) - buffer) + 1;
    }
    for (; i <= field_count; ++i)
        fields[i] = nullptr;
}

int rec_read(DbHandle* db, uint32_t address, RecordImage& image) {
    int L = 0;
    if (rec_length(db, address, &L) != 1)
        return -1;
    try {
        image.bytes.resize(size_t(L) + 1);
        image.fields.resize(size_t(db->field_count) + 1);
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return -1;
    }
    if (rec_read_bytes(db, address, L, image.bytes.data()) != L)
        return -1;
    image.bytes[size_t(L)] = '\0';
    image.length = L;
    rec_split_fields(image.bytes.data(), L, image.fields.data(), db->field_count);
    return 1;
}

static int free_area(DbHandle* db, uint32_t address, int length) {
    FreePlan plan;
    if (plan_free(db, address, length, plan) != 1)
        return -1;
    return apply_free(db, plan);
}

int rec_free(DbHandle* db, uint32_t address, int length) {
    const int r = data_ready(db) == 1 ? free_area(db, address, length) : -1;
    if (r != 1)
        db->data_checked = false;
    return r;
}

static int rewrite(DbHandle* db, int old_length, uint32_t address, const char* const* values,
                   uint32_t* new_address) {
    const int L = record_length(db, values);
    if (L < 0) {
        db_error = 11;
        return -1;
    }
    const int E = old_length;
    FreePlan plan;
    if (E < L) {
        // The old area's freeing is checked before the new copy is written,
        // and planned again after it: taking room may change its neighbours.
        if (plan_free(db, address, E, plan) != 1)
            return -1;
        const uint32_t at = write_new(db, values);
        if (at == 0)
            return -1;
        *new_address = at;
        return free_area(db, address, E);
    }
    *new_address = address;
    if (L + 2 >= E)
        return write_record(db, address, E, L, values) ? 1 : -1;
    const uint32_t tail = address + uint32_t(L) + 2;
    if (plan_free(db, tail, E - L - 2, plan) != 1)
        return -1;
    if (!write_record(db, address, L, L, values, E - L - 2))
        return -1;
    return apply_free(db, plan);
}

int rec_rewrite(DbHandle* db, int old_length, uint32_t address, const char* const* values,
                uint32_t* new_address) {
    const int r = data_ready(db) == 1 ? rewrite(db, old_length, address, values, new_address)
                                      : -1;
    if (r != 1)
        db->data_checked = false;
    return r;
}

int phys_first(DbHandle* db, IndexHandle* ix) {
    uint32_t at = 0;
    const int r = walk_to_record(db, db->first_record, &at);
    ix->status = r == 1 ? 1 : -3;
    ix->position = r == 1 ? at : 0;
    return r == 1 ? 1 : r == -3 ? -3 : -1;
}

int phys_next(DbHandle* db, IndexHandle* ix) {
    if (ix->status == -2)
        return phys_first(db, ix);
    if (ix->status == -3)
        return -3;
    int L = 0;
    if (df_area_length(db, ix->position, &L) != 1) {
        db->damage_at = ix->position;
        db_error = 7;
        return -1;
    }
    uint32_t at = 0;
    const int r = walk_to_record(db, int64_t(ix->position) + 2 + (L < 0 ? -L : L), &at);
    if (r == -1)
        return -1;
    ix->status = r;
    ix->position = r == 1 ? at : 0;
    return r;
}
