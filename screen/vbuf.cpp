// Scroll buffers: large cell buffers shown through a window's interior, with
// teletype output.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "screen/scr_internal.h"

// ---- File-local state and functions -------------------------------------------------------

namespace {

// Indexed by slot number, so entry 0 stays unused. An entry is null while its slot is free.
VBuffer* buffers[WIN_SLOTS + 1] = {};

VidCell* buffer_cell(VBuffer* vb, int col, int row) {
    if (col < 0 || row < 0 || col >= vb->width || row >= vb->height) return nullptr;
    return &vb->cells[size_t(row) * size_t(vb->width) + size_t(col)];
}

// Draws one buffer cell on the screen when its viewing window is shown and
// the cell lies in the visible part.
void show_cell(VBuffer* vb, int col, int row) {
    Window* w = vb->window;
    // The link must hold from both sides. After another buffer is put into the same window, this
    // one still points at the window, but the window's viewport no longer points back, so its
    // output stays off the screen.
    if (!w || w->viewport != vb) return;
    const int j = col - vb->view_col, i = row - vb->view_row;
    if (j < 0 || i < 0 || j >= w->interior_width || i >= w->interior_height) return;
    VidCell* dst = win_cell(w, w->interior_col + j, w->interior_row + i);
    if (!dst) return;
    *dst = *buffer_cell(vb, col, row);
    // The window's own cell is updated first, because the refresh copies from the window and not
    // from the buffer. A hidden window keeps the new cell for when it is shown.
    win_refresh_row(w, w->interior_row + i);
}

// Puts the hardware cursor on the buffer's cursor when it is visible.
void show_cursor(VBuffer* vb) {
    Window* w = vb->window;
    if (!w || w->viewport != vb || !win_shown(w)) return;
    const int j = vb->cur_col - vb->view_col, i = vb->cur_row - vb->view_row;
    if (j >= 0 && i >= 0 && j < w->interior_width && i < w->interior_height) win_cursor(w, j, i);
}

// Writes at the cursor and advances it, wrapping at the right edge. There is no scrolling: in an
// 80 x 25 buffer, writing at (79, 24) succeeds and leaves the cursor at (0, 25), outside the
// cells, so the next call returns -1.
int store(VBuffer* vb, uint8_t ch, uint8_t attr) {
    VidCell* c = buffer_cell(vb, vb->cur_col, vb->cur_row);
    if (!c) return -1;
    c->ch = ch;
    c->attr = attr;
    show_cell(vb, vb->cur_col, vb->cur_row);
    if (++vb->cur_col >= vb->width) {
        vb->cur_col = 0;
        ++vb->cur_row;
    }
    show_cursor(vb);
    return 0;
}

// Steps back one cell, from column 0 to the end of the row above, and overwrites that cell; at (0,
// 0) it changes nothing and returns -1.
int backspace(VBuffer* vb, uint8_t attr) {
    if (vb->cur_col > 0) {
        --vb->cur_col;
    } else {
        if (vb->cur_row == 0) return -1;
        --vb->cur_row;
        vb->cur_col = vb->width - 1;
    }
    // Needs no null check because vbuf_putc has already refused a cursor outside the buffer.
    VidCell* c = buffer_cell(vb, vb->cur_col, vb->cur_row);
    c->ch = vb->mode->backspace_key == 0x5300 ? ' ' : 8;
    c->attr = attr;
    show_cell(vb, vb->cur_col, vb->cur_row);
    show_cursor(vb);
    return 0;
}

// Moves the cursor one row down (to column 0 when asked); -1 from the last row.
int line_down(VBuffer* vb, bool to_column_0) {
    // On failure the cursor stays put, column included, even when column 0 was asked for.
    if (vb->cur_row + 1 >= vb->height) return -1;
    ++vb->cur_row;
    if (to_column_0) vb->cur_col = 0;
    show_cursor(vb);
    return 0;
}

}  // namespace

// ---- Internal ---------------------------------------------------------------------------

void vbuf_free_all() {
    for (int i = 1; i <= WIN_SLOTS; ++i) {
        if (!buffers[i]) continue;
        // Unlike vbuf_free, this clears neither the windows' viewport links nor the callers'
        // pointers, so none of them may be used afterwards.
        delete[] buffers[i]->cells;
        delete buffers[i];
        buffers[i] = nullptr;
    }
}

// ---- Public functions ---------------------------------------------------------------------

int vbuf_create(VBuffer*& vbuf, int width, int height) {
    vbuf = nullptr;
    int slot = 1;
    while (slot <= WIN_SLOTS && buffers[slot]) ++slot;
    if (slot > WIN_SLOTS) return -3;
    VBuffer* vb = new (std::nothrow) VBuffer;
    if (!vb) return -1;
    // A width or height below 1 gives a count of 0, which takes the same -2 exit as a failed
    // allocation.
    const size_t cells = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    vb->cells = cells ? new (std::nothrow) VidCell[cells] : nullptr;
    if (!vb->cells) {
        delete vb;
        return -2;
    }
    std::memset(static_cast<void*>(vb->cells), 0, sizeof(VidCell) * cells);
    vb->width = width;
    vb->height = height;
    vb->slot = slot;
    // The slot is taken only after both allocations succeeded, so the failure exits have no table
    // entry to undo.
    buffers[slot] = vb;
    vbuf = vb;
    return slot;
}

