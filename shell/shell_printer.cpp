// The printer selection as the shell uses it.
#include "shell/shell_printer.h"

#include "shell/shell_globals.h"

void shell_printer_select(int type, int stock)
{
    if (type < 0 || type > 3 || stock < 0 || stock > 2) {
        type = 0;
        stock = 0;
    }
    printer_type = type;
    label_stock = stock;
    settings_save();
    show_printer_line();
}
