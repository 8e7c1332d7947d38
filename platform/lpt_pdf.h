// Internal to the printer port (lpt_port.cpp, lpt_pdf.cpp): the destinations
// whose jobs are rendered (ZELNOR_LPT1=pdf:PATH and pdf|COMMAND).
#pragma once

#include <string>

#include "platform/dos.h"

namespace platform {

// Whether dest names a rendered destination; to_pipe for "pdf|", rest the
// PATH or COMMAND after the four characters.
bool lpt_pdf_dest(const char* dest, bool& to_pipe, const char*& rest);

// Creates a new file for one job's document: path, or when it exists path
// with "-1", "-2", ... before its extension ("label.pdf", "label-1.pdf").
// The descriptor, or -1 with errno set; used names the file made.
int lpt_pdf_create(const std::string& path, std::string& used);

// Renders the job and writes the document to fd (a file, or a pipe when path
// is empty). A file whose job was empty or failed is removed; the failure's
// message is kept for lpt_render_error. fd stays open.
void lpt_pdf_deliver(int fd, const std::string& path, const std::string& job);

}  // namespace platform
