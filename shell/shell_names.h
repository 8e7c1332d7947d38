// Names on the printer line: the selected printer's and the label stock's.
#pragma once

// "Epson Compatible", "Brother M-1409", "Tandy DMP200", "Toshiba P321/351";
// "" outside 0..3.
const char* shell_printer_name(int type);
// "Standard Label", "3.5 Disk Label", "5-1/4 Disk Label"; "" outside 0..2.
const char* shell_stock_name(int stock);
