// The directory reader: the entry table, reading paths into it, the sort.
#include "cataloguing/dir_reader.h"

#include "screen/screen.h"

#include <cstring>
#include <new>

// ---- Shared state -------------------------------------------------------------

DirEntry* dir_entries[DIR_TABLE_SLOTS] = {};
// Equals dir_file_count plus dir_subdir_count; read_one_path raises it with one of the two for
// each entry stored.
uint16_t dir_entry_count = 0;
// Counts whatever is not a directory, so a volume label is included.
uint16_t dir_file_count = 0;
uint16_t dir_subdir_count = 0;
uint32_t dir_total_bytes = 0;
char dir_path[DIR_PATH_MAX + 1] = "A:\\*.*";

namespace {

constexpr uint8_t kAllEntries = 0x3F;  // read-only, hidden, system, label, directory, archive
constexpr uint8_t kFilesOnly = DOSATTR_HIDDEN | DOSATTR_SYSTEM;

DirCompare sort_order = cmp_name;
int alloc_budget = -1;  // test hook: allocations left before one fails (-1: unlimited)

// ---- File-local helpers ---------------------------------------------------------

// A new entry, or null when memory (or the test budget) has run out.
DirEntry* new_entry() {
    if (alloc_budget == 0) return nullptr;
    if (alloc_budget > 0) --alloc_budget;
    return new (std::nothrow) DirEntry();
}

// Letters after the slash are taken in turn and the last known one wins: "/SE" ends with cmp_ext.
// The order stays set for later dir_read calls that carry no switch.
void apply_switch(const char* arg) {
    for (const char* p = arg + 1; *p; ++p) {
        switch (*p & 0xDF) {  // upper case
            case 'D': sort_order = cmp_date; break;
            case 'E': sort_order = cmp_ext; break;
            case 'F': sort_order = cmp_name; break;
            case 'S': sort_order = cmp_size; break;
            case 'T': sort_order = cmp_time; break;
            default: break;
        }
    }
}

bool has_wildcard(const char* p) { return std::strpbrk(p, "*?") != nullptr; }

// Byte-wise comparison with each byte as a signed 8-bit value; a prefix first.
int compare_signed(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a == '\0' || *b == '\0')  // the end first, also before a byte above 127
            return *a == *b ? 0 : (*a == '\0' ? -1 : 1);
        // Bytes above 127 become negative and sort before ASCII: 0x84 is -124, ahead of 'A' (65).
        const int ca = static_cast<signed char>(*a);
        const int cb = static_cast<signed char>(*b);
        if (ca != cb) return ca > cb ? 1 : -1;
    }
}

template <typename T>
int compare_num(T a, T b) { return a > b ? 1 : (a < b ? -1 : 0); }

// Reads one path into the table until its end, a full table for the kind of
// the entry found, or no memory.
void read_one_path(const std::string& path) {
    DirSearch search;
    for (;;) {
        // The entry is allocated before the search, so finding the end of the directory uses up
        // one allocation too.
        DirEntry* e = new_entry();
        if (e == nullptr) {
            msg_line("OUT OF MEMORY ... Press any key");
            return;
        }
        if (dir_find(path.c_str(), search, *e) != 0) {
            delete e;
            return;
        }
        const bool is_dir = e->attribute == DOSATTR_DIRECTORY;
        // A full table for one kind ends this path, even if the other kind still has room.
        if (is_dir ? dir_subdir_count >= DIR_MAX_DIRS : dir_file_count >= DIR_MAX_FILES) {
            delete e;
            return;
        }
        dir_entries[dir_entry_count++] = e;
        if (is_dir) {
            ++dir_subdir_count;
        } else {
            ++dir_file_count;
            dir_total_bytes += e->size;
        }
    }
}

}  // namespace

// ---- Public functions -------------------------------------------------------------

void dir_free() {
    // Walks every slot, not just dir_entry_count; deleting null is harmless. Entry pointers taken
    // from the table earlier are invalid afterwards.
    for (DirEntry*& e : dir_entries) {
        delete e;
        e = nullptr;
    }
    dir_entry_count = dir_file_count = dir_subdir_count = 0;
    dir_total_bytes = 0;
}

