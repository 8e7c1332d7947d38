// Drawing into windows: clearing, colours, scrolling, shadows, frames, text and
// the cursor. A shown window has the changed rows copied to the screen.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "screen/scr_internal.h"

// ---- File-local constants and functions ---------------------------------------------------

namespace {

// Frame characters: top-left, horizontal, top-right, vertical, bottom-right,
// bottom-left, by horizontal / vertical style.
struct FrameChars {
    // The pair (h, v) is the lookup key in win_border, always in upper case; the bytes after it
    // are what gets drawn.
    char h, v;
    uint8_t tl, hz, tr, vt, br, bl;
};
constexpr FrameChars frame_chars[] = {
    {'D', 'D', 0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xC8},  // double all round
    {'D', 'S', 0xD5, 0xCD, 0xB8, 0xB3, 0xBE, 0xD4},  // double top and bottom
    {'S', 'D', 0xD6, 0xC4, 0xB7, 0xBA, 0xBD, 0xD3},  // double sides
    {'S', 'S', 0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC0},  // single all round
};

bool line_style(int style) { return style == 'D' || style == 'S'; }

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Changes the window's cells only; the caller must refresh afterwards for a shown window to change
// on screen. Where win_cell gives no cell, nothing is written.
void put(Window* w, int col, int row, uint8_t ch, uint8_t attr) {
    if (VidCell* c = win_cell(w, col, row)) {
        c->ch = ch;
        c->attr = attr;
    }
}

void set_attr(Window* w, int col, int row, uint8_t attr) {
    if (VidCell* c = win_cell(w, col, row)) c->attr = attr;
}

// Shared by win_print and win_printf. Columns and rows count from the window's outer edge, so text
// can be laid over the frame. A null window or text is ignored.
void print_in(Window* win, int col, int row, uint8_t attr, const char* text) {
    if (!win || !text) return;
    const int len = int(std::strlen(text));
    // -1 asks for centring: width 20 and 5 characters give column 7. Text longer than the window
    // gets a negative start column, and put is left to drop what has no cell.
    if (col == -1) col = (win->width - len) / 2;
    if (row == -1) row = (win->height - 1) / 2;
    for (int i = 0; i < len; ++i) put(win, col + i, row, uint8_t(text[i]), attr);
    win_refresh_row(win, row);
}

// Scrolls the interior (no viewport) by n rows, up for n > 0.
void scroll_interior(Window* w, int n, uint8_t attr) {
    // Limiting n to the interior height keeps the blanking loops inside the interior; a larger
    // scroll simply blanks all of it.
    const int ih = w->interior_height, iw = w->interior_width;
    if (n > ih) n = ih;
    if (n < -ih) n = -ih;
    // The stride is the full window width, although only interior_width cells of each row are
    // moved.
    auto row_ptr = [w](int i) {
        return &w->cells[(w->interior_row + i) * w->width + w->interior_col];
    };
    // Rows are copied top first, so each source row is read before it is overwritten. With 5 rows
    // and n = 2, rows 2..4 move to 0..2, then rows 3 and 4 are blanked.
    if (n > 0) {
        for (int i = 0; i + n < ih; ++i) std::memmove(row_ptr(i), row_ptr(i + n), sizeof(VidCell) * iw);
        for (int i = ih - n; i < ih; ++i)
            for (int j = 0; j < iw; ++j) row_ptr(i)[j] = VidCell{' ', attr};
    } else if (n < 0) {
        // Scrolling down needs the opposite order, bottom row first, for the same reason: with 5
        // rows and m = 2, row 4 takes row 2 before row 2 takes row 0.
        const int m = -n;
        for (int i = ih - 1; i - m >= 0; --i) std::memmove(row_ptr(i), row_ptr(i - m), sizeof(VidCell) * iw);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < iw; ++j) row_ptr(i)[j] = VidCell{' ', attr};
    }
}

// Whether the interior lies inside the cells (a damaged or odd window is left alone).
bool interior_ok(const Window* w) {
    // Functions that index cells directly, without win_cell, depend on this check. Null also fails
    // it.
    return w && w->interior_col >= 0 && w->interior_row >= 0 && w->interior_width >= 0 &&
           w->interior_height >= 0 && w->interior_col + w->interior_width <= w->width &&
           w->interior_row + w->interior_height <= w->height;
}

}  // namespace

