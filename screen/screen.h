// The screen library: the text page and its colours, overlapping windows with
// shadows and frames, scroll buffers, the on-screen clock, the keyboard, menus,
// the message line, tones, the one-line field editor and bracketed form fields.
//
// Coordinates are column first and 0-based on the screen and in windows
// (field_edit, field_show and form_field count from 1). An attribute is
// foreground + 16 x background. Colour arguments are ints so that -1 can mean
// "take it from the record"; characters are CP437 bytes. Writes outside the
// screen, a window or a buffer are clipped, never stored past the cells.
//
// Everything draws into the text page (video_page); the platform shows the
// page's changes whenever the program waits (a key read, a delay, a tone).
#pragma once

#include <cstdint>

#include "platform/video.h"

// ---- Video: geometry and colour names ----------------------------------------------

// Set by vid_init. screen_cols x screen_rows cells of video_page; page_bytes
// = 2 x cells; mono is 1 in video mode 7 (a terminal without colours).
extern int screen_cols;
extern int screen_rows;
extern int page_bytes;
extern VidCell* video_page;
extern int mono;
extern int video_mode_found;  // the mode vid_init found (3 or 7)

// The colour names, set by vid_init. Colour: BLACK 0 ... WHITE 15. Mono: BLACK
// through BROWN are 0, LIGHTGRAY through YELLOW (with DARKGRAY) are 7, WHITE
// is 15. BLINK is 128 in both.
extern uint8_t BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY;
extern uint8_t DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA;
extern uint8_t YELLOW, WHITE, BLINK;

// Starts the video back end (platform/video.h), sets the geometry and colour
// names, takes blinking as on. Returns the video mode (3 or 7), or -1 when
// the display cannot be used (no terminal, unusable TERM); nothing is drawn then.
int vid_init();
// Gives the screen back as it was at start (the terminal is restored).
void vid_restore();
// 1 makes attribute bit 7 blink, 0 makes it select bright backgrounds.
void vid_blink(int on);

// ---- Straight-to-screen output (ignores windows and the owner map) ---------------------

