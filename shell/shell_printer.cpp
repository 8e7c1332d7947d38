// The printer selection as the shell uses it.
#include "shell/shell_printer.h"

#include "print/print.h"

void shell_printer_select(int type, int stock)
{
    printer_select(type, stock);
}
