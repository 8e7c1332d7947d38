// Index files: the pool of the tree layer, the header block, block
// allocation and the free-block list, and the open files and handles.
//
// Index file header, at offset 0 of block 0 (26 bytes; the rest of block 0
// is zero). All integers little-endian.
//
// | offset | width | meaning                                                   |
// |--------|-------|-----------------------------------------------------------|
// | 0      | 2     | block size of this file in bytes                          |
// | 2      | 4     | root block of the tree (0 = empty tree)                   |
// | 6      | 4     | highest block allocated (the file holds blocks 0..this)   |
// | 10     | 4     | first leaf (0 = none)                                     |
// | 14     | 4     | last leaf (0 = none)                                      |
// | 18     | 4     | first block of the free-block list (0 = empty list)       |
// | 22     | 2     | height of the tree in levels (0 empty, 1 root is a leaf)  |
// | 24     | 2     | check word: XOR of the twelve 16-bit words at 0..22       |
//
// Free-block list: a free block has 0 in bytes 0-3 and the next free block
// (0 = end of the list) in bytes 4-7; the header names the first one.
//
// The header in the file is current only after bt_flush / bt_close; between
// them the TreeFile holds the truth. Every open TreeFile has its BlockFile
// registered with the one pool; handles on the same path share it.
#include <cstring>
#include <new>

#include "dbengine/bt_int.h"
#include "dbengine/le_bytes.h"
#include "platform/dos.h"

int bt_error = 0;

namespace {

constexpr int header_size = 26;
constexpr int min_block_size = 38;

BufferPool* the_pool = nullptr;
int pool_block = 0;
int pool_buffers = 0;
TreeFile* files = nullptr;
TreeHandle* handles = nullptr;

// ---- Header ---------------------------------------------------------------------

uint16_t check_word(const uint8_t* h) {
    uint16_t x = 0;
    for (int i = 0; i < 24; i += 2) x ^= get_u16le(h + i);
    return x;
}

void encode_header(const BtHeader& hd, uint8_t* h) {
    put_u16le(h + 0, uint16_t(hd.block_size));
    put_u32le(h + 2, hd.root);
    put_u32le(h + 6, hd.highest);
    put_u32le(h + 10, hd.first_leaf);
    put_u32le(h + 14, hd.last_leaf);
    put_u32le(h + 18, hd.free_head);
    put_u16le(h + 22, uint16_t(hd.height));
    put_u16le(h + 24, check_word(h));
}

// Decodes a header whose check word is right; false when its fields cannot
// describe a tree (they would send the engine past the file).
bool decode_header(const uint8_t* h, BtHeader& hd) {
    hd.block_size = get_u16le(h + 0);
    hd.root = get_u32le(h + 2);
    hd.highest = get_u32le(h + 6);
    hd.first_leaf = get_u32le(h + 10);
    hd.last_leaf = get_u32le(h + 14);
    hd.free_head = get_u32le(h + 18);
    hd.height = get_i16le(h + 22);
    const bool empty = hd.root == 0;
    return hd.block_size >= min_block_size && hd.height >= 0 && hd.height <= bt_max_height &&
           hd.highest < 0x7FFFFFFFu / uint32_t(hd.block_size) && hd.root <= hd.highest &&
           hd.first_leaf <= hd.highest && hd.last_leaf <= hd.highest &&
           hd.free_head <= hd.highest && empty == (hd.height == 0) &&
           empty == (hd.first_leaf == 0) && empty == (hd.last_leaf == 0);
}

// ---- Open files and handles ----------------------------------------------------------

TreeFile* find_file(const char* path) {
    for (TreeFile* tf = files; tf; tf = tf->next)
        if (tf->path == path) return tf;
    return nullptr;
}

void unlink_file(TreeFile* tf) {
    for (TreeFile** link = &files; *link; link = &(*link)->next)
        if (*link == tf) {
            *link = tf->next;
            return;
        }
}

void unlink_handle(TreeHandle* h) {
    for (TreeHandle** link = &handles; *link; link = &(*link)->next)
        if (*link == h) {
            *link = h->next;
            break;
        }
    auto& list = h->tf->handles;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == h) {
            list.erase(list.begin() + long(i));
            break;
        }
}

