// Ctrl-C / Ctrl-Break capture and the DOS critical-error prompt.
//
// On this platform Ctrl-C is an ordinary key of the raw terminal: the keyboard
// layer hands it to the break hook instead of delivering it, and SIGINT is
// ignored by the platform's signal handling. The critical-error hook is called
// by the DOS layer inside the failing DOS call; its answer goes back to it.
#include "errors/errors.h"

#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

// ---- File-local functions -----------------------------------------------------------

namespace {

// The level bottom_bar had when a Retry took it off the screen (0: none). It
// goes back once the retried operation has ended, or with the next Ignore.
int bar_level_taken = 0;

void put_bar_back()
{
    if (bar_level_taken != 0 && bottom_bar && bottom_bar->level == 0)
        win_show(bottom_bar, 0, 22, bar_level_taken);
    bar_level_taken = 0;
}

// Rows 22-24 blanked BLACK on BLACK, straight on the screen.
void blank_message_rows()
{
    const std::string blanks(80, ' ');
    for (int row = 22; row <= 24; ++row)
        scr_print(0, row, BLACK, BLACK, blanks.c_str());
}

// The Abort answer: the clock stops, the terminal is given back and the user
// is told; the platform then closes the databases and ends the program.
int crit_abort()
{
    if (main_clock)
        clock_detach(main_clock);
    vid_restore();
    std::fputs("\nAbnormal termination ...\n", stdout);
    std::fflush(stdout);
    return CRIT_ABORT;
}

// The prompt on the message line and the key that answers it.
int crit_answer(int error_code)
{
    const unsigned code = static_cast<unsigned>(error_code) & 0xFF;
    std::string text;
    if (code < crit_error_text.size()) {
        text = crit_error_text[code];
        text += crit_choice_text;
        msg_line(text.c_str());
    }
    for (;;) {
        if (sys_quit_requested())
            return crit_abort();
        switch (key_read() & 0xFF) {
        case 'A': case 'a':
            return crit_abort();
        case 'I': case 'i':
            if (bar_level_taken != 0) {
                // The bar is back under the prompt, which stays as after a first Ignore.
                put_bar_back();
                if (!text.empty())
                    msg_line(text.c_str());
            }
            return CRIT_IGNORE;
        case 'R': case 'r':
            if (bottom_bar && bottom_bar->level != 0) {
                bar_level_taken = bottom_bar->level;
                win_hide(bottom_bar);
            }
            blank_message_rows();
            return CRIT_RETRY;
        default:
            break;  // only A, R and I answer
        }
    }
}

}  // namespace

// ---- Public functions -----------------------------------------------------------------

int ctrl_c_install()
{
    sys_signals_install();
    key_set_break_hook(ctrl_c_handler);
    return 0;
}

void ctrl_c_handler()
{
    beep_bell();
}

int crit_install()
{
    dos_set_crit_handler(crit_handler);
    dos_set_crit_retried_hook(put_bar_back);
    return 0;
}

int crit_handler(int /*device_word*/, int error_code, const char* /*device_name*/)
{
    return crit_answer(error_code);
}
