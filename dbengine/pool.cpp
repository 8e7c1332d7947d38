// The buffer pool: fixed-size block buffers in LRU order with pinning, and
// the block files registered with a pool.
//
// Buffers live in one array per pool, their data in one contiguous arena, so
// a data pointer handed out by bf_get maps back to its buffer by arithmetic
// (and a pointer that is not one of ours is refused). Buffers are linked
// from the LRU end to the MRU end. A small open-addressing table maps
// (file, block) to the buffer holding it, so a lookup does not walk the
// list; the identity of a file is its BlockFile, not its descriptor, so a
// reused descriptor can never meet a stale buffer.
#include "dbengine/pool.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/dos.h"

// Holds the code of the latest failure. Successful calls here leave it alone, so it means
// something only after a call has reported failure.
int pool_error = 0;
long pool_short_writes = 0;

// ---- Types -------------------------------------------------------------------

namespace {

constexpr uint32_t no_block = 0xFFFFFFFFu;
constexpr int none = -1;

// A buffer is always a member of the LRU list, even when it holds nothing. It is in the lookup
// table only while file is set, and file and block together are its key there, so they may change
// only through hold and forget.
struct BlockBuffer {
    int toward_mru = none;   // index of the neighbour toward the MRU end
    int toward_lru = none;
    // Counts nested pins: two bf_get calls for one block need two releases, by bf_put or bf_unpin,
    // before the buffer can be reused.
    int pin_count = 0;
    BlockFile* file = nullptr;  // null: holds nothing
    uint32_t block = no_block;
    int size = 0;               // bytes read and written for this block
    bool dirty = false;
    uint8_t* data = nullptr;
};

}  // namespace

// Owned by its pool's files list from bf_open until bf_close or pool_destroy deletes it. Its
// address is part of the lookup key, so its buffers must be forgotten before it is deleted while
// the pool lives on.
struct BlockFile {
    BlockFile* next = nullptr;
    int fd = -1;
    BufferPool* pool = nullptr;
    int block_size = 0;
    BfBeforeWrite before_write = nullptr;
    void* before_context = nullptr;
    // Counts bf_put calls, whether or not the block has reached the disk.
    long changes = 0;
};

struct BufferPool {
    BufferPool* next = nullptr;
    int lru = none;
    int mru = none;
    // Size of one slot in the arena, and the upper limit for the block size of a file opened on
    // this pool. A file with smaller blocks uses only the front of each slot.
    int block_size = 0;
    // Sized once in pool_create and not resized afterwards, so indexes and references to its
    // elements hold for the life of the pool.
    std::vector<BlockBuffer> buffers;
    std::unique_ptr<uint8_t[]> arena;
    std::vector<int> table;  // buffer index or none; size a power of two
    uint32_t table_mask = 0;
    BlockFile* files = nullptr;
    PoolStats stats;
};

namespace {

BufferPool* pools = nullptr;

// ---- Validation ------------------------------------------------------------------

bool pool_known(const BufferPool* pool) {
    for (BufferPool* p = pools; p; p = p->next)
        if (p == pool) return true;
    return false;
}

bool file_known(const BlockFile* file) {
    for (BufferPool* p = pools; p; p = p->next)
        for (BlockFile* f = p->files; f; f = f->next)
            if (f == file) return true;
    return false;
}

// ---- Lookup table ------------------------------------------------------------------

uint32_t hash_of(const BlockFile* file, uint32_t block) {
    // The multiplications spread neighbouring block numbers over the table. The upper half of the
    // product is returned because the callers mask off its low bits, which depend on more of the
    // input there than at the bottom of the product.
    uint64_t h = reinterpret_cast<uintptr_t>(file) ^ (uint64_t(block) * 0x9E3779B97F4A7C15ull);
    h ^= h >> 29;
    return uint32_t(h * 0xBF58476D1CE4E5B9ull >> 32);
}

// The loop has no other end than a match or an empty slot. It terminates because the table has at
// least twice as many slots as there are buffers, and each buffer has at most one entry.
int table_find(const BufferPool* p, const BlockFile* file, uint32_t block) {
    for (uint32_t i = hash_of(file, block) & p->table_mask;; i = (i + 1) & p->table_mask) {
        const int b = p->table[i];
        if (b == none) return none;
        if (p->buffers[b].file == file && p->buffers[b].block == block) return b;
    }
}

// The buffer's file and block must be set already, and the pair must not be in the table yet,
// since duplicates are not looked for.
void table_insert(BufferPool* p, int b) {
    const BlockBuffer& buf = p->buffers[b];
    uint32_t i = hash_of(buf.file, buf.block) & p->table_mask;
    while (p->table[i] != none) i = (i + 1) & p->table_mask;
    p->table[i] = b;
}

// Removes buffer b's entry, shifting later entries of its probe run back so
// that no tombstones are needed.
void table_erase(BufferPool* p, int b) {
    // The entry is found by hashing the buffer's own file and block, so this has to run before
    // those fields are cleared.
    const BlockBuffer& buf = p->buffers[b];
    uint32_t i = hash_of(buf.file, buf.block) & p->table_mask;
    while (p->table[i] != b) {
        if (p->table[i] == none) return;
        i = (i + 1) & p->table_mask;
    }
    uint32_t hole = i;
    for (uint32_t j = (i + 1) & p->table_mask; p->table[j] != none; j = (j + 1) & p->table_mask) {
        const BlockBuffer& o = p->buffers[p->table[j]];
        // An entry may stay only if a probe from its home slot reaches j without crossing the
        // hole. With 8 slots, hole 6 and j 1, an entry with home 7 stays (7, 0, 1), but one with
        // home 6 would be cut off by the empty slot and is moved into it. The hole then moves to j
        // and the scan goes on to the end of the run.
        const uint32_t home = hash_of(o.file, o.block) & p->table_mask;
        // Move the entry into the hole when its home lies cyclically outside (hole, j].
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            p->table[hole] = p->table[j];
            hole = j;
        }
    }
    p->table[hole] = none;
}

