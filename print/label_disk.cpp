// Diskette labels: the mailing label, the 3.5-inch and 5.25-inch disk labels
// from the catalogue and from the directory just read.
//
// Byte layout rules shared by every label (and the reports): a control
// sequence or a piece of text goes out with prn_puts, so it is followed by
// its zero byte; a run of N spaces (or rule characters) goes out with
// prn_repeat, without one; a line end is prn_newline (0D 0A). A formatted
// line is one prn_puts of the whole line, then the line end.
//
// Label line count: each label counts its printed lines from 1; the head and
// the contents rows raise it, the tail pads the label to its stock's length
// with line ends, then sends two more. Lengths and limits per printer family
// (types 0-1 print the body in half-height script at 6/72-inch spacing, types
// 2-3 at their normal spacing):
//
//   stock          head ends at   overflow line   padded to   rows
//   3.5-inch  0-1        9              31            34        22
//             2-3        7              16            17         9
//   5.25-inch 0-1        7              14            16         7
//             2-3        5               8             8         3
#include "print/print.h"

#include <cstring>

#include "catalog/catalog.h"
#include "platform/dos.h"
#include "errors/errors.h"
#include "print/prn_internal.h"
#include "shell/shell_globals.h"

// ---- File-local constants and types ---------------------------------------------------

