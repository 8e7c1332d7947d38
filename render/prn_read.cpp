// Reading a printed job as the printer does: the control sequences of the
// selected printer type change the print modes and the line spacing, CR,
// LF and FF move the head and the paper, every other byte from 20h is a code
// page 437 character.
#include "render/prn_render.h"

#include "platform/host_print.h"
#include "print/print.h"

// ---- File-local types -----------------------------------------------------------------

namespace {

enum class Act : uint8_t {
    reset, wide_on, wide_off, condensed_on, condensed_off, bold_on, bold_off,
    underline_on, underline_off, script_on, script_off, tight_lines,
};

struct Sequence {
    std::string bytes;
    Act act = Act::reset;
};

struct Mode {
    uint8_t style = 0;
    int line_units = prn_line_units;
};

constexpr uint8_t ESC = 0x1b;

// The disk labels switch the script family to half-height text with these raw
// bytes (ESC "S" 0) instead of script_on.
const std::string raw_script_on("\x1bS\0", 3);

// ---- File-local functions --------------------------------------------------------------

// The control sequences of a printer type, reset first: a type whose reset
// has the bytes of another slot (the Tandy's condensed_off) reads them as
// reset, which turns condensed off as well.
std::vector<Sequence> sequences_of(int type)
{
    const PrinterCodes& p = prn_printer_table[type];
    std::vector<Sequence> out;
    const auto add = [&out](const char* s, Act act) {
        if (*s)
            out.push_back({s, act});
    };
    add(p.reset, Act::reset);
    add(p.wide_on, Act::wide_on);
    add(p.wide_off, Act::wide_off);
    add(p.condensed_on, Act::condensed_on);
    add(p.condensed_off, Act::condensed_off);
    add(p.bold_on, Act::bold_on);
    add(p.bold_off, Act::bold_off);
    add(p.underline_on, Act::underline_on);
    add(p.underline_off, Act::underline_off);
    add(p.script_on, Act::script_on);
    add(p.script_off, Act::script_off);
    add(p.tight_lines, Act::tight_lines);
    if (*p.script_on)
        out.push_back({raw_script_on, Act::script_on});
    return out;
}

void apply(Act act, Mode& m)
{
    const auto set = [&m](uint8_t bit, bool on) {
        m.style = on ? uint8_t(m.style | bit) : uint8_t(m.style & ~bit);
    };
    switch (act) {
    case Act::reset: m = Mode{}; break;
    case Act::wide_on: set(PRN_WIDE, true); break;
    case Act::wide_off: set(PRN_WIDE, false); break;
    case Act::condensed_on: set(PRN_CONDENSED, true); break;
    case Act::condensed_off: set(PRN_CONDENSED, false); break;
    case Act::bold_on: set(PRN_BOLD, true); break;
    case Act::bold_off: set(PRN_BOLD, false); break;
    case Act::underline_on: set(PRN_UNDERLINE, true); break;
    case Act::underline_off: set(PRN_UNDERLINE, false); break;
    case Act::script_on: set(PRN_SCRIPT, true); break;
    case Act::script_off: set(PRN_SCRIPT, false); break;
    case Act::tight_lines: m.line_units = prn_tight_line_units; break;
    }
}

// The head and the paper: where the next character goes, and the forms
// printed so far.
class Carriage {
public:
    explicit Carriage(int form_units) : form_units_(form_units > 0 ? form_units : 1) {}

    void put(char32_t ch, const Mode& m)
    {
        double w = m.style & PRN_CONDENSED ? prn_condensed_pitch_in : prn_pitch_in;
        if (m.style & PRN_WIDE)
            w *= 2;
        if (x_ + w > prn_carriage_in + 1e-9) {  // the line is full: the printer wraps
            x_ = 0;
            line_feed(m.line_units);
        }
        if (ch != U' ' || (m.style & PRN_UNDERLINE))
            page_.glyphs.push_back({x_, y_, w, ch, m.style});
        x_ += w;
    }
    void carriage_return() { x_ = 0; }
    void line_feed(int units)
    {
        y_ += units;
        if (y_ >= form_units_) {
            end_form();
            y_ -= form_units_;
            if (y_ >= form_units_)
                y_ = 0;
            fed_in_ = true;
        }
    }
    void form_feed()
    {
        // At the top of a form that line ends have just brought up, the paper
        // already stands where a form feed would put it.
        if (!(fed_in_ && y_ == 0 && page_.glyphs.empty()))
            end_form();
        fed_in_ = false;
        x_ = 0;
        y_ = 0;
    }
    std::vector<PrnPage> finish()
    {
        if (!page_.glyphs.empty() || y_ > 0)
            end_form();
        return std::move(pages_);
    }

private:
    void end_form()
    {
        pages_.push_back(std::move(page_));
        page_ = PrnPage{};
    }

    int form_units_;
    double x_ = 0;
    int y_ = 0;
    bool fed_in_ = false;  // the form was begun by line ends running past the last one
    PrnPage page_;
    std::vector<PrnPage> pages_;
};

// The sequence starting at bytes[i], with the zero byte prn_puts sends after
// it: the longest match, the first of equals. Its length, 0 for none.
size_t match(const std::vector<Sequence>& seqs, const uint8_t* b, size_t i, size_t n, Act& act)
{
    size_t best = 0;
    for (const Sequence& s : seqs) {
        const size_t len = s.bytes.size();
        if (i + len > n || s.bytes.compare(0, len, reinterpret_cast<const char*>(b + i), len) != 0)
            continue;
        const size_t with_zero = i + len < n && b[i + len] == 0 ? len + 1 : len;
        if (with_zero > best) {
            best = with_zero;
            act = s.act;
        }
    }
    return best;
}

}  // namespace

// ---- Public functions -------------------------------------------------------------------

std::vector<PrnPage> prn_read_job(const uint8_t* bytes, size_t size, int type, int form_units)
{
    if (type < 0 || type >= prn_type_count)
        type = 0;
    const std::vector<Sequence> seqs = sequences_of(type);
    Carriage carriage(form_units);
    Mode mode;
    for (size_t i = 0; i < size;) {
        Act act = Act::reset;
        if (const size_t len = match(seqs, bytes, i, size, act); len > 0) {
            apply(act, mode);
            i += len;
            continue;
        }
        const uint8_t b = bytes[i++];
        if (b == ESC) {
            if (i < size)
                ++i;  // a command of another printer: it and its first byte are skipped
        } else if (b == 0x0d) {
            carriage.carriage_return();
        } else if (b == 0x0a) {
            carriage.line_feed(mode.line_units);
        } else if (b == 0x0c) {
            carriage.form_feed();
        } else if (b >= 0x20 && b != 0x7f) {
            carriage.put(host_cp437_char(b), mode);
        }
    }
    return carriage.finish();
}
