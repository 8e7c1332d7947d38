// Terminfo queries of the terminal back end.
#include "platform/term_info.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

// Checks a terminal type by loading its terminfo entry briefly, then restoring the previous one;
// capability strings come from whichever entry is current.
bool term_usable(const char* term, std::string& why) {
    if (!term || !*term) {
        why = "TERM is not set";
        return false;
    }
    int err = 0;
    TERMINAL* saved = cur_term;
    // Passing &err makes setupterm return on failure instead of exiting the program.
    if (setupterm(term, 1, &err) != OK) {
        why = std::string("\"") + term + "\" is unknown";
        set_curterm(saved);
        return false;
    }
    const char* cup = tigetstr("cup");
    const bool addressable = cup && cup != reinterpret_cast<char*>(-1);
    TERMINAL* mine = cur_term;
    // Switch back before deleting, so cur_term is not left pointing at freed memory.
    set_curterm(saved);
    del_curterm(mine);
    if (!addressable) {
        why = std::string("\"") + term + "\" has no cursor addressing";
        return false;
    }
    return true;
}

std::string term_string(const char* capname) {
    const char* s = tigetstr(capname);
    // tigetstr returns -1 for a name that is no string capability, null for an absent one.
    if (!s || s == reinterpret_cast<char*>(-1)) return {};
    return s;
}
