// The record browser: search fields, the disk and file displays, and the
// command loop with its movements, edit, delete and print.
#include "browse/browse.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "dbengine/db.h"
#include "errors/errors.h"
#include "print/print.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

namespace {

// Which display the task uses: the disk display (modes 1-3) or the file
// display (mode 4). Printing and editing look at it.
bool file_display = false;

// A bracketed entry field: position, width, buffer and input type. Search
// fields are placed relative to a window, edit fields on the screen.
struct FormSpot {
    Window** window;  // null: screen coordinates
    int col;
    int row;
    int width;
    char* buffer;
    int type;
    int number;  // form_field's field number (2 = the split title template)
};

// Search fields 0-4. They carry no field number of a form, so none of them
// gets the split title template.
const FormSpot search_fields[] = {
    {&diskinfo_box, 3, 1, 3, cat_rec.diskno, FIELD_NUMBER, -1},
    {&diskinfo_box, 59, 1, 3, cat_rec.disktray, FIELD_NUMBER, -1},
    {&diskinfo_box, 16, 5, 15, cat_rec.disk_cat, FIELD_TEXT, -1},
    {&diskinfo_box, 47, 5, 15, cat_rec.disk_sub, FIELD_TEXT, -1},
    {&detail_box, 2, 3, 13, cat_rec.filename, FIELD_TEXT, -1},
};

// Edit fields of the disk display (0-3) and of the file display.
const FormSpot disk_edit_fields[] = {
    {nullptr, 21, 5, 30, cat_rec.disktitle, FIELD_TEXT, 2},
    {nullptr, 22, 9, 15, cat_rec.disk_cat, FIELD_TEXT, 3},
    {nullptr, 54, 9, 15, cat_rec.disk_sub, FIELD_TEXT, 4},
    {nullptr, 11, 10, 55, cat_rec.comment1, FIELD_TEXT, 5},
};
const FormSpot file_edit_field = {nullptr, 8, 17, 55, cat_rec.comment2, FIELD_TEXT, 7};

// Runs one bracketed field; returns form_field's result.
int run_field(const FormSpot& f, int index)
{
    int col = f.col;
    int row = f.row;
    if (f.window && *f.window) {
        col += (*f.window)->left;
        row += (*f.window)->top;
    }
    return form_field(row, col, f.width, f.buffer, f.type, index, f.number);
}

// Waits until Esc is pressed.
void wait_for_esc()
{
    while (key_wait() != KC_ESC) {
    }
}

// Error tone, a message that only Esc dismisses.
void end_message(const char* text)
{
    beep_error();
    msg_line(text);
    wait_for_esc();
}

// Writes text at (col, row) of win after blanking `blanks` cells from the
// column to its left.
void put_over(Window* win, int col, int row, int blanks, const char* text, int fg, int bg)
{
    win_print(win, col - 1, row, fg, bg, std::string(blanks, ' ').c_str());
    win_print(win, col, row, fg, bg, text);
}

int centred_col(const char* text)
{
    return 32 - static_cast<int>(std::strlen(text)) / 2;
}

// Before a search's record is shown: blank the disk display and write its labels.
void prepare_disk_display()
{
    cat_clear();
    Window* w = diskinfo_box;
    if (w) {
        win_scroll(w, 10, BLACK, WHITE);
        struct Label {
            int col, row;
            const char* text;
        };
        static constexpr Label labels[] = {
            {2, 1, "#..."},
            {54, 1, "Tray:..."},
            {2, 2, "Volume Label:............"},
            {34, 2, "Created on../../.."},
            {4, 3, "Bytes used:........"},
            {29, 3, "Free:........"},
            {49, 3, "Date:........"},
            {9, 4, "Files:......"},
            {38, 4, "Sub-directories:......"},
            {6, 5, "Category:..............."},
            {39, 5, "Subject:..............."},
        };
        for (const Label& l : labels)
            win_print(w, l.col, l.row, BLACK, WHITE, l.text);
        win_print(w, -1, 6, BLACK, WHITE, std::string(55, '.').c_str());
    }
    cat_status(record_count, "THUMB");
}

// The top frame line of detail_box as a plain double line from column 5.
void plain_detail_top()
{
    if (detail_box)
        win_print(detail_box, 5, 0, BLUE, WHITE, std::string(66, '\xCD').c_str());
}

// The browsed-kind test of the record in the buffers.
struct Kind {
    char* field;       // the kind field's buffer
    const char* text;  // "H" or "R"
    bool holds() const
    {
        return std::toupper(static_cast<unsigned char>(field[0])) ==
               std::toupper(static_cast<unsigned char>(text[0]));
    }
};

// Loads records in direction dir (1 next, -1 previous) until one of the
// browsed kind is in the buffers. 1 when found, or the movement's -2 / -3 /
// -1. The record loaded first is taken when it already is of the kind.
int walk_to_kind(DbHandle* db, IndexHandle* ix, const Kind& kind, int dir)
{
    for (;;) {
        const int r = dir > 0 ? db_next(db, ix) : db_prev(db, ix);
        if (r != 1)
            return r;
        const int l = cat_load(db, ix);
        if (l != 1)
            return l;
        if (kind.holds())
            return 1;
    }
}

// After a positioning call, loads the record the index stands on and steps
// forward over records of the other kind. 1 when a record of the kind is in
// the buffers, else the failing result.
int load_forward_to_kind(DbHandle* db, IndexHandle* ix, const Kind& kind)
{
    const int l = cat_load(db, ix);
    if (l != 1)
        return l;
    if (kind.holds())
        return 1;
    return walk_to_kind(db, ix, kind, 1);
}

const char* yes_no(const char* flag)
{
    return flag[0] == '*' ? "YES" : "NO ";
}

constexpr const char command_bar[] =
    "\xB3<E>dit \xB3<D>elete \xB3<N>ext\xB3<M>atch\xB3<P>revious\xB3p<R>int\xB3<Home>\xB3<End>"
    "\xB3<ESC> cancel";

// The 27 fields of a record as the browser shows or stores it.
using Snapshot = std::array<std::string, CAT_FIELD_COUNT>;

Snapshot snapshot()
{
    Snapshot s;
    for (int f = 0; f < CAT_FIELD_COUNT; ++f)
        s[static_cast<size_t>(f)] = record_fields[f];
    return s;
}

void restore(const Snapshot& s)
{
    for (int f = 0; f < CAT_FIELD_COUNT; ++f)
        cat_set(f, s[static_cast<size_t>(f)].c_str());
}

bool buffers_hold(const Snapshot& s)
{
    for (int f = 0; f < CAT_FIELD_COUNT; ++f)
        if (s[static_cast<size_t>(f)] != record_fields[f])
            return false;
    return true;
}

// Puts ix on a record whose fields are exactly `want` and loads it. A
// changed record leaves its old place in every index (db_update takes the
// old entry out and the cursor with it), so the record is looked up again by
// its key in ix (the key buffers hold want's key) and the records of equal
// key are compared field by field. Where the cursor still stands on such a
// record it stays there. false when no record of ix holds `want` (an engine
// failure on the way has been shown); the buffers then hold `want`.
bool stand_on(DbHandle* db, IndexHandle* ix, char* const* keys, const Snapshot& want)
{
    if (cat_load(db, ix) == 1 && buffers_hold(want))
        return true;
    restore(want);
    int r = db_find(db, ix, keys);
    while (r == 2) {
        if (cat_load(db, ix) == 1 && buffers_hold(want))
            return true;
        restore(want);
        r = db_next(db, ix);
        if (r == 1)
            r = db_key_equals(db, ix, keys) == 1 ? 2 : db_error != 0 ? -1 : 0;
    }
    if (r == -1) {
        beep_error();
        db_error_box();
    }
    return false;
}

// Editing of the record on display. 1: the record as stored is in the
// buffers and ix stands on it; 0: search again (it could not be found
// again); -1: leave the task.
int edit_record(DbHandle* db, IndexHandle* ix, char* const* keys)
{
    const Snapshot before = snapshot();
    msg_line("Enter NEW field data ... <ESC> when done");
    if (file_display) {
        for (;;) {
            const int r = run_field(file_edit_field, 0);
            if (r == FIELD_ESC || r == FIELD_CTRL_P || r == FIELD_CTRL_W || r == FIELD_F1 ||
                r == FIELD_CTRL_D || r == 5 || r < 0)
                break;
        }
    } else {
        int index = 0;
        for (;;) {
            const int r = run_field(disk_edit_fields[index], index);
            if (r == FIELD_ESC || r == FIELD_CTRL_P || r == FIELD_CTRL_W || r == FIELD_F1 ||
                r == 5 || r < 0)
                break;
            // Enter or Down on the last field and Ctrl-D (4) start again at the first.
            index = r >= 4 ? 0 : r;
        }
    }
    beep_attention();
    for (;;) {
        msg_line("<M>odify this record ... ESC> to cnacel");
        const int k = key_wait();
        if (k == 'M' || k == 'm') {
            msg_line("Modifying this record");
            const Snapshot edited = snapshot();
            bool found = false;
            if (db_update(db, ix, record_fields) == 1) {
                found = stand_on(db, ix, keys, edited);
            } else {
                beep_error();
                msg_line("Error in modifying this record ...Press any key");
                key_wait();
                // Normally the record is as it was; an update that failed
                // part-way may have stored the new fields.
                found = stand_on(db, ix, keys, before) || stand_on(db, ix, keys, edited);
            }
            return found ? 1 : 0;
        }
        if (k == KC_ESC)
            return -1;
        beep_error();
    }
}

// Deletes the record on display (and a detail disk's file records). Returns 0
// (a new search follows).
int delete_record(DbHandle* db, IndexHandle* ix, char* const* keys2, IndexHandle* ix2)
{
    beep_attention();
    for (;;) {
        msg_line("Confirm DELETE this record ... <Y/N>");
        const int k = key_wait();
        if (k == 'N' || k == 'n') {
            msg_line("Aborting DELETE record request ...");
            return 0;
        }
        if (k == 'Y' || k == 'y')
            break;
        beep_error();
    }
    msg_line("Removing records from database ... Please wait");
    scr_show_now();  // the work below waits for no key
    const bool detail_disk = std::toupper(static_cast<unsigned char>(cat_rec.rec_type[0])) == 'D';
    if (db_delete(db, ix) != 1) {
        beep_error();
        db_error_box();
        return 0;
    }
    --record_count;
    cat_status(record_count, "THUMB");
    if (!detail_disk)
        return 0;
    // The disk's own file records: exactly its disk number, tray and "R".
    cat_set(CAT_REC_TYPE, cat_type_file);
    while (record_count > 0) {
        const int f = db_find(db, ix2, keys2);
        if (f == -1) {
            beep_error();
            db_error_box();
            return 0;
        }
        if (f != 2)
            break;
        if (db_delete(db, ix2) != 1) {
            beep_error();
            db_error_box();
            return 0;
        }
        --record_count;
        cat_status(record_count, "THUMB");
    }
    return 0;
}

// A read-only catalogue is only browsed: E and D say so and change nothing.
bool refused_read_only(DbHandle* db)
{
    if (db_read_only(db) != 1)
        return false;
    beep_error();
    msg_line("Catalogue is READ-ONLY ... no EDIT or DELETE.  Press any key");
    key_wait();
    return true;
}

// The command loop on a shown record.
int command_loop(DbHandle* db, IndexHandle* ix, char* const* keys, IndexHandle* ix2,
                 char* const* keys2, const Kind& kind)
{
    // The record on display. Every command that stays in the loop ends with
    // ix on it and its fields in the buffers, whatever a failed step or a
    // print left there, so that the next command acts on what the user sees.
    Snapshot on_screen = snapshot();
    const auto show = [&on_screen] {
        show_record();
        on_screen = snapshot();
    };
    for (;;) {
        msg_line(command_bar);
        const int k = key_wait();
        switch (k) {
        case 'N':
        case 'n':
        case 'P':
        case 'p': {
            // Next or previous record of the kind; past either end the
            // search starts again.
            const bool next = k == 'N' || k == 'n';
            const int r = walk_to_kind(db, ix, kind, next ? 1 : -1);
            if (r == 1) {
                show();
            } else if (r == (next ? -3 : -2)) {
                end_message(next ? "End of File ...  <ESC> to continue"
                                 : "Beginning of File ...  <ESC> to conitinue");
                return 0;
            }
            break;
        }
        case 'M':
        case 'm': {
            // The key buffers hold the shown record's own key.
            int r = 0;
            for (;;) {
                r = db_next(db, ix);
                if (r != 1)
                    break;
                const int eq = db_key_equals(db, ix, keys);
                if (eq == 1)
                    break;
                if (eq < 0) {
                    r = -1;
                    break;
                }
            }
            if (r == -3) {
                end_message("No more MATCHES -End of file ... <ESC> to continue");
                return 0;
            }
            if (r == 1 && cat_load(db, ix) == 1 && kind.holds())
                show();
            break;
        }
        case KC_HOME: {
            if (db_first(db, ix) == 1 && cat_load(db, ix) == 1) {
                std::strcpy(kind.field, kind.text);
                if (db_find(db, ix, keys) >= 2) {
                    const int r = load_forward_to_kind(db, ix, kind);
                    if (r == 1) {
                        show();
                    } else if (r == -3) {
                        end_message("End of File ...  <ESC> to continue");
                        return 0;
                    }
                }
            }
            break;
        }
        case KC_END: {
            if (db_last(db, ix) == 1 && cat_load(db, ix) == 1) {
                std::strcpy(kind.field, kind.text);
                const int f = db_find(db, ix, keys);
                int r = -1;
                if (f == 2)
                    r = cat_load(db, ix) == 1 && kind.holds() ? 1 : walk_to_kind(db, ix, kind, -1);
                else if (f == 3)
                    r = walk_to_kind(db, ix, kind, -1);  // past the last: the last of the kind
                if (r == 1) {
                    show();
                } else if (r == -2) {
                    end_message("Beginning of File ...  <ESC> to conitinue");
                    return 0;
                }
            }
            break;
        }
        case 'E':
        case 'e': {
            if (refused_read_only(db))
                break;
            const int r = edit_record(db, ix, keys);
            if (r <= 0)
                return r;
            show();
            break;
        }
        case 'D':
        case 'd':
            if (refused_read_only(db))
                break;
            return delete_record(db, ix, keys2, ix2);
        case 'R':
        case 'r': {
            const int choice = browse_print_menu(db, ix, keys);
            if (choice == 1) {
                if (file_display) {
                    report_file_listing();
                } else if (db_mark(db, ix) != 1) {
                    db_error_box();
                } else {
                    report_disk_listing(db, ix, keys, Idex1a, keys_Idex1a);
                    db_goto_mark(db, ix);
                    cat_load(db, ix);
                    show();
                }
            }
            break;
        }
        case KC_ESC:
        case 'Z':
            return -1;
        default:
            break;
        }
        if (!stand_on(db, ix, keys, on_screen))
            return 0;  // the record shown is gone: nothing to act on
    }
}

// Runs search field `index` until Enter, Tab or Down; false on Esc.
bool search_until_done(int index)
{
    for (;;) {
        const int r = run_field(search_fields[index], index);
        if (r == FIELD_ESC)
            return false;
        if (r == index + 1)
            return true;
    }
}

}  // namespace

