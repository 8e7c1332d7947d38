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
    if (!df_seek(db, offset) || dos_write(db->data_fd, buf, n) != long(n)) {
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

// Finds room for a record of length L: its address and the length word to
// write there (L, or the whole area's size). 1, or -1 with db_error 9 / 7.
static int space_take(DbHandle* db, int L, int64_t* address, int* word) {
    *address = db->data_end;
    *word = L;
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
    if (L + 2 < S) {
        const int rest = S - L - 2;
        if (!write_length(db, A + L + 2, -rest) ||
            space_move(db, uint32_t(A), S, uint32_t(A + L + 2), rest) != 1)
            return -1;
    } else {
        if (space_remove(db, uint32_t(A), S) != 1)
            return -1;
        *word = S;
    }
    *address = A;
    return 1;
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

// Walks from the area at offset to the next record: 1 (its address in
// *found), -3 at the end of the file, -1 (db_error 7).
static int walk_to_record(DbHandle* db, int64_t offset, uint32_t* found) {
    for (;;) {
        int L = 0;
        const int r = df_area_length(db, offset, &L);
        if (r <= 0)
            return r == 0 ? -3 : -1;
        if (L > 0) {
            *found = uint32_t(offset);
            return 1;
        }
        offset += 2 + int64_t(-L);
    }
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
        db_error = 7;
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
    db->data_fd = dos_open(db->data_path.c_str(), DOS_O_RDWR);
    if (db->data_fd < 0) {
        db_error = 10;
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
    if (offset + 2 > db->data_end || df_read_at(db, offset, w, 2) != 2) {
        db_error = 7;
        return -1;
    }
    const int L = get_i16le(w);
    if (L == 0)
        return 0;
    if (offset + 2 + (L < 0 ? -int64_t(L) : L) > db->data_end) {
        db_error = 7;  // the area runs past the end of the file
        return -1;
    }
    *length = L;
    return 1;
}

uint32_t rec_write_new(DbHandle* db, const char* const* values) {
    const int L = record_length(db, values);
    if (L < 0) {
        db_error = 11;  // the record cannot be held by a length word
        return 0;
    }
    int64_t address = 0;
    int word = L;
    if (space_take(db, L, &address, &word) != 1)
        return 0;
    if (address + 2 + word > max_address) {
        db_error = 7;
        return 0;
    }
    return write_record(db, address, word, L, values) ? uint32_t(address) : 0;
}

int rec_length(DbHandle* db, uint32_t address, int* length) {
    int L = 0;
    const int r = address >= db->first_record ? df_area_length(db, address, &L) : 0;
    if (r != 1 || L <= 0) {
        *length = 0;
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

int rec_free(DbHandle* db, uint32_t address, int length) {
    if (!db->space)
        return space_fail();
    Neighbours n;
    if (length <= 0 || length > df_max_record || find_neighbours(db, address, n) != 1)
        return space_fail();
    const int64_t A = address, S = length;
    bool prev = n.has_prev && int64_t(n.prev) + n.prev_size + 2 == A;
    bool next = n.has_next && A + S + 2 == int64_t(n.next);
    // Keep merged areas within a length word.
    if (prev && next && n.prev_size + S + n.next_size + 4 > df_max_record)
        next = false;
    if (prev && n.prev_size + S + 2 > df_max_record)
        prev = false;
    if (next && S + n.next_size + 2 > df_max_record)
        next = false;
    if (prev && next) {
        const int grown = int(n.prev_size + S + n.next_size + 4);
        if (!write_length(db, n.prev, -grown) ||
            space_move(db, n.prev, n.prev_size, n.prev, grown) != 1)
            return -1;
        return space_remove(db, n.next, n.next_size);
    }
    if (prev) {
        const int grown = int(n.prev_size + S + 2);
        if (!write_length(db, n.prev, -grown))
            return -1;
        return space_move(db, n.prev, n.prev_size, n.prev, grown);
    }
    if (next) {
        const int grown = int(S + n.next_size + 2);
        if (!write_length(db, A, -grown))
            return -1;
        return space_move(db, n.next, n.next_size, address, grown);
    }
    if (!write_length(db, A, -int(S)))
        return -1;
    return space_add(db, address, int(S));
}

int rec_rewrite(DbHandle* db, int old_length, uint32_t address, const char* const* values,
                uint32_t* new_address) {
    const int L = record_length(db, values);
    if (L < 0) {
        db_error = 11;
        return -1;
    }
    const int E = old_length;
    if (E < L) {
        const uint32_t at = rec_write_new(db, values);
        if (at == 0)
            return -1;
        *new_address = at;
        return rec_free(db, address, E);
    }
    *new_address = address;
    if (L + 2 >= E)
        return write_record(db, address, E, L, values) ? 1 : -1;
    if (!write_record(db, address, L, L, values, E - L - 2))
        return -1;
    return rec_free(db, address + uint32_t(L) + 2, E - L - 2);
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
