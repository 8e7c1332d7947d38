// The undo journal: every change of a database is made whole or not at all,
// whether the program is killed in the middle of it or the disk fills up.
//
// Before the engine writes over bytes the data file or the index file held
// when a change began, it saves those bytes in the journal; what the change
// appends to either file is cut off again to undo it. A change ends with a
// commit: the changed index blocks and the header are written, both files
// are committed to the disk, and the journal is emptied (that is the moment
// the change is kept). A change that fails part-way (a full disk, a write
// fault) is undone at once; one cut off by a crash is undone by the next
// db_open. The designed files hold exactly what they would without the
// journal; the journal is a file of its own beside them.
//
// Journal file NAME.JNL (beside NAME.DB and NAME.IDX), little-endian. It is
// made at the first change of a session, is empty between changes, and is
// removed when the database is closed. Empty, absent, or with a header
// whose check fails, it holds nothing to undo.
//
//   Header, 20 bytes:
//   offset  width  meaning
//   0       4      "ZJNL"
//   4       4      length of the data file when the change began
//   8       4      length of the index file when the change began
//   12      4      0 (reserved)
//   16      4      check: FNV-1a of bytes 0 to 15
//
//   Then one entry per saved range, in the order they were saved:
//   0       1      'D' data file, 'I' index file
//   1       4      offset of the range in that file
//   5       2      n: its length in bytes
//   7       n      the bytes the file held there before the change
//   7 + n   4      check: FNV-1a of bytes 0 to 6 + n
//
// Undoing plays the whole entries back from the last to the first (the
// first entry of a range holds the bytes from before the change), then
// cuts each file back to its length from the header. An entry cut short by
// a crash ends the list: the write it was made for had not begun.
#include "dbengine/db_int.h"
#include "dbengine/le_bytes.h"
#include "dbengine/pool.h"
#include "platform/dos.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int header_size = 20;
constexpr int entry_head = 7;
constexpr int entry_check = 4;
constexpr uint8_t tag_data = 'D';
constexpr uint8_t tag_index = 'I';
constexpr size_t max_range = 0xFFFF;

long db_short_writes = 0;

uint32_t fnv(const uint8_t* p, size_t n, uint32_t h = 2166136261u) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// Writes n bytes at offset of a DOS file; false unless all went.
bool write_at(int fd, int64_t offset, const void* buf, size_t n) {
    if (dos_lseek(fd, long(offset), DOS_SEEK_SET) != offset) return false;
    const long put = dos_write(fd, buf, n);
    if (put >= 0 && put < long(n)) jn_note_short_write();
    return put == long(n);
}

long read_at(int fd, int64_t offset, void* buf, size_t n) {
    if (dos_lseek(fd, long(offset), DOS_SEEK_SET) != offset) return -1;
    return dos_read(fd, buf, n);
}

bool cut_at(int fd, int64_t length) {
    const long have = dos_filelength(fd);
    if (have < 0) return false;
    if (have <= length) return true;
    return dos_lseek(fd, long(length), DOS_SEEK_SET) == length && dos_truncate(fd) == 0;
}

int index_fd(DbHandle* db) {
    BlockFile* f = db->dir ? bt_block_file(db->dir) : nullptr;
    return f ? bf_handle(f) : -1;
}

bool write_header(DbHandle* db) {
    DbJournal& j = db->journal;
    uint8_t h[header_size] = {'Z', 'J', 'N', 'L'};
    put_u32le(h + 4, uint32_t(j.data_start));
    put_u32le(h + 8, uint32_t(j.index_start));
    put_u32le(h + 16, fnv(h, 16));
    return write_at(j.fd, 0, h, header_size);
}

// Makes the journal hold a header for a change beginning now.
bool start(DbHandle* db) {
    DbJournal& j = db->journal;
    if (j.active) return true;
    if (j.broken) return false;
    if (j.fd < 0) {
        j.fd = dos_creat(jn_path(db->data_path).c_str(), 0);
        if (j.fd < 0) return false;
    }
    j.data_start = db->data_end;
    const int ifd = index_fd(db);
    j.index_start = ifd >= 0 ? dos_filelength(ifd) : 0;
    if (j.index_start < 0 || !write_header(db)) return false;
    j.size = header_size;
    j.saved_blocks.clear();
    j.active = true;
    return true;
}

bool append(DbHandle* db, uint8_t tag, int64_t offset, const uint8_t* bytes, size_t n) {
    DbJournal& j = db->journal;
    std::vector<uint8_t> e(entry_head + n + entry_check);
    e[0] = tag;
    put_u32le(e.data() + 1, uint32_t(offset));
    put_u16le(e.data() + 5, uint16_t(n));
    std::memcpy(e.data() + entry_head, bytes, n);
    put_u32le(e.data() + entry_head + n, fnv(e.data(), entry_head + n));
    if (!write_at(j.fd, j.size, e.data(), e.size())) return false;
    j.size += int64_t(e.size());
    return true;
}

