// PDFs of real print jobs: labels of every stock and a report page for every
// printer type, drawn and turned into pictures with pdftoppm, compared with
// the golden PNGs in golden/ (UPDATE_GOLDEN=1 rewrites them); and, through
// the printer port as the program prints, the page count and page sizes of a
// long report and of label runs, checked with pdfinfo.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "platform/dos.h"
#include "print/print.h"
#include "print_fixture.h"
#include "render/prn_render.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* type_names[prn_type_count] = {"epson", "brother", "tandy", "toshiba"};
// A pixel differs when a channel moves by more than this (anti-aliasing of
// another cairo or poppler may shift edges a little) ...
constexpr int channel_tolerance = 48;
// ... and a picture matches while at most this share of its pixels differ.
constexpr double differing_share = 0.002;

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

void write_file(const fs::path& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

// The pixels of two PNGs that differ, or -1 when they cannot be compared
// (a file missing or unreadable, other sizes).
long differing_pixels(const fs::path& a, const fs::path& b, long& total)
{
    cairo_surface_t* sa = cairo_image_surface_create_from_png(a.c_str());
    cairo_surface_t* sb = cairo_image_surface_create_from_png(b.c_str());
    long diff = -1;
    const int w = cairo_image_surface_get_width(sa), h = cairo_image_surface_get_height(sa);
    total = long(w) * h;
    if (cairo_surface_status(sa) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_status(sb) == CAIRO_STATUS_SUCCESS &&
        w == cairo_image_surface_get_width(sb) && h == cairo_image_surface_get_height(sb)) {
        diff = 0;
        const unsigned char* pa = cairo_image_surface_get_data(sa);
        const unsigned char* pb = cairo_image_surface_get_data(sb);
        const int stride_a = cairo_image_surface_get_stride(sa);
        const int stride_b = cairo_image_surface_get_stride(sb);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(pa[y * stride_a + x * 4 + c] - pb[y * stride_b + x * 4 + c]) >
                        channel_tolerance) {
                        ++diff;
                        break;
                    }
    }
    cairo_surface_destroy(sa);
    cairo_surface_destroy(sb);
    return diff;
}

// "Page    N size: W x H pts" of every page, as "WxH" texts.
std::vector<std::string> page_sizes(const fs::path& pdf)
{
    std::istringstream info(run("pdfinfo -f 1 -l 9999 '" + pdf.string() + "' 2>&1"));
    std::vector<std::string> sizes;
    for (std::string line; std::getline(info, line);) {
        double w = 0, h = 0;
        int page = 0;
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &w, &h) == 3) {
            char text[64];
            std::snprintf(text, sizeof text, "%.1fx%.1f", w, h);
            sizes.push_back(text);
        }
    }
    return sizes;
}

std::string size_text(double w_pt, double h_pt)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1fx%.1f", w_pt, h_pt);
    return text;
}

// For each pixel row of a PNG: whether any pixel in it is dark.
std::vector<bool> inked_rows(const fs::path& png)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    std::vector<bool> rows;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* p = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y) {
            bool ink = false;
            for (int x = 0; x < w && !ink; ++x)
                ink = p[y * stride + x * 4] < 128;
            rows.push_back(ink);
        }
    }
    cairo_surface_destroy(s);
    return rows;
}

