// The Database Utilities' repairs: a new index file from the data file, and a
// rebuilt data file put in place of the old one.
//
// Putting the rebuilt copy in place never leaves the user without a whole
// data file. The copy (zelnor1.DB / .IDX) is complete and flushed (a close
// commits a file) before anything of the catalogue is touched; then
//   1. the catalogue's index file is removed,
//   2. the copy's data file is renamed over the catalogue's in one step,
//   3. the copy's index file takes the free name of the catalogue's.
// Killed before 2, the old data file is there with no index file; after it,
// the new one is. An index file, unlike the data file, can always be made
// again from the data file ("Create New Index file"), so at worst a restart
// finds a whole data file whose index file must be rebuilt, and a leftover
// zelnor1 that the next rebuild overwrites. The index file is never left
// next to a data file it does not describe.
#include "catalog/cat_utilities.h"

#include <cstdio>
#include <string>

#include "catalog/cat_schema.h"
#include "catalog/catalog.h"
#include "dbengine/db.h"
#include "errors/errors.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

namespace {

// Clears the interior of progress_box and writes its separator again.
void reset_progress()
{
    if (!progress_box)
        return;
    win_clear(progress_box, nullptr, BLACK, WHITE, -1);
    win_print(progress_box, 0, 4, BLACK, WHITE,
              ("\xC3" + std::string(38, '\xC4') + "\xB4").c_str());
}

void show_centred(Window* w, int row)
{
    if (w)
        win_show(w, 40 - w->width / 2, row, 1);
}

void hide(Window* w)
{
    if (w)
        win_hide(w);
}

void progress_text(int row, int fg, const char* text)
{
    if (progress_box)
        win_print(progress_box, -1, row, fg, WHITE, text);
}

// "    -Press any key-    " on row 5 and a key; keys typed while the work
// ran are dropped first, so that the outcome is read before it goes.
void press_any_key()
{
    progress_text(5, BLACK, "    -Press any key-    ");
    key_discard();
    key_wait();
}

std::string file_of(const char* base, const char* ext)
{
    return std::string(base) + ext;
}

// True when the catalogue's data file is on disk.
bool catalogue_data_exists()
{
    return dos_exists(file_of(catalogue_name, ".DB").c_str());
}

// Whether a repair may start: the catalogue opens, or its data file is there
// with a header the engine refuses but whole records after it (the repairs
// make the header again from the catalogue's own fields). A file without one
// whole record is no catalogue to repair: the error box, as cat_check shows.
int repair_check()
{
    DbHandle* db = db_open(catalogue_name);
    if (db) {
        db_close(db);
        return 0;
    }
    if (db_error != 7 || !catalogue_data_exists())
        return cat_check();
    DbSalvageReport found;
    if (db_salvage_scan(catalogue_name, cat_field_names, found) == 1 && found.records > 0)
        return 0;
    if (db_error == 0)
        db_error = 7;
    db_error_box();
    return -1;
}

// In place of "ALL DONE!" when a repair had to pass over damage: what it
// kept and what it could not.
void show_salvage(const DbSalvageReport& found)
{
    char line[64];
    progress_text(0, RED, "  DAMAGED DATA SKIPPED!  ");
    std::snprintf(line, sizeof line, "%lld records kept", static_cast<long long>(found.records));
    progress_text(1, BLACK, line);
    std::snprintf(line, sizeof line, "%lld damaged area%s, %lld bytes lost",
                  static_cast<long long>(found.damaged_areas), found.damaged_areas == 1 ? "" : "s",
                  static_cast<long long>(found.damaged_bytes));
    progress_text(2, BLACK, line);
    if (found.header_remade)
        std::snprintf(line, sizeof line, "Data file header made again");
    else
        std::snprintf(line, sizeof line, "first at byte %lld",
                      static_cast<long long>(found.first_damage));
    progress_text(3, BLACK, line);
}

}  // namespace

void cat_rebuild_name(char* out, int size)
{
    std::snprintf(out, static_cast<size_t>(size), "%s\\zelnor1", data_dir);
}

int cat_remake_indexes(DbSalvageReport* report)
{
    if (repair_check() != 0) {
        // Offered again only when there is no data file at all: creating over
        // a data file that exists but cannot be opened would empty it.
        if (!catalogue_data_exists())
            cat_offer_create();
        return -1;
    }
    // Indexes made over damage would reach only the records before it: a
    // damaged data file is first rebuilt from every whole record it holds.
    DbSalvageReport found;
    if (db_salvage_scan(catalogue_name, cat_field_names, found) != 1) {
        db_error_box();
        return -1;
    }
    if (found.damaged() && cat_rebuild_file(&found) == 0)
        return -1;
    if (report)
        *report = found;
    DbHandle* db = db_open(catalogue_name);
    if (!db) {
        db_error_box();
        return -1;
    }
    if (db_new_index_file(db, 512, 1) != 1) {
        db_error_box();
        db_close(db);
        return -1;
    }
    if (cat_make_indexes(db) != 0) {
        beep_bell();
        db_error_box();
        db_close(db);
        return -1;
    }
    if (db_close(db) != 1) {
        db_error_box();
        return -1;
    }
    return found.damaged() ? 1 : 0;
}