// ---- LRU list ------------------------------------------------------------------------

void unlink(BufferPool* p, int b) {
    // A missing neighbour means the buffer was at that end of the list, so the pool's own end
    // index is moved instead.
    BlockBuffer& buf = p->buffers[b];
    if (buf.toward_mru != none) p->buffers[buf.toward_mru].toward_lru = buf.toward_lru;
    else p->mru = buf.toward_lru;
    if (buf.toward_lru != none) p->buffers[buf.toward_lru].toward_mru = buf.toward_mru;
    else p->lru = buf.toward_mru;
    buf.toward_mru = buf.toward_lru = none;
}

void move_to_mru(BufferPool* p, int b) {
    // Besides saving work, this keeps the relinking below simple: after the unlink, b has no
    // neighbours and p->mru is some other buffer.
    if (p->mru == b) return;
    unlink(p, b);
    BlockBuffer& buf = p->buffers[b];
    buf.toward_lru = p->mru;
    if (p->mru != none) p->buffers[p->mru].toward_mru = b;
    p->mru = b;
    if (p->lru == none) p->lru = b;
}

// ---- Block I/O -----------------------------------------------------------------------------

bool write_back(BufferPool* p, BlockBuffer& buf) {
    // Blocks lie back to back from offset 0, so block 3 of a file with 512-byte blocks starts at
    // 1536. The seek is needed each time because all blocks of a file share one descriptor
    // position.
    const long offset = long(buf.block) * buf.size;
    BlockFile* f = buf.file;
    // The hook runs before anything is written and can refuse. The buffer then stays dirty, as
    // after any other failure here, so a later flush or eviction tries again.
    if (f->before_write && !f->before_write(f->before_context, buf.block, buf.size)) return false;
    if (dos_lseek(buf.file->fd, offset, DOS_SEEK_SET) != offset) return false;
    const long put = dos_write(buf.file->fd, buf.data, size_t(buf.size));
    if (put != buf.size) {
        // Only a write that took fewer bytes than asked counts as short; a negative result is an
        // error of another kind and is not counted.
        if (put >= 0) ++pool_short_writes;
        return false;
    }
    ++p->stats.writes;
    buf.dirty = false;
    return true;
}

// A partial read counts as failure, so a block beyond or across the end of the file can't be read;
// bf_get_new is the way to start one. The buffer's contents are then undefined, and the caller has
// to forget it.
bool read_block(BufferPool* p, BlockBuffer& buf) {
    const long offset = long(buf.block) * buf.size;
    if (dos_lseek(buf.file->fd, offset, DOS_SEEK_SET) != offset ||
        dos_read(buf.file->fd, buf.data, size_t(buf.size)) != buf.size)
        return false;
    ++p->stats.reads;
    return true;
}

// Makes buffer b hold nothing (clean, out of the lookup table).
void forget(BufferPool* p, int b) {
    // The table entry goes first because it is located by the fields cleared below. The pin count
    // and the place in the LRU list are left as they are.
    BlockBuffer& buf = p->buffers[b];
    if (buf.file) table_erase(p, b);
    buf.file = nullptr;
    buf.block = no_block;
    buf.dirty = false;
}

