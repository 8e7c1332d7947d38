// Salvage of a damaged data file: a walk that goes on past damage and keeps
// every whole record, and the copy of what it found into a new database.
//
// The walk reads the areas of the data file as the engine wrote them. Where
// they stop making sense (a zero or impossible length word, a record whose
// bytes do not hold its F fields, a free area followed by nonsense) it looks
// byte by byte for the next place where the walk can go on:
//   - a whole record (length word L >= F, its L bytes holding F fields each
//     ending in a NUL, at most 2 slack bytes after the last) that the old
//     index file names as a record, or whose next area is sound too (the end
//     of the file, a whole record, or a free area followed by one of those);
//   - a free area the old index file lists with this size.
// A free area is stepped over only when a sound area follows it. Places
// inside a free area the old index file lists (and the file still holds)
// are passed over: a
// deleted record can stay whole inside a merged free area, and must not come
// back. A whole record that would swallow one the index names is passed over
// for it. The bytes between are one damaged area.
//
// The old index file is read with the tree layer alone (its own checks make
// a damaged tree end the reading, never crash it); what it gave up to that
// point is used, nothing at all when it cannot be opened.
#include "dbengine/db_int.h"
#include "dbengine/le_bytes.h"
#include "platform/dos.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

// ---- Local types and functions ----------------------------------------------------

namespace {

// The data file, read through one window that always holds a record and the
// area after it (two areas of at most 2 + 32,767 bytes).
struct Source {
    int fd = -1;
    int64_t size = 0;
    std::vector<uint8_t> window;
    int64_t at = 0;
    size_t len = 0;
    bool failed = false;

    static constexpr size_t window_bytes = 4 * 32768;

    // The bytes [offset, offset + n) clipped to the file, or null on a read
    // failure (failed set). *got is the number of bytes there.
    const uint8_t* bytes(int64_t offset, size_t n, size_t* got) {
        *got = 0;
        if (offset >= size)
            return window.data();
        n = size_t(std::min<int64_t>(int64_t(n), size - offset));
        if (offset < at || offset + int64_t(n) > at + int64_t(len)) {
            window.resize(window_bytes);
            const size_t want = size_t(std::min<int64_t>(int64_t(window_bytes), size - offset));
            len = 0;
            if (dos_lseek(fd, long(offset), DOS_SEEK_SET) != long(offset) ||
                dos_read(fd, window.data(), want) != long(want)) {
                failed = true;
                return nullptr;
            }
            at = offset;
            len = want;
        }
        *got = n;
        return window.data() + (offset - at);
    }
};

// What the old index file says: record addresses and free areas.
struct OldIndex {
    std::vector<uint32_t> records;                  // sorted, unique
    std::vector<std::pair<uint32_t, int>> free;     // (address, size), sorted

    bool names_record(uint32_t a) const {
        return std::binary_search(records.begin(), records.end(), a);
    }
    bool names_free(uint32_t a, int size) const {
        const auto f = std::lower_bound(free.begin(), free.end(), std::make_pair(a, 0));
        return f != free.end() && f->first == a && f->second == size;
    }
    // The listed free area a lies inside (not at its start), or null.
    const std::pair<uint32_t, int>* free_around(uint32_t a) const {
        auto f = std::upper_bound(free.begin(), free.end(), std::make_pair(a, 0));
        if (f == free.begin())
            return nullptr;
        --f;
        return f->first < a && int64_t(a) < int64_t(f->first) + 2 + f->second ? &*f : nullptr;
    }
    // The record addresses listed in (from, to).
    std::pair<std::vector<uint32_t>::const_iterator, std::vector<uint32_t>::const_iterator>
    records_within(int64_t from, int64_t to) const {
        const auto first = std::upper_bound(records.begin(), records.end(), uint32_t(from));
        return {first, std::lower_bound(first, records.end(), uint32_t(std::min<int64_t>(to, 0xFFFFFFFF)))};
    }
};

// Reads every entry of the old index file it can. Silent: an index file that
// cannot be read only leaves the walk without its help.
void read_old_index(const std::string& path, OldIndex& old) {
    if (!dos_exists(path.c_str()))
        return;
    TreeHandle* h = bt_open(path.c_str(), db_tree_compare);
    if (!h)
        return;
    int32_t value = 0;
    uint8_t key[8] = {};
    for (int r = bt_first(h, value); r == 1; r = bt_next(h, value)) {
        int len = 0;
        if (bt_key_length(h, len) != 1 || len < 1 || bt_read_key(h, key, sizeof key) != 1)
            break;
        if (key[0] == 0xFE && len == 5 && value > 0 && value <= df_max_record)
            old.free.push_back({get_u32be(key + 1), value});
        else if (key[0] != 0x00 && key[0] < 0xFE && value > 0)
            old.records.push_back(uint32_t(value));
    }
    bt_close(h);
    std::sort(old.records.begin(), old.records.end());
    old.records.erase(std::unique(old.records.begin(), old.records.end()), old.records.end());
    std::sort(old.free.begin(), old.free.end());
}

// The walk itself.
struct Walk {
    Source& src;
    const OldIndex& old;
    int field_count = 0;
    DbSalvageReport& report;
    const std::function<bool(const char* body, int length)>& keep;