// Row 1 of comment_box: the file's comment over 56 blanks.
static void show_comment()
{
    if (comment_box) {
        win_print(comment_box, 1, 1, BLACK, WHITE, std::string(56, ' ').c_str());
        win_print(comment_box, 1, 1, BLACK, WHITE, cat_rec.comment2);
    }
}

void file_list_header()
{
    static constexpr char heading[] =
        "   Filename      Size       Date       Time     RDO    HID    SYS    ARC ";
    if (!detail_box)
        return;
    win_print(detail_box, 2, 1, BLUE, WHITE, heading);
    // A rule under each column heading, broken by blanks between them.
    std::string rule(heading);
    for (char& c : rule)
        c = c == ' ' ? ' ' : '\xC4';
    win_print(detail_box, 2, 2, BLUE, WHITE, rule.c_str());
}

void show_record()
{
    if (file_display) {
        Window* w = detail_box;
        if (w) {
            std::string top;
            top += std::string(4, '\xCD');
            top += "\xB5 Disk#     \xC6";
            top += std::string(8, '\xCD');
            top += "\xB5 Tray#     \xC6";
            top += std::string(7, '\xCD');
            top += "\xB5 Type             \xC6\xCD";
            win_print(w, 5, 0, BLUE, WHITE, top.c_str());
            win_print(w, 17, 0, BLUE, WHITE, cat_rec.diskno);
            win_print(w, 38, 0, BLUE, WHITE, cat_rec.disktray);
            win_print(w, 57, 0, BLUE, WHITE, cat_rec.type);
            win_printf(w, 4, 3, BLUE, WHITE,
                       "%-12.12s  %8.8s  %8.8s   %8.8s   %3s    %3s    %3s    %3s",
                       cat_rec.filename, cat_rec.size, cat_rec.date, cat_rec.time,
                       yes_no(cat_rec.read), yes_no(cat_rec.hidden), yes_no(cat_rec.system),
                       yes_no(cat_rec.archive));
        }
    } else if (Window* w = diskinfo_box) {
        put_over(w, 4, 1, 4, cat_rec.diskno, BLACK, WHITE);
        put_over(w, 60, 1, 4, cat_rec.disktray, BLACK, WHITE);
        win_print(w, 7, 1, BLACK, WHITE, std::string(44, ' ').c_str());
        win_print(w, centred_col(cat_rec.disktitle), 1, BLACK, WHITE, cat_rec.disktitle);
        put_over(w, 16, 2, 15, cat_rec.volumeid, BLACK, WHITE);
        win_print(w, 44, 2, BLACK, WHITE, "  /  /   ");
        win_print(w, 45, 2, BLACK, WHITE, cat_rec.datemo);
        win_print(w, 48, 2, BLACK, WHITE, cat_rec.dateda);
        win_print(w, 51, 2, BLACK, WHITE, cat_rec.dateyr);
        put_over(w, 16, 3, 9, cat_rec.used, BLACK, WHITE);
        put_over(w, 35, 3, 9, cat_rec.avail, BLACK, WHITE);
        put_over(w, 55, 3, 9, cat_rec.labeldate, BLACK, WHITE);
        put_over(w, 17, 4, 8, cat_rec.no_files, BLACK, WHITE);
        put_over(w, 55, 4, 8, cat_rec.no_dir, BLACK, WHITE);
        put_over(w, 16, 5, 16, cat_rec.disk_cat, BLACK, WHITE);
        put_over(w, 48, 5, 16, cat_rec.disk_sub, BLACK, WHITE);
        win_print(w, 2, 6, BLACK, WHITE, std::string(58, ' ').c_str());
        win_print(w, centred_col(cat_rec.comment1), 6, BLACK, WHITE, cat_rec.comment1);
    }
    show_comment();
}