// Takes the least recently used unpinned buffer, writing it back first when
// dirty; a buffer whose write fails keeps its block and the walk goes on.
int take_victim(BufferPool* p) {
    // Buffers that hold nothing are neither pinned nor dirty, so they are taken as soon as the
    // walk reaches them, wherever they stand in the list.
    for (int b = p->lru; b != none; b = p->buffers[b].toward_mru) {
        BlockBuffer& buf = p->buffers[b];
        if (buf.pin_count > 0) continue;
        if (buf.dirty && !write_back(p, buf)) continue;
        forget(p, b);
        return b;
    }
    // Reached when every buffer is pinned or could not be written back; both cases give the same
    // code.
    pool_error = 3;
    return none;
}

// The buffer index of a pinned data pointer of file, or none.
int buffer_of(BlockFile* file, const uint8_t* data) {
    BufferPool* p = file->pool;
    const uintptr_t base = reinterpret_cast<uintptr_t>(p->arena.get());
    const uintptr_t at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t span = uintptr_t(p->block_size) * p->buffers.size();
    // Slots are spaced by the pool's block size, not the file's. With 512-byte slots, base + 1024
    // is buffer 2, while base + 1000 points inside a slot and is refused.
    if (at < base || at >= base + span || (at - base) % uintptr_t(p->block_size) != 0) return none;
    const int b = int((at - base) / uintptr_t(p->block_size));
    const BlockBuffer& buf = p->buffers[b];
    // An address of the right form is still refused when the buffer belongs to another file or has
    // no pin left, which catches a second release of the same pin.
    return buf.file == file && buf.pin_count > 0 ? b : none;
}

// Expects a buffer that take_victim has just emptied; one still in the table would leave its old
// entry behind.
void hold(BufferPool* p, int b, BlockFile* file, uint32_t block) {
    BlockBuffer& buf = p->buffers[b];
    buf.file = file;
    buf.block = block;
    buf.size = file->block_size;
    buf.dirty = false;
    table_insert(p, b);
}

}  // namespace

// ---- Pools ---------------------------------------------------------------------------------

BufferPool* pool_create(int block_size, int buffer_count) {
    if (block_size <= 0 || buffer_count <= 0) {
        pool_error = 2;
        return nullptr;
    }
    try {
        auto p = std::make_unique<BufferPool>();
        p->block_size = block_size;
        p->arena.reset(new uint8_t[size_t(block_size) * size_t(buffer_count)]());
        p->buffers.resize(size_t(buffer_count));
        // At least two slots per buffer keep probe runs short and guarantee an empty slot. Five
        // buffers need 10, so the doubling gives 4, 8, 16. A power of two lets the mask stand in
        // for a remainder.
        uint32_t slots = 4;
        while (slots < uint32_t(buffer_count) * 2) slots *= 2;
        p->table.assign(slots, none);
        p->table_mask = slots - 1;
        for (int b = 0; b < buffer_count; ++b) {
            BlockBuffer& buf = p->buffers[size_t(b)];
            buf.data = p->arena.get() + size_t(b) * size_t(block_size);
            buf.toward_mru = b + 1 < buffer_count ? b + 1 : none;
            // For buffer 0 this is -1, which is none, so it needs no special case. The list starts
            // with buffer 0 as the first to be taken.
            buf.toward_lru = b - 1;
        }
        p->lru = 0;
        p->mru = buffer_count - 1;
        p->next = pools;
        // The pool is registered only after every allocation has succeeded; on bad_alloc the
        // unique_ptr frees what was built and the list of pools is unchanged.
        pools = p.get();
        return p.release();
    } catch (const std::bad_alloc&) {
        pool_error = 2;
        return nullptr;
    }
}

// Pins don't hold this up: pinned buffers are written if dirty, and all data pointers die with the
// arena. A failed write or close is reported, but the pool is destroyed all the same.
int pool_destroy(BufferPool* pool) {
    if (!pool_known(pool)) {
        pool_error = 1;
        return -1;
    }
    int result = 1;
    // Must come before the files are closed, as write_back needs their descriptors and hooks.
    for (BlockBuffer& buf : pool->buffers)
        if (buf.file && buf.dirty && !write_back(pool, buf)) result = -1;
    while (BlockFile* f = pool->files) {
        pool->files = f->next;
        if (dos_close(f->fd) < 0) result = -1;
        delete f;
    }
    for (BufferPool** link = &pools; *link; link = &(*link)->next)
        if (*link == pool) {
            *link = pool->next;
            break;
        }
    delete pool;
    if (result < 0) pool_error = 4;
    return result;
}

