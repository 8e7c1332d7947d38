// The two key readers: key_wait folds a key into one code (characters as
// themselves, extended keys as minus their scan code, Ctrl-Z -1); key_read
// gives the BIOS key word. Ctrl-C never reaches a caller.
#include "screen/scr_internal.h"

// ---- File-local state ---------------------------------------------------------------------

namespace {

void (*break_hook)() = nullptr;

// The next key word that is not Ctrl-C (which runs the break hook instead).
uint16_t next_word() {
    for (;;) {
        const uint16_t word = kbd_read();
        if ((word & 0xFF) != 3) return word;
        if (break_hook) break_hook();
        else beep_bell();
    }
}

}  // namespace

// ---- Public functions ---------------------------------------------------------------------

int key_wait() {
    const uint16_t word = next_word();
    const int ch = word & 0xFF, scan = word >> 8;
    if (ch == 0 || (ch == 0xE0 && scan != 0)) return -scan;  // extended key
    if (ch == 26) return -1;                                 // Ctrl-Z
    return ch;
}

uint16_t key_read() { return next_word(); }

bool key_poll() { return kbd_poll(); }

void key_discard() { kbd_discard(); }

void key_set_break_hook(void (*hook)()) { break_hook = hook; }
