// The window manager: window table, stack and owner map; creating, freeing,
// showing, hiding and refreshing windows; the background window.
//
// Invariants:
//   - slot i of the window table holds the window whose slot field is i
//     (1..254); slot 0 is never given out.
//   - stack[1..depth] holds the shown windows by level (gaps allowed: a window
//     shown deeper than depth leaves empty levels above it); every shown
//     window's level field is its index in the stack, except the background,
//     whose level is always 255. The background sits at stack[255] and also
//     at stack[depth + 1].
//   - owner[r][c] is the slot of the window visible in screen cell (c, r): the
//     shallowest shown window whose marked area covers it. A window marks its
//     whole rectangle except the two corner cells its shadow leaves open.
//   - A cell whose owner slot is empty is left as it is on the screen.
#include <cstring>
#include <new>

#include "screen/scr_internal.h"

// ---- File-local state -------------------------------------------------------------------

namespace {

constexpr int background_level = 255;

Window* slots[WIN_SLOTS + 1] = {};
Window* stack[256] = {};
int depth = 0;
uint8_t owner[OWNER_ROWS][OWNER_COLS] = {};
Window* background = nullptr;

// ---- File-local functions ---------------------------------------------------------------

int shadow_corner(const Window* w) { return w->shadow ? w->shadow->corner : 0; }

// Gives the window's slot to every screen cell of its rectangle, leaving open
// the corners its shadow leaves uncovered.
void mark(int level) {
    Window* w = stack[level];
    if (!w) return;
    const int corner = shadow_corner(w);
    for (int r = w->top; r <= w->bottom; ++r) {
        if (r < 0 || r >= screen_rows || r >= OWNER_ROWS) continue;
        int from = w->left, to = w->right;
        if ((r == w->top && (corner == 1 || corner == 4)) ||
            (r == w->bottom && (corner == 2 || corner == 3)))
            to = w->right - 1;
        if ((r == w->top && (corner == 2 || corner == 3)) ||
            (r == w->bottom && (corner == 1 || corner == 4)))
            from = w->left + 1;
        if (from < 0) from = 0;
        if (to >= screen_cols) to = screen_cols - 1;
        if (to >= OWNER_COLS) to = OWNER_COLS - 1;
        for (int c = from; c <= to; ++c) owner[r][c] = uint8_t(w->slot);
    }
}

// Copies the window's cells of one row (from its outer edge) to the screen
// where it owns them.
void copy_row(Window* w, int row) {
    const int r = w->top + row;
    if (row < 0 || row >= w->height || r < 0 || r >= screen_rows || r >= OWNER_ROWS) return;
    for (int col = 0; col < w->width; ++col) {
        const int c = w->left + col;
        if (c < 0 || c >= screen_cols || c >= OWNER_COLS) continue;
        if (owner[r][c] == w->slot) video_page[r * screen_cols + c] = w->cells[row * w->width + col];
    }
}

// Redraws every screen cell of a rectangle from the window that now owns it.
void redraw_from_owners(int left, int top, int right, int bottom) {
    for (int r = top; r <= bottom; ++r) {
        if (r < 0 || r >= screen_rows || r >= OWNER_ROWS) continue;
        for (int c = left; c <= right; ++c) {
            if (c < 0 || c >= screen_cols || c >= OWNER_COLS) continue;
            Window* o = slots[owner[r][c]];
            if (!o) continue;
            const VidCell* src = win_cell(o, c - o->left, r - o->top);
            if (src) video_page[r * screen_cols + c] = *src;
        }
    }
}

void place(Window* w, int col, int row) {
    if (col == -1) col = (screen_cols - w->width) / 2;
    if (row == -1) row = (screen_rows - w->height) / 2;
    w->left = col;
    w->top = row;
    w->right = col + w->width - 1;
    w->bottom = row + w->height - 1;
    w->screen_offset = (row * screen_cols + col) * 2;
}

// Forgets every owner-map cell of a slot (a window leaving the screen).
void unmark(int slot) {
    for (auto& row : owner)
        for (uint8_t& o : row)
            if (o == slot) o = 0;
}

// Puts the background back at its two places, below the last level and 255.
void keep_background() {
    if (!background) return;
    stack[depth + 1] = background;
    stack[background_level] = background;
}

// Moves stack entries from..to one level deeper (to + 1 must be free).
void push_down(int from, int to) {
    for (int l = to; l >= from; --l) {
        stack[l + 1] = stack[l];
        stack[l] = nullptr;
        if (stack[l + 1] && stack[l + 1] != background) stack[l + 1]->level = l + 1;
    }
}

// Makes level L free for a new window. Returns false when the stack is full.
bool make_room(int level) {
    if (!stack[level] || stack[level] == background) return true;
    // The background below the last level moves with the run; it is taken
    // out first so that the run of real windows decides where the gap is.
    if (background && stack[depth + 1] == background) stack[depth + 1] = nullptr;
    int e = level + 1;
    const int limit = depth + 2 < 254 ? depth + 2 : 254;
    while (e <= limit && stack[e]) ++e;
    if (e > limit) {
        keep_background();
        return false;
    }
    if (e > depth) ++depth;
    push_down(level, e - 1);
    keep_background();
    return true;
}

void show_background(Window* w) {
    stack[depth + 1] = w;
    stack[background_level] = w;
    w->level = background_level;
    for (int l = background_level; l >= 1; --l)
        if (l == background_level || l <= depth + 1) mark(l);
}

}  // namespace