// Makes a handle on tf (not yet counted in its open count). Null, bt_error 5.
TreeHandle* new_handle(TreeFile* tf, BtComparator compare) {
    TreeHandle* h = new (std::nothrow) TreeHandle;
    if (!h) {
        bt_error = 5;
        return nullptr;
    }
    try {
        tf->handles.push_back(h);
    } catch (const std::bad_alloc&) {
        delete h;
        bt_error = 5;
        return nullptr;
    }
    h->tf = tf;
    h->cmp = compare ? compare : bt_compare_default;
    h->next = handles;
    handles = h;
    return h;
}

// Frees a file that has no open handle (the path was found or made for a
// handle that failed).
void drop_file_if_unused(TreeFile* tf) {
    if (tf->open_count > 0 || !tf->handles.empty()) return;
    unlink_file(tf);
    delete tf;
}

TreeFile* find_or_make_file(const char* path) {
    if (TreeFile* tf = find_file(path)) return tf;
    TreeFile* tf = new (std::nothrow) TreeFile;
    if (!tf) {
        bt_error = 5;
        return nullptr;
    }
    try {
        tf->path = path;
    } catch (const std::bad_alloc&) {
        delete tf;
        bt_error = 5;
        return nullptr;
    }
    tf->next = files;
    files = tf;
    return tf;
}

void discard_handle(TreeHandle* h) {
    TreeFile* tf = h->tf;
    unlink_handle(h);
    delete h;
    drop_file_if_unused(tf);
}

// Writes a new empty index file of block_size (header only) at path.
int write_new_file(TreeFile* tf, const char* path, int block_size) {
    const int fd = dos_creat(path, 0);
    if (fd < 0) {
        bt_error = 1;
        return -1;
    }
    uint8_t size_bytes[2];
    put_u16le(size_bytes, uint16_t(block_size));
    const bool wrote = dos_write(fd, size_bytes, 2) == 2;
    if (dos_close(fd) < 0 || !wrote) {
        bt_error = 8;
        return -1;
    }
    tf->file = bf_open(path, the_pool);
    if (!tf->file) {
        bt_error = 2;
        return -1;
    }
    tf->head = BtHeader{};
    tf->head.block_size = block_size;
    uint8_t* block0 = bf_get_new(tf->file, 0);
    if (!block0) {
        bt_error = 7;
        return -1;
    }
    encode_header(tf->head, block0);
    if (bf_put(tf->file, block0, 1) < 0) {
        bt_error = 8;
        return -1;
    }
    return 1;
}

// Registers an existing file and loads its header into tf.
int load_file(TreeFile* tf) {
    tf->file = bf_open(tf->path.c_str(), the_pool, tf->read_only);
    if (!tf->file) {
        bt_error = pool_error == 7 ? 13 : 2;
        return -1;
    }
    uint8_t* block0 = bf_get(tf->file, 0);
    if (!block0) {
        bt_error = 6;
        return -1;
    }
    const bool sound = get_u16le(block0 + 24) == check_word(block0);
    const bool usable = sound && decode_header(block0, tf->head) &&
                        tf->head.block_size == bf_block_size(tf->file);
    bf_unpin(tf->file, block0);
    if (!usable) {
        bt_error = 12;
        return -1;
    }
    return 1;
}

void close_block_file(TreeFile* tf) {
    if (tf->file) bf_close(tf->file);
    tf->file = nullptr;
}

// Writes the header fields into block 0, at once, when they changed: a
// flush after reading only writes nothing.
int write_header(TreeFile* tf) {
    if (tf->read_only) return 1;
    uint8_t* block0 = bf_get(tf->file, 0);
    if (!block0) {
        bt_error = 6;
        return -1;
    }
    uint8_t now[header_size];
    encode_header(tf->head, now);
    if (std::memcmp(now, block0, header_size) == 0) {
        bf_unpin(tf->file, block0);
        return 1;
    }
    encode_header(tf->head, block0);
    if (bf_put(tf->file, block0, 1) < 0) {
        bt_error = 8;
        return -1;
    }
    return 1;
}

}  // namespace

// ---- Shared helpers ------------------------------------------------------------------------

