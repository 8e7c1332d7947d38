// Demonstration of the screen library: a desk with overlapping framed windows
// and shadows, the program-style menu, a form of bracketed fields, the message
// line and the live clock. Keys: the menu's hot letters, arrows, Enter.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "screen/screen.h"

// ---- File-local constants and state -------------------------------------------------------

namespace {

// Sets up the screen, builds the desk, two overlapping windows and the menu once, then loops on
// menu_select and runs one action per choice. The window pointers, their frame and colour records
// and the form's texts are file-level state, so they outlast the functions that fill them, and
// typed text is still there when the form opens again. Screen positions are repeated as plain
// numbers wherever a window is shown again, so moving one means changing each place.
const MenuColors menu_colors = {0, 15, 4, 10, 0};
FrameSpec menu_frame = {0, 15, 's', 's'};
ShadowSpec menu_shadow = {3, 0, 0xDB};
const char* const menu_items[] = {"Windows", "Form", "Message", "Beep", "Shell", "Quit",
                                  nullptr};
// Position 0 in each item makes W, F, M, B, S and Q the hot letters. They must differ, because
// hot_match returns the first hit.
const int menu_hot[] = {0, 0, 0, 0, 0, 0};
MenuDef main_menu_def;

FrameSpec desk_frame, bottom_frame, notes_frame, files_frame, form_frame;
ShadowSpec notes_shadow, files_shadow, form_shadow;
ColorPair desk_colors, bottom_colors, notes_colors, files_colors, form_colors;

Window* desk = nullptr;
Window* bottom_bar = nullptr;
Window* notes = nullptr;
Window* files = nullptr;
Window* form = nullptr;
Window* menu = nullptr;
Clock* clock = nullptr;
// Must agree with build_windows, which shows notes last.
bool notes_on_top = true;

struct FormEntry {
    const char* label;
    int width;
    int number;
    char text[40];
};
// Number 2 makes form_field draw 15 underscores, a split mark and 14 more whatever the width, so
// that entry's width has to be 30.
FormEntry entries[3] = {{"Title", 30, 2, ""}, {"Category", 12, 3, ""}, {"Subject", 20, 4, ""}};

// ---- File-local functions -----------------------------------------------------------------

bool build_desk() {
    scr_clear(LIGHTCYAN, LIGHTCYAN);
    scr_print(0, 0, BLACK, LIGHTCYAN, "Zelnor screen demo");
    if (win_create(desk, 80, 21) < 0) return false;
    win_border(desk, &desk_frame, 'S', 'S', BLACK, WHITE);
    win_clear(desk, &desk_colors, BLACK, BLUE, ' ');
    for (int r = 1; r < 20; r += 4)
        for (int c = 2; c < 79; c += 7) win_putc(desk, c, r, BLACK, BLUE, '*');
    win_print(desk, 3, 0, BLACK, WHITE, "\xB4 Screen library demo \xC3");
    win_show(desk, 0, 1, 1);
    if (win_create(bottom_bar, 80, 3) < 0) return false;
    win_border(bottom_bar, &bottom_frame, 'D', 'D', BLACK, WHITE);
    win_clear(bottom_bar, &bottom_colors, BLACK, WHITE, ' ');
    win_print(bottom_bar, 2, 1, BLACK, WHITE,
              "Zelnor screen demo  \xB3  hot letters or arrows and Enter choose");
    win_show(bottom_bar, 0, 22, 1);
    // The eight characters take columns 68 to 75 of the bar's top row. A failed attach is ignored:
    // the demo then runs without a clock.
    clock_attach(bottom_bar, clock, 68, 0, BLACK, WHITE, nullptr);
    return true;
}

bool build_windows() {
    if (win_create(notes, 36, 10) < 0 || win_create(files, 40, 11) < 0) return false;
    win_shadow(notes, &notes_shadow, 4, 0x08, 0xB1);
    win_border(notes, &notes_frame, 'D', 'D', WHITE, CYAN);
    win_clear(notes, &notes_colors, BLACK, CYAN, ' ');
    win_print(notes, -1, 0, YELLOW, CYAN, " Notes ");
    win_print(notes, 2, 2, BLACK, CYAN, "Windows overlap; the one on top");
    win_print(notes, 2, 3, BLACK, CYAN, "owns the cells it covers.");
    win_print(notes, 2, 5, BLACK, CYAN, "Shadow bottom-right: its corners");
    win_print(notes, 2, 6, BLACK, CYAN, "show what lies beneath.");
    win_shadow(files, &files_shadow, 3, 0, 0xDB);
    win_border(files, &files_frame, 'S', 'D', BLACK, LIGHTGRAY);
    win_clear(files, &files_colors, BLACK, LIGHTGRAY, ' ');
    win_print(files, -1, 0, RED, LIGHTGRAY, " Files ");
    const char* lines[] = {"GAMES    <DIR>   07/04/91", "README   TXT   1024", "ZELNOR   EXE  65536",
                           "LABELS   DAT    512", "\x01\x02\x03\x04\x05\x06 glyphs \x10\x11\x18\x19\x1a\x1b"};
    for (int i = 0; i < 5; ++i) win_print(files, 3, 2 + i, BLACK, LIGHTGRAY, lines[i]);
    win_show(files, 30, 8, 1);
    win_show(notes, 4, 3, 1);
    return true;
}

bool build_menu() {
    main_menu_def.colors = &menu_colors;
    main_menu_def.frame = &menu_frame;
    main_menu_def.shadow = &menu_shadow;
    main_menu_def.keys = &menu_keys_program;
    main_menu_def.title_fg = BLACK;
    main_menu_def.title_bg = WHITE;
    main_menu_def.title = "Menu";
    main_menu_def.fill = ' ';
    main_menu_def.items = menu_items;
    main_menu_def.hot = menu_hot;
    // Zero sizes let menu_create measure the items: 7 letters of "Windows" + 2 border + 1 shadow =
    // 10 columns, and 6 items + 2 + 1 = 9 rows. The window keeps a pointer to main_menu_def, which
    // must therefore outlive it.
    return menu_create(menu, &main_menu_def, nullptr, 0, 0) == 0;
}

// Brings the other of the two overlapping windows to the top.
void swap_windows() {
    Window* lower = notes_on_top ? files : notes;
    win_hide(lower);
    win_show(lower, lower == notes ? 4 : 30, lower == notes ? 3 : 8, 2);
    // The menu covers columns 60 to 69 and rows 3 to 11, which overlaps files. It comes off before
    // the lower window is raised and goes back last, so that it stays on top.
    win_hide(menu);
    win_hide(lower);
    win_show(lower, lower == notes ? 4 : 30, lower == notes ? 3 : 8, 1);
    win_show(menu, 60, 3, 1);
    notes_on_top = !notes_on_top;
}

void show_message(const char* text) {
    win_hide(bottom_bar);
    msg_line(text);
    key_wait();
    win_show(bottom_bar, 0, 22, 1);
}

void run_form() {
    if (!form) {
        if (win_create(form, 52, 9) < 0) return;
        win_shadow(form, &form_shadow, 3, 0, 0xDB);
        win_border(form, &form_frame, 'D', 'S', WHITE, BLUE);
        win_clear(form, &form_colors, WHITE, BLUE, ' ');
        win_print(form, -1, 0, YELLOW, BLUE, " Label information ");
        win_print(form, 3, 7, LIGHTGRAY, BLUE, "Enter/Tab next, Up back, Esc or F1 ends");
    }
    win_show(form, 14, 9, 1);
    for (int i = 0; i < 3; ++i) {
        win_print(form, 3, 2 + i * 2, WHITE, BLUE, entries[i].label);
        // The blank at each end covers the cells where form_field draws its brackets.
        const std::string dots = " " + std::string(size_t(entries[i].width), '.') + " ";
        // field_show counts rows and columns from 1 and form_field from 0, hence the extra 1; 9
        // and 14 are the form's own row and column. Fields go straight to the screen, so they are
        // drawn after win_show, at each opening.
        field_show(9 + 2 + i * 2 + 1, 14 + 13 + 1, dots.c_str(), entries[i].text);
    }
    int index = 0;
    for (;;) {
        FormEntry& e = entries[index];
        const int r = form_field(9 + 2 + index * 2, 14 + 13, e.width, e.text, 1, index, e.number);
        // Esc and F1 end the form without undoing anything: field_edit has already copied the text
        // into the entry.
        if (r == FIELD_ESC || r == FIELD_F1 || r < 0) break;
        // next_field wraps over six fields, but this form has three. Up on entry 0 gives 5, which
        // becomes 2; Enter or Tab on entry 2 gives 3, which becomes 0.
        index = r > 2 ? (r == 5 ? 2 : 0) : r;
    }
    win_hide(form);
    char text[160];
    std::snprintf(text, sizeof text, "Title=%s Category=%s Subject=%s  Press any key",
                  entries[0].text, entries[1].text, entries[2].text);
    show_message(text);
}

}  // namespace

// ---- Main ---------------------------------------------------------------------------------

int main() {
    std::string message;
    if (!video_check(message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    if (vid_init() < 0) {
        std::fprintf(stderr, "screen_demo: the terminal cannot be used\n");
        return 1;
    }
    vid_blink(0);
    cursor_hide();
    scr_capture();
    if (!build_desk() || !build_windows() || !build_menu()) {
        vid_restore();
        std::fprintf(stderr, "screen_demo: out of memory\n");
        return 1;
    }
    win_show(menu, 60, 3, 1);
    for (bool running = true; running;) {
        // The cases follow the order of menu_items. Quit returns 5 and an exit key -1, and both
        // reach the default; a key that matches nothing stays inside menu_select, because the menu
        // has a hot table.
        switch (menu_select(menu)) {
        case 0: swap_windows(); break;
        case 1: run_form(); break;
        case 2: show_message("This is the message line.  Press any key"); break;
        case 3: beep_error(); break;
        case 4: dos_shell(); break;  // the terminal goes to the shell and comes back
        default: running = false; break;
        }
    }
    win_free_all();
    vid_restore();
    std::printf("screen demo ended\n");
    return 0;
}