// ---- Clearing and colours -----------------------------------------------------------------

void win_clear(Window* win, ColorPair* colors, int fg, int bg, int ch) {
    if (!interior_ok(win)) return;
    // The window keeps the pointer, not a copy, so the ColorPair must outlive its use here.
    if (colors) win->colors = colors;
    const ColorPair* from = colors ? colors : win->colors;
    if (fg == -1) fg = from ? from->fg : 0;
    if (bg == -1) bg = from ? from->bg : 0;
    // The resolved colours are stored back, so a later clear with -1 repeats them.
    if (win->colors) {
        win->colors->fg = fg;
        win->colors->bg = bg;
    }
    const VidCell blank{uint8_t(ch == -1 ? ' ' : ch), scr_attr(fg, bg)};
    // Only the interior is filled; frame and shadow stay as they are.
    for (int i = 0; i < win->interior_height; ++i)
        for (int j = 0; j < win->interior_width; ++j)
            win->cells[(win->interior_row + i) * win->width + win->interior_col + j] = blank;
    win_refresh(win);
}

void win_colors(Window* win, int fg, int bg) {
    if (!interior_ok(win)) return;
    const uint8_t attr = scr_attr(fg, bg);
    // Recolours in place: the characters are kept.
    for (int i = 0; i < win->interior_height; ++i)
        for (int j = 0; j < win->interior_width; ++j)
            set_attr(win, win->interior_col + j, win->interior_row + i, attr);
    if (win->colors) {
        win->colors->fg = fg;
        win->colors->bg = bg;
    }
    win_refresh(win);
}

// ---- Scrolling ---------------------------------------------------------------------------

int win_scroll(Window* win, int lines, int fg, int bg) {
    if (!interior_ok(win)) return 0;
    // With a viewport the buffer's view moves instead of the cells, fg and bg are not used, and
    // the new top row is returned.
    if (VBuffer* vb = win->viewport) {
        const int ih = win->interior_height;
        int top = vb->view_row;
        if (lines > 0) {
            if (top + ih - 1 < vb->height - lines) top += lines;
            else top = vb->height - ih;
        } else if (lines < 0) {
            top = top + lines < 0 ? 0 : top + lines;
        }
        // A buffer shorter than the interior gives a negative top above, for example 10 - 20 =
        // -10; it is shown from row 0.
        if (top < 0) top = 0;
        vbuf_view(win, vb, vb->view_col, top);
        return top;
    }
    scroll_interior(win, lines, scr_attr(fg, bg));
    win_refresh(win);
    return 0;
}

// ---- Shadow and frame ---------------------------------------------------------------------

void win_shadow(Window* win, ShadowSpec* shadow, int corner, int attr, int ch) {
    // Draws along the edges of the current interior and then shrinks it, so it belongs before
    // win_border, and each further call takes another row and column. It does not refresh.
    if (!interior_ok(win)) return;
    if (shadow) win->shadow = shadow;
    ShadowSpec* spec = win->shadow;
    if (!spec) return;
    if (corner == -1) corner = spec->corner;
    if (attr == -1) attr = spec->attr;
    if (ch == -1) ch = ' ';
    if (corner < 1 || corner > 4) return;
    const int w = win->interior_width, h = win->interior_height;
    const int x0 = win->interior_col, y0 = win->interior_row;
    // Corners are 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right. The shadow row stops one
    // cell short at the end away from the corner: for corner 3 it covers columns 0 to w - 2.
    const int srow = (corner == 1 || corner == 2) ? 0 : h - 1;
    const int first = (corner == 1 || corner == 3) ? 0 : 1;
    for (int j = first; j < first + w - 1; ++j) put(win, x0 + j, y0 + srow, uint8_t(ch), uint8_t(attr));
    const int scol = (corner == 1 || corner == 3) ? 0 : w - 1;
    for (int i = 0; i < h - 1; ++i) put(win, x0 + scol, y0 + i, uint8_t(ch), uint8_t(attr));
    win->interior_width = w > 0 ? w - 1 : 0;
    win->interior_height = h > 0 ? h - 1 : 0;
    if (corner == 1 || corner == 3) ++win->interior_col;
    if (corner == 1 || corner == 2) ++win->interior_row;
    // win_border and the owner map's mark read the corner from this spec later, so the value used
    // must be stored. Windows sharing one spec all see the change.
    spec->corner = corner;
    spec->attr = attr;
    spec->ch = ch;
}