TreeHandle* bt_valid(TreeHandle* h) {
    for (TreeHandle* o = handles; o; o = o->next)
        if (o == h) {
            for (TreeFile* tf = files; tf; tf = tf->next)
                if (tf == h->tf && tf->file) return h;
            bt_error = 14;
            return nullptr;
        }
    bt_error = 15;
    return nullptr;
}

uint8_t* bt_get(TreeFile* tf, uint32_t n) {
    if (n > tf->head.highest) {
        bt_error = 6;
        return nullptr;
    }
    uint8_t* d = bf_get(tf->file, n);
    if (!d) bt_error = 6;
    return d;
}

void bt_release(TreeFile* tf, uint8_t* data, bool dirty) {
    if (dirty) bf_put(tf->file, data, 0);
    else bf_unpin(tf->file, data);
}

int bt_damaged() {
    bt_error = 20;
    return -1;
}

// ---- Pool --------------------------------------------------------------------------------------

int bt_init(int buffer_count, int block_size) {
    if (the_pool) {
        bt_error = 4;
        return -1;
    }
    if (buffer_count == 0) buffer_count = 5;
    if (buffer_count < 4) buffer_count = 4;
    if (block_size == 0 || block_size < header_size) block_size = 512;
    if (block_size > 0xFFFF) block_size = 0xFFFF;  // the header holds 16 bits
    the_pool = pool_create(block_size, buffer_count);
    if (!the_pool) {
        bt_error = 5;
        return -1;
    }
    pool_block = block_size;
    pool_buffers = buffer_count;
    return 1;
}

int bt_shutdown() {
    if (!the_pool) {
        bt_error = 3;
        return -1;
    }
    int first = 0;
    while (handles) {
        TreeHandle* h = handles;
        if (bt_close(h) < 0) {
            if (!first) first = bt_error;
            if (bt_valid(h)) {
                // The flush failed: drop the handle anyway.
                TreeFile* tf = h->tf;
                if (--tf->open_count <= 0) close_block_file(tf);
                discard_handle(h);
            }
        }
    }
    if (pool_destroy(the_pool) < 0 && !first) first = 4;
    the_pool = nullptr;
    pool_block = 0;
    pool_buffers = 0;
    if (first) {
        bt_error = first;
        return -1;
    }
    return 1;
}

int bt_pool_block_size() {
    return the_pool ? pool_block : 0;
}

BufferPool* bt_pool() {
    return the_pool;
}

// ---- Files --------------------------------------------------------------------------------------

TreeHandle* bt_create(const char* path, BtComparator compare, int block_size) {
    if (!the_pool) {
        bt_error = 3;
        return nullptr;
    }
    if (block_size == 0) block_size = 512;
    if (block_size < min_block_size) block_size = min_block_size;
    if (block_size > pool_block) {
        bt_error = 13;
        return nullptr;
    }
    if (!path) {
        bt_error = 1;
        return nullptr;
    }
    TreeFile* tf = find_or_make_file(path);
    if (!tf) return nullptr;
    if (tf->open_count > 0) {
        bt_error = 1;  // truncating a file in use would pull blocks from under it
        return nullptr;
    }
    TreeHandle* h = new_handle(tf, compare);
    if (!h) {
        drop_file_if_unused(tf);
        return nullptr;
    }
    if (write_new_file(tf, path, block_size) < 0) {
        close_block_file(tf);
        discard_handle(h);
        return nullptr;
    }
    tf->order = h->cmp;
    ++tf->open_count;
    return h;
}

TreeHandle* bt_open(const char* path, BtComparator compare, bool read_only) {
    if (!the_pool) {
        bt_error = 3;
        return nullptr;
    }
    if (!path) {
        bt_error = 2;
        return nullptr;
    }
    TreeFile* tf = find_or_make_file(path);
    if (!tf) return nullptr;
    if (tf->open_count == 0) {
        tf->read_only = read_only;
    } else if (tf->read_only != read_only) {
        bt_error = 2;  // one file is either read or written by this process
        return nullptr;
    }
    TreeHandle* h = new_handle(tf, compare);
    if (!h) {
        drop_file_if_unused(tf);
        return nullptr;
    }
    if (tf->open_count == 0) {
        if (load_file(tf) < 0) {
            close_block_file(tf);
            discard_handle(h);
            return nullptr;
        }
        tf->order = h->cmp;
    }
    ++tf->open_count;
    return h;
}