    // Whether a whole record starts at offset; its length word in *length
    // and the slack bytes after its last field in *slack.
    bool whole_record(int64_t offset, int* length, int* slack = nullptr) {
        size_t got = 0;
        const uint8_t* w = src.bytes(offset, 2, &got);
        if (!w || got != 2)
            return false;
        const int L = get_i16le(w);
        if (L < field_count || offset + 2 + L > src.size)
            return false;
        const uint8_t* body = src.bytes(offset + 2, size_t(L), &got);
        if (!body || got != size_t(L))
            return false;
        int nuls = 0, at = 0;
        while (nuls < field_count) {
            const void* nul = std::memchr(body + at, 0, size_t(L - at));
            if (!nul)
                return false;
            at = int(static_cast<const uint8_t*>(nul) - body) + 1;
            ++nuls;
        }
        if (L - at > 2)
            return false;  // more slack than a reused area ever leaves
        *length = L;
        if (slack)
            *slack = L - at;
        return true;
    }

    // The length of a free area at offset that lies inside the file, else 0.
    int free_area(int64_t offset) {
        size_t got = 0;
        const uint8_t* w = src.bytes(offset, 2, &got);
        if (!w || got != 2)
            return 0;
        const int L = get_i16le(w);
        return L < 0 && offset + 2 - L <= src.size ? -L : 0;
    }

    // Whether the area at offset is sound enough to vouch for the one before:
    // the end of the file, a whole record, or a free area followed by one of
    // those two.
    bool sound_next(int64_t offset) {
        int L = 0;
        if (offset == src.size || whole_record(offset, &L))
            return true;
        const int S = free_area(offset);
        return S > 0 && (offset + 2 + S == src.size || whole_record(offset + 2 + S, &L));
    }

    // A free area the walk may step over: one whose end is a sound area.
    // (Damage inside it costs nothing; a length word made negative by damage
    // would otherwise carry the walk over whole records.)
    bool trusted_free(int64_t offset, int size) {
        return sound_next(offset + 2 + size);
    }

    // Whether o lies inside a free area the old index lists and the file
    // still holds (its length word is there, a sound area after it): old
    // bytes, not records.
    bool inside_held_free(int64_t o) {
        const auto* f = old.free_around(uint32_t(o));
        return f && free_area(f->first) == f->second && trusted_free(f->first, f->second);
    }

    // Whether a record the old index lists starts in (from, to) and is whole
    // there: the walk takes it rather than a record that would swallow it.
    bool listed_record_within(int64_t from, int64_t to) {
        int L = 0;
        const auto [first, last] = old.records_within(from, to);
        for (auto r = first; r != last; ++r)
            if (whole_record(*r, &L))
                return true;
        return false;
    }

    // The next offset after from where the walk can go on (src.size: none).
    int64_t resync(int64_t from) {
        for (int64_t o = from; o + 2 <= src.size; ++o) {
            if (inside_held_free(o))
                continue;
            int L = 0, slack = 0;
            if (whole_record(o, &L, &slack)) {
                // The last bytes of the record before ("R", NUL) make a
                // length word two bytes early that swallows the real one
                // and leaves its last field as slack: the record without
                // slack that ends at the same place is the real one.
                int later = 0;
                for (int k = 1; k <= slack; ++k)
                    if (whole_record(o + k, &later) && later == L - k) {
                        o += k;
                        L = later;
                        break;
                    }
                if (old.names_record(uint32_t(o)))
                    return o;
                if (sound_next(o + 2 + L) && !listed_record_within(o, o + 2 + L))
                    return o;
            }
            const int S = free_area(o);
            if (S > 0 && old.names_free(uint32_t(o), S) && trusted_free(o, S))
                return o;
            if (src.failed)
                return -1;
        }
        return src.size;
    }