class PdfRender : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        catalogue_make();
        // Tray 9: a detail disk with frames in its title and shades in its
        // comment, and two summary disks.
        add_disk("20", "9", "\xC9\xCD FRAMES \xCD\xBB", "Art", "Blocks", "D",
                 "\xB0\xB1\xB2\xDB shades \xDB\xB2\xB1\xB0");
        for (const char* f : {"PIC.BMP", "LOGO.PCX", "FONT.FNT", "README.TXT"})
            add_file("20", "9", f, "File", "00001024", "05/06/90", "");
        add_file("20", "9", "SAMPLES", "Directory", "<DIR>", "05/06/90", "");
        add_disk("21", "9", "SECOND", "Art", "More", "S", "");
        add_disk("22", "9", "THIRD", "Art", "Most", "S", "");
        // Tray 7: 55 disks, one report page and a bit.
        for (int i = 100; i < 155; ++i) {
            const std::string n = std::to_string(i), title = "DISK " + n;
            add_disk(n.c_str(), "7", title.c_str(), "Bulk", "Filler", "S", "");
        }
    }
    static void TearDownTestSuite() { catalogue_close(); }
    void SetUp() override
    {
        print_env_start();
        headless_on_dry(false);
        lpt_take();
        fs::create_directories(work);
    }
    void TearDown() override
    {
        setenv("ZELNOR_LPT1", lpt_path().c_str(), 1);
        unsetenv("ZELNOR_PAPER");
        unsetenv("ZELNOR_LABEL_SHEET");
        prn_install(0, 0);
    }

    // The bytes one label of disk 20 sends on the stock.
    static Bytes label_job(int type, int stock)
    {
        prn_install(type, stock);
        EXPECT_TRUE(load_disk("20", "9"));
        EXPECT_EQ(label_print_disk(cat_db, Idex1), 0);
        return lpt_take();
    }
    // The bytes of the detail listing of disk 20.
    static Bytes report_job(int type)
    {
        prn_install(type, 0);
        cat_set(CAT_DISKNO, "20");
        cat_set(CAT_DISKTRAY, "9");
        report_title = "Detail Catalog Index Listing";
        headless_push_key(KW_ENTER);
        EXPECT_EQ(report_detail(cat_db, Idex1, keys_Idex1, Idex1a, keys_Idex1a), 0);
        return lpt_take();
    }

    // Renders page 1 of the job and compares its picture with golden/<name>.png.
    void expect_picture(const std::string& name, const Bytes& job, const PdfOptions& options,
                        int dpi)
    {
        std::string pdf, error;
        ASSERT_TRUE(pdf_render_job(job.data(), job.size(), options, pdf, error)) << error;
        const fs::path pdf_path = work / (name + ".pdf");
        write_file(pdf_path, pdf);
        const fs::path got = work / name;
        run("pdftoppm -gray -png -singlefile -f 1 -l 1 -r " + std::to_string(dpi) + " '" +
            pdf_path.string() + "' '" + got.string() + "'");
        const fs::path golden = fs::path(ZELNOR_SOURCE_DIR) / "tests/render/golden" / (name + ".png");
        if (std::getenv("UPDATE_GOLDEN")) {
            fs::copy_file(got.string() + ".png", golden, fs::copy_options::overwrite_existing);
            return;
        }
        long total = 0;
        const long diff = differing_pixels(golden, got.string() + ".png", total);
        ASSERT_GE(diff, 0) << name << ": no picture, or not the golden one's size (" << golden
                           << ")";
        EXPECT_LE(double(diff), differing_share * double(total))
            << name << ": " << diff << " of " << total << " pixels differ; see "
            << got.string() << ".png";
    }

    // Prints through the port with ZELNOR_LPT1=pdf:<file> and the program's
    // renderer; the PDF made.
    fs::path print_to_pdf(const std::string& name, const std::function<void()>& print)
    {
        const fs::path pdf = work / (name + ".pdf");
        fs::remove(pdf);
        setenv("ZELNOR_LPT1", ("pdf:" + pdf.string()).c_str(), 1);
        std::string error;
        EXPECT_TRUE(shell_render_start(error)) << error;
        print();
        prn_end_job();
        setenv("ZELNOR_LPT1", lpt_path().c_str(), 1);
        EXPECT_EQ(lpt_render_error(), "");
        return pdf;
    }

    const fs::path work = fs::current_path() / "pdf";
};

