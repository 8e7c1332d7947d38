// Video start and end, the colour names, straight-to-screen output and the cursor.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "screen/scr_internal.h"

// ---- Geometry and colour names --------------------------------------------------------

int screen_cols = VIDEO_COLS;
int screen_rows = VIDEO_ROWS;
int page_bytes = VIDEO_COLS * VIDEO_ROWS * 2;
// The page and geometry have values before vid_init runs, and vid_init assigns them again once the
// display is open.
VidCell* video_page = video_text_page();
int mono = 0;
int video_mode_found = 0;

uint8_t BLACK = 0, BLUE = 1, GREEN = 2, CYAN = 3, RED = 4, MAGENTA = 5, BROWN = 6,
        LIGHTGRAY = 7;
uint8_t DARKGRAY = 8, LIGHTBLUE = 9, LIGHTGREEN = 10, LIGHTCYAN = 11, LIGHTRED = 12,
        LIGHTMAGENTA = 13;
uint8_t YELLOW = 14, WHITE = 15, BLINK = 128;

// ---- File-local state and functions -----------------------------------------------------

namespace {

// Tracks whether the cursor is hidden, so that cursor_hide can report a repeated call.
bool cursor_hidden = false;

// The colour names of a display: colour numbers, or their monochrome stand-ins.
void set_colour_names(bool monochrome) {
    // Listed in colour number order, because the loop uses the index as the value.
    uint8_t* const names[16] = {&BLACK,    &BLUE,      &GREEN,      &CYAN,
                                &RED,      &MAGENTA,   &BROWN,      &LIGHTGRAY,
                                &DARKGRAY, &LIGHTBLUE, &LIGHTGREEN, &LIGHTCYAN,
                                &LIGHTRED, &LIGHTMAGENTA, &YELLOW,  &WHITE};
    for (int i = 0; i < 16; ++i) {
        uint8_t value = uint8_t(i);
        // Applies to later reads only: a record that copied a name before vid_init keeps the
        // colour number. BLUE on WHITE is attribute 1 + 16 x 15 = 241 in colour and 240 in mono.
        if (monochrome) value = i < 7 ? 0 : i < 15 ? 7 : 15;
        *names[i] = value;
    }
    BLINK = 128;
}

void print_at(int col, int row, uint8_t attr, const char* text) {
    const int len = int(std::strlen(text));
    // On 80 columns a text of 10 starts at column 35. A text of 84 starts at -2, so scr_store
    // drops two characters at each end.
    if (col == -1) col = (screen_cols - len) / 2;
    for (int i = 0; i < len; ++i) scr_store(col + i, row, uint8_t(text[i]), attr);
}

}  // namespace

// ---- Internal ---------------------------------------------------------------------------

void scr_store(int col, int row, uint8_t ch, uint8_t attr) {
    // The column needs its own check: without it, column 80 of an 80-column screen would land in
    // column 0 of the next row.
    if (col < 0 || row < 0 || col >= screen_cols || row >= screen_rows) return;
    VidCell& c = video_page[row * screen_cols + col];
    c.ch = ch;
    c.attr = attr;
}

// ---- Video ------------------------------------------------------------------------------

int vid_init() {
    const int mode = video_open();
    // Leaves before any global is changed, so geometry and colour names keep their earlier values
    // on failure.
    if (mode < 0) return -1;
    video_page = video_text_page();
    screen_cols = VIDEO_COLS;
    screen_rows = VIDEO_ROWS;
    page_bytes = screen_cols * screen_rows * 2;
    mono = mode == 7 ? 1 : 0;
    video_mode_found = mode;
    // Must follow the mode test, since the names depend on mono; drawing done earlier would use
    // the colour numbers.
    set_colour_names(mono != 0);
    video_blink(true);
    // The flag is reset together with the visible cursor, so the first cursor_hide after a restart
    // takes effect.
    cursor_hidden = false;
    video_cursor_show(true);
    return mode;
}

void vid_restore() {
    // Blinking and the cursor are put back while the video back end is still open; closing comes
    // last.
    video_blink(true);
    video_cursor_show(true);
    cursor_hidden = false;
    video_close();
}

void vid_blink(int on) { video_blink(on != 0); }

// ---- Straight-to-screen output ------------------------------------------------------------

void scr_clear(int fg, int bg) {
    const uint8_t attr = scr_attr(fg, bg);
    for (int i = 0; i < screen_cols * screen_rows; ++i) video_page[i] = VidCell{0x20, attr};
}

void scr_show_now() { video_flush(); }

void scr_show_progress() {
    constexpr int progress_interval_ms = 100;
    video_flush_every(progress_interval_ms);
}

void scr_print(int col, int row, int fg, int bg, const char* text) {
    if (text) print_at(col, row, scr_attr(fg, bg), text);
}

void scr_printf(int col, int row, int fg, int bg, const char* format, ...) {
    char buffer[SCR_FORMAT_BYTES];
    va_list ap;
    va_start(ap, format);
    // Formatting stops at 265 characters, before any centring, so column -1 centres the shortened
    // text.
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    print_at(col, row, scr_attr(fg, bg), buffer);
}

void scr_putc(int col, int row, int fg, int bg, int ch) {
    if (col == -1) col = (screen_cols - 1) / 2;
    scr_store(col, row, uint8_t(ch), scr_attr(fg, bg));
}

// ---- Cursor -----------------------------------------------------------------------------

int cursor_hide() {
    // Hides are not counted: one cursor_restore undoes any number of them. A -1 tells the caller
    // that the cursor was already hidden before its call.
    if (cursor_hidden) return -1;
    cursor_hidden = true;
    video_cursor_show(false);
    return 0;
}

void cursor_restore() {
    cursor_hidden = false;
    video_cursor_show(true);
}

void cursor_goto(int col, int row) { video_cursor(col, row); }