int browse_print_menu(DbHandle* db, IndexHandle* ix, char* const* keys)
{
    (void)keys;
    static const MenuColors colors = {0, 15, 4, 10, 0};
    static FrameSpec frame = {0, 15, 's', 's'};
    static ShadowSpec shadow = {3, 0, 0xDB};
    static const uint16_t exit_keys[] = {KW_ESC, 0};
    static const MenuKeys keys_with_esc = {KW_HOME, KW_END, KW_UP, KW_DOWN, KW_ENTER,
                                           0,       0,      0,     0,       exit_keys};
    static constexpr const char* items[] = {"    Label     ", "    Label Alignment     ",
                                            "    Entire Record ", "    Cancel", nullptr};
    static constexpr int hot[] = {4, 10, 4, 4};
    static MenuDef def;
    def = menu_define(&colors, &frame, &shadow, &keys_with_esc, 0, 15, "\xB4 Type \xC3", items,
                      hot);

    Window* menu = nullptr;
    if (menu_create(menu, &def, nullptr, 0, 0) != 0) {
        msg_line("Out of memory ... Press any key");
        key_wait();
        return -1;
    }
    win_show(menu, 4, 3, 1);
    int result = -1;
    for (;;) {
        const int choice = menu_select(menu);
        if (choice == 0) {  // Label
            const int ready = prn_ready_prompt();
            win_hide(menu);
            if (ready != KC_ESC) {
                if (!file_display) {
                    label_print_disk(db, ix);
                    cat_load(db, ix);
                } else if (db_mark(db, ix) != 1) {
                    db_error_box();
                } else {
                    // The label is the disk's: find its disk record, print, come back.
                    cat_set(CAT_HEADER, cat_header_disk);
                    if (db_find(db, Idex1, keys_Idex1) == 2 && cat_load(db, Idex1) == 1)
                        label_print_disk(db, Idex1);
                    db_goto_mark(db, ix);
                    cat_load(db, ix);
                    cat_set(CAT_REC_TYPE, cat_type_file);
                }
                prn_end_job();
            }
            result = -1;
            break;
        }
        if (choice == 1) {  // Label Alignment: the menu stays
            if (prn_ready_prompt() != KC_ESC) {
                label_alignment();
                prn_end_job();
            }
            continue;
        }
        if (choice == 2 || choice == 3) {
            win_hide(menu);
            result = choice == 2 ? 1 : 2;
            break;
        }
        beep_error();  // Esc keeps the menu
    }
    win_free(menu);
    return result;
}

