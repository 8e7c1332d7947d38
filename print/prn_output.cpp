// The printer layer's byte output: the printer table, installing a printer
// type, and bytes, texts, lines and pages sent to LPT1 with ready checks.
#include "print/print.h"

#include <cstdarg>
#include <cstdio>

#include "platform/dos.h"
#include "print/prn_internal.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

// ---- File-local constants ------------------------------------------------------------

namespace {

constexpr uint8_t status_ready = 0x90;  // selected and not busy
constexpr uint8_t status_error_bits = LPT_TIMEOUT | LPT_IO_ERROR | LPT_OUT_OF_PAPER;
constexpr int16_t lines_per_page = 60;  // prn_newline ejects on reaching it
constexpr int busy_poll_ms = 5;         // pause between polls of a busy printer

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

PrinterCodes prn_codes = prn_printer_table[0];

// The printer type whose sequences prn_codes holds.
static int installed_type = 0;

int16_t line_no = 1;
int16_t page_no = 1;
std::string line_buf;

// ---- Public functions: printer selection -----------------------------------------------

const char* prn_printer_name(int type)
{
    return type >= 0 && type < prn_type_count ? prn_printer_table[type].name : "";
}

const char* prn_stock_name(int stock)
{
    return stock >= 0 && stock < prn_stock_count ? stock_names[stock] : "";
}

void prn_install(int type, int stock)
{
    // An unknown type (or stock) falls back to the first printer and label.
    if (type < 0 || type >= prn_type_count || stock < 0 || stock >= prn_stock_count) {
        type = 0;
        stock = 0;
    }
    printer_type = type;
    label_stock = stock;
    prn_codes = prn_printer_table[type];
    installed_type = type;
}

void prn_sync()
{
    // Settings changed without printer_select (a caller that set the globals
    // itself) still print with the sequences of the type they name.
    if (printer_type != installed_type && printer_type >= 0 && printer_type < prn_type_count) {
        prn_codes = prn_printer_table[printer_type];
        installed_type = printer_type;
    }
}

void printer_select(int type, int stock)
{
    prn_install(type, stock);
    settings_save();
    show_printer_line();
}

// ---- Public functions: bytes, texts, lines ---------------------------------------------

int prn_wait_ready()
{
    for (;;) {
        const uint8_t status = lpt_status();
        if (status == status_ready)
            return 0;
        if (status & status_error_bits) {
            if (prn_not_ready() < 0)
                return -1;
            continue;
        }
        // Busy: poll again after a short sleep; Esc lets the user give up.
        delay_ticks(busy_poll_ms);
        if (prn_esc_waiting() && prn_not_ready() < 0)
            return -1;
    }
}

int prn_putc(uint8_t byte)
{
    if (prn_wait_ready() < 0)
        return -1;
    while (lpt_send(byte) & status_error_bits) {
        // The byte did not reach the destination. The port reports the failure
        // at the next status check, so waiting for it shows the dialog; should
        // the check find nothing wrong, ask anyway before sending again, so
        // that a destination that keeps failing never loops unseen.
        const int dialogs = prn_dialogs_shown;
        if (prn_wait_ready() < 0)
            return -1;
        if (prn_dialogs_shown == dialogs && (prn_not_ready() < 0 || prn_wait_ready() < 0))
            return -1;
    }
    return 0;
}

int prn_puts(std::string_view text)
{
    for (const char c : text)
        if (prn_putc(static_cast<uint8_t>(c)) < 0)
            return -1;
    return prn_putc(0);
}

int prn_repeat(int count, uint8_t byte)
{
    for (int i = 0; i < count; ++i)
        if (prn_putc(byte) < 0)
            return -1;
    return 0;
}

int prn_cr()
{
    return prn_putc(0x0d);
}

int prn_newline()
{
    if (prn_wait_ready() < 0 || prn_putc(0x0d) < 0 || prn_putc(0x0a) < 0)
        return -1;
    if (++line_no >= lines_per_page)
        return prn_formfeed();
    return 0;
}

int prn_formfeed()
{
    if (prn_putc(0x0c) < 0)
        return -1;
    line_no = 1;
    ++page_no;
    return 0;
}

int prn_line()
{
    const int result = prn_puts(line_buf) < 0 ? -1 : prn_newline();
    line_buf.clear();
    return result;
}

// Formats into a string (no length limit: the text grows as needed).
static std::string vformat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string prn_format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

int prn_linef(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    line_buf = vformat(format, args);
    va_end(args);
    return prn_line();
}

int prn_textf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    return prn_puts(text);
}

void prn_end_job()
{
    lpt_end_job();
}
