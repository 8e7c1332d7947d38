// The PDF of a rendered job, drawn with cairo: DejaVu Sans Mono (regular and
// bold) loaded from memory through FreeType, one glyph per printed
// character at the printer's pitch and line.
#include "render/prn_render.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "platform/host_print.h"

// ---- File-local constants and types ----------------------------------------------------

namespace {

constexpr const char* font_family = "DejaVu Sans Mono";
constexpr double pt_per_in = 72.0;
constexpr double pt_per_mm = 72.0 / 25.4;
// The underline's place in a character's line cell.
constexpr double underline_in_cell = 0.88;
constexpr double underline_of_cell = 0.05;  // thickness

// One face: the file's bytes stay alive as long as FreeType and cairo use them.
struct Face {
    std::string data;
    FT_Face ft = nullptr;
    cairo_font_face_t* cairo = nullptr;
};

struct Fonts {
    FT_Library library = nullptr;
    Face regular, bold;
    double em_per_advance = 0;  // the font size that gives an advance of 1
    // The full block spans the font's whole line (1.19 em in DejaVu Sans Mono),
    // more than the printer's 1/6 inch at 10 characters an inch: glyphs are
    // drawn this much less high, so that the block fills its line cell
    // exactly, frames and blocks join the next line's, and no accent or
    // descender reaches into another line (or over a label's edge).
    double height_fit = 1;
    double baseline_in_cell = 0.79;  // the block's top to its baseline, of its height
    bool loaded = false;
};

Fonts fonts;

// ---- File-local functions --------------------------------------------------------------

bool load_face(Face& face, bool bold, std::string& error)
{
    if (face.cairo)
        return true;
    if (!host_font_data(font_family, bold, face.data, error))
        return false;
    if (FT_New_Memory_Face(fonts.library, reinterpret_cast<const FT_Byte*>(face.data.data()),
                           FT_Long(face.data.size()), 0, &face.ft) != 0) {
        error = std::string("font \"") + font_family + "\" cannot be read";
        return false;
    }
    face.cairo = cairo_ft_font_face_create_for_ft_face(face.ft, 0);
    return cairo_font_face_status(face.cairo) == CAIRO_STATUS_SUCCESS;
}

// Loads both faces once; a failure is tried again at the next job (the font
// may have been installed meanwhile).
bool load_fonts(std::string& error)
{
    if (fonts.loaded)
        return true;
    if (!fonts.library && FT_Init_FreeType(&fonts.library) != 0) {
        error = "the font library cannot start";
        return false;
    }
    if (!load_face(fonts.regular, false, error) || !load_face(fonts.bold, true, error))
        return false;
    const FT_Face f = fonts.regular.ft;
    if (f->units_per_EM == 0 || f->max_advance_width <= 0) {
        error = std::string("font \"") + font_family + "\" has no fixed advance";
        return false;
    }
    fonts.em_per_advance = double(f->units_per_EM) / double(f->max_advance_width);
    double top = f->ascender, depth = -double(f->descender);
    if (FT_Load_Char(f, U'\u2588', FT_LOAD_NO_SCALE) == 0 && f->glyph->metrics.height > 0) {
        top = double(f->glyph->metrics.horiBearingY);
        depth = double(f->glyph->metrics.height) - top;
    }
    if (top > 0 && top + depth > 0) {
        // 1/6 inch in ems of the font at 10 characters an inch.
        const double cell_em = 1.0 / 6 / (prn_pitch_in * fonts.em_per_advance);
        fonts.height_fit = cell_em / ((top + depth) / double(f->units_per_EM));
        fonts.baseline_in_cell = top / (top + depth);
    }
    fonts.loaded = true;
    return true;
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void put_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// Draws one form with its top-left corner at the current origin (points).
void draw_form(cairo_t* cr, const PrnPage& page)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    std::string utf8;
    for (const PrnGlyph& g : page.glyphs) {
        const double cell_in = (g.style & PRN_SCRIPT ? 0.5 : 1.0) / 6;
        const double x = g.x_in * pt_per_in;
        const double top = double(g.y_units) / prn_units_per_inch * pt_per_in;
        const double cell = cell_in * pt_per_in;
        const double w = g.width_in * pt_per_in;
        if (g.style & PRN_UNDERLINE) {
            cairo_rectangle(cr, x, top + cell * underline_in_cell, w, cell * underline_of_cell);
            cairo_fill(cr);
        }
        if (g.ch == U' ')
            continue;
        cairo_set_font_face(cr, g.style & PRN_BOLD ? fonts.bold.cairo : fonts.regular.cairo);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, w * fonts.em_per_advance,
                                prn_pitch_in * pt_per_in * fonts.em_per_advance *
                                    fonts.height_fit * (g.style & PRN_SCRIPT ? 0.5 : 1.0));
        cairo_set_font_matrix(cr, &m);
        cairo_move_to(cr, x, top + cell * fonts.baseline_in_cell);
        utf8.clear();
        put_utf8(utf8, g.ch);
        cairo_show_text(cr, utf8.c_str());
    }
}

