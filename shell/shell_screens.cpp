// The shared windows and menus of the whole run, their fixed texts, and the
// small screen helpers (printer line, data-path bar, no-match message,
// progress callback, create/destroy warning).
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "browse/browse.h"
#include "catalog/catalog.h"
#include "print/print.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"
#include "shell/shell_menus.h"

// ---- Public data ----------------------------------------------------------------------

Window* main_menu = nullptr;
Window* selection_menu = nullptr;
Window* dbutil_menu = nullptr;
Window* labels_menu = nullptr;
Window* reports_menu = nullptr;
// Null until build_screens has run; the exit path and the helpers below test for that before using
// it.
Window* bottom_bar = nullptr;
Window* desk = nullptr;
Window* progress_box = nullptr;
Window* notice_box = nullptr;
Window* criteria_box = nullptr;
Window* rebuild_box = nullptr;
Window* count_box = nullptr;
Window* confirm_box = nullptr;
Window* label_form = nullptr;
Window* detail_box = nullptr;
Window* diskinfo_box = nullptr;
Window* comment_box = nullptr;
Window* backup_box = nullptr;
Window* header_box = nullptr;
// Set by start_clock once bottom_bar is on the screen, since the clock is drawn in that window's
// top row.
Clock* main_clock = nullptr;

const char* const product_line =
    "Zelnor 3.02 \xB3 Floppy disk Labeling and Cataloging System \xB3 Q quits";

// ---- File-local types and constants ---------------------------------------------------

