// Terminal key sequences of the current terminal (internal to platform/): the
// terminal back end adds what terminfo names for the keys it maps, so that a
// terminal whose keys differ from the built-in xterm / VT / Linux console
// sequences still gives the right BIOS key words.
#pragma once

#include <cstdint>

// Adds (or replaces) the sequence for a key word; sequences not starting with
// Esc, or of one byte, are ignored (single bytes decode by themselves).
void kbd_add_terminal_key(const char* sequence, uint16_t word);
// Forgets every added sequence.
void kbd_clear_terminal_keys();
