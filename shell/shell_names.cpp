// Names on the printer line.
#include "shell/shell_names.h"

namespace {

// Indexed by printer type, so the order is fixed.
constexpr const char* kPrinterNames[] = {
    "Epson Compatible", "Brother M-1409", "Tandy DMP200", "Toshiba P321/351"};
constexpr const char* kStockNames[] = {"Standard Label", "3.5 Disk Label", "5-1/4 Disk Label"};

}  // namespace

const char* shell_printer_name(int type)
{
    // The range test comes before the subscript; its limit must follow the array's length.
    return type >= 0 && type < 4 ? kPrinterNames[type] : "";
}

const char* shell_stock_name(int stock)
{
    // Stock -1 or 3 gives "", not a null pointer.
    return stock >= 0 && stock < 3 ? kStockNames[stock] : "";
}
