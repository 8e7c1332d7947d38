// Selection runs: the summary listings selected by a prefix, the runs over
// every record of a kind or over an exact value (as reports or as mailing
// labels), and the label runs of the Print Label Menu.
#include "print/print.h"

#include <cstring>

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
    return prn_starts_nocase(text, prefix);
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

// One selection run: where it reads and what it selects.
struct Run {
    DbHandle* db;
    IndexHandle* ix;
    char* const* keys;
    const char* kind;        // the kind text ("H" disk records, "R" file records)
    int style;
    int selection_field;     // positions in keys
    int kind_field;
    std::string value;       // the selection value ("" selects all of the kind)

    bool has_prefix() const { return starts_with(keys[selection_field], value); }
    bool of_kind() const { return starts_with(keys[kind_field], kind); }
    // Puts the value and the kind back into the key buffers (loading a record
    // overwrote them) and tells whether the index stands on that key.
    bool on_key() const
    {
        put_key(keys, selection_field, value);
        put_key(keys, kind_field, kind);
        return db_key_equals(db, ix, keys) == 1;
    }
};

enum class Step { done, aborted };

// The abort check and the step to the next record: false at the end of the
// index (or on an engine failure, shown), aborted when the user pressed Esc.
bool next_record(const Run& run, Step& step)
{
    if (prn_check_abort() < 0) {
        prn_count_hide();
        step = Step::aborted;
        return false;
    }
    const int r = db_next(run.db, run.ix);
    if (r == -1)
        db_error_box();
    return r == 1;
}

// The rest of a prefix listing: every following record of the kind with the
// prefix. The kind matters where the other kind shares the index: file
// records carry their disk's tray, so a tray listing would print them as
// blank disk lines.
Step prefix_rest(const Run& run, PrnOut& o)
{
    Step step = Step::done;
    while (o.ok() && next_record(run, step) && cat_load(run.db, run.ix) == 1)
        if (run.has_prefix() && run.of_kind())
            o.check(report_record(run.db, run.ix));
    return step;
}

// A selection run begins: the index on its start record. An empty value
// starts at the first record of the kind, found again by its own key.
bool select_start(const Run& run)
{
    put_key(run.keys, run.kind_field, run.kind);
    if (run.value.empty()) {
        if (first_of_kind(run.db, run.ix, run.keys, run.kind, run.kind_field) != 1)
            return false;
        put_key(run.keys, run.kind_field, run.kind);
    }
    return db_find(run.db, run.ix, run.keys) == 2 && cat_load(run.db, run.ix) == 1;
}

// The start record as a label, or the header and its line.
void select_first(const Run& run, PrnOut& o)
{
    if (run.style == REPORT_LABELS) {
        o.check(label_print_disk(run.db, run.ix));
        line_no = 1;
        return;
    }
    o.check(report_header(run.style));
    prn_progress(1);
    if (o.ok())
        o.check(report_line(run.style));
}

// Then the records after it, of the kind (empty value) or with the key.
Step select_rest(const Run& run, PrnOut& o)
{
    Step step = Step::done;
    while (o.ok() && next_record(run, step)) {
        if (run.value.empty()) {
            if (cat_load(run.db, run.ix) != 1)
                break;
            if (run.of_kind())
                o.check(report_record(run.db, run.ix));
        } else {
            if (!run.on_key())
                break;  // keys are in order: no equal key follows
            o.check(report_record(run.db, run.ix));
        }
    }
    return step;
}

}  // namespace

// ---- Public functions ---------------------------------------------------------------------

int report_summary(DbHandle* db, IndexHandle* ix, char* const* keys, const char* kind, int style,
                   int selection_field, int kind_field)
{
    prn_sync();
    const Run run{db, ix, keys, kind, style, selection_field, kind_field, keys[selection_field]};
    criteria = run.value.empty() ? "ALL" : run.value;
    if (run.value.empty())
        return report_select(db, ix, keys, kind, style, selection_field, kind_field);
    line_no = 1;
    page_no = 1;
    report_run_start(style);
    PrnOut o;
    if (prn_ready_prompt() == 27)
        return closing_line(o).nl().result();
    if (prn_wait_ready() < 0)
        return -1;
    prn_count_show();
    put_key(keys, kind_field, kind);
    // No exact key: the whole index is searched for records with the prefix.
    const int r = db_find(db, ix, keys) == 2 ? 1 : db_first(db, ix);
    if (r == 1 && cat_load(db, ix) == 1) {
        o.check(report_header(style));
        if (o.ok() && run.has_prefix() && run.of_kind())
            o.check(report_line(style));
        if (o.ok() && prefix_rest(run, o) == Step::aborted)
            return -1;
    }
    closing_line(o);
    prn_count_hide();
    return o.nl().result();
}

int report_select(DbHandle* db, IndexHandle* ix, char* const* keys, const char* kind, int style,
                  int selection_field, int kind_field)
{
    prn_sync();
    const Run run{db, ix, keys, kind, style, selection_field, kind_field, keys[selection_field]};
    criteria = run.value.empty() ? "ALL" : run.value;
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
    if (!select_start(run)) {
        prn_count_hide();
        return 0;  // nothing to print
    }
    PrnOut o;
    select_first(run, o);
    if (o.ok() && select_rest(run, o) == Step::aborted)
        return -1;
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
