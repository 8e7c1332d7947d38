// The menu engine: a static MenuDef becomes a window once; menu_select runs
// the selection loop on it as often as the caller likes, and the bar stays
// where the user left it.
#include <cstring>

#include "screen/scr_internal.h"

// ---- File-local state and functions -------------------------------------------------------

namespace {

MenuHook hook_a = nullptr;
MenuHook hook_b = nullptr;

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

int shadow_corner(const MenuDef* def) { return def->shadow ? def->shadow->corner : 0; }

int item_count(const MenuDef* def) {
    int n = 0;
    while (def->items && def->items[n]) ++n;
    return n;
}

// The hot character position of an item, or -1.
int hot_position(const MenuDef* def, int item) {
    if (!def->hot || item < 0 || item > def->last) return -1;
    const int pos = def->hot[item];
    if (pos < 0 || pos >= int(std::strlen(def->items[item]))) return -1;
    return pos;
}

// The foreground of hot letters: the record's, except on a monochrome
// display, where the colours of the records all look alike; there a hot
// letter is the item's foreground with the intensity bit turned over (bold
// in a plain item, plain in a bold one), as a monochrome screen marks it.
int hot_fg(const MenuColors& mc) {
    if (mc.hot_fg == -1 || !mono) return mc.hot_fg;
    return mc.item_fg ^ 8;
}

// Gives every cell of interior row i the attribute fg + 16 x bg.
void paint_row(Window* win, int i, int fg, int bg) {
    const uint8_t attr = scr_attr(fg, bg);
    for (int j = 0; j < win->interior_width; ++j)
        if (VidCell* c = win_cell(win, win->interior_col + j, win->interior_row + i)) c->attr = attr;
}

void paint_bar(Window* win, int item) {
    const MenuColors& mc = *win->menu->colors;
    win->cursor_row = item;
    win_cursor(win, 0, item);
    paint_row(win, item, mc.bar_fg, mc.bar_bg);
}

void take_bar_off(Window* win, int item) {
    const MenuDef* def = win->menu;
    const MenuColors& mc = *def->colors;
    paint_row(win, item, mc.item_fg, mc.item_bg);
    const int pos = hot_position(def, item);
    if (pos >= 0 && mc.hot_fg != -1)
        if (VidCell* c = win_cell(win, win->interior_col + pos, win->interior_row + item))
            c->attr = scr_attr(hot_fg(mc), mc.item_bg);
}

bool is_exit_key(const MenuKeys& k, uint16_t key) {
    for (const uint16_t* p = k.exit_keys; p && *p; ++p)
        if (*p == key) return true;
    return false;
}

// The first item whose hot character is the key's character, or -1.
int hot_match(const MenuDef* def, uint16_t key) {
    const int ch = key & 0xFF;
    if (ch == 0) return -1;
    for (int i = 0; i <= def->last && i < def->rows; ++i) {
        const int pos = hot_position(def, i);
        if (pos >= 0 && upper(uint8_t(def->items[i][pos])) == upper(ch)) return i;
    }
    return -1;
}

}  // namespace

// ---- Public functions ---------------------------------------------------------------------

void menu_set_hooks(MenuHook a, MenuHook b) {
    hook_a = a;
    hook_b = b;
}

int menu_create(Window*& win, MenuDef* def, VBuffer* /*vbuf*/, int width, int height) {
    win = nullptr;
    if (!def || !def->colors || !def->keys) return -1;
    const int count = item_count(def);
    int longest = 0;
    for (int i = 0; i < count; ++i) {
        const int len = int(std::strlen(def->items[i]));
        if (len > longest) longest = len;
    }
    const int corner = shadow_corner(def);
    const int frame = def->frame ? 1 : 0, shadow = def->shadow ? 1 : 0;
    def->last = count - 1;
    def->rows = height ? height - 2 * frame - shadow : count;
    if (width == 0) width = longest + 2 * frame + shadow;
    if (height == 0) height = count + 2 * frame + shadow;
    const int origin_col = frame + ((corner == 1 || corner == 3) ? 1 : 0);
    const int origin_row = frame + ((corner == 1 || corner == 2) ? 1 : 0);
    const int r = win_create(win, width, height);
    if (r < 0) return r;
    win->menu = def;
    if (def->shadow) win_shadow(win, def->shadow, -1, -1, def->shadow->ch);
    if (def->frame) win_border(win, def->frame, -1, -1, -1, -1);
    const MenuColors& mc = *def->colors;
    if (def->title)
        win_print(win, def->title_col, corner == 1 || corner == 2 ? 1 : 0, def->title_fg,
                  def->title_bg, def->title);
    win_clear(win, nullptr, mc.item_fg, mc.item_bg, def->fill);
    for (int i = 0; i < count && i < def->rows; ++i) {
        win_print(win, origin_col, origin_row + i, mc.item_fg, mc.item_bg, def->items[i]);
        const int pos = hot_position(def, i);
        if (pos >= 0 && mc.hot_fg != -1)
            win_putc(win, origin_col + pos, origin_row + i, hot_fg(mc), mc.item_bg,
                     uint8_t(def->items[i][pos]));
    }
    win->cursor_row = 0;
    if (def->rows > 0) paint_bar(win, 0);
    return 0;
}

int menu_bar(Window* win, int item) {
    if (!win || !win->menu || !win->menu->colors) return -1;
    if (item < 0 || item >= win->menu->rows || item > win->menu->last) return -1;
    take_bar_off(win, win->cursor_row);
    paint_bar(win, item);
    win_refresh(win);
    return item;
}

int menu_select(Window* win) {
    if (!win || !win->menu || !win->menu->keys || win->menu->rows <= 0) return -1;
    const MenuDef* def = win->menu;
    const MenuKeys& k = *def->keys;
    const int rows = def->rows < def->last + 1 ? def->rows : def->last + 1;
    for (;;) {
        const uint16_t key = key_read();
        const int current = win->cursor_row;
        if (is_exit_key(k, key)) return -1;
        if (k.callback_a_key && key == k.callback_a_key) {
            if (hook_a) hook_a(win, key);
        } else if (k.callback_b_key && key == k.callback_b_key) {
            if (hook_b) hook_b(win, key);
        } else if (key == k.first) {
            menu_bar(win, 0);
        } else if (key == k.last) {
            menu_bar(win, rows - 1);
        } else if (key == k.choose) {
            return current;
        } else if (key == k.up) {
            menu_bar(win, current == 0 ? rows - 1 : current - 1);
        } else if (key == k.down) {
            menu_bar(win, current >= rows - 1 ? 0 : current + 1);
        } else if (key == k.page_up || key == k.page_down) {
            // Only a scrolling menu pages; the program builds none.
        } else if (def->hot) {
            const int i = hot_match(def, key);
            if (i >= 0) {
                menu_bar(win, i);
                return i;
            }
        } else {
            return key;
        }
    }
}
