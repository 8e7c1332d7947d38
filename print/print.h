// Printing: the printer layer (printer types and their control sequences,
// byte output to LPT1 with ready checks, line and page counting, the abort
// key, the records-printed counter), diskette labels on the three label
// stocks, backup-set labels, the alignment test and the index reports.
//
// Every output function returns 0 on success and -1 when the user answered
// Esc at the not-ready dialog (or the abort key ended a job); callers stop
// their job on -1. Nothing here blocks for ever: a destination that fails or
// is full gives the not-ready dialog (Retry with Enter, cancel with Esc).
//
// Job boundaries: a print job ends (prn_end_job: a "|command" destination is
// closed so that the spooler prints it) when the program goes back to a menu.
// The menu entry points in browse/report_prompts.h, report_disk_listing,
// report_file_listing and label_print_scanned end their jobs themselves; a
// caller of label_print_disk or label_alignment outside them calls
// prn_end_job when it is done printing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DbHandle;
struct IndexHandle;

// ---- Printer types and control sequences ------------------------------------------

inline constexpr int prn_type_count = 4;   // printer_type 0..3
inline constexpr int prn_stock_count = 3;  // label_stock 0..2

// The twelve control sequences of one printer type and its display name.
// prn_puts sends a sequence with its terminating zero byte, so a sequence
// that must end in 00 (ESC "W" 0) is stored without it; an empty sequence
// sends the zero byte alone. Each sequence is at most 15 bytes.
struct PrinterCodes {
    const char* name;           // shown on the printer line
    const char* wide_on;        // double-width text on
    const char* wide_off;       // double-width off
    const char* condensed_on;   // condensed (small) text on
    const char* condensed_off;  // condensed off
    const char* bold_on;        // emphasised (double-strike) on
    const char* bold_off;       // emphasised off
    const char* underline_on;   // underline on
    const char* underline_off;  // underline off
    const char* reset;          // printer initialise
    const char* script_on;      // half-height script text on
    const char* script_off;     // half-height script off
    const char* tight_lines;    // line spacing 6/72 inch
};

// The sequences of printer types 0..3 (Epson, Brother, Tandy, Toshiba).
extern const PrinterCodes prn_printer_table[prn_type_count];

// The sequences installed by the last printer_select (type 0 before it).
extern PrinterCodes prn_codes;

// Display name of a printer type / label stock for the printer line
// ("Epson Compatible", ..., "Standard Label", "3.5 Disk Label",
// "5-1/4 Disk Label"); "" outside the range.
const char* prn_printer_name(int type);
const char* prn_stock_name(int stock);

// Installs a printer type and label stock: stores both in printer_type and
// label_stock (shell/shell_globals.h) and loads that type's sequences; a type
// outside 0..3 or a stock outside 0..2 installs type 0 with stock 0 instead.
// No file is written and nothing is drawn (printer_select does both).
void prn_install(int type, int stock);

// prn_install, then writes the settings file (settings_save) and redraws
// the printer line (show_printer_line). Called at start-up with the values
// read from the settings file and by the setup menus on every change.
void printer_select(int type, int stock);

// ---- Byte output ----------------------------------------------------------------

// Lines on the current page (from 1) and form feeds sent; both persist
// between jobs. Each layout resets them where it starts a page of its own.
extern int16_t line_no;
extern int16_t page_no;
// The line being formatted; prn_line sends it and empties it.
extern std::string line_buf;

// Waits until the printer takes bytes (status exactly 90h). An error bit
// (01h time-out, 08h I/O error, 20h out of paper) shows the not-ready dialog:
// Enter polls again, Esc gives -1. A busy printer is polled again (sleeping
// a little); Esc pressed meanwhile shows the not-ready dialog as well.
int prn_wait_ready();
// prn_wait_ready, then sends the byte. A send that reports an error bit did
// not reach the destination: the not-ready dialog comes up and the same byte
// is sent again after Enter, until it is taken or the user answers Esc.
int prn_putc(uint8_t byte);
// Every byte of text, then its terminating zero byte; stops at the first
// failure.
int prn_puts(std::string_view text);
// The byte count times (nothing for count below 1).
int prn_repeat(int count, uint8_t byte);
// Carriage return (0D) only.
int prn_cr();
// 0D 0A; line_no + 1; on reaching 60, prn_formfeed.
int prn_newline();
// 0C; line_no := 1; page_no + 1.
int prn_formfeed();
// prn_puts(line_buf), prn_newline, then empties line_buf (also on failure).
int prn_line();
// Formats into line_buf (replacing it) and sends it with prn_line.
int prn_linef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats and sends the text with prn_puts (no line end).
int prn_textf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the print job: a "|command" destination is closed so that it prints.
void prn_end_job();
// Whether the job under way holds labels: a label, a backup label or an
// alignment pattern was printed since the last prn_end_job. A rendered job
// (ZELNOR_LPT1=pdf:...) is laid out on label pages then, else on paper.
bool prn_job_has_labels();

// ---- Dialogs, abort and progress ------------------------------------------------------

// "Please Ready Your Printer .." at column 30, row 2 with an attention tone:
// 27 for Esc, 0 for Enter; other keys give the error tone.
int prn_ready_prompt();
// "Printer NOT READY .." at column 10, row 7 with the error tone: 0 for Enter
// (retry), -1 for Esc; other keys give the error tone.
int prn_not_ready();
// Without waiting: when a key is waiting it is read; Esc sends
// "-Aborted by user-" and a form feed and gives -1; any other key is
// discarded and 0 returned (also when no key is waiting).
int prn_check_abort();
// "Record(s) printed [%1c] %4d" centred on row 1 of count_box, the spinner
// character moving on by one each call.
void prn_progress(int count);
// Shows count_box at column 5, row 4 / hides it (nothing when not built).
void prn_count_show();
void prn_count_hide();

