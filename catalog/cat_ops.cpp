// Checking, creating, opening, counting, loading and adding catalogue records.
#include "catalog/catalog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/cat_utilities.h"
#include "errors/errors.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

// ---- Public data ----------------------------------------------------------------------

DbHandle* cat_db = nullptr;
IndexHandle* Idex1 = nullptr;
IndexHandle* Idex1a = nullptr;
IndexHandle* Idex6 = nullptr;
IndexHandle* Idex6a = nullptr;
IndexHandle* Idex7 = nullptr;
IndexHandle* Idex7a = nullptr;
IndexHandle* Idex4 = nullptr;
IndexHandle* Idex8 = nullptr;
IndexHandle* Idex2 = nullptr;
IndexHandle* Idex3 = nullptr;
IndexHandle* Idex5 = nullptr;
int32_t record_count = 0;
char today[9] = "01/01/80";

// ---- File-local constants and data ------------------------------------------------------

namespace {

// The order in which the handles are fetched.
struct IndexSlot {
    const char* name;
    IndexHandle** handle;
};
constexpr IndexSlot kIndexSlots[] = {
    {"Idex5", &Idex5},   {"Idex3", &Idex3}, {"Idex2", &Idex2},   {"Idex8", &Idex8},
    {"Idex7a", &Idex7a}, {"Idex7", &Idex7}, {"Idex6a", &Idex6a}, {"Idex6", &Idex6},
    {"Idex1a", &Idex1a}, {"Idex1", &Idex1}, {"Idex4", &Idex4},
};

constexpr int kRecordArea = 650;           // bytes of the usual record read
constexpr char kSpinner[] = "\\|/-";

ShadowSpec offer_shadow;
FrameSpec offer_frame;
ColorPair offer_colors;

// ---- File-local functions -----------------------------------------------------------

void null_indexes()
{
    for (const IndexSlot& s : kIndexSlots)
        *s.handle = nullptr;
}

// "Making Index %i" on row 1 of progress_box (shown only by the utilities).
void making_index(int number)
{
    if (!progress_box)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "Making Index %i", number);
    const std::string blank(static_cast<size_t>(progress_box->interior_width), ' ');
    win_print(progress_box, progress_box->interior_col, 1, BLACK, WHITE, blank.c_str());
    win_print(progress_box, -1, 1, BLACK, WHITE, text);
    scr_show_progress();
}

// True when the catalogue's data file is absent (not merely unopenable).
bool catalogue_missing()
{
    const std::string db_path = std::string(catalogue_name) + ".DB";
    return !dos_exists(db_path.c_str());
}

// cat_check with the engine's open of a task: db_open, or db_open_read for a
// task that only reads.
int check_with(DbHandle* (*open)(const char*))
{
    DbHandle* db = open(catalogue_name);
    if (db) {
        db_close(db);
        return 0;
    }
    const bool missing = db_error == 10 && catalogue_missing();
    db_error_box();
    // Only a catalogue that is really absent may be created: creating over a
    // damaged, busy or read-only one would throw its records away.
    if (!missing)
        return -1;
    return cat_offer_create();
}

// cat_open with the engine's open of a task. no_indexes: the catalogue
// opened but lacks its indexes (or its index file).
int open_with(DbHandle* (*open)(const char*), bool* no_indexes = nullptr)
{
    cat_db = open(catalogue_name);
    if (!cat_db) {
        db_error_box();
        return -1;
    }
    if (cat_get_indexes(cat_db) != 0) {
        if (no_indexes)
            *no_indexes = db_error == 12 || db_error == 8;
        db_error_box();
        const int error = db_error;
        db_close(cat_db);
        db_error = error;
        cat_db = nullptr;
        null_indexes();
        return -1;
    }
    return 0;
}

// Reads keys until Y or N (either case); any other key sounds the error tone.
bool ask_yes_no()
{
    for (;;) {
        const int key = key_wait();
        if (key == 'Y' || key == 'y')
            return true;
        if (key == 'N' || key == 'n')
            return false;
        beep_error();
    }
}

}  // namespace

// ---- Public functions -----------------------------------------------------------------

void cat_today()
{
    DosDate d;
    dos_getdate(d);
    std::snprintf(today, sizeof today, "%02u/%02u/%02u", static_cast<unsigned>(d.month) % 100u,
                  static_cast<unsigned>(d.day) % 100u, static_cast<unsigned>(d.year) % 100u);
}

int cat_check()
{
    return check_with(db_open);
}

int cat_check_read()
{
    return check_with(db_open_read);
}

bool cat_read_only()
{
    if (dos_write_protected(catalogue_name))
        return true;
    uint8_t attrib = 0;
    for (const char* ext : {".DB", ".IDX"}) {
        const std::string path = std::string(catalogue_name) + ext;
        if (dos_getattr(path.c_str(), attrib) == 0 && (attrib & DOSATTR_READONLY))
            return true;
    }
    return false;
}

