// The shell's way to the printer selection: installs a printer type and label
// stock, writes the settings file and redraws the printer line.
#pragma once

// A type outside 0..3 or a stock outside 0..2 selects type 0 with stock 0.
void shell_printer_select(int type, int stock);