// ---- Diskette labels -----------------------------------------------------------------

// One label on the current stock. Stock 0 (mailing label): from the fields of
// the current record. Stocks 1 and 2: loads the disk record on which ix
// stands (cat_load) and lists a detail disk's files from the catalogue
// (walking Idex4); afterwards the buffers hold the last file record read with
// diskno, disktray and header ("H") restored. 0, or -1 when an output failed
// (the label is then unfinished).
int label_print_disk(DbHandle* db, IndexHandle* ix);

// The contents-list text of one directory entry of the diskette just read:
// "%s <DR>" with the name for a directory (attribute exactly 10h), otherwise
// "%s.%s" with the base name and the extension.
std::string label_entry_text(uint8_t attribute, const char* name, const char* base,
                             const char* ext);

// One label on stock 1 or 2 for the diskette just read, from the current
// record (filled by the cataloguing form) and the directory's entry texts in
// name order (label_entry_text of each entry of a "/F" reading of its root).
// Ends the print job. 0, or -1 when the user aborted (Esc at the not-ready
// dialog or the abort key) or an output failed.
int label_print_scanned(const std::vector<std::string>& entries);

// The top part of a 3.5-inch / 5.25-inch label from the current record; takes
// the label line count and returns the new one (-1 when an output failed).
int label_head_35(int count);
int label_head_525(int count);
// Pads the label to its stock's length and restores the print modes.
int label_tail_35(int count);
int label_tail_525(int count);

// The alignment pattern for the current stock (no ready prompt).
int label_alignment();

// One field of the backup-label form in backup_box (field 0..3, emptied
// before it is edited); returns the next field index: 4 or more means print,
// 90 cancel (Esc).
int backup_form_field(int field);
// The backup form: shows backup_box centred at row 4 and runs its fields in
// turn (emptying each before it is edited) until the form is done (Enter or
// Tab past the last field, Ctrl-D, Ctrl-P, Ctrl-W: 0, backup_box still shown)
// or cancelled (Esc: -1, backup_box hidden). Up on the first field goes to
// the last one.
int backup_form();
// The series of backup labels described by the form (disktitle, disktray,
// comment1, comment2), after the ready prompt (Esc: nothing printed).
int backup_labels();

// The label run of the Print Label Menu for the value already put into
// labeldate (ix = Idex5, keys_Idex5) or disktray (ix = Idex2, keys_Idex2);
// header is set to "H" here. Stock 0: the selection run in label mode (one
// mailing label per disk record). Stocks 1 and 2, without a ready prompt: one
// label per disk record whose key equals the value ("No match FOUND ..." when
// there is none), or per disk record of the index when the value is empty.
// The catalogue is open; ends the print job.
int label_run(DbHandle* db, IndexHandle* ix, char* const* keys);

// ---- Index reports ------------------------------------------------------------------

// Report styles of a run.
inline constexpr int REPORT_DETAIL = 1;        // disk block and its files
inline constexpr int REPORT_DISK_SUMMARY = 2;  // one line per disk
inline constexpr int REPORT_FILE_SUMMARY = 3;  // one line per file
inline constexpr int REPORT_FILE_COLUMNS = 4;  // only the file column lines
inline constexpr int REPORT_LABELS = 76;       // one mailing label per disk

// Centred above every header; set before a run.
extern std::string report_title;
// The selection value of the current run, or "ALL".
extern std::string criteria;

// The title line and the style's header block (style 1-4).
int report_header(int style);
// The two heading lines of a file list.
int report_file_heading();
// The current record as one line (or two for a long comment) of style 1-3.
int report_line(int style);
// Loads the current record through ix and prints it as a line of the run's
// style or (label mode) as a mailing label, breaking pages.
int report_record(DbHandle* db, IndexHandle* ix);

// The browser's "Entire Record" for the disk record on which ix stands: the
// disk block and, for a detail disk, its files found through ix2 / keys2
// (Idex1a with diskno, disktray, rec_type). Nothing is printed when ix does
// not stand on a disk record. Ready prompt first; ends the print job.
int report_disk_listing(DbHandle* db, IndexHandle* ix, char* const* keys,
                        IndexHandle* ix2, char* const* keys2);
// The browser's "Entire Record" in the file display, for the file record in
// the current buffers: ready prompt, "Disk# %3s     Tray# %3s   File type:
// %-13s", a rule, the file heading, the file's line and two empty lines.
// Ends the print job.
int report_file_listing();

// "Diskette Detail Listing" for the disk in diskno / disktray: ready prompt,
// the disk block, the file heading and its files through idex1a (or "No
// match FOUND ..." when the disk is not on file), "End of 'DETAIL'"; every
// way out ends with a form feed. report_title is set by the caller.
int report_detail(DbHandle* db, IndexHandle* idex1, char* const* keys1,
                  IndexHandle* idex1a, char* const* keys1a);
// A summary listing of the records whose selection field (the buffer
// keys[selection_field], holding the value as typed) starts with that value,
// letter case ignored, in index order; ready prompt first, "-End of report-"
// last. An empty value runs report_select over every record of the kind
// ("ALL"). kind is put into keys[kind_field]'s buffer. Every report_summary
// of the Reports Menu passes selection field 0 and kind field 1.
int report_summary(DbHandle* db, IndexHandle* ix, char* const* keys, const char* kind,
                   int style, int selection_field, int kind_field);
// A run over all records of the kind (empty selection value) or over the
// records whose key equals the value, as report or (style 76) as mailing
// labels; ready prompt first, a form feed last. 0, or -1 when the user
// aborted or an output failed.
int report_select(DbHandle* db, IndexHandle* ix, char* const* keys, const char* kind,
                  int style, int selection_field, int kind_field);
