// zelnor-db render: a printer file (what the program sent to LPT1, the
// default LPT1.PRN included) drawn as a PDF after the fact, read with the
// control sequences of the printer type it was printed for.
#include "tools/lib/zdb_verbs.h"

#include "platform/dos.h"
#include "print/print.h"
#include "render/prn_render.h"
#include "tools/lib/zdb_path.h"
#include "tools/lib/zdb_text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: zelnor-db render [FILE.PRN] --printer TYPE [--stock N] [--paper letter|a4]\n"
    "                        [--sheet NAME[,DX,DY]] -o OUT.pdf\n"
    "  FILE.PRN   the printer file (default LPT1.PRN)\n"
    "  --printer  0 epson, 1 brother, 2 tandy, 3 toshiba (number or name)\n"
    "  --stock    labels: 0 mailing, 1 3.5-inch disk, 2 5.25-inch disk label;\n"
    "             one page per label (without it: report paper)\n"
    "  --paper    report paper (default ZELNOR_PAPER, else the locale's A4, else letter)\n"
    "  --sheet    labels on a laser sheet instead: 5160, 5163, L7160 or L7163,\n"
    "             optionally moved DX,DY millimetres right and down\n"
    "  -o         the PDF to write (- for standard output)\n"
    "FILE.PRN and OUT.pdf are host paths, absolute or relative (or DOS paths with a\n"
    "drive letter).\n";

// Short names of the printer types, in type order.
constexpr const char* kTypeNames[prn_type_count] = {"epson", "brother", "tandy", "toshiba"};

// The pdf settings are filled from the environment first and then overwritten by the command line.
struct Options {
    std::string input = "LPT1.PRN";
    std::string output;
    PdfOptions pdf;
    bool printer_given = false;
};

// A number 0..count-1 or, for the printer, its short name; -1 otherwise.
int choice(const std::string& v, int count, const char* const* names) {
    // Takes exactly one digit: with a count of 4, "3" gives 3, while "4" and "03" fall through to
    // the names.
    if (v.size() == 1 && v[0] >= '0' && v[0] < char('0' + count)) return v[0] - '0';
    // A null names, as --stock passes, skips this loop, so only a digit can match there.
    for (int i = 0; names && i < count; ++i)
        if (v == names[i]) return i;
    return -1;
}

// Handles one option and its value. The last branch takes anything not matched above as -o, so the
// caller must pass only the options it lists as valued.
bool parse_value(const std::string& w, const std::string& v, Options& o) {
    std::string error;
    if (w == "--printer") {
        // A bad name stores -1 before the test below rejects it; the caller then gives up on the
        // whole set of options.
        o.pdf.printer_type = choice(v, prn_type_count, kTypeNames);
        o.printer_given = true;
        if (o.pdf.printer_type < 0) return zdb_fail("--printer wants 0-3 or epson, brother, tandy, toshiba"), false;
    } else if (w == "--stock") {
        o.pdf.stock = choice(v, pdf_stock_count, nullptr);
        if (o.pdf.stock < 0) return zdb_fail("--stock wants 0, 1 or 2"), false;
    } else if (w == "--paper") {
        if (!pdf_parse_paper(v, o.pdf, error)) return zdb_fail("--paper: " + error), false;
    } else if (w == "--sheet") {
        if (!pdf_parse_sheet(v, o.pdf, error)) return zdb_fail("--sheet: " + error), false;
    } else {
        o.output = v;
    }
    return true;
}

bool parse_options(int argc, char** argv, Options& o) {
    std::string error;
    // Must run before the loop, or the environment would override what the user typed. An error
    // here ends parsing before any option is read.
    if (!pdf_options_from_env(o.pdf, error)) return zdb_fail(error), false;
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        const std::string w = argv[i];
        const bool valued = w == "--printer" || w == "--stock" || w == "--paper" ||
                            w == "--sheet" || w == "-o";
        // The next word is taken as the value whatever it looks like, even one that starts with a
        // dash. A valued option in last place fails this test and lands in the next branch, hence
        // the wording of its message.
        if (valued && i + 1 < argc) {
            if (!parse_value(w, argv[++i], o)) return false;
        } else if (w.size() > 1 && w[0] == '-') {
            return zdb_fail("unknown option " + w + " (or its value is missing)"), false;
        } else {
            // A lone "-" has size 1 and so counts as a file word, not as an unknown option.
            words.push_back(w);
        }
    }
    if (words.size() > 1) return zdb_fail("render wants one printer file"), false;
    if (!words.empty()) o.input = words[0];
    if (!o.printer_given) return zdb_fail("render wants --printer TYPE"), false;
    if (o.output.empty()) return zdb_fail("render wants -o OUT.pdf"), false;
    // Checked after the loop so that --sheet and --stock may come in either order. A negative
    // stock means that no label was chosen.
    if (o.pdf.sheet && o.pdf.stock < 0) return zdb_fail("--sheet wants --stock N"), false;
    return true;
}

// Reads the printer file (a DOS path; messages name it as given).
bool read_input(const std::string& path, const std::string& shown, std::string& out) {
    const int fd = dos_open(path.c_str(), DOS_O_RDONLY);
    if (fd < 0) return zdb_fail(shown + ": cannot open: " + zdb_dos_problem(dos_error)), false;
    char buf[65536];
    // Declared outside the loop because its last value tells the end of the file (0) from a read
    // error (negative). With full reads, a file of 150000 bytes arrives as 65536, 65536 and 18928.
    long n = 0;
    while ((n = dos_read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    dos_close(fd);
    if (n < 0) return zdb_fail(shown + ": cannot read: " + zdb_dos_problem(dos_error)), false;
    return true;
}

}  // namespace

int zdb_render(int argc, char** argv) {
    if (zdb_wants_help(argc, argv)) return std::fputs(kUsage, stdout), 0;
    Options o;
    if (!parse_options(argc, argv, o)) return std::fputs(kUsage, stderr), 2;
    // Fills the drive table that zdb_dos_path needs. No engine is started, as this verb opens no
    // database.
    dos_init_drives();
    std::string input;
    if (!zdb_dos_path(o.input, ZdbPathKind::file, input)) return 2;
    std::string job, pdf, error;
    if (!read_input(input, o.input, job)) return 2;
    // The pointer looks into job's own storage, so job must stay unchanged until the rendering is
    // done.
    const auto* bytes = reinterpret_cast<const uint8_t*>(job.data());
    // The whole PDF is built in memory before the output is touched, so a failed rendering leaves
    // an existing output file as it was.
    if (!pdf_render_job(bytes, job.size(), o.pdf, pdf, error)) return zdb_fail(error);
    // A job can render without error and still give no page; that is reported as a failure instead
    // of writing an empty file.
    if (pdf.empty()) return zdb_fail(o.input + ": prints nothing (no page to render)");
    return zdb_write_output(o.output, pdf);
}
