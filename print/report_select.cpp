// Selection runs: the summary listings selected by a prefix, the runs over
// every record of a kind or over an exact value (as reports or as mailing
// labels), and the label runs of the Print Label Menu.
#include "print/print.h"

#include <cstring>
#include <strings.h>

#include "catalog/catalog.h"
#include "errors/errors.h"
#include "print/prn_internal.h"
#include "shell/shell_globals.h"

// ---- File-local functions ------------------------------------------------------------

namespace {

constexpr const char* end_of_report = "-End of report-";

// Whether text starts with prefix (letter case ignored).
bool starts_with(const char* text, const std::string& prefix)
{
    return strncasecmp(text, prefix.c_str(), prefix.size()) == 0;
}

// The closing line of a report: "-End of report-" centred.
PrnOut& closing_line(PrnOut& o)
{
    const int n = static_cast<int>(std::strlen(end_of_report));
    return o.spaces(40 - n / 2).text(end_of_report);
}

// Copies text into a key list entry (a field buffer of the current record).
void put_key(char* const* keys, int position, const std::string& text)
{
    for (int f = 0; f < CAT_FIELD_COUNT; ++f)
        if (cat_buffer(f) == keys[position]) {
            cat_set(f, text.c_str());
            return;
        }
}

// Positions ix on the first record of a run over all records of the kind
// (empty value) and loads it: 1, or 0 when there is none.
int first_of_kind(DbHandle* db, IndexHandle* ix, char* const* keys, const char* kind,
                  int kind_field)
{
    for (int r = db_first(db, ix); r == 1; r = db_next(db, ix)) {
        if (cat_load(db, ix) != 1)
            return 0;
        if (starts_with(keys[kind_field], kind))
            return 1;
    }
    return 0;
}

}  // namespace

// ---- Public functions ---------------------------------------------------------------------

int report_summary(DbHandle* db, IndexHandle* ix, char* const* keys, const char* kind, int style,
                   int selection_field, int kind_field)
{
    prn_sync();
    const std::string value(keys[selection_field]);
    criteria = value.empty() ? "ALL" : value;
    if (value.empty())
        return report_select(db, ix, keys, kind, style, selection_field, kind_field);
    line_no = 1;
    page_no = 1;
    report_run_start(style);
    PrnOut o;
    if (prn_ready_prompt() == 27) {
        closing_line(o).nl();
        return o.result();
    }
    if (prn_wait_ready() < 0)
        return -1;
    prn_count_show();
    put_key(keys, kind_field, kind);
    int r = db_find(db, ix, keys) == 2 ? 1 : db_first(db, ix);
    if (r == 1 && cat_load(db, ix) == 1) {
        if (report_header(style) < 0)
            o.fail();
        if (o.ok() && starts_with(keys[selection_field], value) && report_line(style) < 0)
            o.fail();
        while (o.ok()) {
            if (prn_check_abort() < 0) {
                prn_count_hide();
                return -1;
            }
            r = db_next(db, ix);
            if (r == -1)
                db_error_box();
            if (r != 1 || cat_load(db, ix) != 1)
                break;
            if (starts_with(keys[selection_field], value) && report_record(db, ix) < 0)
                o.fail();
        }
    }
    closing_line(o);
    prn_count_hide();
    o.nl();
    return o.result();
}

int report_select(DbHandle* db, IndexHandle* ix, char* const* keys, const char* kind, int style,
                  int selection_field, int kind_field)
{
    prn_sync();
    const std::string value(keys[selection_field]);
    criteria = value.empty() ? "ALL" : value;
    line_no = 1;
    page_no = 1;
    report_run_start(style);
    if (prn_ready_prompt() == 27) {
        prn_count_hide();
        return prn_formfeed();
    }
    if (prn_wait_ready() < 0)
        return -1;
    prn_count_show();
    put_key(keys, kind_field, kind);
    // The start record: the first of the kind, then found again by its key.
    bool found = true;
    if (value.empty()) {
        found = first_of_kind(db, ix, keys, kind, kind_field) == 1;
        put_key(keys, kind_field, kind);
    }
    if (!found || db_find(db, ix, keys) != 2 || cat_load(db, ix) != 1) {
        prn_count_hide();
        return 0;  // nothing to print
    }
    PrnOut o;
    if (style == REPORT_LABELS) {
        if (label_print_disk(db, ix) < 0)
            o.fail();
        line_no = 1;
    } else {
        if (report_header(style) < 0)
            o.fail();
        prn_progress(1);
        if (o.ok() && report_line(style) < 0)
            o.fail();
    }
    while (o.ok()) {
        if (prn_check_abort() < 0) {
            prn_count_hide();
            return -1;
        }
        const int r = db_next(db, ix);
        if (r == -1)
            db_error_box();
        if (r != 1)
            break;
        if (value.empty()) {
            if (cat_load(db, ix) != 1)
                break;
            if (starts_with(keys[kind_field], kind) && report_record(db, ix) < 0)
                o.fail();
        } else {
            put_key(keys, selection_field, value);
            put_key(keys, kind_field, kind);
            const int same = db_key_equals(db, ix, keys);
            if (same != 1)
                break;  // keys are in order: no equal key follows
            if (report_record(db, ix) < 0)
                o.fail();
        }
    }
    prn_count_hide();
    if (o.ok())
        return prn_formfeed();
    PrnOut closing;
    closing.nl();
    if (style != REPORT_LABELS)
        closing_line(closing);
    return -1;
}

int label_run(DbHandle* db, IndexHandle* ix, char* const* keys)
{
    prn_sync();
    cat_set(CAT_HEADER, cat_header_disk);
    label_counter_reset();
    if (label_stock == 0) {
        const int result = report_select(db, ix, keys, cat_header_disk, REPORT_LABELS, 0, 1);
        prn_end_job();
        return result;
    }
    const std::string value(keys[0]);
    int r = 0;
    if (value.empty()) {
        // A blank answer selects every disk record of the index.
        r = first_of_kind(db, ix, keys, cat_header_disk, 1) == 1 ? 2 : 0;
    } else {
        r = db_find(db, ix, keys);
        if (r != 2)
            no_match();
    }
    int result = 0;
    while (r == 2 || r == 1) {
        if (value.empty()) {
            if (cat_rec.header[0] == 'H' && label_print_disk(db, ix) < 0)
                result = -1;
        } else {
            put_key(keys, 0, value);
            cat_set(CAT_HEADER, cat_header_disk);
            if (db_key_equals(db, ix, keys) != 1)
                break;
            if (label_print_disk(db, ix) < 0)
                result = -1;
        }
        if (result < 0 || prn_check_abort() < 0) {
            result = -1;
            break;
        }
        r = db_next(db, ix);
        if (r == -1)
            db_error_box();
        if (r == 1 && value.empty() && cat_load(db, ix) != 1)
            break;
    }
    prn_end_job();
    return result;
}