// ---- Creating and freeing -----------------------------------------------------------------

int win_create(Window*& win, int width, int height) {
    win = nullptr;
    int slot = 1;
    while (slot <= WIN_SLOTS && slots[slot]) ++slot;
    if (slot > WIN_SLOTS) return -3;
    Window* w = new (std::nothrow) Window;
    if (!w) return -1;
    if (width < 1 || height < 1) {
        delete w;
        return -2;
    }
    w->cells = new (std::nothrow) VidCell[size_t(width) * size_t(height)];
    if (!w->cells) {
        delete w;
        return -2;
    }
    std::memset(static_cast<void*>(w->cells), 0, sizeof(VidCell) * size_t(width) * size_t(height));
    w->width = width;
    w->height = height;
    w->right = width - 1;
    w->bottom = height - 1;
    w->slot = slot;
    w->interior_width = width;
    w->interior_height = height;
    slots[slot] = w;
    win = w;
    return slot;
}

void win_free(Window*& win) {
    Window* w = win;
    if (!w) return;
    if (w == background) {
        win_hide(w);
        background = nullptr;
    } else if (win_shown(w)) {
        win_hide(w);
    }
    if (w->viewport && w->viewport->window == w) w->viewport->window = nullptr;
    clock_forget_window(w);
    if (w->slot >= 1 && w->slot <= WIN_SLOTS && slots[w->slot] == w) slots[w->slot] = nullptr;
    delete[] w->cells;
    delete w;
    win = nullptr;
}

void win_free_all() {
    clock_forget_window(nullptr);
    for (int i = 1; i <= WIN_SLOTS; ++i) {
        Window* w = slots[i];
        if (!w) continue;
        if (w->viewport) w->viewport->window = nullptr;
        delete[] w->cells;
        delete w;
        slots[i] = nullptr;
    }
    for (Window*& s : stack) s = nullptr;
    depth = 0;
    background = nullptr;
    std::memset(owner, 0, sizeof owner);
    vbuf_free_all();
}

// ---- Showing and hiding -------------------------------------------------------------------

int win_show(Window* win, int col, int row, int level) {
    if (!win || win_shown(win) || level < 1 || level > background_level) return -1;
    place(win, col, row);
    if (level == background_level) {
        if (background && background != win) return -1;
        background = win;
        show_background(win);
        win_refresh(win);
        return 0;
    }
    if (level > depth) {
        if (background) {
            stack[depth + 1] = nullptr;
            if (level + 1 <= background_level) stack[level + 1] = background;
        }
        depth = level;
    } else if (!make_room(level)) {
        return -1;
    }
    stack[level] = win;
    win->level = level;
    for (int l = level + 1; l >= 1; --l)
        if (l < background_level) mark(l);
    win_refresh(win);
    return 0;
}

int win_hide(Window* win) {
    if (!win_shown(win)) return -1;
    if (win == background) {
        stack[background_level] = nullptr;
        if (stack[depth + 1] == win) stack[depth + 1] = nullptr;
        unmark(win->slot);
        win->level = 0;
        return 0;
    }
    const int level = win->level;
    if (level < 1 || level > depth || stack[level] != win) return -1;
    for (int l = level; l <= depth; ++l) {
        stack[l] = stack[l + 1];
        if (stack[l] && stack[l] != background) stack[l]->level = l;
    }
    stack[depth + 1] = nullptr;
    --depth;
    keep_background();
    unmark(win->slot);
    for (int l = depth + 1; l >= 1; --l) mark(l);
    win->level = 0;
    redraw_from_owners(win->left, win->top, win->right, win->bottom);
    return 0;
}

// ---- Refresh and capture ------------------------------------------------------------------

void win_refresh(Window* win) {
    if (!win_shown(win)) return;
    for (int row = 0; row < win->height; ++row) copy_row(win, row);
}

void win_refresh_row(Window* win, int row) {
    if (win_shown(win)) copy_row(win, row);
}

int scr_capture() {
    if (background) {
        Window* old = background;
        win_free(old);
    }
    Window* w = nullptr;
    const int r = win_create(w, screen_cols, screen_rows);
    if (r < 0) return r;
    std::memcpy(static_cast<void*>(w->cells), video_page,
                sizeof(VidCell) * size_t(screen_cols) * size_t(screen_rows));
    win_show(w, 0, 0, background_level);
    return screen_cols * screen_rows;
}

// ---- Inspection ---------------------------------------------------------------------------

int win_depth() { return depth; }

Window* win_stack(int level) {
    return level >= 0 && level <= background_level ? stack[level] : nullptr;
}

Window* win_background() { return background; }

int win_owner(int col, int row) {
    if (col < 0 || row < 0 || col >= OWNER_COLS || row >= OWNER_ROWS) return 0;
    return owner[row][col];
}

Window* win_in_slot(int slot) {
    return slot >= 1 && slot <= WIN_SLOTS ? slots[slot] : nullptr;
}
