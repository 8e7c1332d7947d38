// Rendered print jobs in the program: the renderer the printer port calls at
// the end of a job sent to ZELNOR_LPT1=pdf:PATH or pdf|COMMAND, laid out for
// the printer type and label stock of the settings.
#include "platform/dos.h"
#include "print/print.h"
#include "render/prn_render.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

// ---- File-local functions --------------------------------------------------------------

namespace {

// A job of labels goes on label pages (or the chosen sheet) of the current
// stock, any other job on report paper.
bool render_job(const uint8_t* job, size_t size, std::string& document, std::string& error)
{
    PdfOptions options;
    if (!pdf_options_from_env(options, error))
        return false;
    options.printer_type = printer_type;
    options.stock = prn_job_has_labels() ? label_stock : -1;
    return pdf_render_job(job, size, options, document, error);
}

}  // namespace

// ---- Public functions -------------------------------------------------------------------

bool shell_render_start(std::string& error)
{
    lpt_set_renderer(render_job);
    if (!lpt_renders())
        return true;
    PdfOptions options;
    if (!pdf_options_from_env(options, error) || !pdf_font_ready(error)) {
        error = "ZELNOR_LPT1 asks for PDF pages, but " + error;
        return false;
    }
    return true;
}