namespace {

// The geometry of one disk-label stock for one printer family.
struct LabelShape {
    int columns;         // contents entries per row
    int overflow_line;   // label line count at which the contents stop
    int length;          // the tail pads the count up to this
    int rows;            // contents rows that fit (scanned labels)
};

constexpr LabelShape shape_35[2] = {{3, 31, 34, 22}, {3, 16, 17, 9}};
constexpr LabelShape shape_525[2] = {{5, 14, 16, 7}, {5, 8, 8, 3}};

constexpr const char* overflow_35[2] = {
    "  * *  Contents Exceeds Label Length  * *",
    "  * * Contents Exceeds Label Length * *",
};
// 5.25-inch overflow texts: 19 leading spaces from the catalogue, 20 from the
// directory just read.
constexpr const char* overflow_525_catalogue[2] = {
    "                   * *  Contents Exceeds Label Length  * *",
    "                   * * Contents Exceeds Label Length * *",
};
constexpr const char* overflow_525_scanned[2] = {
    "                    * *  Contents Exceeds Label Length  * *",
    "                    * * Contents Exceeds Label Length * *",
};

// Row formats: the catalogue's 3.5-inch rows have two blanks between columns.
constexpr const char* row_35_catalogue = " %-13s  %-13s  %-13s";
constexpr const char* row_35_scanned = " %-13s   %-13s   %-13s";
constexpr const char* row_525 = " %-13s   %-13s   %-13s   %-13s   %-13s";

int label_counter = 0;  // labels printed, for the records-printed box

// Index into the shape tables: 0 for types 0-1 (script), 1 for types 2-3.
int family()
{
    return printer_type <= 1 ? 0 : 1;
}

bool script_family()
{
    return family() == 0;
}

int len(const char* s)
{
    return static_cast<int>(std::strlen(s));
}

// "%*c" (a blank in a field of width w) + text, padded with 48 blanks and cut
// to its first `cut` characters: the centred title and comment lines.
std::string centred_cut(int width, const char* text, int cut)
{
    std::string line = prn_format("%*c", width, ' ') + text + std::string(48, ' ');
    return prn_format("%*.*s", cut, cut, line.c_str());
}

// One contents row formatted with the stock's format from up to 5 entries.
std::string contents_row(const char* format, const std::vector<std::string>& cols)
{
    const char* c[5] = {"", "", "", "", ""};
    for (size_t i = 0; i < cols.size() && i < 5; ++i)
        c[i] = cols[i].c_str();
    return prn_format(format, c[0], c[1], c[2], c[3], c[4]);
}

// Mailing label (stock 0) from the current record: six lines.
int label_mailing()
{
    const PrinterCodes& p = prn_codes;
    const CatRecord& r = cat_rec;
    line_no = 1;
    line_buf.clear();
    PrnOut o;
    o.seq(p.reset);
    const int t = len(r.disktitle);
    if (t < 16) {
        o.seq(p.wide_on).seq(p.underline_on).seq(p.bold_on).text(" ").spaces(7 - t / 2);
        o.text(r.disktitle).spaces(8 - t / 2);
        if (t % 2 == 0)
            o.text(" ");
        o.nl().seq(p.underline_off).seq(p.bold_off).seq(p.wide_off).seq(p.reset);
    } else {
        o.seq(p.underline_on).seq(p.bold_on).text("*").spaces(16 - t / 2).text(r.disktitle);
        o.spaces(16 - (t - t / 2)).text("*").nl().seq(p.underline_off).seq(p.bold_off);
    }
    o.seq(p.reset).seq(p.bold_on);
    o.line(prn_format("Disk: %-3s    %-8s    Tray: %3s", r.diskno, r.labeldate, r.disktray));
    o.seq(p.bold_off).seq(p.condensed_on);
    o.line(prn_format("  Category: %15s       Subject: %15s", r.disk_cat, r.disk_sub));
    o.seq(p.underline_on);
    o.line(prn_format("Bytes used: %15s    Bytes free: %15s", r.used, r.avail));
    o.seq(p.underline_off);
    const int c = len(r.comment1);
    if (c > 0)
        o.seq(p.bold_on).spaces(30 - c / 2).text(r.comment1).nl().nl().seq(p.bold_off);
    else
        o.nl().nl();
    o.seq(p.condensed_off);
    line_no = 1;
    return o.result();
}

// Sends the contents rows of a label from the catalogue: the file records of
// the disk (diskno, disktray as loaded) in Idex4 order. Returns the new label
// line count, or -1 when an output failed or the user answered Esc.
int contents_from_catalogue(DbHandle* db, int count, const LabelShape& shape, bool is_35)
{
    const std::string disk(cat_rec.diskno), tray(cat_rec.disktray);
    cat_set(CAT_REC_TYPE, cat_type_file);
    const char* row_format = is_35 ? row_35_catalogue : row_525;
    const char* overflow =
        is_35 ? overflow_35[family()] : overflow_525_catalogue[family()];
    std::vector<std::string> cols;
    bool full = false;
    PrnOut o;
    if (prn_wait_ready() < 0)
        return -1;
    int r = db_first(db, Idex4);
    for (; r == 1; r = db_next(db, Idex4)) {
        if (cat_load(db, Idex4) != 1)
            break;
        if (!prn_equal_nocase(cat_rec.diskno, disk.c_str()) ||
            !prn_equal_nocase(cat_rec.disktray, tray.c_str()) ||
            !prn_equal_nocase(cat_rec.rec_type, cat_type_file)) {
            if (prn_wait_ready() < 0)
                return -1;
            continue;
        }
        if (full) {
            // One more entry than the label holds: say so on its last line.
            o.text(overflow);
            break;
        }
        std::string entry = cat_rec.filename;
        if (prn_equal_nocase(cat_rec.type, "Directory"))
            entry += " <DR>";
        cols.push_back(entry);
        prn_progress(label_counter);
        if (static_cast<int>(cols.size()) == shape.columns) {
            o.line(contents_row(row_format, cols));
            cols.clear();
            full = ++count >= shape.overflow_line;
        }
        if (!o.ok() || prn_wait_ready() < 0)
            return -1;
    }
    if (r == -1)
        db_error_box();
    if (!cols.empty()) {
        o.line(contents_row(row_format, cols));
        ++count;
    }
    return o.ok() ? count : -1;
}

// Pads a disk label to its length, restores the print modes, two line ends.
int label_tail(int count, const LabelShape& shape)
{
    PrnOut o;
    for (; count < shape.length; ++count)
        o.nl();
    o.seq(prn_codes.condensed_off);
    if (script_family())
        o.seq(prn_codes.script_off);
    o.nl().nl();
    return o.result();
}

// Disk label (stocks 1 and 2) of the disk record on which ix stands.
int label_disk_catalogue(DbHandle* db, IndexHandle* ix)
{
    const bool is_35 = label_stock == 1;
    line_no = 1;
    line_buf.clear();
    const bool started = prn_puts(prn_codes.reset) == 0;
    prn_progress(++label_counter);
    if (!started || cat_load(db, ix) != 1) {
        prn_count_hide();
        return -1;
    }
    const std::string disk(cat_rec.diskno), tray(cat_rec.disktray);
    int count = is_35 ? label_head_35(1) : label_head_525(1);
    if (count > 0 && (cat_rec.rec_type[0] == 'D' || cat_rec.rec_type[0] == 'd'))
        count = contents_from_catalogue(db, count, is_35 ? shape_35[family()]
                                                         : shape_525[family()], is_35);
    if (count > 0 && (is_35 ? label_tail_35(count) : label_tail_525(count)) < 0)
        count = -1;
    cat_set(CAT_DISKNO, disk.c_str());
    cat_set(CAT_DISKTRAY, tray.c_str());
    cat_set(CAT_HEADER, cat_header_disk);
    prn_count_hide();
    if (count > 0 && prn_puts(prn_codes.reset) < 0)
        count = -1;
    return count > 0 ? 0 : -1;
}

}  // namespace

