// Index reports: the report headers, the record lines of the three styles,
// page breaks, the "Diskette Detail Listing" and the browser's listings of
// the record on display.
//
// Byte layout: every header and record line is one prn_puts of the whole
// line (its zero byte included) and a line end; the "=" and "-" rules are 80
// bytes from prn_repeat and a line end (no zero byte); runs of blanks the
// layout counts out ("34 spaces") are prn_repeat as well.
#include "print/print.h"

#include <cstring>

#include "catalog/catalog.h"
#include "errors/errors.h"
#include "print/prn_internal.h"
#include "shell/shell_globals.h"

// ---- File-local constants and types ---------------------------------------------------

namespace {

constexpr int last_body_line = 58;  // a record starting below this starts a new page

constexpr const char* disk_columns =
    "Try# Dsk#            Title               Category       Subject      Date   Typ";
constexpr const char* disk_rules =
    "---  ---  ---------------------------  ------------  ------------  -------- ---";
constexpr const char* file_columns =
    "Try# Dsk#    Filename      Size      Date                   Comment";
constexpr const char* file_rules =
    "---  ---   ------------  --------  --------  -----------------------------------";
constexpr const char* heading_names =
    " FILENAME      SIZE       DATE                       Comment";
constexpr const char* heading_rules =
    "------------  --------  --------  ----------------------------------------------";

int len(const char* s)
{
    return static_cast<int>(std::strlen(s));
}

PrnOut& rule(PrnOut& o, uint8_t c)
{
    return o.repeat(80, c).nl();
}

// The size column: "<VOL ID>" for the volume label, "<DIR>" for a directory.
const char* size_column()
{
    if (cat_rec.type[0] == 'V')
        return "<VOL ID>";
    if (cat_rec.type[0] == 'D')
        return "<DIR>";
    return cat_rec.size;
}

// Lines the current record takes in a style (a long comment takes two).
int record_lines(int style)
{
    const int c = len(cat_rec.comment2);
    if (style == REPORT_DETAIL)
        return c > 46 ? 2 : 1;
    if (style == REPORT_FILE_SUMMARY)
        return c > 35 ? 2 : 1;
    return 1;
}

// Style 1's disk block after the title line.
void disk_block(PrnOut& o)
{
    const CatRecord& r = cat_rec;
    o.line(prn_format("%s%sPage %d", today, prn_spaces(60).c_str(), page_no));
    rule(o, '=');
    o.line(prn_format("Disk title-> %s", r.disktitle));
    o.line(prn_format("  Disk #: %-3s     Tray: %-3s                        Cataloged on: %9s",
                      r.diskno, r.disktray, r.labeldate));
    o.line(prn_format("Category: %-15s                               Subject: %-15s", r.disk_cat,
                      r.disk_sub));
    const char* stats = " Diskette Statistics ";
    const int s = len(stats);
    o.line(std::string(38 - s / 2, '-') + stats + std::string(40 - s / 2, '-'));
    o.line(prn_format("Volume Label: %-15s                        Created on: %2s/%2s/%2s",
                      r.volumeid, r.datemo, r.dateda, r.dateyr));
    o.line(prn_format("  Bytes used: %-8s                                     Free: %-8s", r.used,
                      r.avail));
    o.line(prn_format("  # of Files: %-8s                          Sub-directories: %-8s",
                      r.no_files, r.no_dir));
    rule(o, '=');
    o.line(prn_format("  --> %-55s <--", r.comment1));
    rule(o, '-');
}

int run_style = REPORT_DISK_SUMMARY;  // the style a page break repeats
int record_counter = 1;               // records printed in the run

bool is_detail_disk()
{
    return cat_rec.rec_type[0] == 'D' || cat_rec.rec_type[0] == 'd';
}

enum class Walk { done, failed, aborted };

// Prints the style-1 lines of the files of the disk whose diskno and
// disktray are in the buffers, through ix (Idex1a) with keys (diskno,
// disktray, rec_type): the first found by an exact db_find, then each next
// record while its key stays the same (keys are in order, so no later one
// matches). The abort key is read between records. heading_first: the file
// heading goes out before the search (else once a file is found); tell:
// "No match FOUND" when the disk has no file record.
Walk file_lines(DbHandle* db, IndexHandle* ix, char* const* keys, bool heading_first, bool tell)
{
    const std::string disk(cat_rec.diskno), tray(cat_rec.disktray);
    const auto put_keys = [&] {
        cat_set(CAT_DISKNO, disk.c_str());
        cat_set(CAT_DISKTRAY, tray.c_str());
        cat_set(CAT_REC_TYPE, cat_type_file);
    };
    if (heading_first && report_file_heading() < 0)
        return Walk::failed;
    put_keys();
    if (db_find(db, ix, keys) != 2 || cat_load(db, ix) != 1) {
        if (tell)
            no_match();
        return Walk::done;
    }
    if (!heading_first && report_file_heading() < 0)
        return Walk::failed;
    for (;;) {
        if (report_line(REPORT_DETAIL) < 0)
            return Walk::failed;
        prn_progress(++record_counter);
        if (prn_check_abort() < 0)
            return Walk::aborted;
        const int r = db_next(db, ix);
        if (r == -1)
            db_error_box();
        if (r != 1)
            return Walk::done;
        put_keys();
        if (db_key_equals(db, ix, keys) != 1 || cat_load(db, ix) != 1)
            return Walk::done;
    }
}

// The detail listing of the disk just loaded: header, files, closing text.
void detail_listing_of_loaded_disk(DbHandle* db, IndexHandle* idex1a, char* const* keys1a)
{
    prn_progress(record_counter);
    if (report_header(REPORT_DETAIL) < 0)
        return;
    if (is_detail_disk() && file_lines(db, idex1a, keys1a, true, true) != Walk::done)
        return;
    PrnOut o;
    o.nl().text("End of 'DETAIL'").formfeed().seq(prn_codes.reset);
}

// The browser's disk block: the disk record in the buffers.
void browser_disk_block(PrnOut& o)
{
    const CatRecord& r = cat_rec;
    o.line(prn_format("Disk# %3s    Tray # %3s                             Cataloged on %8s",
                      r.diskno, r.disktray, r.labeldate));
    o.line(prn_format("  Category: %-15s                             Subject: %-15s", r.disk_cat,
                      r.disk_sub));
    o.line(prn_format(" Volume ID: %-15s                          Created on: %2s/%2s/%2s",
                      r.volumeid, r.datemo, r.dateda, r.dateyr));
    o.line(prn_format("Bytes used: %-8s                                 Bytes Free: %-8s", r.used,
                      r.avail));
    o.line(prn_format("# of Files: %-8s                  Number of Sub-directories: %-8s",
                      r.no_files, r.no_dir));
    rule(o, '-');
    o.line(prn_format("--> %-55s", r.comment1));
    rule(o, '-');
}


}  // namespace