void dir_read(int argc, const char* const* argv) {
    dir_free();
    // Switches get their own pass, so one typed after a path still counts; the sort runs once,
    // over the entries of all paths together.
    for (int i = 0; i < argc; ++i)
        if (argv[i] != nullptr && argv[i][0] == '/') apply_switch(argv[i]);
    bool any_path = false;
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr || argv[i][0] == '/') continue;
        // Set before completion, so a path that is rejected as too long does not bring in the
        // "*.*" default.
        any_path = true;
        // A copy: the argument may be dir_path itself, which completion rewrites.
        const std::string arg = argv[i];
        const std::string path = dir_complete_path(arg.c_str());
        if (!path.empty()) read_one_path(path);
    }
    if (!any_path) read_one_path(dir_complete_path("*.*"));
    // Ends the table for loops that stop at null, as dir_list does; it needs one slot beyond the
    // stored entries.
    dir_entries[dir_entry_count] = nullptr;
    dir_sort();
}

// Turns a drive or directory into a pattern: "A:" and "A:\" both give "A:\*.*". Wildcard paths and
// names of existing files come back unchanged and leave dir_path alone.
std::string dir_complete_path(const char* path) {
    std::string p = path;
    bool complete = false;
    if (p.size() == 2 && p[1] == ':') {
        complete = true;
    } else if (!has_wildcard(path)) {
        if (!p.empty() && p.back() == '\\') {
            complete = true;
        } else {
            DosFind probe;
            // The attributes leave out directories, so a directory name fails the probe, as a
            // missing name does, and gets "\*.*".
            complete = dos_findfirst(path, kFilesOnly, probe) != 0;
        }
    }
    if (!complete) return p;
    if (p.empty() || p.back() != '\\') p += '\\';
    p += "*.*";
    // An empty result tells dir_read to skip the path; dir_path keeps its old text. The limit also
    // guarantees that the copy below fits with its null.
    if (p.size() > size_t(DIR_PATH_MAX)) return std::string();
    std::memcpy(dir_path, p.c_str(), p.size() + 1);
    return p;
}

// Splits at the last dot: "README.TXT" gives "README" and "TXT", ".." gives "." and "", and "."
// gives two empty texts. dir_type_text relies on this to recognise "<PARENT>".
void dir_split_name(DirEntry& e) {
    e.name[sizeof e.name - 1] = '\0';
    const char* dot = std::strrchr(e.name, '.');
    const size_t base_len = dot ? size_t(dot - e.name) : std::strlen(e.name);
    std::memcpy(e.base, e.name, base_len);
    e.base[base_len] = '\0';
    e.ext[0] = '\0';
    if (dot) {
        std::strncat(e.ext, dot + 1, sizeof e.ext - 2);  // at most 3 characters
    }
}

// The path matters on the first call; later calls continue from search. On a nonzero DOS result,
// entry is left untouched.
int dir_find(const char* path, DirSearch& search, DirEntry& entry) {
    const int r = search.started ? dos_findnext(search.find)
                                 : dos_findfirst(path, kAllEntries, search.find);
    search.started = true;
    if (r != 0) return r;
    entry.attribute = search.find.attrib;
    entry.time = search.find.wr_time;
    entry.date = search.find.wr_date;
    entry.size = search.find.size;
    std::memcpy(entry.name, search.find.name, sizeof entry.name);
    dir_split_name(entry);
    return 0;
}

// Bubble sort that stops after a pass without swaps. It swaps on exactly 1, so a comparison must
// return 1 for "greater"; equal entries keep their DOS order.
void dir_sort() {
    int n = dir_entry_count;
    bool swapped = true;
    while (swapped && n > 1) {
        swapped = false;
        for (int i = 0; i + 1 < n; ++i) {
            if (sort_order(dir_entries[i], dir_entries[i + 1]) == 1) {
                DirEntry* t = dir_entries[i];
                dir_entries[i] = dir_entries[i + 1];
                dir_entries[i + 1] = t;
                swapped = true;
            }
        }
        --n;  // the last position of this pass is final
    }
}

int cmp_name(const DirEntry* a, const DirEntry* b) { return compare_signed(a->name, b->name); }
int cmp_ext(const DirEntry* a, const DirEntry* b) { return compare_signed(a->ext, b->ext); }
int cmp_size(const DirEntry* a, const DirEntry* b) {
    // Compared as signed, so sizes from 0x80000000 up sort before 0.
    return compare_num(int32_t(a->size), int32_t(b->size));
}
// The packed date has the year in its top bits, then month and day, so number order is date order:
// 15 Mar 1990 is 5231, 1 Apr 1990 is 5249.
int cmp_date(const DirEntry* a, const DirEntry* b) { return compare_num(a->date, b->date); }
int cmp_time(const DirEntry* a, const DirEntry* b) { return compare_num(a->time, b->time); }

DirCompare dir_sort_order() { return sort_order; }

// After n successful allocations each further one fails until this is called again; a negative n
// lifts the limit.
void dir_fail_alloc_after(int n) { alloc_budget = n < 0 ? -1 : n; }