// ---- Public functions ---------------------------------------------------------------------

void label_counter_reset()
{
    label_counter = 0;
}

int label_head_35(int count)
{
    const PrinterCodes& p = prn_codes;
    const CatRecord& r = cat_rec;
    prn_count_show();
    PrnOut o;
    o.seq(p.reset).seq(p.condensed_on);
    const int t = len(r.disktitle);
    if (t < 16) {
        o.seq(p.wide_on).seq(p.underline_on).seq(p.bold_on).text(" ").spaces(10 - t / 2);
        o.text(r.disktitle).spaces(10 - t / 2);
        if (t % 2 == 0)
            o.text(" ");
        o.nl().seq(p.wide_off).seq(p.bold_off).seq(p.underline_off);
    } else {
        o.seq(p.bold_on).seq(p.underline_on).text(" ");
        o.line(centred_cut(22 - t / 2, r.disktitle, 45));
        o.seq(p.underline_off).seq(p.bold_off);
    }
    ++count;
    const bool script = script_family();
    if (script)
        o.seq(p.tight_lines).bytes({0x1b, 'S', 0x00});
    o.line(prn_format("%-3s <-DISK #       %8s       TRAY #->%3s", r.diskno, r.labeldate,
                      r.disktray));
    o.line(prn_format("Cat: %-15s     Sub: %15s", r.disk_cat, r.disk_sub));
    o.line(prn_format("<VOL> %-8.8s  Used: %-8s Free: %-8s", r.volumeid, r.used, r.avail));
    count += 3;
    if (script) {
        o.line("---------------------------------------------");
        ++count;
    }
    o.line(centred_cut(22 - len(r.comment1) / 2, r.comment1, 45));
    ++count;
    if (script) {
        o.line(prn_format("%-30s   DISK NO. %3s", r.disktitle, r.diskno));
        ++count;
    }
    o.line("---------------- CONTENTS -------------------");
    ++count;
    return o.ok() ? count : -1;
}

