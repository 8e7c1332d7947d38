// The program-wide safety nets: Ctrl-C / Ctrl-Break capture, the critical-error
// prompt (Abort, Retry, Ignore) on the message line, and the database error box
// that shows the engine's db_error as text. Also the out-of-memory stop that
// every module uses when a window it cannot do without cannot be made.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// ---- Texts --------------------------------------------------------------------

// The text the error box shows for an engine error code: "Unknown Error.. "
// for 0, db_error_text's row (dbengine/db.h) for 1..24, "Unknown internal
// error .." for any other value. The
// code is taken as an unsigned 16-bit number, so -1 is unknown too.
std::string_view db_error_box_text(int code);
// The box's text when a change failed because the disk was full (db_disk_full).
inline constexpr const char* db_disk_full_text = "DISK FULL .. the change was not stored";
inline constexpr std::string_view db_error_unknown = "Unknown internal error ..";
// The second line of the box of db_error 23 (another program holds the
// catalogue: it lets go when it is back at its main menu).
inline constexpr std::string_view db_error_in_use_hint = "Try again once it is back at its main menu";

// The message-line text of each DOS critical-error code 0..12; the choice
// "\xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3" follows it on the line.
inline constexpr std::array<std::string_view, 13> crit_error_text = {{
    /* 0 */ "Write protect error... Please correct, ",
    /* 1 */ "Unknown unit... Please correct, ",
    /* 2 */ "Drive not ready... Please correct, ",
    /* 3 */ "Unknown command... ",
    /* 4 */ "Data error (Bad CRC)... Check disk, ",
    /* 5 */ "Bad request structure length... ",
    /* 6 */ "Seek error... Check disk, ",
    /* 7 */ "Unknown media type... Disk formatted?, ",
    /* 8 */ "Sector not found... Please correct, ",
    /* 9 */ "Printer out of paper... Please correct, ",
    /* 10 */ "Write fault... Check disk, ",
    /* 11 */ "Read fault... Check disk, ",
    /* 12 */ "General failure... Please correct,",
}};
inline constexpr std::string_view crit_choice_text = "\xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3";

// ---- Ctrl-C / Ctrl-Break ----------------------------------------------------------

// Installs the break capture (and the platform's signal handling: hang-up and
// termination become a quit request, SIGINT/SIGQUIT/SIGPIPE are ignored).
// Called once, first thing at start-up, before the screen starts. If the
// capture cannot be installed the user is asked on the console whether to go
// on; "N" ends the program with exit code 0. Returns 0.
int ctrl_c_install();

// What a Ctrl-C or Ctrl-Break does for the whole run: rings the console bell,
// nothing else. The keyboard layer reports the break key here.
void ctrl_c_handler();

// ---- Critical errors -------------------------------------------------------------

// Registers crit_handler with the platform's critical-error hook. Returns 0.
int crit_install();

// Asks Abort, Retry or Ignore on the message line for a DOS critical error and
// returns the answer (CRIT_ABORT, CRIT_RETRY, CRIT_IGNORE of platform/dos.h).
// Codes above 12 leave the message line as it is. Retry takes bottom_bar off
// the screen and blanks rows 22-24; Ignore leaves the message standing; Abort
// detaches the clock, gives the terminal back and says "Abnormal termination
// ..." before the platform ends the program (databases closed first). Any
// other key is ignored. A quit request (hang-up, termination) answers Abort.
int crit_handler(int device_word, int error_code, const char* device_name);

// ---- Database error box ----------------------------------------------------------

// Rings the bell twice and shows db_error's text in a red box at column 10,
// row 4, until a key is pressed; then the box is gone again. For db_error 23
// the box is a row taller and says what to do (db_error_in_use_hint) below
// the text. Changes neither db_error nor any database. No memory for the box
// ends the program through fatal_no_memory.
void db_error_box();

// ---- Out of memory ----------------------------------------------------------------

// Gives the terminal back, prints "\n\nNot enough memory\n" on the console and
// ends the program with exit code -1 (databases closed by the exit hooks).
[[noreturn]] void fatal_no_memory();