void win_border(Window* win, FrameSpec* frame, int hstyle, int vstyle, int fg, int bg) {
    if (!win) return;
    if (frame) win->frame = frame;
    FrameSpec* spec = win->frame;
    if (hstyle == -1) hstyle = spec ? spec->hstyle : 'S';
    if (vstyle == -1) vstyle = spec ? spec->vstyle : 'S';
    if (fg == -1) fg = spec ? spec->fg : 0;
    if (bg == -1) bg = spec ? spec->bg : 0;
    const int h = upper(hstyle), v = upper(vstyle);
    // Any style that is not a line style is drawn as its own character: '*' gives a frame of
    // asterisks.
    FrameChars fc{char(h), char(v), uint8_t(hstyle), uint8_t(hstyle), uint8_t(hstyle),
                  uint8_t(vstyle), uint8_t(hstyle), uint8_t(hstyle)};
    if (line_style(h)) {
        // A line style needs a line style across: a stray one is taken as the same.
        const int vv = line_style(v) ? v : h;
        for (const FrameChars& f : frame_chars)
            if (f.h == h && f.v == vv) fc = f;
    }
    const int corner = win->shadow ? win->shadow->corner : 0;
    const bool shadowed = corner >= 1 && corner <= 4;
    // The frame goes round what the shadow leaves. A 40 x 10 window with corner 3 gets x0 = 1, y0
    // = 0 and a 39 x 9 frame.
    const int x0 = shadowed && (corner == 1 || corner == 3) ? 1 : 0;
    const int y0 = shadowed && (corner == 1 || corner == 2) ? 1 : 0;
    const int fw = win->width - (shadowed ? 1 : 0), fh = win->height - (shadowed ? 1 : 0);
    // Too small for four separate corners: interior and spec stay unchanged.
    if (fw < 2 || fh < 2) return;
    const uint8_t attr = scr_attr(fg, bg);
    const int x1 = x0 + fw - 1, y1 = y0 + fh - 1;
    for (int x = x0 + 1; x < x1; ++x) {
        put(win, x, y0, fc.hz, attr);
        put(win, x, y1, fc.hz, attr);
    }
    for (int y = y0 + 1; y < y1; ++y) {
        put(win, x0, y, fc.vt, attr);
        put(win, x1, y, fc.vt, attr);
    }
    put(win, x0, y0, fc.tl, attr);
    put(win, x1, y0, fc.tr, attr);
    put(win, x1, y1, fc.br, attr);
    put(win, x0, y1, fc.bl, attr);
    // Set from the window's size, not from the old interior, so drawing the frame again does not
    // shrink it further.
    win->interior_col = x0 + 1;
    win->interior_row = y0 + 1;
    win->interior_width = fw - 2;
    win->interior_height = fh - 2;
    if (spec) {
        spec->fg = fg;
        spec->bg = bg;
        spec->hstyle = hstyle;
        spec->vstyle = vstyle;
    }
    win_refresh(win);
}

// ---- Text -------------------------------------------------------------------------------

void win_print(Window* win, int col, int row, int fg, int bg, const char* text) {
    print_in(win, col, row, scr_attr(fg, bg), text);
}

void win_printf(Window* win, int col, int row, int fg, int bg, const char* format, ...) {
    char buffer[SCR_FORMAT_BYTES];
    va_list ap;
    va_start(ap, format);
    // Longer output is cut to fit the buffer and still ends in a null byte.
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    print_in(win, col, row, scr_attr(fg, bg), buffer);
}

void win_putc(Window* win, int col, int row, int fg, int bg, int ch) {
    if (!win) return;
    if (col == -1) col = (win->width - 1) / 2;
    if (row == -1) row = (win->height - 1) / 2;
    put(win, col, row, uint8_t(ch), scr_attr(fg, bg));
    win_refresh_row(win, row);
}

void win_cursor(Window* win, int col, int row) {
    if (!win) return;
    // Positions here count from the interior, unlike those of the text functions. They are stored
    // even for a hidden window; only a shown one moves the screen cursor.
    win->cursor_col = col;
    win->cursor_row = row;
    if (win_shown(win))
        cursor_goto(win->left + win->interior_col + col, win->top + win->interior_row + row);
}
