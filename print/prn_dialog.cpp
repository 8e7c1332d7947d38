// The printer layer's dialogs: the not-ready dialog, the ready prompt and the
// abort key of a running job.
#include "print/print.h"

#include <cstdio>

#include "errors/errors.h"
#include "print/prn_internal.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

// ---- File-local constants and types ---------------------------------------------------

namespace {

// One of the two printer dialogs: a 40 x 7 window, full-block shadow at the
// bottom-left, frame double horizontal / single vertical lines.
struct PrinterDialog {
    const char* title;  // row 1, centred
    int col, row;       // screen place of the window
    bool ready_colours; // BLACK on LIGHTCYAN (ready prompt) or RED on WHITE
};

constexpr PrinterDialog not_ready_dialog = {"Printer NOT READY ..", 10, 7, false};
constexpr PrinterDialog ready_dialog = {"Please Ready Your Printer ..", 30, 2, true};

constexpr const char* dialog_keys = "<ESC> to Abort    <ENTER> continue";
constexpr const char* abort_text = "-Aborted by user-";

constexpr const char spinner[4] = {'\\', '|', '/', '-'};

// Row 3: a separator joining the frame's single vertical lines.
std::string separator()
{
    return "\xc3" + std::string(37, '\xc4') + "\xb4";
}

// Builds, shows and runs one dialog until Enter (0) or Esc (-1).
int run_dialog(const PrinterDialog& d)
{
    static ShadowSpec shadow;
    static FrameSpec frame;
    static ColorPair colours;
    const int fg = d.ready_colours ? BLACK : RED;
    const int bg = d.ready_colours ? LIGHTCYAN : WHITE;
    Window* win = nullptr;
    if (win_create(win, 40, 7) < 0)
        fatal_no_memory();
    win_shadow(win, &shadow, 3, 0, 0xdb);
    win_border(win, &frame, 'd', 's', fg, bg);
    win_clear(win, &colours, fg, bg, -1);
    win_print(win, -1, 1, fg, bg, d.title);
    win_print(win, 1, 3, fg, bg, separator().c_str());
    win_print(win, -1, 4, BLACK, bg, dialog_keys);
    win_show(win, d.col, d.row, 1);
    int result = 0;
    for (;;) {
        const int key = key_wait();
        if (key == KC_ENTER || key == KC_ESC) {
            result = key == KC_ENTER ? 0 : -1;
            break;
        }
        beep_error();
    }
    win_free(win);
    return result;
}

}  // namespace

// ---- Public functions ---------------------------------------------------------------------

void (*prn_after_dialog_hook)(int result) = nullptr;
int prn_dialogs_shown = 0;

int prn_not_ready()
{
    ++prn_dialogs_shown;
    beep_error();
    const int result = run_dialog(not_ready_dialog);
    if (prn_after_dialog_hook)
        prn_after_dialog_hook(result);
    return result;
}

int prn_ready_prompt()
{
    beep_attention();
    return run_dialog(ready_dialog) == 0 ? 0 : 27;
}

bool prn_esc_waiting()
{
    // The raw key word: key_wait would swallow a Ctrl-C and block for the next key.
    return kbd_poll() && (kbd_read() & 0xff) == 27;
}

int prn_check_abort()
{
    if (!prn_esc_waiting())
        return 0;
    // The abort notice goes out whatever happens to it; the job stops anyway.
    prn_puts(abort_text);
    prn_formfeed();
    return -1;
}

void prn_progress(int count)
{
    static int turn = 0;  // 0..3: which spinner character comes next
    if (!count_box)
        return;
    char text[40];
    std::snprintf(text, sizeof text, "Record(s) printed [%1c] %4d", spinner[turn], count);
    turn = (turn + 1) % 4;
    win_print(count_box, -1, 1, RED, LIGHTCYAN, text);
}

void prn_count_show()
{
    if (count_box && count_box->level == 0)
        win_show(count_box, 5, 4, 1);
}

void prn_count_hide()
{
    if (count_box && count_box->level != 0)
        win_hide(count_box);
}
