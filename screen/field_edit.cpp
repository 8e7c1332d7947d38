// The one-line field editor, the finished-field redraw, the form navigation
// rule and the bracketed form field. Fields are drawn straight on the screen.
#include <cstring>
#include <new>
#include <string>

#include "screen/scr_internal.h"

// ---- File-local constants and functions ---------------------------------------------------

namespace {

constexpr int work_bytes = 70;  // the editor's working copy: 69 characters and a zero

struct Field {
    int x = 0, y = 0;  // screen cell of the field's first character
    int len = 0;
    int type = 0;
    char* work = nullptr;
    int p = 0;         // cursor, 0-based within the field
};

int text_length(const Field& f) { return int(std::strlen(f.work)); }

void draw_cell(const Field& f, int i) {
    const uint8_t ch = f.work[i] ? uint8_t(f.work[i]) : '_';
    scr_store(f.x + i, f.y, ch, scr_attr(WHITE, BLUE));
}

void draw_all(const Field& f) {
    for (int i = 0; i < f.len; ++i) draw_cell(f, i);
}

// The text alone: the empty cells keep what the caller drew there (a form's
// underscores and the title's split mark).
void draw_text(const Field& f) {
    for (int i = 0; f.work[i]; ++i) draw_cell(f, i);
}

void place_cursor(const Field& f) { cursor_goto(f.x + f.p, f.y); }

// Whether the field type takes the character.
bool accepts(int type, int c) {
    if (type == FIELD_NUMBER) return (c >= '0' && c <= '9') || c == '-';
    if (type == FIELD_RESTRICTED) return c == ' ' || (c >= ':' && c <= 'z');
    return true;
}

void type_char(Field& f, int c) {
    if (f.type != FIELD_TEXT_ANY_CASE && f.p == 0 && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    if (!accepts(f.type, c)) {
        if (!kbd_last_pasted()) beep_error();  // a paste is not told off letter by letter
        return;
    }
    f.work[f.p] = char(f.type == FIELD_MASKED ? '*' : c);
    draw_cell(f, f.p);
    if (f.p < f.len - 1) ++f.p;
}

void backspace(Field& f) {
    const int t = text_length(f), last = f.len - 1;
    if (f.p == last && f.work[last]) {
        f.work[last] = 0;  // the last cell's character goes, the cursor stays
        draw_cell(f, last);
    } else if (f.p > 0 && f.p >= t) {
        f.work[f.p - 1] = 0;  // the character before the cursor
        --f.p;
        draw_cell(f, f.p);
    } else if (f.p > 0 && f.p < t) {
        // Inside the text: the character under the cursor goes, the rest
        // moves left, and the cursor moves one cell left.
        std::memmove(f.work + f.p, f.work + f.p + 1, size_t(t - f.p));
        draw_text(f);
        draw_cell(f, t - 1);  // the freed cell at the end
        --f.p;
    } else if (t == 0) {
        beep_error();
    }
}

}  // namespace

// ---- Public functions ---------------------------------------------------------------------

int field_edit(int col, int row, int len, char* buf, int type) {
    if (!buf || len < 1) return FIELD_ENTER;  // no cell to edit: nothing changes
    if (len > FIELD_MAX) len = FIELD_MAX;
    char* work = new (std::nothrow) char[work_bytes];
    if (!work) return FIELD_NO_MEMORY;
    std::memset(work, 0, work_bytes);
    std::strncpy(work, buf, size_t(len));
    work[len] = 0;
    Field f{col - 1, row - 1, len, type, work, 0};
    cursor_restore();
    kbd_accept_paste(true);  // pasted text fills the field; nowhere else is it taken
    draw_text(f);
    f.p = text_length(f) < len - 1 ? text_length(f) : len - 1;
    int result = 0;
    bool done = false;
    while (!done) {
        place_cursor(f);
        const int key = key_wait();
        switch (key) {
        case KC_ENTER: result = FIELD_ENTER; done = true; break;
        case KC_TAB: result = FIELD_TAB; done = true; break;
        case KC_ESC: result = FIELD_ESC; done = true; break;
        case 4: case 16: case 23: result = key; done = true; break;  // Ctrl-D, Ctrl-P, Ctrl-W
        case KC_UP: result = FIELD_UP; done = true; break;
        case KC_DOWN: result = FIELD_DOWN; done = true; break;
        case KC_F1: result = FIELD_F1; done = true; break;
        case KC_HOME: f.p = 0; break;
        case KC_END:
            if (f.p == len - 1) beep_error();
            else f.p = text_length(f) < len - 1 ? text_length(f) : len - 1;
            break;
        case KC_RIGHT:
            if (f.p < text_length(f) && f.p < len - 1) ++f.p;
            break;
        case KC_LEFT:
            if (f.p > 0) --f.p;
            else beep_error();
            break;
        case KC_DEL:
            std::memset(work, 0, work_bytes);
            buf[0] = 0;
            draw_all(f);
            f.p = 0;
            break;
        case KC_BACKSPACE: backspace(f); break;
        case KC_NOT_IN_CODE_PAGE: beep_error(); break;
        default:
            // Code page 437 above 127 too: a typed é, ß or Ü is its CP437 byte.
            if (key >= 32 && key <= 255) type_char(f, key);
            break;
        }
    }
    kbd_accept_paste(false);
    std::memcpy(buf, work, size_t(text_length(f)) + 1);
    delete[] work;
    if (result != FIELD_F1) cursor_hide();
    return result;
}

void field_show(int row, int col, const char* background, const char* value) {
    scr_print(col - 1, row - 1, BLUE, WHITE, background);
    scr_print(col, row - 1, BLUE, WHITE, value);
}

int next_field(int current, int result) {
    switch (result) {
    case FIELD_ENTER:
    case FIELD_TAB:
    case FIELD_DOWN:
        return current >= 5 ? 0 : current + 1;
    case FIELD_UP:
        return current <= 0 ? 5 : current - 1;
    case FIELD_CTRL_D:
    case FIELD_CTRL_P:
    case FIELD_CTRL_W:
    case 27:
    case FIELD_ESC:
    case FIELD_F1:
        return result;
    default:
        return current;
    }
}

int form_field(int row, int column, int width, char* buffer, int type, int index,
               int number) {
    if (width < 0) width = 0;
    if (width > FIELD_MAX) width = FIELD_MAX;
    std::string frame = "[";
    if (number == 2) frame += std::string(15, '_') + "^" + std::string(14, '_');
    else frame += std::string(size_t(width), '_');
    frame += "]";
    scr_print(column, row, 15, 1, frame.c_str());
    const int result = field_edit(column + 2, row + 1, width, buffer, type);
    const std::string filler = " " + std::string(size_t(width), result == FIELD_ENTER ? '.' : ' ') + " ";
    scr_print(column, row, BLUE, WHITE, filler.c_str());
    scr_print(column + 1, row, BLUE, WHITE, buffer);
    if (result == FIELD_ENTER) return index + 1;
    return next_field(index, result);
}