// Saves what the file (fd) holds in [offset, offset + n), as far as it lay
// below `limit` (the file's length when the change began).
bool save_range(DbHandle* db, uint8_t tag, int fd, int64_t offset, size_t n, int64_t limit) {
    if (offset >= limit) return true;
    n = size_t(std::min<int64_t>(int64_t(n), limit - offset));
    std::vector<uint8_t> old(std::min(n, max_range));
    while (n > 0) {
        const size_t part = std::min(n, max_range);
        if (read_at(fd, offset, old.data(), part) != long(part) ||
            !append(db, tag, offset, old.data(), part))
            return false;
        offset += int64_t(part);
        n -= part;
    }
    return true;
}

bool before_index_write(void* context, uint32_t block, int size) {
    DbHandle* db = static_cast<DbHandle*>(context);
    DbJournal& j = db->journal;
    // Outside every change the pool holds nothing newer than the file: a
    // flush then only writes the header again as it is (db_check does).
    if (!j.active && j.in_change == 0 && j.depth == 0) return true;
    if (!start(db)) return false;
    const int64_t offset = int64_t(block) * size;
    if (offset >= j.index_start || j.saved_blocks.count(block)) return true;
    if (!save_range(db, tag_index, index_fd(db), offset, size_t(size), j.index_start))
        return false;
    j.saved_blocks.insert(block);
    return true;
}

struct Entry {
    uint8_t tag;
    int64_t offset;
    std::vector<uint8_t> bytes;
};

// Reads the journal at fd: 1 with a change to undo, 0 when it holds none,
// -1 when it cannot be read.
int read_journal(int fd, int64_t& data_start, int64_t& index_start, std::vector<Entry>& out) {
    const long length = dos_filelength(fd);
    if (length < 0) return -1;
    uint8_t h[header_size];
    if (length < header_size) return 0;
    if (read_at(fd, 0, h, header_size) != header_size) return -1;
    if (std::memcmp(h, "ZJNL", 4) != 0 || get_u32le(h + 16) != fnv(h, 16)) return 0;
    data_start = get_u32le(h + 4);
    index_start = get_u32le(h + 8);
    std::vector<uint8_t> all(size_t(length - header_size));
    if (!all.empty() && read_at(fd, header_size, all.data(), all.size()) != long(all.size()))
        return -1;
    size_t at = 0;
    while (at + entry_head + entry_check <= all.size()) {
        const uint8_t* e = all.data() + at;
        const size_t n = get_u16le(e + 5);
        if (at + entry_head + n + entry_check > all.size()) break;
        if (get_u32le(e + entry_head + n) != fnv(e, entry_head + n)) break;
        if (e[0] != tag_data && e[0] != tag_index) break;
        out.push_back({e[0], int64_t(get_u32le(e + 1)),
                       std::vector<uint8_t>(e + entry_head, e + entry_head + n)});
        at += entry_head + n + entry_check;
    }
    return 1;
}

// Puts the two files back: the entries from the last to the first, then the
// lengths. Commits both files.
bool play_back(int journal, int data, int index) {
    int64_t data_start = 0, index_start = 0;
    std::vector<Entry> entries;
    const int r = read_journal(journal, data_start, index_start, entries);
    if (r <= 0) return r == 0;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        const int fd = e->tag == tag_data ? data : index;
        if (fd < 0) continue;  // no index file to put back
        if (!write_at(fd, e->offset, e->bytes.data(), e->bytes.size())) return false;
    }
    if (!cut_at(data, data_start) || (index >= 0 && !cut_at(index, index_start))) return false;
    return dos_commit(data) == 0 && (index < 0 || dos_commit(index) == 0);
}

// Empties the journal: no change under way.
bool empty_journal(int fd) {
    return dos_lseek(fd, 0, DOS_SEEK_SET) == 0 && dos_truncate(fd) == 0 && dos_commit(fd) == 0;
}

}  // namespace

// ---- Internal functions ------------------------------------------------------------

long jn_short_writes() { return db_short_writes + pool_short_writes; }

void jn_note_short_write() { ++db_short_writes; }

std::string jn_path(const std::string& data_path) {
    const size_t dot = data_path.rfind('.');
    const size_t slash = data_path.find_last_of("\\/:");
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? data_path.substr(0, dot)
                                 : data_path;
    return base + ".JNL";
}

bool jn_data_write(DbHandle* db, int64_t offset, size_t n) {
    if (!start(db)) return false;
    return save_range(db, tag_data, db->data_fd, offset, n, db->journal.data_start);
}

bool jn_data_cut(DbHandle* db, int64_t end) {
    DbJournal& j = db->journal;
    if (!j.active || end >= j.data_start) return true;
    j.data_start = end;
    return write_header(db);
}

void jn_attach_index(DbHandle* db) {
    BlockFile* f = db->dir ? bt_block_file(db->dir) : nullptr;
    if (f) bf_set_before_write(f, before_index_write, db);
}

long jn_changes(DbHandle* db) {
    BlockFile* f = db->dir ? bt_block_file(db->dir) : nullptr;
    return db->data_writes + (f ? bf_changes(f) : 0);
}