namespace {

// One plain window of build_screens: size, shadow corner (0 none), frame
// styles and colours, interior colours (clear false: the interior is left as
// created). Colours point at the colour names, which vid_init sets.
struct WindowSpec {
    // The address of the public pointer, so the table can be constant although the window itself
    // is made later.
    Window** handle;
    int width, height;
    int shadow_corner;
    char hstyle, vstyle;
    const uint8_t* frame_fg;
    const uint8_t* frame_bg;
    bool clear;
    const uint8_t* fg;
    const uint8_t* bg;
};

// The records each window keeps a pointer to.
struct WindowRecords {
    ShadowSpec shadow;
    FrameSpec frame;
    ColorPair colors;
};

// In creation order; the menus are made between them (see build_screens).
const WindowSpec kWindows[] = {
    {&bottom_bar, 80, 3, 0, 'D', 'D', &BLACK, &WHITE, false, &BLACK, &WHITE},
    {&desk, 80, 21, 0, 'S', 'S', &BLACK, &WHITE, true, &BLACK, &BLUE},
    {&progress_box, 41, 8, 4, 'S', 'S', &BLACK, &WHITE, true, &BLACK, &WHITE},
    {&notice_box, 24, 4, 0, 'D', 'D', &RED, &WHITE, true, &RED, &WHITE},
    {&criteria_box, 65, 6, 4, 'D', 'D', &BLACK, &WHITE, true, &BLACK, &WHITE},
    {&rebuild_box, 55, 12, 3, 'S', 'D', &BLACK, &WHITE, true, &BLACK, &WHITE},
    {&count_box, 31, 6, 3, 'D', 'S', &BLACK, &LIGHTCYAN, true, &BLACK, &LIGHTCYAN},
    {&confirm_box, 40, 10, 3, 'D', 'S', &RED, &LIGHTCYAN, true, &RED, &LIGHTCYAN},
    {&label_form, 64, 8, 3, 'D', 'D', &BLACK, &WHITE, true, &BLACK, &WHITE},
    {&detail_box, 76, 6, 3, 'D', 'S', &BLUE, &WHITE, true, &BLUE, &WHITE},
    {&diskinfo_box, 65, 9, 3, 'D', 'S', &BLACK, &WHITE, true, &BLACK, &WHITE},
    {&comment_box, 65, 3, 0, 'D', 'S', &BLACK, &WHITE, true, &BLACK, &WHITE},
    {&backup_box, 70, 6, 0, 'S', 'S', &BLACK, &WHITE, true, &BLACK, &WHITE},
};
constexpr int kWindowCount = sizeof kWindows / sizeof kWindows[0];
// Static storage keeps these records alive as long as the windows that point at them. With 13
// table entries there are 14 records, and index 13 is the extra one.
WindowRecords window_records[kWindowCount + 1];  // the last one: header_box
// Kept out of kWindows because it is made after reports_menu; free_screens therefore has to name
// it separately.
const WindowSpec kHeaderBox = {&header_box, 80, 4, 0, 'D', 'D', &BLACK, &WHITE,
                               true, &BLACK, &WHITE};

// One fixed text: window, column (-1 centred), row, colours, text.
struct FixedText {
    Window** win;
    int col, row;
    const uint8_t* fg;
    const uint8_t* bg;
    const char* text;
};

// Row 0 and the last row lie on the frame: backup_box is 6 high, so its row 5 text sits in the
// bottom frame line. These texts must be written after win_border has drawn the frame.
const FixedText kFixedTexts[] = {
    {&progress_box, 0, 4, &BLACK, &WHITE,
     "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4"},
    {&notice_box, -1, 1, &RED, &WHITE, "IMPORTANT!"},
    {&notice_box, -1, 2, &RED, &WHITE, "Do NOT Interrupt!"},
    {&criteria_box, -1, 0, &BLACK, &WHITE, "\xB5" " Report Selection Criteria " "\xC6"},
    {&criteria_box, 1, 2, &BLACK, &WHITE, "          Selection criteria: "},
    {&rebuild_box, -1, 2, &RED, &WHITE, "Rebuilding your database can take a while,"},
    {&rebuild_box, -1, 3, &RED, &WHITE, "depending upon the size of the file and the"},
    {&rebuild_box, -1, 4, &RED, &WHITE, "speed of this computer.  Once the process has"},
    {&rebuild_box, -1, 5, &RED, &WHITE, "been initiated it MUST NOT BE stopped."},
    {&rebuild_box, -1, 7, &BLACK, &WHITE, "Knowing this, do you STILL want to REBUILD?"},
    {&rebuild_box, -1, 8, &GREEN, &WHITE, "<Y>es/<N>o"},
    {&count_box, -1, 1, &BLACK, &LIGHTCYAN, "Record(s) printed"},
    {&count_box, 1, 2, &BLACK, &LIGHTCYAN,
     "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4"},
    {&count_box, -1, 3, &BLACK, &LIGHTCYAN, "<ESC> to Abort"},
    {&confirm_box, -1, 1, &RED, &LIGHTCYAN, "This selection will DESTROY the"},
    {&confirm_box, -1, 2, &RED, &LIGHTCYAN, "current DATABASE, if it exists,"},
    {&confirm_box, -1, 3, &RED, &LIGHTCYAN, "and WILL NOT BE RECOVERABLE!"},
    {&confirm_box, -1, 4, &RED, &LIGHTCYAN, "If you DOUBT that you want this"},
    {&confirm_box, -1, 5, &RED, &LIGHTCYAN, "to occur, PRESS <ESC> key NOW!"},
    {&confirm_box, -1, 6, &BLACK, &LIGHTCYAN, "Otherwise press <CTRL-D> to continue"},
    {&confirm_box, -1, 7, &BLACK, &LIGHTCYAN, "this process ..."},
    {&label_form, -1, 0, &BLACK, &WHITE, "\xB5" " Diskette Cataloging Information " "\xC6"},
    {&label_form, 2, 1, &BLACK, &WHITE,
     "    This Diskette Number: ...      Category: ..............."},
    {&label_form, 2, 2, &BLACK, &WHITE,
     "             Tray Number: ...       Subject: ..............."},
    {&label_form, 2, 3, &BLACK, &WHITE,
     "          Diskette Title: .............................."},
    {&label_form, 5, 4, &BLACK, &WHITE,
     "......................................................."},
    {&label_form, 2, 5, &BLACK, &WHITE, " Date of this cataloging: "},
    {&label_form, -1, 6, &BLACK, &WHITE, "\xB5" " <F1> Done " "\xC6"},
    {&diskinfo_box, -1, 0, &BLACK, &WHITE, "\xB5" " Disk Information " "\xC6"},
    {&comment_box, -1, 0, &BLACK, &WHITE, "\xB4" " Comments " "\xC3"},
    {&backup_box, -1, 0, &BLACK, &WHITE, "\xB4" " Backup Label Info " "\xC3"},
    {&backup_box, -1, 5, &BLACK, &WHITE, "\xB4" " <ESC> cancel " "\xC3"},
    {&backup_box, 1, 1, &BLACK, &WHITE, "     Series Title: "},
    {&backup_box, 1, 2, &BLACK, &WHITE, "# disks in backup: "},
    {&backup_box, 1, 3, &BLACK, &WHITE, "    Path:"},
    {&backup_box, 1, 4, &BLACK, &WHITE, " Comment: "},
};

// The star pattern of desk: rows 1, 5, 9, 13, 17 from column 1, and the
// rows two below them from column 3.
constexpr const char* kStarsA =
    " *      *      *      *      *      *      *      *      *      *      *     *";
// Both patterns put a star every 7 columns at first. Printed from column 1, the first has stars at
// 2, 9 and 16; this one, from column 3, has them at 6, 13 and 20, which staggers the rows.
constexpr const char* kStarsB =
    "   *      *      *      *      *      *      *      *      *      *     *";

// Four characters, matching the wrap-around mask in progress_record.
constexpr char kSpinner[] = "\\|/-";

// ---- File-local functions -----------------------------------------------------------

// Creates one plain window of the table with its shadow, frame and interior.
bool make_window(const WindowSpec& s, WindowRecords& r)
{
    if (win_create(*s.handle, s.width, s.height) < 0)
        return false;
    // Read only now, because win_create has just filled the handle.
    Window* w = *s.handle;
    if (s.shadow_corner)
        win_shadow(w, &r.shadow, s.shadow_corner, 0, 0xDB);
    // The colours are read here and not when the table is initialised, so the window gets the
    // values in force after vid_init.
    win_border(w, &r.frame, s.hstyle, s.vstyle, *s.frame_fg, *s.frame_bg);
    // bottom_bar skips this; fill_bottom_bar later covers the middle row with a full-width line.
    if (s.clear)
        win_clear(w, &r.colors, *s.fg, *s.bg, -1);
    return true;
}

void fill_desk()
{
    win_clear(desk, nullptr, BLACK, BLUE, -1);
    // r takes 1, 5, 9, 13 and 17, so the last pattern row is 19, just above the bottom frame row
    // 20 of the 21-row desk.
    for (int r = 1; r <= 17; r += 4) {
        win_print(desk, 1, r, BLACK, BLUE, kStarsA);
        win_print(desk, 3, r + 2, BLACK, BLUE, kStarsB);
    }
}

// The product line, centred in bottom_bar's interior.
void fill_bottom_bar()
{
    const size_t width = static_cast<size_t>(bottom_bar->interior_width);
    std::string text(product_line);
    // Cutting the text to the width first keeps the unsigned subtraction below from wrapping
    // around. With 66 characters in an interior of 78, 6 blanks go on the left.
    text.resize(std::min(text.size(), width));
    std::string line((width - text.size()) / 2, ' ');
    line += text;
    // Fills the rest of the row, including the extra blank when the free space is odd.
    line.resize(width, ' ');
    win_print(bottom_bar, 1, 1, BLACK, WHITE, line.c_str());
}

}  // namespace