TEST_F(PdfRender, LabelsOfEveryStockLookAsTheGoldenOnes)
{
    for (int type = 0; type < prn_type_count; ++type)
        for (int stock = 0; stock < prn_stock_count; ++stock) {
            PdfOptions o;
            o.printer_type = type;
            o.stock = stock;
            expect_picture("label" + std::to_string(stock) + "_" + type_names[type],
                           label_job(type, stock), o, 72);
        }
}

TEST_F(PdfRender, AReportPageLooksAsTheGoldenOne)
{
    for (int type = 0; type < prn_type_count; ++type) {
        PdfOptions o;
        o.printer_type = type;
        expect_picture(std::string("report_") + type_names[type], report_job(type), o, 50);
    }
}

// Every character stays in its line: a block fills its line from top to
// bottom (so frames and blocks join the lines above and below), and neither
// it nor an accented capital or a descender reaches into the next line.
TEST_F(PdfRender, EveryCharacterStaysInItsLine)
{
    struct Case {
        const char* what;
        std::string line;  // printed as the second line of a form
        bool fills;        // the character fills the line top to bottom
    } cases[] = {
        {"full block", "\xDB", true},
        {"double frame", "\xBA", true},
        {"A with diaeresis", "\x8E", false},
        {"descender", "g", false},
        {"wide bold", std::string("\x1bW\x01\0\x1bG\0\x8E", 8), false},
    };
    for (const Case& c : cases) {
        PdfOptions o;  // Letter: the print area's first line is the page's top
        std::string pdf, error;
        const std::string job = "\r\n" + c.line + "\r\n";
        ASSERT_TRUE(pdf_render_job(reinterpret_cast<const uint8_t*>(job.data()), job.size(), o,
                                   pdf, error))
            << error;
        const fs::path pdf_path = work / "line.pdf", png = work / "line";
        write_file(pdf_path, pdf);
        // 216 dots an inch: each line of 1/6 inch is 36 rows, the second rows 36-71.
        run("pdftoppm -gray -png -singlefile -r 216 -W 400 -H 144 '" + pdf_path.string() +
            "' '" + png.string() + "'");
        const std::vector<bool> rows = inked_rows(png.string() + ".png");
        ASSERT_EQ(rows.size(), 144u) << c.what;
        for (int y = 0; y < 144; ++y)
            if (y < 36 || y >= 72)
                EXPECT_FALSE(rows[size_t(y)]) << c.what << ": ink in row " << y;
        if (c.fills)
            for (int y = 37; y < 71; ++y)
                EXPECT_TRUE(rows[size_t(y)]) << c.what << ": no ink in row " << y;
    }
}

TEST_F(PdfRender, ATrayReportOf55DisksIsTwoPagesOfTheChosenPaper)
{
    struct Case {
        const char* paper;
        std::string size;
    } cases[] = {{"letter", size_text(612, 792)}, {"a4", size_text(595.3, 841.9)}};
    for (const Case& c : cases) {
        setenv("ZELNOR_PAPER", c.paper, 1);
        const fs::path pdf = print_to_pdf(std::string("tray_") + c.paper, [] {
            cat_set(CAT_DISKTRAY, "7");
            report_title = "Tray Index Listing Summary";
            headless_push_key(KW_ENTER);
            EXPECT_EQ(report_summary(cat_db, Idex2, keys_Idex2, "H", REPORT_DISK_SUMMARY, 0, 1), 0);
        });
        EXPECT_EQ(page_sizes(pdf), std::vector<std::string>(2, c.size)) << c.paper;
        // 53 disks on the first page, the repeated header and two on the second.
        const std::string second = run("pdftotext -layout -f 2 -l 2 '" + pdf.string() + "' -");
        EXPECT_NE(second.find("Page 2"), std::string::npos) << second;
        EXPECT_NE(second.find("DISK 153"), std::string::npos) << second;
        EXPECT_EQ(second.find("DISK 152"), std::string::npos) << second;
    }
}

