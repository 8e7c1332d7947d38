// Rendered print jobs: the byte stream a job sent to LPT1, read as the
// selected printer type prints it (its own control sequences from the
// printer table, code page 437 at 10 characters and 6 lines an inch), laid
// out on report paper, on one page per label of the label stock, or on a
// sheet of labels, and drawn as a PDF with cairo in DejaVu Sans Mono.
//
// This folder sits above print/ (it reads the printer table) and below the
// shell, which registers pdf_render_job's options with the printer port, and
// the tools (zelnor-db render). It never touches the host itself: the font
// file, the locale's paper size and the variables come through platform/,
// and the document is made in memory for the caller to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Reading a job (prn_read.cpp) --------------------------------------------------

// Print modes of one character.
enum PrnStyle : uint8_t {
    PRN_BOLD = 0x01,       // emphasised / double-strike
    PRN_UNDERLINE = 0x02,
    PRN_WIDE = 0x04,       // double width
    PRN_CONDENSED = 0x08,  // about 17 characters an inch
    PRN_SCRIPT = 0x10,     // half-height script
};

// Vertical positions count in 1/216 inch, the finest line spacing of these
// printers, so that lines of 1/6 and 6/72 inch add up exactly.
inline constexpr int prn_units_per_inch = 216;
inline constexpr int prn_line_units = 36;            // 1/6 inch
inline constexpr int prn_tight_line_units = 18;      // 6/72 inch (tight_lines)
inline constexpr int prn_paper_form_units = 66 * 36;  // 11 inches, 66 lines
inline constexpr double prn_pitch_in = 0.1;           // 10 characters an inch
inline constexpr double prn_condensed_pitch_in = 1.0 / 17.16;
inline constexpr double prn_carriage_in = 8.0;        // 80 columns; longer lines wrap

// One printed character: its cell's left edge and the top of its line.
struct PrnGlyph {
    double x_in = 0;
    int y_units = 0;
    double width_in = 0;  // the advance: pitch, doubled when wide
    char32_t ch = U' ';
    uint8_t style = 0;    // PrnStyle bits
};

// One form (a sheet of paper or one label): its characters in print order.
struct PrnPage {
    std::vector<PrnGlyph> glyphs;
};

// Reads a job as printer type `type` (0..3; another value reads as type 0)
// prints it on a form of form_units (the paper's 66 lines, or a label
// stock's pitch). A form feed or line ends past the form start the next one;
// a form feed at the top of a form that line ends just began does not eject
// it again; a form left untouched at the end is not counted. Bytes that are
// no control sequence of the type and no character are skipped.
std::vector<PrnPage> prn_read_job(const uint8_t* bytes, size_t size, int type, int form_units);

// ---- Paper, label stocks and sheets (pdf_layout.cpp) ---------------------------------

// A label stock as the label layouts print on it (see the table there).
struct PdfStock {
    double width_in = 0;
    double height_in = 0;
    int pitch_units = 0;  // label plus gap: where the next label begins
};
inline constexpr int pdf_stock_count = 3;
extern const PdfStock pdf_stocks[pdf_stock_count];

// A sheet of labels for a laser printer (see the table there).
struct PdfSheet {
    const char* name;
    double paper_w_mm, paper_h_mm;
    int columns, rows;
    double label_w_mm, label_h_mm;
    double left_mm, top_mm;        // first label's top-left corner
    double step_x_mm, step_y_mm;   // from one label to the next
};

struct PdfOptions {
    int printer_type = 0;
    int stock = -1;                    // -1: report paper; 0..2: labels of that stock
    double paper_w_mm = 215.9;         // report paper (US Letter)
    double paper_h_mm = 279.4;
    const PdfSheet* sheet = nullptr;   // labels on this sheet instead of a page each
    double sheet_dx_mm = 0;            // the sheet's alignment offset
    double sheet_dy_mm = 0;
};

// "letter" or "a4" (any letter case) into the options' paper.
bool pdf_parse_paper(std::string_view name, PdfOptions& options, std::string& error);
// "NAME[,DX_MM,DY_MM]" (a sheet of the table, offsets in millimetres, right
// and down) into the options' sheet.
bool pdf_parse_sheet(std::string_view spec, PdfOptions& options, std::string& error);
// The names of the sheets, for messages and help ("5160, 5163, L7160, L7163").
std::string pdf_sheet_names();
// The paper and sheet the user chose: ZELNOR_PAPER, else the locale's paper
// when it is A4, else US Letter; ZELNOR_LABEL_SHEET when set. false with a
// message when a variable holds something unknown.
bool pdf_options_from_env(PdfOptions& options, std::string& error);

// ---- The document (pdf_cairo.cpp) -----------------------------------------------------

// The job as a PDF: report paper of the options' size with the 8 x 11 inch
// print area centred, or one page per label at the stock's label size, or
// the labels in turn on sheets. Blank forms at the job's end are no pages.
// false with a message when the font cannot be loaded or cairo fails. A job
// that prints nothing gives an empty document (true).
bool pdf_render_job(const uint8_t* bytes, size_t size, const PdfOptions& options,
                    std::string& pdf, std::string& error);
// Whether the font can be loaded (false with the message of pdf_render_job).
bool pdf_font_ready(std::string& error);
