// Backup-set labels (the form in backup_box and the numbered series) and the
// alignment pattern that lines the label stock up in the printer.
// Byte layout rules: see label_disk.cpp.
#include "print/print.h"

#include <cstdlib>
#include <cstring>

#include "catalog/catalog.h"
#include "print/prn_internal.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

// ---- File-local constants and types ---------------------------------------------------

namespace {

// One field of the backup form; column and row relative to backup_box.
struct BackupField {
    int col, row, width;
    CatField buffer;
    int type;
    int number;  // form-field number: 2 draws the title template with "^"
};

constexpr BackupField backup_fields[4] = {
    {20, 1, 30, CAT_DISKTITLE, FIELD_TEXT, 2},  // series title
    {20, 2, 3, CAT_DISKTRAY, FIELD_NUMBER, 0},  // disks in the backup
    {12, 3, 50, CAT_COMMENT1, FIELD_TEXT, 0},   // path
    {12, 4, 50, CAT_COMMENT2, FIELD_TEXT, 0},   // comment
};
constexpr int backup_field_count = 4;

// The alignment pattern per stock: lines of "X".
struct Pattern {
    int lines, width;
};
constexpr Pattern alignment_pattern[prn_stock_count] = {{5, 34}, {17, 26}, {8, 47}};

constexpr const char* backup_banner = "*    -BACKUP DISK-    *";

int len(const char* s)
{
    return static_cast<int>(std::strlen(s));
}

// The number of disks typed into the form: its leading decimal number, 0
// when it has none.
int series_length()
{
    return static_cast<int>(std::strtol(cat_rec.disktray, nullptr, 10));
}

// Backup label i of the series on the mailing stock.
void backup_mailing(PrnOut& o, int i)
{
    const PrinterCodes& p = prn_codes;
    const CatRecord& r = cat_rec;
    o.seq(p.wide_on).seq(p.underline_on).seq(p.bold_on).text("* -BACKUP DISK- *").nl();
    o.seq(p.wide_off).seq(p.underline_off).seq(p.bold_off).seq(p.condensed_on);
    o.line(prn_format("Disk %-3i of %-3s                     Backed up on %8s", i, r.disktray,
                      today));
    o.seq(p.condensed_off);
    const int t = len(r.disktitle);
    if (t < 16) {
        o.seq(p.wide_on).seq(p.bold_on).text(" ").spaces(7 - t / 2).text(r.disktitle);
        o.spaces(8 - t / 2);
        if (t % 2 == 0)
            o.text(" ");
        o.nl().seq(p.wide_off).seq(p.bold_off);
    } else {
        o.seq(p.reset).seq(p.bold_on).seq(p.underline_on).text(" ").spaces(16 - t / 2);
        o.text(r.disktitle).spaces(16 - (t - t / 2)).text(" ").nl();
        o.seq(p.underline_off).seq(p.bold_off);
    }
    page_no = 0;
    line_no = 0;
    o.seq(p.condensed_on).seq(p.underline_on).seq(p.bold_on);
    o.line(prn_format("   PATH: %-50.50s", r.comment1)).seq(p.underline_off);
    o.spaces(30 - len(r.comment2) / 2).text(r.comment2);
    o.seq(p.underline_off).seq(p.bold_off).seq(p.condensed_off).nl().nl();
}

// Backup label i of n on the 3.5-inch stock.
void backup_35(PrnOut& o, int i, int n)
{
    const PrinterCodes& p = prn_codes;
    const CatRecord& r = cat_rec;
    const bool script = printer_type <= 1;
    o.seq(p.condensed_on).seq(p.wide_on).seq(p.underline_on).seq(p.bold_on).text(backup_banner);
    o.seq(p.wide_off).seq(p.underline_off).seq(p.bold_off).nl();
    o.line(prn_format("DISK %03i of %03i        Date of Backup %s", i, n, today));
    if (script)
        o.seq(p.tight_lines).seq(p.script_on);
    o.line(prn_format("%*c%.45s", 23 - len(r.comment1) / 2, ' ', r.comment1));
    o.line(prn_format("%*c%.45s", 23 - len(r.comment2) / 2, ' ', r.comment2));
    o.line(prn_format("%s       Disk %03i of %03i", r.disktitle, i, n));
    if (script)
        o.nl();
    o.seq(p.reset).nl();
    o.seq(p.wide_on).seq(p.condensed_on).seq(p.underline_on).seq(p.bold_on).line(backup_banner);
    o.seq(p.wide_off).seq(p.underline_off);
    o.line(prn_format("DISK %03i of %03i        Date of Backup %s", i, n, today));
    for (int k = script ? 11 : 10; k > 0; --k)
        o.nl();
}

// Backup label i of n on the 5.25-inch stock.
void backup_525(PrnOut& o, int i, int n)
{
    const PrinterCodes& p = prn_codes;
    const CatRecord& r = cat_rec;
    o.seq(p.wide_on).seq(p.underline_on).seq(p.bold_on).text(backup_banner);
    o.seq(p.underline_off).seq(p.wide_off).seq(p.bold_off).nl();
    o.line(prn_format("DISK %03i of %03i        Date of Backup %s", i, n, today));
    o.line(prn_format("%*c%s", 22 - len(r.disktitle) / 2, ' ', r.disktitle));
    o.seq(p.bold_off);
    o.line(prn_format("%.45s", r.comment1));
    const int c = len(r.comment2);
    o.seq(p.underline_on);
    o.line(prn_format("%*c%.45s%*c", 23 - c / 2, ' ', r.comment2, 22 - c / 2, ' '));
    o.nl().nl().nl().nl();
}

}  // namespace