// ---- Public functions -----------------------------------------------------------------

bool build_screens()
{
    if (scr_capture() < 0)
        return false;
    if (!shell_menus_create_main())  // main_menu, selection_menu, dbutil_menu, labels_menu
        return false;
    // Stops at the first failure and frees nothing; shell_startup then ends the program through
    // fatal_no_memory.
    for (int i = 0; i < kWindowCount; ++i)
        if (!make_window(kWindows[i], window_records[i]))
            return false;
    // The && keeps the creation order: header_box comes last, and is not tried when reports_menu
    // fails.
    return shell_menus_create_reports() && make_window(kHeaderBox, window_records[kWindowCount]);
}

void free_screens()
{
    // The clock draws into bottom_bar, so it has to be detached before that window is freed.
    if (main_clock)
        clock_detach(main_clock);
    shell_menus_free();
    for (const WindowSpec& s : kWindows)
        win_free(*s.handle);
    win_free(header_box);
}

void fill_fixed_windows()
{
    fill_bottom_bar();
    fill_desk();
    // Every handle is dereferenced without a test, so build_screens must have succeeded first.
    for (const FixedText& t : kFixedTexts)
        win_print(*t.win, t.col, t.row, *t.fg, *t.bg, t.text);
    file_list_header();
}

void show_printer_line()
{
    // Equal foreground and background make row 0 a solid strip. desk is shown from row 1, so it
    // does not cover the strip.
    scr_print(0, 0, LIGHTCYAN, LIGHTCYAN, std::string(80, ' ').c_str());
    if (!desk)
        return;
    // The printer name is padded to 20 columns, so the label text starts at the same place for any
    // name up to that length. The two closing C4 characters redraw the frame line over the end of
    // a label name up to two characters longer.
    win_printf(desk, 3, 0, BLACK, WHITE,
               "\xB4" " Selected printer is %-20s " "\xB2\xB2\xB2" " Label= %s " "\xC3\xC4\xC4",
               prn_printer_name(printer_type), prn_stock_name(label_stock));
}