int jn_recover(const std::string& data_path, const std::string& index_path) {
    const std::string path = jn_path(data_path);
    if (!dos_exists(path.c_str())) return 1;
    const int journal = dos_open(path.c_str(), DOS_O_RDWR);
    if (journal < 0) {
        db_error = dos_error == DOSERR_SHARING_VIOLATION ? DB_ERR_IN_USE : 7;
        return -1;
    }
    int64_t d = 0, i = 0;
    std::vector<Entry> entries;
    const int r = read_journal(journal, d, i, entries);
    bool ok = r >= 0;
    if (r > 0) {
        const int data = dos_open(data_path.c_str(), DOS_O_RDWR);
        const int index = dos_exists(index_path.c_str()) ? dos_open(index_path.c_str(), DOS_O_RDWR) : -1;
        ok = data >= 0 && play_back(journal, data, index);
        if (data >= 0 && dos_close(data) != 0) ok = false;
        if (index >= 0 && dos_close(index) != 0) ok = false;
        ok = ok && empty_journal(journal);
    }
    if (dos_close(journal) != 0 || !ok || dos_unlink(path.c_str()) != 0) {
        db_error = 7;
        return -1;
    }
    return 1;
}

int jn_commit(DbHandle* db) {
    DbJournal& j = db->journal;
    if (j.broken) {
        db_error = 7;
        return -1;
    }
    if (db->dir && jn_changes(db) != j.changes_seen) {
        ++j.in_change;
        const int flushed = bt_flush(db->dir);
        --j.in_change;
        if (flushed != 1) {
            db_error = 9;
            return -1;
        }
    }
    j.changes_seen = jn_changes(db);
    if (!j.active) return 1;
    const int ifd = index_fd(db);
    if (dos_commit(db->data_fd) != 0 || (ifd >= 0 && dos_commit(ifd) != 0) ||
        !empty_journal(j.fd)) {
        db_error = 7;
        return -1;
    }
    j.active = false;
    j.size = 0;
    j.saved_blocks.clear();
    return 1;
}

int jn_undo(DbHandle* db) {
    DbJournal& j = db->journal;
    BlockFile* f = db->dir ? bt_block_file(db->dir) : nullptr;
    if (f) bf_discard(f);
    bool ok = !j.broken;
    if (ok && j.active) {
        ok = play_back(j.fd, db->data_fd, index_fd(db)) && empty_journal(j.fd);
        if (ok) {
            j.active = false;
            j.size = 0;
        }
    }
    j.saved_blocks.clear();
    db->window_len = 0;
    db->data_pos = -1;
    const long end = dos_filelength(db->data_fd);
    if (end >= 0) db->data_end = end;
    for (const auto& ix : db->indexes) {
        ix->status = -2;
        ix->position = 0;
    }
    if (db->dir && bt_reload(db->dir) != 1) ok = false;
    j.changes_seen = jn_changes(db);
    if (!ok) {
        // The journal keeps the change; the next open undoes it.
        j.broken = true;
        db_error = 7;
        return -1;
    }
    return 1;
}

int jn_close(DbHandle* db) {
    DbJournal& j = db->journal;
    BlockFile* f = db->dir ? bt_block_file(db->dir) : nullptr;
    if (f) bf_set_before_write(f, nullptr, nullptr);
    if (j.fd < 0) return 1;
    const bool closed = dos_close(j.fd) == 0;
    j.fd = -1;
    if (j.active || j.broken) return 1;  // kept for the next open
    if (!closed || dos_unlink(jn_path(db->data_path).c_str()) != 0) {
        // Nothing is lost (the journal is empty), but the call met a failure.
        db_error = 7;
        return -1;
    }
    return 1;
}

DbChange jn_change_begin(DbHandle* db) {
    db_disk_full = false;
    ++db->journal.in_change;
    return {jn_changes(db), jn_short_writes()};
}

// Undoes the change after a failure, keeping its db_error and noting
// whether the disk was full (short writes since `at`).
static void undo_failed(DbHandle* db, const DbChange& at) {
    DbJournal& j = db->journal;
    const int error = db_error;
    const bool full = jn_short_writes() != at.short_writes;
    jn_undo(db);
    db_error = error != 0 ? error : db_error;
    db_disk_full = full;
    if (j.depth > 0) {
        j.undone = true;
        j.undone_error = db_error;
        j.undone_full = full;
    }
}

int jn_commit_or_undo(DbHandle* db) {
    const DbChange at{jn_changes(db), jn_short_writes()};
    if (jn_commit(db) == 1) return 1;
    undo_failed(db, at);
    return -1;
}

int jn_change_end(DbHandle* db, const DbChange& at, int result) {
    DbJournal& j = db->journal;
    --j.in_change;
    const bool changed = jn_changes(db) != at.changes || (j.depth == 0 && j.active);
    if (result == 1) {
        if (j.depth > 0 || !changed) return result;
        return jn_commit_or_undo(db);
    }
    if (!changed) return result;
    undo_failed(db, at);
    return -1;
}
