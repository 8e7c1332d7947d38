// The printer layer's byte output: installing a printer type, and bytes,
// texts, lines and pages sent to LPT1 with ready checks.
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

// Set by the label routines; read while the port renders the job.
bool job_has_labels = false;

}  // namespace

// ---- Public data -------------------------------------------------------------------------

PrinterCodes prn_codes = prn_printer_table[0];

// The printer type whose sequences prn_codes holds.
static int installed_type = 0;

int16_t line_no = 1;
int16_t page_no = 1;
std::string line_buf;

// ---- Public functions: printer selection -----------------------------------------------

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

void prn_mark_labels()
{
    job_has_labels = true;
}

bool prn_job_has_labels()
{
    return job_has_labels;
}

void prn_end_job()
{
    lpt_end_job();
    job_has_labels = false;
    // A rendered job whose PDF could not be made or written is lost: say so
    // rather than let the user look for a file that is not there.
    if (!lpt_render_error().empty()) {
        beep_error();
        const std::string text = "PDF not printed: " + lpt_render_error() + " ... Press any key";
        msg_line(text.substr(0, 78).c_str());
        key_wait();
        msg_line(" ");
    }
}