    void damaged(int64_t from, int64_t to) {
        ++report.damaged_areas;
        report.damaged_bytes += to - from;
        if (report.first_damage < 0)
            report.first_damage = from;
    }

    // 1 walked to the end, -1 read failure (db_error 7) or keep refused.
    int run(int64_t first) {
        int64_t o = first;
        while (o < src.size) {
            int L = 0;
            if (whole_record(o, &L)) {
                size_t got = 0;
                const uint8_t* body = src.bytes(o + 2, size_t(L), &got);
                if (!body || !keep(reinterpret_cast<const char*>(body), L))
                    return -1;
                ++report.records;
                o += 2 + L;
                continue;
            }
            const int S = free_area(o);
            if (S > 0 && trusted_free(o, S)) {
                o += 2 + S;
                continue;
            }
            if (src.failed)
                break;
            const int64_t next = resync(o + 1);
            if (next < 0)
                break;
            // A free area the old index lists, with no record found inside
            // it, was whole: the damage begins after it.
            int64_t from = o;
            if (S > 0 && old.names_free(uint32_t(o), S) && next > o + 2 + S)
                from = o + 2 + S;
            damaged(from, next);
            o = next;
        }
        if (src.failed) {
            db_error = 7;
            return -1;
        }
        return 1;
    }
};

// The header a data file of these field names has.
std::vector<uint8_t> header_of(const char* const* names) {
    std::vector<uint8_t> head(4);
    int count = 0;
    for (; names[count]; ++count)
        head.insert(head.end(), names[count], names[count] + std::strlen(names[count]) + 1);
    put_u16le(head.data(), uint16_t(head.size() - 4));
    put_u16le(head.data() + 2, uint16_t(count));
    return head;
}

// Takes the field names from the file's own header when none are given.
// false: db_error 7 (no readable header).
bool header_names(Source& src, std::vector<std::string>& names) {
    size_t got = 0;
    const uint8_t* h = src.bytes(0, 4, &got);
    if (!h || got != 4) {
        db_error = 7;
        return false;
    }
    const int N = get_i16le(h), F = get_i16le(h + 2);
    const uint8_t* p = N > 0 ? src.bytes(4, size_t(N), &got) : nullptr;
    if (F < 1 || F > N || !p || got != size_t(N) || p[N - 1] != 0) {
        db_error = 7;
        return false;
    }
    for (int at = 0; at < N; at += int(names.back().size()) + 1)
        names.emplace_back(reinterpret_cast<const char*>(p + at));
    if (int(names.size()) != F) {
        db_error = 7;
        return false;
    }
    return true;
}

// Walks the data file of name, calling keep for every whole record. The
// field names used (given or the file's own) end in names.
int salvage_walk(const char* name, const char* const* field_names,
                 std::vector<std::string>& names, DbSalvageReport& report,
                 const std::function<bool(const char*, int)>& keep) {
    report = DbSalvageReport{};
    std::string data_path, index_path;
    if (!db_make_paths(name, data_path, index_path))
        return -1;
    for (DbHandle* db : db_open_list)
        if (db->data_path == data_path) {
            db_error = 3;
            return -1;
        }
    if (bt_pool_block_size() == 0 && db_init(5, 512) != 1)
        return -1;
    // A change cut off by a kill is undone first, as every open does.
    if (jn_recover(data_path, index_path) != 1)
        return -1;
    Source src;
    src.fd = dos_open(data_path.c_str(), DOS_O_RDONLY);
    if (src.fd < 0) {
        db_error = 10;
        return -1;
    }
    src.size = dos_filelength(src.fd);
    int result = -1;
    names.clear();
    if (field_names) {
        for (int i = 0; field_names[i]; ++i)
            names.emplace_back(field_names[i]);
        const std::vector<uint8_t> want = header_of(field_names);
        size_t got = 0;
        const uint8_t* have = src.bytes(0, want.size(), &got);
        report.header_remade = !have || got != want.size() ||
                               std::memcmp(have, want.data(), want.size()) != 0;
        src.failed = false;  // a short file is a damaged header, not a failure
        result = 1;
        report.first_record = int64_t(want.size());
    } else if (header_names(src, names)) {
        result = 1;
        report.first_record = 4;
        for (const std::string& n : names)
            report.first_record += int64_t(n.size()) + 1;
    }
    if (result == 1 && !names.empty()) {
        OldIndex old;
        read_old_index(index_path, old);
        Walk w{src, old, int(names.size()), report, keep};
        result = w.run(report.first_record);
    }
    dos_close(src.fd);
    return result;
}

// Splits one whole record into its fields and adds it to dest.
bool add_record(DbHandle* dest, const char* body, int length, int field_count,
                std::vector<char>& record, std::vector<char*>& fields, int64_t number) {
    record.assign(body, body + length);
    record.push_back('\0');
    fields.assign(size_t(field_count) + 1, nullptr);
    rec_split_fields(record.data(), length, fields.data(), field_count);
    if (db_add(dest, nullptr, fields.data()) != 1)
        return false;
    if (db_progress)
        db_progress(int32_t(number));
    return true;
}

int copy_salvaged(const char* name, const char* dest, const char* const* field_names,
                  int block_size, DbSalvageReport& report) {
    std::string data_path, index_path, dest_data, dest_index;
    if (!db_make_paths(name, data_path, index_path) ||
        !db_make_paths(dest, dest_data, dest_index))
        return -1;
    if (data_path == dest_data) {
        db_error = 19;
        return -1;
    }
    if (block_size == 0) {
        block_size = dos_exists(index_path.c_str()) ? bt_file_block_size(index_path.c_str()) : 0;
        if (block_size <= 0)
            block_size = 512;
    }
    std::vector<std::string> names;
    DbHandle* out = nullptr;
    bool created = false;
    std::vector<char> record;
    std::vector<char*> fields;
    // dest is made at the first record (the field names are known then),
    // or at the end for a file without one; it reaches the disk in one commit.
    const auto make_dest = [&] {
        std::vector<const char*> list;
        for (const std::string& n : names)
            list.push_back(n.c_str());
        list.push_back(nullptr);
        out = db_create(dest, block_size, list.data());
        created = out != nullptr;
        return out && db_begin(out) == 1;
    };
    const std::function<bool(const char*, int)> keep = [&](const char* body, int length) {
        if (!out && !make_dest())
            return false;
        return add_record(out, body, length, int(names.size()), record, fields,
                          report.records + 1);
    };
    int result = salvage_walk(name, field_names, names, report, keep);
    if (result == 1 && !out && !make_dest())
        result = -1;
    if (result == 1 && out && db_commit(out) != 1)
        result = -1;
    int error = db_error;
    if (out && db_close(out) != 1 && result == 1) {
        result = -1;
        error = db_error;
    }
    if (result != 1) {
        if (created)
            db_destroy(dest);
        db_error = error;
    }
    return result;
}

}  // namespace

// ---- Internal functions ------------------------------------------------------------

int db_salvage_into(const char* name, DbHandle* dest, DbSalvageReport& report) {
    std::vector<std::string> names;
    std::vector<char> record;
    std::vector<char*> fields;
    return salvage_walk(name, nullptr, names, report, [&](const char* body, int length) {
        return add_record(dest, body, length, int(names.size()), record, fields,
                          report.records + 1);
    });
}

// ---- Public functions --------------------------------------------------------------

int64_t db_damage_offset(DbHandle* db) {
    for (DbHandle* d : db_open_list)
        if (d == db)
            return d->damage_at;
    return -1;
}

int db_salvage_scan(const char* name, const char* const* field_names, DbSalvageReport& report) {
    db_error = 0;
    try {
        std::vector<std::string> names;
        return salvage_walk(name, field_names, names, report,
                            [](const char*, int) { return true; });
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return -1;
    }
}

int db_salvage(const char* name, const char* dest, const char* const* field_names,
               int block_size, DbSalvageReport& report) {
    db_error = 0;
    try {
        return copy_salvaged(name, dest, field_names, block_size, report);
    } catch (const std::bad_alloc&) {
        db_error = 5;
        return -1;
    }
}
