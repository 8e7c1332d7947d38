// The directory reader: reads one directory level (or several path arguments
// in turn) through the DOS find-first / find-next services into one shared
// table of entries, counts them, sorts them by one of five keys and formats
// them for the file list. Used by the file manager (its listing), the label
// printer (the contents of the diskette just read) and the cataloguing form.
//
// State (program-wide, single): the entry table and its counters, replaced by
// every dir_read; the selected sort order, kept until a switch changes it
// (name order at start); dir_path, the current drive, directory and pattern.
//
// Ownership: the entries belong to the table from dir_read until dir_free.
// dir_read releases any entries still in the table before it reads again, so
// a caller that forgets dir_free loses no memory.
#pragma once

#include "platform/dos.h"

#include <cstdint>
#include <string>

struct Window;
struct VBuffer;

// One directory entry as DOS returned it, with its name split for display.
struct DirEntry {
    uint8_t attribute = 0;  // DOS attribute byte (DOSATTR_*)
    uint16_t time = 0;      // packed DOS time: hour<<11 | minute<<5 | seconds/2
    uint16_t date = 0;      // packed DOS date: (year-1980)<<9 | month<<5 | day
    uint32_t size = 0;      // bytes
    char name[13] = {};     // "BASE.EXT" or "BASE", as DOS returns it
    char base[13] = {};     // name up to its last "." ("" for ".", "." for "..")
    char ext[5] = {};       // text after the last "." (at most 3 characters)
};

// Table limits: non-directory entries, directory entries, and the slots of
// dir_entries (both limits plus the terminating null).
constexpr int DIR_MAX_FILES = 249;
constexpr int DIR_MAX_DIRS = 49;
constexpr int DIR_TABLE_SLOTS = DIR_MAX_FILES + DIR_MAX_DIRS + 1;
// Characters of dir_path, without its terminating NUL.
constexpr int DIR_PATH_MAX = 67;

// The entries of the last dir_read, in sorted order, ended by a null pointer.
extern DirEntry* dir_entries[DIR_TABLE_SLOTS];
// Entries stored; of them: not exactly attribute 0x10 (files, hidden and
// system files, the volume label); exactly attribute 0x10 ("." and ".."
// included). A directory with further attribute bits counts as a file.
extern uint16_t dir_entry_count;
extern uint16_t dir_file_count;
extern uint16_t dir_subdir_count;
// Sum of the sizes of the entries counted in dir_file_count.
extern uint32_t dir_total_bytes;

// The current path or filter ("A:\*.*", "C:\DOS\*.EXE"), NUL-terminated.
// Written by the cataloguing filter prompt and the file manager; dir_read
// writes a completed path back into it (dir_complete_path).
extern char dir_path[DIR_PATH_MAX + 1];

// Reads the table. Arguments beginning with "/" are sort switches, applied
// before any path whatever their position, each letter in turn (the last one
// wins): D date, E extension, F name, S size, T time; other letters are
// ignored. Every other argument is a path, read one level deep in argument
// order into the one table (each kind bounded by its limit over the whole
// call); no path reads "*.*". Reading a path stops at the end of the
// directory, at a full table for the kind of the entry found (that entry is
// not kept), or when memory for an entry runs out (message "OUT OF MEMORY ...
// Press any key" on the message line, no wait). Then the table is sorted.
// A path that does not exist or matches nothing leaves the table empty; disk
// errors go to the critical-error handler first and then end that path.
void dir_read(int argc, const char* const* argv);

// Releases every entry of the table and empties it (counters to 0).
void dir_free();

// The path to search for path: "X:" gives "X:\*.*"; a path without "*" or "?"
// that ends in a backslash or names no existing file (find-first with hidden
// and system: plain, hidden and system files, no directories) gets a
// backslash (unless it ends in one) and "*.*"; anything else is used as it is.
// A completed path is also copied into dir_path. A completed path longer than
// DIR_PATH_MAX cannot be held there: the result is then "" (nothing is read)
// and dir_path is unchanged.
std::string dir_complete_path(const char* path);

// One running directory search (the DOS search state between calls).
struct DirSearch {
    DosFind find;
    bool started = false;
};

// Stores the next entry of path into entry and splits its name: 0 when an
// entry was stored, non-zero when DOS has no further entry (or the search
// failed; dos_error tells). The first call on a fresh DirSearch issues
// find-first with all attributes (0x3F), the following ones find-next.
int dir_find(const char* path, DirSearch& search, DirEntry& entry);

// Splits entry.name into entry.base and entry.ext at its last ".".
void dir_split_name(DirEntry& entry);

// Sorts the dir_entry_count stored entries by the selected order: an exchange
// sort that swaps neighbours only when the comparator returns exactly 1, so
// equal keys keep the order in which DOS returned them.
void dir_sort();

// Comparators: 1 when a belongs after b in ascending order, another value
// otherwise. Names and extensions compare byte by byte as signed 8-bit values
// (bytes 128-255 before ASCII), a prefix first; sizes as signed 32-bit
// numbers; packed dates and times as unsigned 16-bit numbers.
using DirCompare = int (*)(const DirEntry* a, const DirEntry* b);
int cmp_name(const DirEntry* a, const DirEntry* b);
int cmp_ext(const DirEntry* a, const DirEntry* b);
int cmp_size(const DirEntry* a, const DirEntry* b);
int cmp_date(const DirEntry* a, const DirEntry* b);
int cmp_time(const DirEntry* a, const DirEntry* b);

// The comparator that dir_sort uses now (cmp_name until a switch changes it).
DirCompare dir_sort_order();

// "15 Mar 1990" (day in two columns, "???" for a month of 0 or above 12).
std::string dir_date_text(uint16_t date);
// " 1:30  pm": 12-hour clock (hours 0 and 12 show 12), no seconds.
std::string dir_time_text(uint16_t time);

// The size column of an entry and its list colour: exactly 0x08 "<VOLID>"
// BLUE; exactly 0x10 with a base name that is empty or begins with "."
// "<PARENT>" GREEN; exactly 0x10 otherwise "<DIR>" RED; anything else the
// size in nine columns, BLACK. Colours are the screen library's colour names
// at the time of the call.
struct DirTypeText {
    std::string text;
    int colour = 0;
};
DirTypeText dir_type_text(const DirEntry& entry);

// One list line of an entry (50 columns with the two closing blanks):
// " %-8.8s %-3.3s %9.9s  %-13.13s%10.10s" + "  ".
std::string dir_line_text(const DirEntry& entry);

// Prints every entry of the table, in table order, into the scroll buffer,
// one line each ending in a new line (under the buffer's mode), in the
// entry's type colour on WHITE; every byte of the line is stored as its glyph.
void dir_list(VBuffer* buffer);

// Writes one entry's line at column 2 of row of the file list window: in the
// entry's type colour on WHITE, or WHITE on CYAN as the cursor bar (bar 1).
void dir_line(Window* window, int row, const DirEntry& entry, int bar);

// Tests: the next n entry allocations succeed, the one after fails (n < 0:
// never fail). Shows the out-of-memory path without exhausting the heap.
void dir_fail_alloc_after(int n);