PoolStats pool_stats(const BufferPool* pool) {
    return pool_known(pool) ? pool->stats : PoolStats{};
}

int pool_pinned(const BufferPool* pool) {
    if (!pool_known(pool)) {
        pool_error = 1;
        return -1;
    }
    // The total is of pins, not buffers: one block fetched twice counts as 2.
    int pins = 0;
    for (const BlockBuffer& buf : pool->buffers) pins += buf.pin_count;
    return pins;
}

// ---- Block files ------------------------------------------------------------------------------

BlockFile* bf_open(const char* path, BufferPool* pool, bool read_only) {
    if (!pool_known(pool)) {
        pool_error = 1;
        return nullptr;
    }
    const int access = read_only ? DOS_O_RDONLY | DOS_SHARE_DENY_WRITE : DOS_O_RDWR;
    const int fd = path ? dos_open(path, access) : -1;
    if (fd < 0) {
        pool_error = 4;
        return nullptr;
    }
    uint8_t size_bytes[2] = {};
    if (dos_read(fd, size_bytes, 2) != 2) {
        dos_close(fd);
        pool_error = 4;
        return nullptr;
    }
    // The file states its own block size in its first two bytes, low byte first: 00 02 gives 512.
    // These bytes are part of block 0, and a size larger than the pool's slots can't be accepted.
    const int block_size = size_bytes[0] | size_bytes[1] << 8;
    if (block_size > pool->block_size || block_size < 2) {
        dos_close(fd);
        pool_error = 7;
        return nullptr;
    }
    // The nothrow form lets the descriptor be closed here when memory runs out.
    BlockFile* f = new (std::nothrow) BlockFile;
    if (!f) {
        dos_close(fd);
        pool_error = 2;
        return nullptr;
    }
    f->fd = fd;
    f->pool = pool;
    f->block_size = block_size;
    f->next = pool->files;
    pool->files = f;
    return f;
}

int bf_flush(BlockFile* file) {
    if (!file_known(file)) {
        pool_error = 8;
        return -1;
    }
    BufferPool* p = file->pool;
    int result = 1;
    // Keeps going after a failure so that the other blocks still get written. Pinned buffers are
    // written too, and pins and list order don't change.
    for (int b = p->lru; b != none; b = p->buffers[b].toward_mru) {
        BlockBuffer& buf = p->buffers[b];
        if (buf.file == file && buf.dirty && !write_back(p, buf)) result = -1;
    }
    if (result < 0) pool_error = 4;
    return result;
}

int bf_close(BlockFile* file) {
    if (!file_known(file)) {
        pool_error = 8;
        return -1;
    }
    BufferPool* p = file->pool;
    // The result decides what follows, but the file is closed and deleted either way, so the
    // caller must not use the handle after a failure.
    int result = bf_flush(file);
    if (result > 0) {
        for (size_t b = 0; b < p->buffers.size(); ++b) {
            BlockBuffer& buf = p->buffers[b];
            if (buf.file != file) continue;
            if (buf.pin_count > 0) {
                // The caller's pointer dies with the file; the buffer must not
                // stay lost to the pool, nor keep a block of a closed file.
                buf.pin_count = 0;
                // The data has been flushed by now, so this reports only the pins left open.
                pool_error = 6;
                result = -1;
            }
            forget(p, int(b));
        }
    } else {
        // The flush failed: the changed blocks are lost with the file.
        for (size_t b = 0; b < p->buffers.size(); ++b)
            if (p->buffers[b].file == file) {
                p->buffers[b].pin_count = 0;
                forget(p, int(b));
            }
    }
    // An earlier failure keeps its error code, since a close error is recorded only if all went
    // well until here.
    if (dos_close(file->fd) < 0 && result > 0) {
        pool_error = 4;
        result = -1;
    }
    for (BlockFile** link = &p->files; *link; link = &(*link)->next)
        if (*link == file) {
            *link = file->next;
            break;
        }
    delete file;
    return result;
}

int bf_block_size(BlockFile* file) {
    if (!file_known(file)) {
        pool_error = 8;
        return -1;
    }
    return file->block_size;
}

// A plain lookup: it doesn't pin, count a hit or change the LRU order.
int bf_cached(BlockFile* file, uint32_t block) {
    if (!file_known(file)) {
        pool_error = 8;
        return -1;
    }
    return table_find(file->pool, file, block) != none ? 1 : 0;
}

