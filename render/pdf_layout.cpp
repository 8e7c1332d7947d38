// Paper, label stocks and label sheets of the rendered jobs, and the
// variables that choose them.
#include "render/prn_render.h"

#include "platform/host_print.h"

#include <cctype>
#include <cstdlib>

// ---- File-local constants ------------------------------------------------------------

namespace {

struct Paper {
    const char* name;
    double w_mm, h_mm;
};

constexpr Paper papers[] = {
    {"letter", 215.9, 279.4},
    {"a4", 210.0, 297.0},
};

// Sheets of labels for laser printers, as their makers give them. A label
// of the stock larger than the sheet's label is scaled down to fit it.
//
// | name  | paper  | columns x rows | label (mm)      | first label at (mm) | step (mm)       |
// |-------|--------|----------------|-----------------|---------------------|-----------------|
// | 5160  | Letter | 3 x 10         | 66.675 x 25.4   | 4.7625, 12.7        | 69.85, 25.4     |
// | 5163  | Letter | 2 x 5          | 101.6 x 50.8    | 3.96875, 12.7       | 106.3625, 50.8  |
// | L7160 | A4     | 3 x 7          | 63.5 x 38.1     | 7.25, 15.15         | 66.04, 38.1     |
// | L7163 | A4     | 2 x 7          | 99.1 x 38.1     | 4.65, 15.15         | 101.6, 38.1     |
constexpr PdfSheet sheets[] = {
    {"5160", 215.9, 279.4, 3, 10, 66.675, 25.4, 4.7625, 12.7, 69.85, 25.4},
    {"5163", 215.9, 279.4, 2, 5, 101.6, 50.8, 3.96875, 12.7, 106.3625, 50.8},
    {"L7160", 210.0, 297.0, 3, 7, 63.5, 38.1, 7.25, 15.15, 66.04, 38.1},
    {"L7163", 210.0, 297.0, 2, 7, 99.1, 38.1, 4.65, 15.15, 101.6, 38.1},
};

bool same_nocase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A number of millimetres ("-1.5"); false for anything else.
bool parse_mm(std::string_view text, double& out)
{
    const std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && out > -100 && out < 100;
}

}  // namespace

// ---- Public data ----------------------------------------------------------------------

// The label stocks as the label layouts print on them. A label is a fixed
// run of line ends at the spacing its layout sets: printer types 0 and 1
// print the title at 1/6 inch and the rest at 6/72 inch (tight_lines), types
// 2 and 3 everything at 1/6 inch; both add up to the stock's pitch, the
// label and the gap to the next one. The job is cut into labels at that
// pitch, so the backup labels and alignment patterns, whose lines differ,
// land on their labels as they do on the stock; each label's page is the
// label's size (what lies in the gap is not shown).
//
// | stock | label (inches)   | pitch  | line ends, types 0-1  | line ends, types 2-3 |
// |-------|------------------|--------|-----------------------|----------------------|
// | 0     | 3-1/2 x 15/16    | 1      | 6 at 1/6              | 6 at 1/6             |
// | 1     | 2-3/4 x 2-3/4    | 3      | 1 at 1/6 + 34 at 1/12 | 18 at 1/6            |
// | 2     | 4-3/4 x 1-1/4    | 1-1/2  | 1 at 1/6 + 16 at 1/12 | 9 at 1/6             |
const PdfStock pdf_stocks[pdf_stock_count] = {
    {3.5, 15.0 / 16, prn_units_per_inch},
    {2.75, 2.75, 3 * prn_units_per_inch},
    {4.75, 1.25, 3 * prn_units_per_inch / 2},
};

// ---- Public functions -----------------------------------------------------------------

bool pdf_parse_paper(std::string_view name, PdfOptions& options, std::string& error)
{
    for (const Paper& p : papers)
        if (same_nocase(name, p.name)) {
            options.paper_w_mm = p.w_mm;
            options.paper_h_mm = p.h_mm;
            return true;
        }
    error = "unknown paper \"" + std::string(name) + "\" (letter or a4)";
    return false;
}

std::string pdf_sheet_names()
{
    std::string names;
    for (const PdfSheet& s : sheets)
        names += (names.empty() ? "" : ", ") + std::string(s.name);
    return names;
}

bool pdf_parse_sheet(std::string_view spec, PdfOptions& options, std::string& error)
{
    const size_t comma = spec.find(',');
    const std::string_view name = spec.substr(0, comma);
    const PdfSheet* sheet = nullptr;
    for (const PdfSheet& s : sheets)
        if (same_nocase(name, s.name))
            sheet = &s;
    if (!sheet) {
        error = "unknown label sheet \"" + std::string(name) + "\" (" + pdf_sheet_names() + ")";
        return false;
    }
    double dx = 0, dy = 0;
    if (comma != std::string_view::npos) {
        const std::string_view offsets = spec.substr(comma + 1);
        const size_t second = offsets.find(',');
        if (second == std::string_view::npos || !parse_mm(offsets.substr(0, second), dx) ||
            !parse_mm(offsets.substr(second + 1), dy)) {
            error = "label sheet offset \"" + std::string(offsets) +
                    "\" is not DX,DY in millimetres (e.g. L7160,1.5,-2)";
            return false;
        }
    }
    options.sheet = sheet;
    options.sheet_dx_mm = dx;
    options.sheet_dy_mm = dy;
    return true;
}

bool pdf_options_from_env(PdfOptions& options, std::string& error)
{
    const std::string paper = host_env("ZELNOR_PAPER");
    if (!paper.empty()) {
        if (!pdf_parse_paper(paper, options, error)) {
            error = "ZELNOR_PAPER: " + error;
            return false;
        }
    } else {
        // The locale's paper when it is A4 (to the millimetre); anything else
        // a locale names, or none, is US Letter.
        int w = 0, h = 0;
        const bool a4 = host_locale_paper_mm(w, h) && w == 210 && h == 297;
        pdf_parse_paper(a4 ? "a4" : "letter", options, error);
    }
    const std::string sheet = host_env("ZELNOR_LABEL_SHEET");
    if (!sheet.empty() && !pdf_parse_sheet(sheet, options, error)) {
        error = "ZELNOR_LABEL_SHEET: " + error;
        return false;
    }
    return true;
}
