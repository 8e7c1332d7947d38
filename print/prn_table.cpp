// The printer table: the control sequences and display names of the four
// printer types and the names of the label stocks. Kept apart from the byte
// output so that the renderer of printed jobs reads the same sequences
// without the printer layer's dialogs and settings.
#include "print/print.h"

// ---- File-local constants ------------------------------------------------------------

namespace {

// Byte length of a constant text (constexpr strlen).
constexpr int text_length(const char* s)
{
    int n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

// Printer-line names of the label stocks.
constexpr const char* stock_names[prn_stock_count] = {
    "Standard Label",    // 0 mailing label
    "3.5 Disk Label",    // 1 3.5-inch disk label
    "5-1/4 Disk Label",  // 2 5.25-inch disk label
};

}  // namespace

// ---- Public data -------------------------------------------------------------------------

// The control sequences per printer type. A trailing zero byte a sequence
// needs (ESC "W" 0, ESC "-" 0) is the one prn_puts adds, so it is not stored.
// Types 2 and 3 have no script or tight-line spacing: those send 00 alone.
constexpr PrinterCodes prn_printer_table[prn_type_count] = {
    // name,               wide_on,   wide_off, condensed_on/off,  bold_on/off,
    // underline_on/off,   reset,     script_on/off,  tight_lines
    {"Epson Compatible", "\x1bW\x01", "\x1bW", "\x1b\x0f", "\x1b\x12", "\x1bG", "\x1bH",
     "\x1b-\x01", "\x1b-", "\x1b@", "\x1bS\x01", "\x1bT", "\x1b" "A\x06"},
    {"Brother M-1409", "\x1bW\x01", "\x1bW", "\x0f", "\x12", "\x1bG", "\x1bH",
     "\x1b-\x01", "\x1b-", "\x1b@", "\x1bS\x01", "\x1bT", "\x1b" "A\x06"},
    {"Tandy DMP200", "\x1b\x0e", "\x1b\x0f", "\x1b\x14", "\x1b\x13", "\x1b\x1f", "\x1b\x20",
     "\x0f", "\x0e", "\x1b\x13", "", "", ""},
    {"Toshiba P321/351", "\x1b!", "\x1b\x22", "\x1b[", "\x1b]", "\x1bK\x02", "\x1bM",
     "\x1bI\x01", "\x1bJ", "\x1b\x1aI", "", "", ""},
};

// Every sequence fits the printer's 15-byte limit.
static_assert([] {
    for (const PrinterCodes& p : prn_printer_table) {
        for (const char* s : {p.wide_on, p.wide_off, p.condensed_on, p.condensed_off,
                              p.bold_on, p.bold_off, p.underline_on, p.underline_off,
                              p.reset, p.script_on, p.script_off, p.tight_lines})
            if (text_length(s) > 15)
                return false;
    }
    return true;
}());

// ---- Public functions ------------------------------------------------------------------

const char* prn_printer_name(int type)
{
    return type >= 0 && type < prn_type_count ? prn_printer_table[type].name : "";
}

const char* prn_stock_name(int stock)
{
    return stock >= 0 && stock < prn_stock_count ? stock_names[stock] : "";
}