int bt_flush(TreeHandle* h) {
    if (!bt_valid(h)) return -1;
    if (bf_flush(h->tf->file) < 0) {
        bt_error = 10;
        return -1;
    }
    return write_header(h->tf);
}

int bt_close(TreeHandle* h) {
    if (bt_flush(h) < 0) return -1;
    TreeFile* tf = h->tf;
    int result = 1;
    if (--tf->open_count <= 0) {
        if (bf_close(tf->file) < 0) {
            bt_error = 11;
            result = -1;
        }
        tf->file = nullptr;
    }
    discard_handle(h);
    return result;
}

int bt_file_block_size(const char* path) {
    // Read-only: the file may be open for writing through the pool (a copy
    // of an open database asks), and reading the header needs no more.
    const int fd = path ? dos_open(path, DOS_O_RDONLY) : -1;
    if (fd < 0) {
        bt_error = 2;
        return -1;
    }
    uint8_t h[header_size] = {};
    const long got = dos_read(fd, h, header_size);
    dos_close(fd);
    if (got != header_size) {
        bt_error = 6;
        return -1;
    }
    if (get_u16le(h + 24) != check_word(h)) {
        bt_error = 12;
        return -1;
    }
    return get_u16le(h);
}

BlockFile* bt_block_file(TreeHandle* h) {
    return bt_valid(h) ? h->tf->file : nullptr;
}

int bt_reload(TreeHandle* h) {
    if (!bt_valid(h)) return -1;
    TreeFile* tf = h->tf;
    bf_discard(tf->file);
    for (TreeHandle* o : tf->handles) {
        o->cursor = BtCursor{};
        o->mark = BtCursor{-1, bt_no_block, -1};
    }
    uint8_t* block0 = bf_get(tf->file, 0);
    if (!block0) {
        bt_error = 6;
        return -1;
    }
    BtHeader hd;
    const bool usable = get_u16le(block0 + 24) == check_word(block0) &&
                        decode_header(block0, hd) && hd.block_size == bf_block_size(tf->file);
    bf_unpin(tf->file, block0);
    if (!usable) {
        bt_error = 12;
        return -1;
    }
    tf->head = hd;
    return 1;
}

int bt_header(TreeHandle* h, BtHeader& out) {
    if (!bt_valid(h)) return -1;
    out = h->tf->head;
    return 1;
}

// ---- Blocks -------------------------------------------------------------------------------------

uint8_t* bt_alloc_block(TreeHandle* h, uint32_t& block) {
    if (!bt_valid(h)) return nullptr;
    TreeFile* tf = h->tf;
    BtHeader& hd = tf->head;
    if (hd.free_head != 0) {
        uint8_t* d = bt_get(tf, hd.free_head);
        if (!d) return nullptr;
        const uint32_t next = get_u32le(d + 4);
        if (get_u32le(d) != 0 || next > hd.highest || next == hd.free_head) {
            bf_unpin(tf->file, d);
            bt_error = 20;
            return nullptr;
        }
        block = hd.free_head;
        hd.free_head = next;
        return d;
    }
    if (hd.highest >= 0x7FFFFFFFu / uint32_t(hd.block_size) - 1) {
        bt_error = 7;
        return nullptr;
    }
    const uint32_t n = hd.highest + 1;
    uint8_t* d = bf_get_new(tf->file, n);
    if (!d) {
        bt_error = 7;
        return nullptr;
    }
    hd.highest = n;
    if (bf_put(tf->file, d, 1) < 0) {
        hd.highest = n - 1;
        bt_error = 8;
        return nullptr;
    }
    d = bf_get(tf->file, n);
    if (!d) {
        bt_error = 6;
        return nullptr;
    }
    block = n;
    return d;
}

int bt_free_block(TreeHandle* h, uint32_t block, uint8_t* data) {
    if (!bt_valid(h)) return -1;
    TreeFile* tf = h->tf;
    put_u32le(data, 0);
    put_u32le(data + 4, tf->head.free_head);
    tf->head.free_head = block;
    if (bf_put(tf->file, data, 0) < 0) {
        bt_error = 9;
        return -1;
    }
    return 1;
}