void vbuf_free(VBuffer*& vbuf) {
    VBuffer* vb = vbuf;
    if (!vb) return;
    // The window may be showing another buffer by now; only a link to this one is cut.
    if (vb->window && vb->window->viewport == vb) vb->window->viewport = nullptr;
    if (vb->slot >= 1 && vb->slot <= WIN_SLOTS && buffers[vb->slot] == vb) buffers[vb->slot] = nullptr;
    delete[] vb->cells;
    delete vb;
    vbuf = nullptr;
}

void vbuf_fill(VBuffer* vbuf, ColorPair* colors, int fg, int bg, int ch) {
    if (!vbuf) return;
    if (colors) vbuf->colors = colors;
    // Read after the linking above, so a record passed in supplies its own -1 colours. With no
    // record at all they become 0. Unlike win_clear, nothing is written back into the record.
    const ColorPair* from = vbuf->colors;
    if (fg == -1) fg = from ? from->fg : 0;
    if (bg == -1) bg = from ? from->bg : 0;
    const VidCell blank{uint8_t(ch == -1 ? ' ' : ch), scr_attr(fg, bg)};
    const size_t cells = size_t(vbuf->width) * size_t(vbuf->height);
    // Changes the buffer alone: the cursor stays where it is, and a viewing window shows the fill
    // only once its cells are copied again, as vbuf_view does.
    for (size_t i = 0; i < cells; ++i) vbuf->cells[i] = blank;
}

void vbuf_view(Window* win, VBuffer* vbuf, int col, int row) {
    if (!win || !vbuf) return;
    win->viewport = vbuf;
    vbuf->window = win;
    vbuf->view_col = col;
    vbuf->view_row = row;
    for (int i = 0; i < win->interior_height; ++i)
        for (int j = 0; j < win->interior_width; ++j) {
            const VidCell* src = buffer_cell(vbuf, col + j, row + i);
            VidCell* dst = win_cell(win, win->interior_col + j, win->interior_row + i);
            // The origin is not clamped, so part of the view can lie beyond the buffer; those
            // interior cells keep their old contents.
            if (src && dst) *dst = *src;
        }
    win_refresh(win);
}

int vbuf_putc(VBuffer* vbuf, int fg, int bg, int ch) {
    if (!vbuf || !vbuf->mode) return -1;
    // Once the cursor has run off the end, control characters are refused too, so a backspace
    // cannot bring it back.
    if (!buffer_cell(vbuf, vbuf->cur_col, vbuf->cur_row)) return -1;
    const VBufMode& m = *vbuf->mode;
    const uint8_t attr = scr_attr(fg, bg);
    uint8_t c = uint8_t(ch);
    if (m.literal) return store(vbuf, c, attr);
    switch (c) {
    case 8:
        return backspace(vbuf, attr);
    case 9:
        if (m.tab_blanks <= 0) return store(vbuf, c, attr);
        // A fixed number of blanks, not a move to a tab stop. If the buffer fills up midway, the
        // blanks already stored remain.
        for (int i = 0; i < m.tab_blanks; ++i)
            if (store(vbuf, ' ', attr) < 0) return -1;
        return 0;
    case 10:
        // Mode 0 treats line feed and carriage return as separate moves; mode 6 makes line feed do
        // both and mode 2 gives that job to carriage return, each refusing the other character
        // with -1. Since vbuf_print stops at -1, "A\nB" in mode 2 prints only the A. Mode 8
        // ignores both.
        switch (m.newline_mode) {
        case 0: return line_down(vbuf, false);
        case 6: return line_down(vbuf, true);
        case 8: return 0;
        default: return -1;
        }
    case 13:
        switch (m.newline_mode) {
        case 0:
            vbuf->cur_col = 0;
            show_cursor(vbuf);
            return 0;
        case 2: return line_down(vbuf, true);
        case 8: return 0;
        default: return -1;
        }
    default:
        break;
    }
    if (c < 32 || c == 127) {
        // DEL uses entry 32, just after the control characters 0 to 31. Dropping a character
        // returns 0, so vbuf_print carries on with the rest.
        if (!m.glyph[c == 127 ? 32 : c]) return 0;  // dropped
        return store(vbuf, c, attr);
    }
    if (m.letter_case == 21 && c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
    if (m.letter_case == 22 && c >= 'A' && c <= 'Z') c = uint8_t(c - 'A' + 'a');
    return store(vbuf, c, attr);
}

int vbuf_print(VBuffer* vbuf, int fg, int bg, const char* text) {
    if (!text) return 0;
    for (const char* p = text; *p; ++p)
        if (vbuf_putc(vbuf, fg, bg, uint8_t(*p)) < 0) return -1;
    return 0;
}

int vbuf_printf(VBuffer* vbuf, int fg, int bg, const char* format, ...) {
    char buffer[SCR_FORMAT_BYTES];
    va_list ap;
    va_start(ap, format);
    // Longer results are cut to 265 characters, so the end of the text is lost without an error.
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    return vbuf_print(vbuf, fg, bg, buffer);
}
