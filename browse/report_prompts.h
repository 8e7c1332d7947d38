// The report and label selection prompts ("Report Selection Criteria"), and
// the menu actions of the Reports Menu and the Print Label Menu that ask them
// and start the listings and label runs.
#pragma once

// ---- The prompts --------------------------------------------------------------------
//
// Each prompt shows criteria_box centred at row 11 (bottom_bar hidden), puts
// its question on the message line and edits one field at screen column 39,
// row 13 (template "[___]" from column 38). buf must hold at least the
// prompt's width + 1 bytes; it is emptied first. 0 when the user accepted the
// text (Enter, Tab, an arrow key, Ctrl-D, Ctrl-P, Ctrl-W, F1: buf holds it,
// possibly empty), -1 for Esc (buf then holds whatever was typed and must not
// be used as a selection). criteria_box is hidden again and bottom_bar shown
// at (0, 22) on the way out.

// Tray number: 3 characters, digits and "-"; the caller gives the question
// ("Enter tray number ... ", "Enter starting tray number ...", ...).
int prompt_tray(char* buf, const char* message);
// "Enter starting disk number ... ": 3 characters, digits and "-".
int prompt_disk(char* buf);
// "Enter Filename to search for ... BLANK selects ALL": 12 characters.
int prompt_filename(char* buf);
// "Enter 'CATEGORY' ... BLANK selects ALL": 15 characters.
int prompt_category(char* buf);
// "Enter 'SUBJECT' ... BLANK selects ALL": 15 characters.
int prompt_subject(char* buf);
// "Enter 'TITLE' ...  BLANK selects ALL": 30 characters.
int prompt_title(char* buf);
// "Enter 'DATE' of labels to print ie., <MO/DA/YR> ... BLANK selects ALL":
// 8 characters. An empty answer or one of 8 characters is accepted; a shorter
// one gives the error tone and "Invalid date ... Must be in the form of
// <MO/DA/YR>.. Press any key", a key, and the question again.
int prompt_date(char* buf);

// ---- Menu actions (called by the shell with the catalogue closed) ---------------------

// Reports Menu items, by menu index: 0 "Diskette Detail Listing", 1 "Tray
// Index Summary", 2 "Filename Index Listing/search", 3 "Category Index
// Listing/search", 4 "Subject Index Listing/search", 5 "Title Index
// Listing/search". Checks the catalogue (offering to create it; the error
// tone when it is not available), opens it, asks the item's prompt(s), runs
// the listing unless cancelled, closes the catalogue. Other indexes: nothing.
void report_menu_item(int item);

// Print Label Menu items, by menu index: 0 "Cataloged Diskette Labels by
// DATE", 1 "Cataloged Diskette Labels by TRAY" (both with the catalogue as
// above), 2 "Backup Diskette Labels" (the backup form in backup_box and the
// series), 3 "Print Label Alignment" (ready prompt, then the pattern).
// Other indexes: nothing.
void label_menu_item(int item);