int label_head_525(int count)
{
    const PrinterCodes& p = prn_codes;
    const CatRecord& r = cat_rec;
    prn_count_show();
    PrnOut o;
    o.seq(p.reset).seq(p.condensed_on);
    const int t = len(r.disktitle);
    if (t < 16) {
        o.seq(p.underline_on).seq(p.bold_on).text(prn_format("%-3s <-DISK #", r.diskno));
        o.seq(p.wide_on);
        o.text(prn_format("%*c%s%*c", 14 - t / 2, ' ', r.disktitle, (12 - t / 2) | 1, ' '));
        o.seq(p.wide_off).line(prn_format("TRAY #->%3s", r.disktray));
        o.seq(p.bold_off).seq(p.underline_off);
    } else {
        o.seq(p.bold_on).seq(p.underline_on);
        o.line(prn_format("%-3s <-DISK # %*c %s %*c TRAY #->%3s", r.diskno, 25 - t / 2, ' ',
                          r.disktitle, (24 - t / 2) | 1, ' ', r.disktray));
        o.seq(p.underline_off).seq(p.bold_off);
    }
    ++count;
    const bool script = script_family();
    if (script)
        o.bytes({0x1b, 'S', 0x00}).seq(p.tight_lines);
    o.line(prn_format(" %-15s <-CATEGORY         %8s         SUBJECT-> %15s", r.disk_cat,
                      r.labeldate, r.disk_sub));
    o.line(prn_format("<VOL> %-8.8s          Bytes Used: %-8s          Bytes Available: %-8s",
                      r.volumeid, r.used, r.avail));
    count += 2;
    if (script) {
        o.line(prn_format(
            "FILES: %-3s <---------------------------------------------> SUB-DIRECTORIES: %3s",
            r.no_files, r.no_dir));
        ++count;
    }
    o.line(centred_cut(38 - len(r.comment1) / 2, r.comment1, 79));
    ++count;
    if (script) {
        o.line("--------------------------------- CONTENTS ------------------------------------");
        ++count;
    }
    return o.ok() ? count : -1;
}

int label_tail_35(int count)
{
    return label_tail(count, shape_35[family()]);
}

int label_tail_525(int count)
{
    return label_tail(count, shape_525[family()]);
}

int label_print_disk(DbHandle* db, IndexHandle* ix)
{
    prn_sync();
    prn_mark_labels();
    if (label_stock == 0)
        return label_mailing();
    return label_disk_catalogue(db, ix);
}

std::string label_entry_text(uint8_t attribute, const char* name, const char* base,
                             const char* ext)
{
    if (attribute == DOSATTR_DIRECTORY)
        return prn_format("%s <DR>", name);
    return prn_format("%s.%s", base, ext);
}

int label_print_scanned(const std::vector<std::string>& entries)
{
    prn_sync();
    prn_mark_labels();
    if (label_stock == 0) {
        const int result = label_mailing();
        prn_end_job();
        return result;
    }
    const bool is_35 = label_stock == 1;
    const LabelShape& shape = is_35 ? shape_35[family()] : shape_525[family()];
    page_no = 1;
    line_no = 1;
    PrnOut o;
    if (is_35)
        o.seq(prn_codes.reset);
    if (o.ok() && prn_wait_ready() < 0)
        o.fail();
    if (!is_35)
        o.seq(prn_codes.reset);
    int count = o.ok() ? (is_35 ? label_head_35(1) : label_head_525(1)) : -1;
    size_t next = 0;
    for (int rows = 0; count > 0 && next < entries.size(); ++rows) {
        if (prn_wait_ready() < 0 || prn_check_abort() < 0) {
            count = -1;
            break;
        }
        page_no = 1;
        line_no = 1;
        if (rows == shape.rows) {
            // Entries remain that the label cannot hold.
            o.text(is_35 ? overflow_35[family()] : overflow_525_scanned[family()]);
            break;
        }
        std::vector<std::string> cols;
        while (next < entries.size() && static_cast<int>(cols.size()) < shape.columns)
            cols.push_back(entries[next++]);
        o.line(contents_row(is_35 ? row_35_scanned : row_525, cols));
        ++count;
        if (!o.ok())
            count = -1;
    }
    if (count > 0 && o.ok() && (is_35 ? label_tail_35(count) : label_tail_525(count)) < 0)
        o.fail();
    if (count < 0)
        o.fail();
    prn_count_hide();
    o.seq(prn_codes.reset);
    prn_end_job();
    return o.result();
}