int browse_records(DbHandle* db, IndexHandle* ix, char* const* keys, IndexHandle* ix2,
                   char* const* keys2, const char* kind_text, int kind_position)
{
    const Kind kind{keys[kind_position - 1], kind_text};
    msg_line("Searching ......... ");
    const int found = db_find(db, ix, keys);
    if (found == 2) {
        if (cat_load(db, ix) == 1 && kind.holds())
            show_record();
    } else if (found == 3) {
        beep_error();
        for (;;) {
            msg_line("Exact MATCH not found .... Display Closest MATCH? <Y/N> ..   ");
            const int k = key_wait();
            if (k == 'N' || k == 'n')
                return 0;
            if (k == 'Y' || k == 'y')
                break;
            beep_error();
        }
        msg_line(" ");
        const int l = cat_load(db, ix);
        if (l == -2 || l == -3 || l == -1) {
            beep_error();
            msg_line("BOI, EOI, or ERROR encountered ... Press any key");
            key_wait();
            return 0;
        }
        const int r = kind.holds() ? 1 : walk_to_kind(db, ix, kind, 1);
        if (r != 1) {
            // Nothing of the browsed kind after the key: no record to act on.
            end_message("End of File ...  <ESC> to continue");
            return 0;
        }
        show_record();
    } else {
        beep_error();
        db_error_box();
        return -1;
    }
    return command_loop(db, ix, keys, ix2, keys2, kind);
}

