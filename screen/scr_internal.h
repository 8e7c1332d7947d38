// Internals shared by the screen library's files (no other folder includes it).
#pragma once

#include <cstdint>

#include "screen/screen.h"

// The attribute of a colour pair: foreground + 16 x background.
inline uint8_t scr_attr(int fg, int bg) { return uint8_t((fg + 16 * bg) & 0xFF); }

// One cell of the text page; coordinates outside the screen are ignored.
void scr_store(int col, int row, uint8_t ch, uint8_t attr);

// The cell of a window at (col, row) from its outer edge, or null outside it.
inline VidCell* win_cell(Window* win, int col, int row) {
    if (!win || col < 0 || row < 0 || col >= win->width || row >= win->height) return nullptr;
    return &win->cells[row * win->width + col];
}

// Whether the window is on the screen (shown at some level).
inline bool win_shown(const Window* win) { return win && win->level != 0; }

// The formatted-output buffer size: 265 characters and the terminating zero.
inline constexpr int SCR_FORMAT_BYTES = 266;

// The window in a table slot (null when empty).
Window* win_in_slot(int slot);
// Releases every scroll buffer (win_free_all).
void vbuf_free_all();
// A window is being freed: clocks on it stop painting (null: every window).
void clock_forget_window(Window* win);