// Every cell of the screen becomes a blank in fg + 16 x bg.
void scr_clear(int fg, int bg);
// Text at (col, row); col -1 centres ((screen_cols - length) / 2). Clipped at
// the right edge. The formatted form formats into a 266-byte buffer first.
void scr_print(int col, int row, int fg, int bg, const char* text);
void scr_printf(int col, int row, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// One character; col -1 centres ((screen_cols - 1) / 2).
void scr_putc(int col, int row, int fg, int bg, int ch);

// What was drawn reaches the terminal at the next wait for a key, a tone or a
// delay. Long work that waits for none shows it itself: scr_show_now before it
// starts (its boxes and notices), scr_show_progress at each of its steps (at
// most every 100 ms, so the counters move at little cost).
void scr_show_now();
void scr_show_progress();

// Hides the cursor: 0, or -1 when it is already hidden.
int cursor_hide();
// Shows the cursor again (the remembered shape, or the one found at start).
void cursor_restore();
// Hardware cursor to a screen cell.
void cursor_goto(int col, int row);

// ---- Windows --------------------------------------------------------------------------

// Colour records belong to the caller (usually static); a window only points
// at them and writes the values it used back into them.
struct ColorPair {
    int fg = 0;
    int bg = 0;
};
// Shadow: corner 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right.
struct ShadowSpec {
    int corner = 0;
    int attr = 0;
    int ch = 0;
};
// Frame: colours and styles ('D' double, 'S' single, any other character is
// drawn itself; compared without regard to case).
struct FrameSpec {
    int fg = 0;
    int bg = 0;
    int hstyle = 0;
    int vstyle = 0;
};

struct VBuffer;
struct MenuDef;

// A rectangular buffer of cells with a place on the screen and in the stack.
struct Window {
    VidCell* cells = nullptr;       // width x height, row by row; all zero when created
    int width = 0, height = 0;      // full size, frame and shadow included
    int left = 0, top = 0;          // outer edge while shown
    int right = 0, bottom = 0;      // left + width - 1, top + height - 1
    int screen_offset = 0;          // (top x screen_cols + left) x 2
    int level = 0;                  // 0 hidden, 1 top, larger deeper, 255 background
    int slot = 0;                   // 1..254; the owner id in the owner map
    int interior_col = 0;           // first interior cell, counted from the outer edge
    int interior_row = 0;
    int interior_width = 0, interior_height = 0;
    int cursor_col = 0, cursor_row = 0;  // last win_cursor (menus: bar column, item)
    ColorPair* colors = nullptr;    // linked by win_clear
    FrameSpec* frame = nullptr;     // linked by win_border
    ShadowSpec* shadow = nullptr;   // linked by win_shadow
    VBuffer* viewport = nullptr;    // scroll buffer shown in the interior
    MenuDef* menu = nullptr;        // set by menu_create
};

inline constexpr int WIN_SLOTS = 254;   // live windows (and scroll buffers) at once
inline constexpr int OWNER_COLS = 132;  // owner map size: the largest screen
inline constexpr int OWNER_ROWS = 50;

// Creates a hidden window of width x height zero cells; the interior is the
// whole window. Returns its slot 1..254 (the lowest free one) and sets win;
// -1 when the record cannot be allocated, -2 when the cells cannot (nothing is
// left behind), -3 when all 254 slots are taken. Sizes below 1 give -2.
int win_create(Window*& win, int width, int height);
// Hides the window (unless it is the background), empties its slot, unlinks its
// scroll buffer (which stays), releases it and sets win to null. Null: nothing.
void win_free(Window*& win);
// Frees every window and scroll buffer and empties the stack (tests, exit).
void win_free_all();
// Shows the window with its top-left at (col, row) at stack level level
// (1 top ... 254, 255 the background). col -1 / row -1 centre it. Returns 0,
// or -1 when it is already shown (or level is outside 1..255).
int win_show(Window* win, int col, int row, int level);
// Hides the window, redrawing what lies below. 0, or -1 when it is not shown.
int win_hide(Window* win);
// Copies the window's cells (all rows, or one row counted from the outer
// edge) to the screen where the window owns the cell. A hidden window: nothing.
void win_refresh(Window* win);
void win_refresh_row(Window* win, int row);
// Every interior cell becomes ch (-1 blank) in fg + 16 x bg; -1 colours come
// from colors (or from the linked ColorPair when colors is null); a given
// record is linked; the values used are written back into the linked record.
void win_clear(Window* win, ColorPair* colors, int fg, int bg, int ch);
// Sets the attribute of every interior cell (characters kept) and stores fg
// and bg into the linked ColorPair (when there is one).
void win_colors(Window* win, int fg, int bg);
// With a viewport: moves the view lines rows (clamped) and returns the new
// top row. Otherwise scrolls the interior up (lines > 0) or down, blanking the
// freed rows in fg + 16 x bg, and returns 0.
int win_scroll(Window* win, int lines, int fg, int bg);
// Gives the window a shadow at corner in attribute attr of character ch
// (-1 corner or attr: from the record; ch -1: blank; null record: the linked
// one). The interior shrinks by one row and one column. Give it before the frame.
void win_shadow(Window* win, ShadowSpec* shadow, int corner, int attr, int ch);
// Frames the window (within any shadow); -1 styles or colours come from the
// record (null: the linked one). The interior becomes the inside of the frame.
void win_border(Window* win, FrameSpec* frame, int hstyle, int vstyle, int fg, int bg);
// Text into the window's cells at (col, row) from the outer edge; col -1
// centres ((width - length) / 2), row -1 gives (height - 1) / 2. Clipped at
// the window's edge. A shown window has that row refreshed.
void win_print(Window* win, int col, int row, int fg, int bg, const char* text);
void win_printf(Window* win, int col, int row, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// One character; col -1 gives (width - 1) / 2.
void win_putc(Window* win, int col, int row, int fg, int bg, int ch);
// Remembers (col, row) of the interior and, when shown, puts the hardware
// cursor there.
void win_cursor(Window* win, int col, int row);

// Creates the background window (screen size; an existing one is freed
// first), copies the page into it and shows it at (0, 0), level 255. Returns
// the number of cells copied, or a negative win_create result.
int scr_capture();

// Inspection of the window manager (tests and diagnostics).
int win_depth();                    // levels in use
Window* win_stack(int level);       // window at a level (null when empty)
Window* win_background();           // the background window or null
int win_owner(int col, int row);    // owner-map slot of a screen cell (0: none)

// ---- Scroll buffers -------------------------------------------------------------------

// Teletype rules of vbuf_putc (a static record of the caller).
struct VBufMode {
    int literal = 0;         // non-zero: every character stored unchanged
    int tab_blanks = 0;      // blanks for a tab (0: stored as a glyph)
    int newline_mode = 0;    // 0, 2, 6 or 8 (see vbuf_putc)
    int backspace_key = 0;   // 5300h: backspace leaves a blank
    int letter_case = 0;     // 21 upper case, 22 lower case
    int glyph[33] = {};      // per control character 0..31 and DEL: non-zero stores it
};

// A large off-screen cell buffer seen through a window's interior.
struct VBuffer {
    VidCell* cells = nullptr;     // width x height
    int width = 0, height = 0;
    int view_col = 0, view_row = 0;
    int slot = 0;                 // 1..254 in the buffer table
    ColorPair* colors = nullptr;  // set by vbuf_fill
    Window* window = nullptr;     // set by vbuf_view
    int cur_col = 0, cur_row = 0; // teletype cursor
    VBufMode* mode = nullptr;     // must be set before vbuf_putc
};

// As win_create: slot 1..254, -1 record, -2 cells, -3 no slot.
int vbuf_create(VBuffer*& vbuf, int width, int height);
// Releases the buffer, clears the viewing window's link, sets vbuf to null.
void vbuf_free(VBuffer*& vbuf);
// Every cell becomes ch (-1 blank) in fg + 16 x bg; -1 colours from colors
// (linked), or from the buffer's record.
void vbuf_fill(VBuffer* vbuf, ColorPair* colors, int fg, int bg, int ch);
// Links buffer and window, sets the view origin and copies the visible part
// into the interior; refreshes a shown window.
void vbuf_view(Window* win, VBuffer* vbuf, int col, int row);
// Teletype output at the buffer's cursor under its VBufMode. 0, or -1 when the
// character was not placed (cursor outside, line end rules, no mode).
int vbuf_putc(VBuffer* vbuf, int fg, int bg, int ch);
// One vbuf_putc per character, stopping at the first -1 (returned).
int vbuf_print(VBuffer* vbuf, int fg, int bg, const char* text);
int vbuf_printf(VBuffer* vbuf, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// ---- Clock ----------------------------------------------------------------------------

struct Clock;
using ClockCallback = void (*)(Clock* clock);

// A live clock: eight cells "HH:MM:SS" (from the BIOS tick count) at (col,
// row) of the window, redrawn at every tick while the program waits, on the
// screen only where the window is shown. callback null: the library's own
// clock painter. Returns the callback slot 0..2, or -1 (no memory, or all
// three slots taken; clock stays null).
int clock_attach(Window* win, Clock*& clock, int col, int row, int fg, int bg,
                 ClockCallback callback);
// Stops and releases the clock; sets clock to null.
void clock_detach(Clock*& clock);
// Paints every attached clock now (what a timer tick does).
void clock_tick();
// The time of a tick count as "HH:MM:SS" (the clock's formula) into out[9].
void clock_format(uint32_t ticks, char out[9]);

// ---- Keyboard -------------------------------------------------------------------------

// key_wait codes: characters as themselves, Ctrl-Z -1, extended keys minus
// their scan code.
enum : int {
    KC_CTRL_Z = -1,
    KC_F1 = -59, KC_F2 = -60, KC_F3 = -61, KC_F4 = -62, KC_F5 = -63,
    KC_F6 = -64, KC_F7 = -65, KC_F8 = -66, KC_F9 = -67, KC_F10 = -68,
    KC_HOME = -71, KC_UP = -72, KC_PGUP = -73, KC_LEFT = -75, KC_RIGHT = -77,
    KC_END = -79, KC_DOWN = -80, KC_PGDN = -81, KC_INS = -82, KC_DEL = -83,
    KC_ALT_H = -35,
    KC_NOT_IN_CODE_PAGE = -(KBD_NOT_IN_CODE_PAGE >> 8),  // a typed character CP437 lacks
    KC_BACKSPACE = 8, KC_TAB = 9, KC_ENTER = 13, KC_ESC = 27,
};
// key_read words: scan code x 256 + character.
enum : uint16_t {
    KW_ENTER = 0x1C0D, KW_ESC = 0x011B, KW_TAB = 0x0F09, KW_BACKSPACE = 0x0E08,
    KW_HOME = 0x4700, KW_END = 0x4F00, KW_UP = 0x4800, KW_DOWN = 0x5000,
    KW_LEFT = 0x4B00, KW_RIGHT = 0x4D00, KW_PGUP = 0x4900, KW_PGDN = 0x5100,
    KW_INS = 0x5200, KW_DEL = 0x5300, KW_F1 = 0x3B00, KW_F10 = 0x4400,
    KW_CTRL_C = 0x2E03, KW_CTRL_Z = 0x2C1A,
};

// Waits for a key and returns its code (see KC_*). Ctrl-C is swallowed: the
// break hook runs (by default the console bell) and the wait goes on.
int key_wait();
// Waits for a key and returns its BIOS key word. Ctrl-C as in key_wait.
uint16_t key_read();
// True when a key is waiting (never blocks).
bool key_poll();
// Drops the keys typed ahead: a message shown after long work is answered
// only by a key pressed once it is there.
void key_discard();
// What Ctrl-C does inside key_wait / key_read (null: the console bell).
void key_set_break_hook(void (*hook)());

// ---- Menus ----------------------------------------------------------------------------

struct MenuColors {
    int item_fg = 0, item_bg = 0;
    int hot_fg = -1;              // -1: hot letters are not coloured
    int bar_fg = 0, bar_bg = 0;
};

// Key words of a menu; exit_keys is a 0-terminated list (null: none).
struct MenuKeys {
    uint16_t first = 0, last = 0, up = 0, down = 0, choose = 0;
    uint16_t page_up = 0, page_down = 0;
    uint16_t callback_a_key = 0, callback_b_key = 0;
    const uint16_t* exit_keys = nullptr;
};

// The key bindings every menu of the program uses.
inline constexpr MenuKeys menu_keys_program = {
    0x4700, 0x4F00, 0x4800, 0x5000, 0x1C0D, 0x001B, 0x4900, 0x5100, 0, nullptr};

// A static menu definition of the calling module.
struct MenuDef {
    const MenuColors* colors = nullptr;
    FrameSpec* frame = nullptr;      // null: no frame
    ShadowSpec* shadow = nullptr;    // null: no shadow
    const MenuKeys* keys = nullptr;
    int title_fg = 0, title_bg = 0;
    int title_col = -1;              // -1 centres
    const char* title = nullptr;
    int fill = ' ';
    const char* const* items = nullptr;  // null-terminated
    int last = 0;                    // set by menu_create
    int rows = 0;                    // set by menu_create
    const int* hot = nullptr;        // hot-letter position per item (-1: none), or null
};

// A menu with its title centred in the top frame and blank fill, as every
// menu of the program has.
inline MenuDef menu_define(const MenuColors* colors, FrameSpec* frame, ShadowSpec* shadow,
                           const MenuKeys* keys, int title_fg, int title_bg, const char* title,
                           const char* const* items, const int* hot) {
    MenuDef d;
    d.colors = colors;
    d.frame = frame;
    d.shadow = shadow;
    d.keys = keys;
    d.title_fg = title_fg;
    d.title_bg = title_bg;
    d.title_col = -1;
    d.title = title;
    d.fill = ' ';
    d.items = items;
    d.hot = hot;
    return d;
}

// Hooks of the callback keys: (menu window, key word).
using MenuHook = void (*)(Window* win, uint16_t key);
void menu_set_hooks(MenuHook a, MenuHook b);

// Builds the menu's window (hidden) from def; width / height 0 fit the items.
// vbuf is null (no scrolling menus). Returns 0 or win_create's -1 / -2 / -3.
int menu_create(Window*& win, MenuDef* def, VBuffer* vbuf, int width, int height);
// Runs the selection loop: the chosen item's index, -1 for an exit key; a
// menu without hot positions returns an unbound key's word itself.
int menu_select(Window* win);
// Moves the bar to item; returns item, or -1 when win is not a menu.
int menu_bar(Window* win, int item);

// ---- Message line and tones -----------------------------------------------------------

// Draws the three-row message box on rows 22-24 straight on the screen, text
// from column 1 of row 23. msg_line(" ") clears it.
void msg_line(const char* text);
// Sounds frequency Hz for duration ms (at least 75 ms; 0 Hz only waits).
void tone(int frequency, int duration);
// Waits duration milliseconds (sleeping; the clock keeps running).
void delay_ticks(int duration);
void beep_attention();   // tone(1000, 100)
void beep_error();       // tone(800, 40), delay_ticks(100), tone(400, 90)
// The console bell (BEL).
void beep_bell();

// ---- Field input ----------------------------------------------------------------------

// field_edit results.
enum : int {
    FIELD_ENTER = 0, FIELD_TAB = 9, FIELD_CTRL_D = 4, FIELD_CTRL_P = 16,
    FIELD_CTRL_W = 23, FIELD_ESC = 90, FIELD_UP = -72, FIELD_DOWN = -80,
    FIELD_F1 = -59, FIELD_NO_MEMORY = -1,
};
// Field types: 1 text, 2 restricted (blank, ':'..'z'), 3 numbers (0-9, '-'),
// 4 text without the capital first letter, 42 masked.
enum : int { FIELD_TEXT = 1, FIELD_RESTRICTED = 2, FIELD_NUMBER = 3,
             FIELD_TEXT_ANY_CASE = 4, FIELD_MASKED = 42 };
inline constexpr int FIELD_MAX = 69;

// Edits buf (at least len + 1 bytes; len at most 69) in place on screen cell
// (col - 1, row - 1) in WHITE on BLUE. Returns the result code of the key that
// ended it; buf holds the edited text on every way out (Esc too). The cursor
// is shown while editing and hidden on every way out except F1. -1: no memory
// (buf unchanged).
int field_edit(int col, int row, int len, char* buf, int type);
// Writes background at (col - 1, row - 1) and value at (col, row - 1), BLUE
// on WHITE (row and col counted from 1).
void field_show(int row, int col, const char* background, const char* value);
// The next field of a six-field form for an edit result (see form_field).
int next_field(int current, int result);
// One bracketed form field at (column, row) (0-based screen cell of "["):
// draws the template, edits buffer, redraws it and returns the index of the
// field to edit next, or a pass-through code (90, 4, 16, 23, -59).
int form_field(int row, int column, int width, char* buffer, int type, int index,
               int number);