int browse_start(int mode)
{
    if (mode < BROWSE_DISK || mode > BROWSE_FILENAME)
        return -1;
    // A read-only catalogue is browsed read-only rather than refused.
    const bool read_only = cat_read_only();
    if (read_only ? cat_check_read() != 0 || cat_open_read() != 0 : cat_check() != 0 || cat_open() != 0)
        return -1;
    file_display = mode == BROWSE_FILENAME;
    if (file_display) {
        win_show(detail_box, -1, 8, 1);
        win_show(comment_box, -1, 16, 1);
    } else {
        win_show(diskinfo_box, -1, 4, 1);
    }
    win_hide(bottom_bar);
    msg_line("Checking Database ... Please wait ...");
    record_count = cat_count(cat_db, Idex1);

    bool prepare = true;
    for (;;) {
        if (prepare || !file_display) {
            prepare_disk_display();
            prepare = false;
            if (record_count == 0) {
                beep_bell();
                msg_line("Database is EMPTY ... Cannot perform this service. <ESC> to continue");
                wait_for_esc();
                break;
            }
        }
        int result = -1;
        if (mode == BROWSE_DISK) {
            bool go = false;
            for (int field = 0; !go;) {
                if (field == 0) {
                    msg_line("Enter 'DISK NUMBER'...  <ESC> cancel");
                    if (run_field(search_fields[0], 0) == FIELD_ESC)
                        break;
                    field = 1;
                } else {
                    msg_line("Enter 'TRAY NUMBER' ... <ESC> cancel ");
                    const int r = run_field(search_fields[1], 1);
                    if (r == FIELD_ESC)
                        break;
                    if (r == 0)
                        field = 0;  // Up: back to the disk number
                    else if (r == 2)
                        go = true;
                }
            }
            if (!go)
                break;
            cat_set(CAT_HEADER, cat_header_disk);
            result = browse_records(cat_db, Idex1, keys_Idex1, Idex1a, keys_Idex1a, "H", 3);
        } else if (mode == BROWSE_CATEGORY || mode == BROWSE_SUBJECT) {
            const bool category = mode == BROWSE_CATEGORY;
            msg_line(category ? "Enter 'CATEGORY'...  <ESC> to cancel"
                              : "Enter 'SUBJECT'...     <ESC> to cancel");
            if (!search_until_done(category ? 2 : 3))
                break;
            cat_set(CAT_HEADER, cat_header_disk);
            result = category
                         ? browse_records(cat_db, Idex6, keys_Idex6, Idex1a, keys_Idex1a, "H", 2)
                         : browse_records(cat_db, Idex7, keys_Idex7, Idex1a, keys_Idex1a, "H", 2);
        } else {
            // No trace of the previous search's file on screen.
            cat_set(CAT_FILENAME, "");
            cat_set(CAT_COMMENT2, "");
            if (detail_box)
                win_print(detail_box, 2, 3, BLUE, WHITE, std::string(72, ' ').c_str());
            show_comment();
            file_list_header();
            msg_line("Enter 'FILENAME'...     <ESC> cancel");
            if (!search_until_done(4))
                break;
            file_list_header();
            cat_set(CAT_REC_TYPE, cat_type_file);
            result = browse_records(cat_db, Idex4, keys_Idex4, Idex4, keys_Idex4, "R", 2);
            plain_detail_top();
        }
        if (result < 0)
            break;
    }

    if (file_display) {
        win_hide(detail_box);
        win_hide(comment_box);
    } else {
        win_hide(diskinfo_box);
    }
    show_printer_line();
    win_show(bottom_bar, 0, 22, 1);
    cat_close();
    return 0;
}
