// Terminfo queries of the terminal back end (internal to platform/). Kept apart
// because <term.h> defines capability names (bell, lines, columns...) as macros.
#pragma once

#include <string>

// Whether TERM names a terminal the back end can drive (known to terminfo,
// with cursor addressing); why holds the reason when not.
bool term_usable(const char* term, std::string& why);
// A string capability of the current terminal ("" when absent).
std::string term_string(const char* capname);