// ---- Public data -------------------------------------------------------------------------

std::string report_title;
std::string criteria = "ALL";

// ---- Public functions ---------------------------------------------------------------------

void report_run_start(int style)
{
    run_style = style;
    record_counter = 1;
}

int report_header(int style)
{
    PrnOut o;
    o.line(prn_spaces(40 - static_cast<int>(report_title.size()) / 2) + report_title);
    const std::string first = prn_format("%8s   Selection Criteria = %-30.30s         Page %d",
                                         today, criteria.c_str(), page_no);
    switch (style) {
    case REPORT_DETAIL:
        disk_block(o);
        break;
    case REPORT_DISK_SUMMARY:
        o.line(first);
        rule(o, '=').line(disk_columns).line(disk_rules);
        break;
    case REPORT_FILE_SUMMARY:
        o.line(first);
        rule(o, '=').line(file_columns).line(file_rules);
        break;
    default:
        o.line(file_columns).line(file_rules);
        break;
    }
    return o.result();
}

int report_file_heading()
{
    PrnOut o;
    o.line(heading_names).line(heading_rules);
    return o.result();
}

int report_line(int style)
{
    const CatRecord& r = cat_rec;
    const int c = len(r.comment2);
    PrnOut o;
    switch (style) {
    case REPORT_DETAIL:
        o.text(prn_format("%-12s  %-8s  %-8s  ", r.filename, size_column(), r.date));
        if (c == 0)
            o.nl();
        else if (c <= 46)
            o.line(prn_format("%-46s", r.comment2));
        else
            o.line(std::string(r.comment2, 46)).spaces(34).line(r.comment2 + 46);
        break;
    case REPORT_DISK_SUMMARY:
        o.line(prn_format("%3s %3s   %-27.27s  %-12.12s  %-12.12s  %-9s %s", r.disktray,
                          r.diskno, r.disktitle, r.disk_cat, r.disk_sub, r.labeldate,
                          r.rec_type));
        break;
    case REPORT_FILE_SUMMARY:
        o.text(prn_format("%3s  %3s   %-12.12s  %-8s  %-8s", r.disktray, r.diskno, r.filename,
                          size_column(), r.date));
        if (c == 0)
            o.nl();
        else if (c <= 35)
            o.line(prn_format("  %-35s", r.comment2));
        else
            o.line("  " + std::string(r.comment2, 35)).spaces(45).line(r.comment2 + 35);
        break;
    default:
        break;
    }
    return o.result();
}