int util_new_indexes()
{
    if (repair_check() != 0)
        return -1;
    reset_progress();
    show_centred(progress_box, 6);
    show_centred(notice_box, 14);
    progress_text(2, BLUE, "   -Building new Indexes-    ");
    scr_show_now();  // the work waits for nothing until it is done
    DbSalvageReport found;
    const int result = cat_remake_indexes(&found);
    reset_progress();
    if (result == 1)
        show_salvage(found);
    else if (result == 0)
        progress_text(3, RED, "    ALL DONE!    ");
    else
        progress_text(3, BLUE, "    ABORTING!    ");
    press_any_key();
    reset_progress();
    show_centred(dbutil_menu, 6);
    hide(progress_box);
    hide(notice_box);
    return result;
}

int cat_rebuild_file(DbSalvageReport* report)
{
    char rebuild_name[DATA_DIR_MAX + 16];
    cat_rebuild_name(rebuild_name, sizeof rebuild_name);

    // Every whole record, wherever damage left it; the header from the
    // catalogue's own fields. The indexes are made afterwards.
    DbSalvageReport found;
    if (db_salvage(catalogue_name, rebuild_name, cat_field_names, 0, found) != 1) {
        db_error_box();
        db_destroy(rebuild_name);
        return 0;
    }
    if (found.records == 0 && found.damaged()) {
        // Not one whole record in a data file that holds bytes (not a
        // catalogue at all?): an empty file is no repair of it.
        db_destroy(rebuild_name);
        db_error = 7;
        db_error_box();
        return 0;
    }
    if (report)
        *report = found;

    const std::string old_idx = file_of(catalogue_name, ".IDX");
    const std::string old_db = file_of(catalogue_name, ".DB");
    const std::string new_idx = file_of(rebuild_name, ".IDX");
    const std::string new_db = file_of(rebuild_name, ".DB");

    if (dos_exists(old_idx.c_str()) && dos_unlink(old_idx.c_str()) != 0) {
        // Nothing of the catalogue has changed yet.
        db_error = 15;
        db_error_box();
        db_destroy(rebuild_name);
        return 0;
    }
    if (dos_replace(new_db.c_str(), old_db.c_str()) != 0) {
        // The old data file is whole; the caller makes its index file again.
        db_error = 15;
        db_error_box();
        return -1;
    }
    if (dos_rename(new_idx.c_str(), old_idx.c_str()) != 0) {
        // The new data file is in place; the caller makes the index file again.
        db_error = 15;
        db_error_box();
        return -1;
    }
    return 1;
}

int util_rebuild_file()
{
    if (repair_check() != 0)
        return -1;
    reset_progress();
    show_centred(progress_box, 6);
    if (rebuild_box)
        win_show(rebuild_box, 5, 3, 1);
    beep_attention();
    for (;;) {
        const int k = key_wait();
        if (k == 'Y' || k == 'y') {
            hide(rebuild_box);
            break;
        }
        if (k == 'N' || k == 'n') {
            hide(rebuild_box);
            hide(progress_box);
            return 0;
        }
    }
    show_centred(notice_box, 14);
    beep_attention();
    progress_text(2, BLUE, "Attempting to build new file-");
    scr_show_now();

    DbSalvageReport found;
    const int rebuilt = cat_rebuild_file(&found);
    if (rebuilt == 1)
        progress_text(2, BLUE, "   New Data file constructed!   ");
    bool done = false;
    if (rebuilt != 0) {
        // After a failed switch-in (-1) a whole data file is in place but the
        // index file is gone: it is made again all the same, so that the
        // catalogue opens; the run still ends as aborted.
        progress_text(3, RED, "   Attempting to re-build Index-   ");
        scr_show_now();
        done = cat_remake_indexes() >= 0 && rebuilt == 1;
    }
    reset_progress();
    if (done && found.damaged())
        show_salvage(found);
    else
        progress_text(3, BLUE, done ? "ALL DONE!" : "ABORTING!");
    press_any_key();
    if (done)
        reset_progress();
    hide(progress_box);
    hide(notice_box);
    return !done ? -1 : found.damaged() ? 1 : 0;
}
