// The database utilities: a new index file, and a rebuilt data file.
#include "catalog/catalog.h"

#include <cstdio>
#include <string>

#include "errors/errors.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

// ---- File-local functions -----------------------------------------------------------

namespace {

constexpr const char* kPressAnyKey = "    -Press any key-    ";

// The interior cleared and the separator written again on row 4.
void reset_progress()
{
    win_clear(progress_box, nullptr, BLACK, WHITE, -1);
    // Two end characters and 38 between them make a rule 40 columns wide, starting at column 0.
    const std::string rule = "\xC3" + std::string(38, '\xC4') + "\xB4";
    win_print(progress_box, 0, 4, BLACK, WHITE, rule.c_str());
}

void show_centred(Window* w, int row)
{
    // Centres on an 80-column screen: a window 40 wide starts at column 20.
    win_show(w, 40 - w->width / 2, row, 1);
}

// The closing message of a utility and its key.
void finish(const char* text, int fg)
{
    // Clearing first removes the step texts, and clearing again after the key leaves the box empty
    // but still shown; the caller hides it.
    reset_progress();
    win_print(progress_box, -1, 3, fg, WHITE, text);
    win_print(progress_box, -1, 5, BLACK, WHITE, kPressAnyKey);
    key_wait();
    reset_progress();
}

// Reads keys until Y or N (either case); other keys are ignored.
bool yes_or_no()
{
    // There is no cancel key: Esc is passed over like the rest, so the loop ends only on an
    // answer.
    for (;;) {
        const int key = key_wait();
        if (key == 'Y' || key == 'y')
            return true;
        if (key == 'N' || key == 'n')
            return false;
    }
}

std::string name_in_data_dir(const char* base)
{
    // Returns a string by value, so the caller must keep it alive while using its c_str().
    return std::string(data_dir) + "\\" + base;
}

}  // namespace

// ---- Public functions -----------------------------------------------------------------

int cat_remake_indexes()
{
    // A return of 0 can also mean that the catalogue was created just now, so the steps below then
    // run on an empty one.
    if (cat_check() != 0)
        return -1;  // a missing catalogue has just been offered for creation
    DbHandle* db = db_open(catalogue_name);
    if (!db) {
        db_error_box();
        return -1;
    }
    // The new index file has to exist before cat_make_indexes defines the eleven indexes. On each
    // failure the error box comes before db_close, which could change db_error.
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
    return 0;
}

// Returns 1 when the new file is in place, 0 when the copy failed and the catalogue was not
// touched, and -1 when a rename failed.
int cat_rebuild_file()
{
    const std::string copy = name_in_data_dir("zelnor1");
    const std::string aside = name_in_data_dir("zelnor2");
    if (db_copy(catalogue_name, copy.c_str(), nullptr, 0) != 1) {
        db_error_box();
        db_destroy(copy.c_str());
        return 0;
    }
    // The old file is set aside rather than destroyed, so it can still be brought back if the next
    // rename fails.
    if (db_rename(catalogue_name, aside.c_str()) != 1) {
        db_error_box();
        db_destroy(copy.c_str());
        return -1;
    }
    if (db_rename(copy.c_str(), catalogue_name) != 1) {
        db_error_box();
        // Tries to give the old file its name back; the copy is left under zelnor1.
        db_rename(aside.c_str(), catalogue_name);
        return -1;
    }
    if (db_destroy(aside.c_str()) != 1)
        db_error_box();  // the new catalogue is in place; the old one stays aside
    return 1;
}

int util_new_indexes()
{
    if (cat_check() != 0)
        return -1;
    reset_progress();
    show_centred(progress_box, 6);
    show_centred(notice_box, 14);
    win_print(progress_box, -1, 2, BLUE, WHITE, "   -Building new Indexes-    ");
    const int result = cat_remake_indexes();
    if (result == 0)
        finish("    ALL DONE!    ", RED);
    else
        finish("    ABORTING!    ", BLUE);
    win_hide(dbutil_menu);
    show_centred(dbutil_menu, 6);
    win_hide(progress_box);
    win_hide(notice_box);
    return result;
}

int util_rebuild_file()
{
    if (cat_check() != 0)
        return -1;
    reset_progress();
    show_centred(progress_box, 6);
    win_show(rebuild_box, 5, 3, 1);
    beep_attention();
    const bool go = yes_or_no();
    win_hide(rebuild_box);
    // Answering N leaves before any file is copied or renamed, and returns 0, the same value as
    // success.
    if (!go) {
        win_hide(progress_box);
        return 0;
    }
    show_centred(notice_box, 14);
    beep_attention();
    win_print(progress_box, -1, 2, BLUE, WHITE, "Attempting to build new file-");
    // Stays -1 unless both steps succeed, so a failed copy or rename ends in "ABORTING!".
    int result = -1;
    if (cat_rebuild_file() == 1) {
        win_print(progress_box, -1, 2, BLUE, WHITE, "   New Data file constructed!   ");
        win_print(progress_box, -1, 3, RED, WHITE, "   Attempting to re-build Index-   ");
        // If this step fails, the rebuilt data file stays in place; the renames are not undone.
        result = cat_remake_indexes();
    }
    finish(result == 0 ? "ALL DONE!" : "ABORTING!", BLUE);
    win_hide(progress_box);
    win_hide(notice_box);
    return result;
}