int report_record(DbHandle* db, IndexHandle* ix)
{
    if (cat_load(db, ix) != 1)
        return -1;
    prn_progress(++record_counter);
    if (run_style == REPORT_LABELS) {
        const int result = label_print_disk(db, ix);
        line_no = 1;
        return result;
    }
    // A record of two lines must end on the page too, or the automatic form
    // feed after line 59 would start a page without its header.
    if (line_no + record_lines(run_style) - 1 > last_body_line) {
        if (prn_formfeed() < 0 || report_header(run_style) < 0)
            return -1;
    }
    return report_line(run_style);
}

int report_detail(DbHandle* db, IndexHandle* idex1, char* const* keys1, IndexHandle* idex1a,
                  char* const* keys1a)
{
    prn_sync();
    line_no = 1;
    page_no = 1;
    report_run_start(REPORT_DETAIL);
    if (prn_ready_prompt() != 27 && prn_wait_ready() == 0) {
        prn_count_show();
        cat_set(CAT_HEADER, cat_header_disk);
        if (db_find(db, idex1, keys1) != 2)
            no_match();
        else if (cat_load(db, idex1) == 1)
            detail_listing_of_loaded_disk(db, idex1a, keys1a);
    }
    // Every way out ejects one more page, so the listing ends on a fresh one.
    prn_formfeed();
    prn_count_hide();
    return 0;
}

int report_disk_listing(DbHandle* db, IndexHandle* ix, char* const* keys, IndexHandle* ix2,
                        char* const* keys2)
{
    (void)keys;  // ix already stands on the disk
    prn_sync();
    if (cat_load(db, ix) != 1 || std::strcmp(cat_rec.header, cat_header_disk) != 0)
        return 0;  // not on a disk record: nothing to print
    line_no = 1;
    page_no = 1;
    PrnOut o;
    if (prn_ready_prompt() == 27 || prn_wait_ready() < 0) {
        o.fail();
    } else {
        prn_count_show();
        prn_progress(1);
        o.line(prn_format("Disk title-> %s", cat_rec.disktitle));
        rule(o, '=');
        if (cat_load(db, ix) != 1)
            o.fail();
        browser_disk_block(o);
        const bool detail = is_detail_disk();
        const Walk walk = !o.ok() || !detail ? Walk::done : file_lines(db, ix2, keys2, false, false);
        if (walk != Walk::done)
            o.fail();
        if (walk != Walk::aborted)
            o.nl().text(detail ? "- END of 'DETAIL' -" : "- END of 'SUMMARY' -").formfeed();
    }
    prn_count_hide();
    prn_puts(prn_codes.reset);
    prn_end_job();
    return o.result();
}

int report_file_listing()
{
    prn_sync();
    if (prn_ready_prompt() == 27)
        return -1;
    const CatRecord& r = cat_rec;
    PrnOut o;
    o.line(prn_format("Disk# %3s     Tray# %3s   File type: %-13s", r.diskno, r.disktray, r.type));
    rule(o, '-');
    if (o.ok() && (report_file_heading() < 0 || report_line(REPORT_DETAIL) < 0))
        o.fail();
    o.nl().nl();
    prn_end_job();
    return o.result();
}
