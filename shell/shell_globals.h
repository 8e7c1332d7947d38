// What the shell owns for the whole run and shares with the feature folders:
// the windows and menus built once at start-up, the settings (kept equal to
// the settings file zelnr.ini), and the small screen helpers every task uses.
// Declarations only; the shell defines them.
//
// Every window is created hidden by build_screens (its fixed texts written by
// fill_fixed_windows) and lives until the program ends; a task shows and hides
// the ones it uses but never frees them. All handles are null before
// build_screens.
//
// The shell is linked into every program as object files (not picked from an
// archive), so these names are always defined: a test must not define
// stand-ins of its own for them.
#pragma once

#include <cstdint>

#include "screen/screen.h"

// ---- Shared windows and menus -----------------------------------------------------

extern Window* main_menu;       // " Zelnor Main "
extern Window* selection_menu;  // " Item Selection Criteria " (Thumb thru)
extern Window* dbutil_menu;     // " Database Utilities Zelnor "
extern Window* labels_menu;     // " Print Label Menu "
extern Window* reports_menu;    // " Reports Menu "
extern Window* bottom_bar;      // 80 x 3 at (0, 22): product line, clock
extern Window* desk;            // 80 x 21 at (0, 1): star pattern, printer line, data path
extern Window* progress_box;    // 41 x 8: utilities' running messages, progress_record
extern Window* notice_box;      // 24 x 4: "IMPORTANT!" / "Do NOT Interrupt!"
extern Window* criteria_box;    // 65 x 6: " Report Selection Criteria "
extern Window* rebuild_box;     // 55 x 12: the rebuild warning
extern Window* count_box;       // 31 x 6: "Record(s) printed"
extern Window* confirm_box;     // 40 x 10: the create / destroy warning
extern Window* label_form;      // 64 x 8: " Diskette Cataloging Information "
extern Window* detail_box;      // 76 x 6: file heading and detail reading
extern Window* diskinfo_box;    // 65 x 9: " Disk Information "
extern Window* comment_box;     // 65 x 3: " Comments "
extern Window* backup_box;      // 70 x 6: " Backup Label Info "
extern Window* header_box;      // 80 x 4: the browser's heading

// The live clock in bottom_bar's top frame row (null while it is stopped).
extern Clock* main_clock;

// ---- Settings (zelnr.ini) ------------------------------------------------------------

inline constexpr int DATA_DIR_MAX = 65;  // characters of data_dir

// The data directory, no trailing backslash ("C:" for a root): where the
// catalogue lives.
extern char data_dir[DATA_DIR_MAX + 1];
// data_dir + "\zelnor": the catalogue's database name (".DB" / ".IDX" added
// by the engine).
extern char catalogue_name[DATA_DIR_MAX + 8];
// Full name of the settings file: the start directory + "\zelnr.ini".
extern char settings_path[DATA_DIR_MAX + 12];
// Printer type 0..3 (Epson, Brother, Tandy, Toshiba) and label stock 0..2
// (mailing label, 3.5-inch, 5.25-inch disk label).
extern int printer_type;
extern int label_stock;

// Start-up state: the current drive when the program started (1 = A:) and
// the number of logical drives.
extern int start_drive_no;
extern int logical_drives;

// Writes the settings file from data_dir, printer_type and label_stock
// ("%s %i %i", no line end), replacing the old file safely (the new text is
// written beside it, flushed and renamed over it). A file that cannot be
// written ends the program ("Error in write file ...", exit code -1).
void settings_save();

// Reads the settings file (created with defaults when missing), sets the
// globals above, selects the printer and draws the data-path bar.
void settings_load();

// The "Set new path for database" dialog.
void path_change();

// Makes every missing level of a DOS path ("C:\DATA\CAT" makes C:\DATA, then
// C:\DATA\CAT). 0, or -1 after the error tone and message of make_dir.
int make_path(const char* path);
// Enters the directory or creates it; 0, or -1 with "Path not
// found/Unable to create directory ..." shown and a key read.
int make_dir(const char* dir);

// ---- Screen helpers -------------------------------------------------------------------

// Repaints the title bar (row 0) and writes the printer line into desk's top
// frame row: " Selected printer is <name> " and " Label= <stock> ".
void show_printer_line();

// Refreshes today (catalog/catalog.h) from the system date and writes the
// data-path bar and the date into desk's bottom frame row.
void show_data_path();

// "No match FOUND ... Press any key" on the message line (bottom_bar hidden
// meanwhile), with the error tone; waits for a key.
void no_match();

// The engine's progress callback: "[%c] Processing Record %7ld" centred on
// row 5 of progress_box with a turning spinner.
void progress_record(int32_t record_number);

// The create / destroy warning: shows confirm_box centred at row 5 and reads
// keys until Ctrl-D or Esc (any other key gives the error tone). Ctrl-D runs
// action (if any) while the box is still shown and returns true; Esc returns
// false. The box is hidden on the way out.
bool confirm_dialog(void (*action)());