// Report paper: every form on a page of the paper, the 8 x 11 inch area the
// printer prints centred on it.
void draw_paper(cairo_surface_t* surface, cairo_t* cr, const std::vector<PrnPage>& forms,
                const PdfOptions& o)
{
    const double w = o.paper_w_mm * pt_per_mm, h = o.paper_h_mm * pt_per_mm;
    const double left = std::max(0.0, (w - prn_carriage_in * pt_per_in) / 2);
    const double top =
        std::max(0.0, (h - double(prn_paper_form_units) / prn_units_per_inch * pt_per_in) / 2);
    cairo_pdf_surface_set_size(surface, w, h);
    for (const PrnPage& form : forms) {
        cairo_save(cr);
        cairo_translate(cr, left, top);
        draw_form(cr, form);
        cairo_restore(cr);
        cairo_show_page(cr);
    }
}

// One page per label, of the label's size.
void draw_label_pages(cairo_surface_t* surface, cairo_t* cr, const std::vector<PrnPage>& forms,
                      const PdfStock& stock)
{
    cairo_pdf_surface_set_size(surface, stock.width_in * pt_per_in, stock.height_in * pt_per_in);
    for (const PrnPage& form : forms) {
        draw_form(cr, form);
        cairo_show_page(cr);
    }
}

// The labels in turn on sheets: across, then down; a label larger than the
// sheet's label is scaled down to fit it, and clipped to it.
void draw_sheets(cairo_surface_t* surface, cairo_t* cr, const std::vector<PrnPage>& forms,
                 const PdfStock& stock, const PdfOptions& o)
{
    const PdfSheet& s = *o.sheet;
    cairo_pdf_surface_set_size(surface, s.paper_w_mm * pt_per_mm, s.paper_h_mm * pt_per_mm);
    const double label_w = stock.width_in * pt_per_in, label_h = stock.height_in * pt_per_in;
    const double scale = std::min({1.0, s.label_w_mm * pt_per_mm / label_w,
                                   s.label_h_mm * pt_per_mm / label_h});
    const size_t per_sheet = size_t(s.columns) * size_t(s.rows);
    for (size_t i = 0; i < forms.size(); ++i) {
        const size_t cell = i % per_sheet;
        const double x = (s.left_mm + double(cell % size_t(s.columns)) * s.step_x_mm + o.sheet_dx_mm);
        const double y = (s.top_mm + double(cell / size_t(s.columns)) * s.step_y_mm + o.sheet_dy_mm);
        cairo_save(cr);
        cairo_translate(cr, x * pt_per_mm, y * pt_per_mm);
        cairo_scale(cr, scale, scale);
        cairo_rectangle(cr, 0, 0, label_w, label_h);
        cairo_clip(cr);
        draw_form(cr, forms[i]);
        cairo_restore(cr);
        if (cell + 1 == per_sheet || i + 1 == forms.size())
            cairo_show_page(cr);
    }
}

}  // namespace

// ---- Public functions -------------------------------------------------------------------

bool pdf_font_ready(std::string& error)
{
    return load_fonts(error);
}

bool pdf_render_job(const uint8_t* bytes, size_t size, const PdfOptions& o, std::string& pdf,
                    std::string& error)
{
    pdf.clear();
    if (!load_fonts(error))
        return false;
    const bool labels = o.stock >= 0 && o.stock < pdf_stock_count;
    const int form_units = labels ? pdf_stocks[o.stock].pitch_units : prn_paper_form_units;
    std::vector<PrnPage> forms = prn_read_job(bytes, size, o.printer_type, form_units);
    // What the printer feeds out after the last thing printed (a report's
    // closing form feeds, to tear the paper off) holds nothing: as pages it
    // would only be blank sheets out of a laser printer.
    while (!forms.empty() && forms.back().glyphs.empty())
        forms.pop_back();
    if (forms.empty())
        return true;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_to_string, &pdf, 612, 792);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Zelnor");
    cairo_t* cr = cairo_create(surface);
    if (!labels)
        draw_paper(surface, cr, forms, o);
    else if (o.sheet)
        draw_sheets(surface, cr, forms, pdf_stocks[o.stock], o);
    else
        draw_label_pages(surface, cr, forms, pdf_stocks[o.stock]);
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t finished = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (drawn != CAIRO_STATUS_SUCCESS || finished != CAIRO_STATUS_SUCCESS) {
        error = std::string("the document cannot be made: ") +
                cairo_status_to_string(drawn != CAIRO_STATUS_SUCCESS ? drawn : finished);
        pdf.clear();
        return false;
    }
    return true;
}