uint8_t* bf_get(BlockFile* file, uint32_t block) {
    if (!file_known(file)) {
        pool_error = 8;
        return nullptr;
    }
    BufferPool* p = file->pool;
    // no_block marks empty buffers, so it is never looked up and is refused as a block number
    // below.
    int b = block == no_block ? none : table_find(p, file, block);
    if (b != none) {
        ++p->stats.hits;
    } else {
        if (block == no_block) {
            pool_error = 4;
            return nullptr;
        }
        b = take_victim(p);
        if (b == none) return nullptr;
        hold(p, b, file, block);
        if (!read_block(p, p->buffers[b])) {
            // The buffer was entered in the table before the read; left there, the next bf_get
            // would find it and hand out data that never arrived.
            forget(p, b);
            pool_error = 4;
            return nullptr;
        }
    }
    // Pinned only once the data is in place, so the failure paths above have no pin to undo. The
    // returned pointer stays valid until the pin is released.
    ++p->buffers[b].pin_count;
    move_to_mru(p, b);
    return p->buffers[b].data;
}

uint8_t* bf_get_new(BlockFile* file, uint32_t block) {
    if (!file_known(file)) {
        pool_error = 8;
        return nullptr;
    }
    BufferPool* p = file->pool;
    if (block == no_block) {
        pool_error = 4;
        return nullptr;
    }
    // A stale copy of the block must not survive beside the new one.
    const int old = table_find(p, file, block);
    if (old != none && p->buffers[old].pin_count > 0) {
        pool_error = 3;
        return nullptr;
    }
    // Drops the old copy even when it is dirty, because the block starts over as zeros.
    if (old != none) forget(p, old);
    const int b = take_victim(p);
    if (b == none) return nullptr;
    hold(p, b, file, block);
    std::memset(p->buffers[b].data, 0, size_t(p->block_size));
    // The buffer is pinned but clean, and nothing has been read or written for it. It is bf_put
    // that marks it for writing.
    ++p->buffers[b].pin_count;
    move_to_mru(p, b);
    return p->buffers[b].data;
}

int bf_put(BlockFile* file, uint8_t* data, int write_now) {
    if (!file_known(file)) {
        pool_error = 8;
        return -1;
    }
    const int b = buffer_of(file, data);
    if (b == none) {
        pool_error = 5;
        return -1;
    }
    BufferPool* p = file->pool;
    BlockBuffer& buf = p->buffers[b];
    // The pin is released even if the write below fails. The buffer then stays dirty for a later
    // attempt, and the caller must not release it a second time.
    --buf.pin_count;
    buf.dirty = true;
    ++file->changes;
    move_to_mru(p, b);
    if (write_now && !write_back(p, buf)) {
        pool_error = 4;
        return -1;
    }
    return 1;
}

int bf_unpin(BlockFile* file, uint8_t* data) {
    if (!file_known(file)) {
        pool_error = 8;
        return -1;
    }
    const int b = buffer_of(file, data);
    if (b == none) {
        pool_error = 5;
        return -1;
    }
    // Leaves the dirty flag alone, so changes marked by an earlier bf_put are still written.
    --file->pool->buffers[b].pin_count;
    move_to_mru(file->pool, b);
    return 1;
}

int bf_set_before_write(BlockFile* file, BfBeforeWrite hook, void* context) {
    if (!file_known(file)) {
        pool_error = 8;
        return -1;
    }
    // Replaces any earlier hook; null turns the call off. The context is handed back as it is on
    // each write.
    file->before_write = hook;
    file->before_context = context;
    return 1;
}

// Drops every buffer of the file, pinned or not, without writing the dirty ones. The file stays
// open, and the next bf_get reads from disk again, but data pointers from before are no longer
// accepted.
int bf_discard(BlockFile* file) {
    if (!file_known(file)) {
        pool_error = 8;
        return -1;
    }
    BufferPool* p = file->pool;
    for (size_t b = 0; b < p->buffers.size(); ++b)
        if (p->buffers[b].file == file) {
            p->buffers[b].pin_count = 0;
            forget(p, int(b));
        }
    return 1;
}

int bf_handle(BlockFile* file) {
    if (!file_known(file)) {
        pool_error = 8;
        return -1;
    }
    return file->fd;
}

long bf_changes(BlockFile* file) {
    if (!file_known(file)) {
        pool_error = 8;
        return -1;
    }
    return file->changes;
}