void show_data_path()
{
    // Comes before the desk test, so it runs even when nothing can be drawn.
    cat_today();
    if (!desk)
        return;
    // Redraws the bottom frame line over columns 1 to 77, which removes the end of a longer path
    // shown earlier.
    win_print(desk, 1, 20, BLACK, WHITE, std::string(77, '\xC4').c_str());
    // At most 47 characters of the path are printed. At that length the text ends at column 72, so
    // the date, which starts at column 67, must be written after it to stay whole.
    win_printf(desk, 1, 20, BLACK, WHITE, "\xB4" " Current Data path is %-.47s " "\xC3", data_dir);
    win_printf(desk, 67, 20, BLACK, WHITE, "\xB4" " %s " "\xC3", today);
}

void no_match()
{
    beep_error();
    if (bottom_bar)
        win_hide(bottom_bar);
    msg_line("No match FOUND ... Press any key");
    key_wait();
    // Blanks the message before bottom_bar returns; the key only ends the wait and its value is
    // dropped.
    msg_line(" ");
    if (bottom_bar)
        win_show(bottom_bar, 0, 22, 1);
    vid_blink(0);
}

void progress_record(int32_t record_number)
{
    // Kept between calls, so the spinner goes on from where the last record left it.
    static int turn = 0;
    if (!progress_box)
        return;
    // The number takes 7 places, so up to 9999999 the centred text keeps its length and each count
    // fully overwrites the last. The cast makes the argument match %ld whatever type int32_t is.
    win_printf(progress_box, -1, 5, BLACK, WHITE, "[%c] Processing Record %7ld", kSpinner[turn],
               static_cast<long>(record_number));
    // Steps 0, 1, 2, 3 and back to 0, since 4 & 3 is 0. The mask works only while the number of
    // spinner characters is a power of two.
    turn = (turn + 1) & 3;
    scr_show_progress();  // the work calls no wait point: the counter is shown here
}

// Returns true after Ctrl-D and false after Esc. The result tells only which key was pressed, not
// whether the action succeeded.
bool confirm_dialog(void (*action)())
{
    win_show(confirm_box, -1, 5, 1);
    vid_blink(0);
    for (;;) {
        const int key = key_wait();
        // 4 is the control code of Ctrl-D, the key named in the window's text. A null action is
        // allowed and makes this a plain question.
        if (key == 4) {
            if (action)
                action();
            // Hidden only after the action returns, so the warning window is not taken down while
            // the work runs.
            win_hide(confirm_box);
            return true;
        }
        if (key == 27) {
            win_hide(confirm_box);
            return false;
        }
        // Any other key beeps and the question stays open, so a stray Enter or Y cannot start the
        // action.
        beep_error();
    }
}
