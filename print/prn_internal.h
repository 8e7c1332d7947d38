// Internal to print/: helpers shared by the printer layer, the labels and the
// reports, and the test seams of the printer layer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "print/print.h"

// Reads a waiting key without blocking: true when it was Esc. Other keys
// (Ctrl-C included) are discarded; false when no key is waiting.
bool prn_esc_waiting();

// Tests: called after every not-ready dialog with its answer (0 retry, -1
// cancel), before the printer is asked again. Null in the program.
extern void (*prn_after_dialog_hook)(int result);

// Starts the running count of labels shown in the records-printed box.
void label_counter_reset();

// Starts a report run: its style (repeated at page breaks) and record count.
void report_run_start(int style);

// Not-ready dialogs shown so far (prn_putc tells whether a wait asked the user).
extern int prn_dialogs_shown;

// Makes prn_codes the sequences of printer_type when they are not (every
// print job calls it first).
void prn_sync();

// Marks the job under way as one of labels (see prn_job_has_labels).
void prn_mark_labels();

// printf into a string of any length.
std::string prn_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A chain of printer outputs that stops at the first failure: every step
// after a failed one is skipped, and result() tells whether all went out.
// Texts go out with prn_puts (their zero byte included), runs of one
// character with prn_repeat, line ends with prn_newline.
class PrnOut {
public:
    PrnOut& seq(const char* s) { return run(!failed_ && prn_puts(s) < 0); }
    PrnOut& text(std::string_view s) { return run(!failed_ && prn_puts(s) < 0); }
    PrnOut& spaces(int n) { return run(!failed_ && prn_repeat(n, ' ') < 0); }
    PrnOut& repeat(int n, uint8_t c) { return run(!failed_ && prn_repeat(n, c) < 0); }
    PrnOut& nl() { return run(!failed_ && prn_newline() < 0); }
    PrnOut& line(std::string_view s) { return text(s).nl(); }
    PrnOut& formfeed() { return run(!failed_ && prn_formfeed() < 0); }
    PrnOut& bytes(std::initializer_list<uint8_t> bs)
    {
        for (const uint8_t b : bs)
            run(!failed_ && prn_putc(b) < 0);
        return *this;
    }
    // Marks the chain failed (a step outside the chain failed).
    PrnOut& fail() { return run(true); }
    // Takes the result of a step made outside the chain (-1 fails it).
    PrnOut& check(int result) { return run(result < 0); }
    bool ok() const { return !failed_; }
    int result() const { return failed_ ? -1 : 0; }

private:
    PrnOut& run(bool failed_now)
    {
        failed_ = failed_ || failed_now;
        return *this;
    }
    bool failed_ = false;
};

// n blanks (none for n below 1).
inline std::string prn_spaces(int n)
{
    return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string();
}

// Texts compared with the letter case of A-Z ignored (bytes above 127 as
// they are): whether text begins with prefix, whether a equals b.
inline bool prn_starts_nocase(std::string_view text, std::string_view prefix)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    return true;
}
inline bool prn_equal_nocase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && prn_starts_nocase(a, b);
}