// ---- Public functions ---------------------------------------------------------------------

int backup_form_field(int field)
{
    if (field < 0 || field >= backup_field_count || !backup_box)
        return 90;
    const BackupField& f = backup_fields[field];
    char* buffer = cat_buffer(f.buffer);
    buffer[0] = '\0';
    return form_field(backup_box->top + f.row, backup_box->left + f.col, f.width, buffer, f.type,
                      field, f.number);
}

int backup_form()
{
    if (!backup_box)
        return -1;
    win_show(backup_box, -1, 4, 1);
    int field = 0;
    for (;;) {
        const int next = backup_form_field(field);
        if (next == 90) {
            win_hide(backup_box);
            return -1;
        }
        if (next == 5)
            field = backup_field_count - 1;  // Up on the first field: to the last one
        else if (next >= backup_field_count)
            return 0;  // backup_box stays shown while the labels print
        else if (next >= 0)
            field = next;  // F1 (negative) keeps the field
    }
}

int backup_labels()
{
    prn_sync();
    prn_mark_labels();
    const int n = series_length();
    if (prn_ready_prompt() == 27 || prn_wait_ready() < 0)
        return -1;
    page_no = 0;
    line_no = 0;
    PrnOut o;
    o.seq(prn_codes.reset);
    line_buf.clear();
    for (int i = 1; i <= n && o.ok(); ++i) {
        // Every label starts the page count afresh, so that the automatic form
        // feed after 60 lines never falls inside a long series.
        page_no = 0;
        line_no = 0;
        if (label_stock == 0)
            backup_mailing(o, i);
        else if (label_stock == 1)
            backup_35(o, i, n);
        else
            backup_525(o, i, n);
    }
    page_no = 0;
    line_no = 0;
    o.seq(prn_codes.reset);
    return o.result();
}

int label_alignment()
{
    prn_sync();
    prn_mark_labels();
    const Pattern& pattern = alignment_pattern[label_stock >= 0 && label_stock < prn_stock_count
                                                   ? label_stock
                                                   : 0];
    PrnOut o;
    o.seq(prn_codes.reset);
    for (int i = 0; i < pattern.lines; ++i) {
        o.repeat(pattern.width, 'X');
        line_no = 0;
        page_no = 0;
        o.nl();
    }
    o.nl().seq(prn_codes.reset);
    return o.result();
}