int cat_offer_create()
{
    Window* w = nullptr;
    if (win_create(w, 56, 7) < 0) {
        beep_error();
        msg_line("OUT OF MEMORY ... Press any key ");
        key_wait();
        msg_line(" ");
        return -1;
    }
    win_shadow(w, &offer_shadow, 3, 0, 0xDB);
    win_border(w, &offer_frame, 'D', 'D', BLACK, LIGHTCYAN);
    win_clear(w, &offer_colors, BLACK, LIGHTCYAN, -1);
    char line[128];
    std::snprintf(line, sizeof line, "%s.db does not exist.", catalogue_name);
    win_print(w, -1, 2, BLACK, LIGHTCYAN, line);
    win_print(w, -1, 3, BLACK, LIGHTCYAN, "Do you wish to create? <Y/N>");
    win_show(w, -1, 7, 1);
    beep_attention();
    int result = -1;
    if (ask_yes_no()) {
        win_colors(w, WHITE, RED);
        const std::string blank(static_cast<size_t>(w->interior_width), ' ');
        win_print(w, w->interior_col, 2, WHITE, RED, blank.c_str());
        std::snprintf(line, sizeof line, "Creating %s Please wait ...", catalogue_name);
        win_print(w, -1, 2, WHITE, RED, line);
        scr_show_now();
        result = cat_create();
    }
    win_hide(w);
    win_free(w);
    return result;
}

int cat_create()
{
    const size_t n = std::strlen(data_dir);
    if (n && data_dir[n - 1] != ':' && make_dir(data_dir) != 0)
        return -1;
    if (cat_schema_create(catalogue_name, making_index) != 0) {
        db_error_box();
        return -1;
    }
    return 0;
}

int cat_make_indexes(DbHandle* db)
{
    return cat_schema_make_indexes(db, making_index);
}

int cat_get_indexes(DbHandle* db)
{
    for (const IndexSlot& s : kIndexSlots) {
        *s.handle = idx_get(db, s.name);
        if (!*s.handle)
            return -1;
    }
    return 0;
}

int cat_open()
{
    bool no_indexes = false;
    if (open_with(db_open, &no_indexes) == 0)
        return 0;
    // The records are all in the data file: a new index file mends it (a
    // repair cut off half-way leaves this). Offered once per open.
    static bool offering = false;
    if (!no_indexes || offering)
        return -1;
    const int error = db_error;
    offering = true;
    beep_attention();
    msg_line("The indexes must be made again ... Create New Index file now? <Y/N>");
    int result = -1;
    if (ask_yes_no()) {
        msg_line("Building new Indexes ... Please wait");
        scr_show_now();
        if (cat_remake_indexes() == 0)
            result = cat_open();
    } else {
        db_error = error;
    }
    msg_line(" ");
    offering = false;
    return result;
}

int cat_open_read()
{
    return open_with(db_open_read);
}

int cat_close()
{
    if (!cat_db)
        return 1;
    const int r = db_close(cat_db);
    cat_db = nullptr;
    null_indexes();
    if (r == 1)
        return 1;
    // db_error 1: already closed (by db_shutdown on the way out): nothing lost.
    if (db_error != 1)
        db_error_box();
    return -1;
}

int cat_load(DbHandle* db, IndexHandle* ix)
{
    int length = 0;
    const int r = db_record_size(db, ix, &length);
    if (r != 1) {
        if (r == -1)
            db_error_box();
        return r;
    }
    // A record from this schema needs at most 310 bytes; a longer one (only a
    // foreign database could hold it) is read whole and cut field by field.
    const int fields = db_field_count(db);
    if (fields < 0) {
        db_error_box();
        return -1;
    }
    std::vector<char> area(static_cast<size_t>(std::max(kRecordArea, length + 1)), '\0');
    std::vector<char*> values(static_cast<size_t>(fields) + 1, nullptr);
    const int rr = db_read(db, ix, values.data(), area.data(), static_cast<int>(area.size()));
    if (rr == -3 || rr == -2)
        return rr;
    if (rr != 1) {
        db_error_box();
        return -1;
    }
    cat_clear();
    for (int f = 0; f < CAT_FIELD_COUNT && f < fields; ++f)
        cat_set(f, values[static_cast<size_t>(f)]);
    return 1;
}

bool cat_add(DbHandle* db, const char* const* fields)
{
    if (db_add(db, nullptr, fields) == 1) {
        msg_line(" ");
        return true;
    }
    beep_bell();
    db_error_box();
    msg_line(" ");
    return false;
}

int32_t cat_count(DbHandle* db, IndexHandle* ix)
{
    msg_line("Checking Database ... Please wait ...");
    scr_show_now();  // the work below waits for no key
    const int first = db_first(db, ix);
    if (first != 1) {
        if (first == -1)
            db_error_box();
        return 0;
    }
    int32_t count = 0;
    for (int spin = 0;; spin = (spin + 1) & 3) {
        const int r = db_next(db, ix);
        ++count;
        scr_printf(76, 23, BLACK, WHITE, "[%1c]", kSpinner[spin]);
        if (r == -3)
            break;
        if (r == -1) {
            db_error_box();
            break;
        }
    }
    return count;
}

int32_t cat_status(int32_t count, const char* mode)
{
    scr_printf(0, 0, BLACK, LIGHTCYAN, "Current mode=%5.5s\xB3", mode ? mode : "");
    // The count is shown as seven digits with leading zeros.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07ld", static_cast<long>(count));
    digits[7] = '\0';
    scr_printf(19, 0, BLACK, LIGHTCYAN, "%-24.24s = OPENED\xB3%s records in database",
               catalogue_name, digits);
    return count;
}