// The detail listing ends with form feeds that move the paper on to tear it
// off; in the PDF that is no blank page after the report.
TEST_F(PdfRender, AReportEndsWithItsLastPrintedPage)
{
    setenv("ZELNOR_PAPER", "letter", 1);
    const fs::path pdf = print_to_pdf("detail", [] {
        prn_install(0, 0);
        cat_set(CAT_DISKNO, "20");
        cat_set(CAT_DISKTRAY, "9");
        report_title = "Detail Catalog Index Listing";
        headless_push_key(KW_ENTER);
        EXPECT_EQ(report_detail(cat_db, Idex1, keys_Idex1, Idex1a, keys_Idex1a), 0);
    });
    EXPECT_EQ(page_sizes(pdf), std::vector<std::string>(1, size_text(612, 792)));
    const std::string text = run("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_NE(text.find("End of 'DETAIL'"), std::string::npos) << text;
}

TEST_F(PdfRender, ALabelRunIsOnePagePerLabelOrOneSheet)
{
    const std::string stock_sizes[prn_stock_count] = {
        size_text(252, 67.5), size_text(198, 198), size_text(342, 90)};
    for (const int type : {0, 2}) {  // the two families space their lines apart
        for (int stock = 0; stock < prn_stock_count; ++stock) {
            const std::string name = "run" + std::to_string(stock) + "_" + type_names[type];
            const fs::path pdf = print_to_pdf(name, [type, stock] {
                prn_install(type, stock);
                cat_set(CAT_DISKTRAY, "9");
                if (stock == 0)
                    headless_push_key(KW_ENTER);  // the mailing run asks for the printer
                EXPECT_EQ(label_run(cat_db, Idex2, keys_Idex2), 0);
            });
            EXPECT_EQ(page_sizes(pdf), std::vector<std::string>(3, stock_sizes[stock])) << name;
        }
    }
    setenv("ZELNOR_LABEL_SHEET", "L7160,1,-1", 1);
    const fs::path sheet = print_to_pdf("run_sheet", [] {
        prn_install(0, 1);
        cat_set(CAT_DISKTRAY, "9");
        EXPECT_EQ(label_run(cat_db, Idex2, keys_Idex2), 0);
    });
    EXPECT_EQ(page_sizes(sheet), std::vector<std::string>(1, size_text(595.3, 841.9)));
    const std::string text = run("pdftotext '" + sheet.string() + "' -");
    for (const char* title : {"FRAMES", "SECOND", "THIRD"})
        EXPECT_NE(text.find(title), std::string::npos) << title << " not on the sheet: " << text;
}

TEST_F(PdfRender, AJobWhosePdfCannotBeMadeIsSaidAndLeavesNoFile)
{
    const fs::path pdf = work / "refused.pdf";
    fs::remove(pdf);
    setenv("ZELNOR_LPT1", ("pdf:" + pdf.string()).c_str(), 1);
    std::string error;
    ASSERT_TRUE(shell_render_start(error)) << error;
    setenv("ZELNOR_LABEL_SHEET", "L9999", 1);  // changed behind the program's back
    headless_events_clear();
    headless_push_key(KW_ENTER);  // the answer to the message
    EXPECT_EQ(label_job(0, 1).size(), 0u);  // nothing reached the printer file
    EXPECT_EQ(headless_keys_left(), 0u) << "the message did not wait for a key";
    EXPECT_NE(std::find(headless_events().begin(), headless_events().end(), "tone 400 90"),
              headless_events().end()) << "no error tone";
    EXPECT_NE(lpt_render_error().find("ZELNOR_LABEL_SHEET: unknown label sheet"),
              std::string::npos) << lpt_render_error();
    EXPECT_FALSE(fs::exists(pdf));
    // The next job, with the variable put right, goes out.
    unsetenv("ZELNOR_LABEL_SHEET");
    label_job(0, 1);
    EXPECT_EQ(page_sizes(pdf), std::vector<std::string>(1, size_text(198, 198)));
    EXPECT_EQ(lpt_render_error(), "");
}

}  // namespace
