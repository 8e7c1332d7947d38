// The Setup menus: " Setup Menu ", " Printer Select " and the label-stock
// menu " Lable Selction Menu ". Unlike the shell's other menus they are built
// when opened and freed when left.
#include "shell/setup_menus.h"

#include "print/print.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

// ---- File-local constants and types ---------------------------------------------------

namespace {

// The program's common menu look, as literal attribute numbers: items black
// on white, hot letters red, bar light green on black, single frame, shadow
// of full blocks at the bottom-left.
constexpr MenuColors setup_colors = {0, 15, 4, 10, 0};
FrameSpec setup_frame = {0, 15, 's', 's'};
ShadowSpec setup_shadow = {3, 0, 0xdb};

constexpr const char* setup_items[] = {
    "    Select Printer Type    ",
    "    Select Label Type ",
    "    Return ",
    nullptr,
};
constexpr int setup_hot[] = {11, 11, 4};

constexpr const char* printer_items[] = {
    "    Epson Compatible     ",
    "    Brother M-1049  ",
    "    Tandy DMP-200 ",
    "    Toshiba P321/P351 ",
    "    Return  ",
    nullptr,
};
constexpr int printer_hot[] = {4, 4, 4, 5, 4};  // the 'o' of "Toshiba"

constexpr const char* stock_items[] = {
    "    Mailing Label (3-1/2 X 15/16)    ",
    "    3.5 Disk Label (2-3/4 X 2-3/4 [Avery# 4240]) ",
    "    5-1/4 Disk Label (4-3/4 X 1-1/4 [Avery# 4241])",
    "    Return ",
    nullptr,
};
constexpr int stock_hot[] = {4, 4, 4, 4};

MenuDef make_menu(const char* title, const char* const* items, const int* hot)
{
    return menu_define(&setup_colors, &setup_frame, &setup_shadow, &menu_keys_program, 0, 15,
                       title, items, hot);
}

MenuDef setup_def = make_menu("\xb4 Setup Menu \xc3", setup_items, setup_hot);
MenuDef printer_def = make_menu("\xb4 Printer Select \xc3", printer_items, printer_hot);
MenuDef stock_def = make_menu("\xb4 Lable Selction Menu \xc3", stock_items, stock_hot);

constexpr int printer_return = 4;
constexpr int stock_return = 3;

// Runs one choice menu at (col, row) until its "Return" item; choose(item)
// handles every other item.
void run_choice(MenuDef& def, int col, int row, int return_item, bool blink_reset,
                void (*choose)(int item))
{
    Window* win = nullptr;
    if (menu_create(win, &def, nullptr, 0, 0) < 0)
        return;
    win_show(win, col, row, 1);
    if (blink_reset)
        vid_blink(0);
    for (;;) {
        const int item = menu_select(win);
        if (item == return_item)
            break;
        if (item >= 0 && item < return_item)
            choose(item);
        if (blink_reset)
            vid_blink(0);
    }
    win_hide(win);
    win_free(win);
}

void choose_printer(int item)
{
    printer_select(item, label_stock);
}

void choose_stock(int item)
{
    printer_select(printer_type, item);
}

}  // namespace

// ---- Public functions ---------------------------------------------------------------------

void setup()
{
    Window* win = nullptr;
    if (menu_create(win, &setup_def, nullptr, 0, 0) < 0)
        return;
    win_show(win, -1, 6, 1);
    for (;;) {
        const int item = menu_select(win);
        if (item == 0)
            run_choice(printer_def, 5, 10, printer_return, true, choose_printer);
        else if (item == 1)
            run_choice(stock_def, 7, 10, stock_return, false, choose_stock);
        else if (item == 2)
            break;
    }
    win_hide(win);
    win_free(win);
}
