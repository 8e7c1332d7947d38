// "Catalog a Diskette": the label form, the duplicate check and replacement,
// the filter prompt and drive check, the disk information review, the label
// choice, and the summary or detail reading with its comments and progress.
#include "cataloguing/catalogue.h"

#include "catalog/catalog.h"
#include "errors/errors.h"
#include "filemgr/filemgr.h"
#include "print/print.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Fixed texts ------------------------------------------------------------------

constexpr const char* kMsgLabelInfo =
    "Enter Diskette Label Info ...\xB3 <CTRL-P>review DISK contents \xB3 <ESC> cancel";
constexpr const char* kMsgLabelComment =
    "Enter a LABEL COMMENT ... \xB3 <CTRL-P>review DISK contents \xB3 <ESC> cancel";
constexpr const char* kMsgWorking = "Working .... Please wait... <ESC> cancel";
constexpr const char* kMsgFilter = "Enter FILTER ie., C:\\*.EXE, F???.*, etc.? ";
constexpr const char* kFilterTemplate = "[___________________________________]";
constexpr const char* kMsgLabelChoice =
    "\xB3 <P>rint diskette LABEL \xB3 <L>abel Alignment test \xB3 <N>o Label \xB3";
constexpr const char* kMsgCommentChoice =
    "<ENTER> saves \xB3 <SPACE> skips \xB3 <ESC> cancel";
constexpr const char* kSpinner = "\\|/-";

// The six fields of the label form: screen cell of the template's "[".
struct FormField {
    CatField field;
    int col, row, width, type;
};
constexpr FormField kForm[6] = {
    {CAT_DISKNO, 35, 6, 3, FIELD_NUMBER},     {CAT_DISKTRAY, 35, 7, 3, FIELD_NUMBER},
    {CAT_DISKTITLE, 35, 8, 30, FIELD_TEXT},   {CAT_DISK_CAT, 54, 6, 15, FIELD_TEXT},
    {CAT_DISK_SUB, 54, 7, 15, FIELD_TEXT},    {CAT_COMMENT1, 12, 9, 55, FIELD_TEXT},
};

// What one step of the loop leads to.
enum class Next { go_on, form, leave };

// ---- State of the task ----------------------------------------------------------------

// The values typed in the form for the diskette in hand, restored after the
// operations that load or clear the record buffers.
struct Carried {
    std::string title, cat, sub, comment1, diskno, tray;
};

Carried carried;

// During a detail reading.
struct DetailState {
    int entry_counter = 1;  // file records stored + 1
    int percent_counter = 0;
    int spinner = 0;
    int total = 1;          // no_files + no_dir, at least 1
};
DetailState detail;

// ---- Record access ----------------------------------------------------------------------

std::string get(CatField f) { return cat_buffer(f); }
void put(CatField f, const std::string& v) { cat_set(f, v.c_str()); }

CatValues current_values() {
    CatValues v;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) v[i] = get(CatField(i));
    return v;
}
void put_values(const CatValues& v, std::initializer_list<CatField> fields) {
    for (CatField f : fields) put(f, v[f]);
}

// ---- Small dialogs ------------------------------------------------------------------------

// What a wrong key does at a prompt.
enum class Wrong { bell, beep };

// Shows text on the message line and waits for one of the keys in accept
// (compared in upper case; "\x1B" Esc, "\r" Enter, " " Space). Returns the
// upper-cased key.
int ask(const char* text, const char* accept, Wrong wrong) {
    msg_line(text);
    for (;;) {
        int k = key_wait();
        if (k >= 'a' && k <= 'z') k -= 32;
        if (k > 0 && std::strchr(accept, k) != nullptr) return k;
        if (wrong == Wrong::bell) beep_bell(); else beep_error();
    }
}

// A message that waits for any key, with the error tone first.
void tell(const char* text) {
    beep_error();
    msg_line(text);
    key_wait();
}

// ---- The form ---------------------------------------------------------------------------

// Redraws the six fields as their dotted templates with their values.
void redraw_fields() {
    for (const FormField& d : kForm) {
        const std::string bg = " " + std::string(size_t(d.width), '.') + " ";
        field_show(d.row + 1, d.col + 1, bg.c_str(), get(d.field).c_str());
    }
}

// A new diskette: empties the reading fields and shows the form.
void form_prepare(int32_t count) {
    cat_status(count, "ADD");
    for (CatField f : {CAT_VOLUMEID, CAT_NO_FILES, CAT_NO_DIR, CAT_USED, CAT_AVAIL, CAT_TYPE,
                       CAT_FILENAME, CAT_DATE, CAT_TIME, CAT_SIZE, CAT_READ, CAT_HIDDEN,
                       CAT_SYSTEM, CAT_ARCHIVE, CAT_COMMENT2, CAT_LABELDATE, CAT_REC_TYPE})
        put(f, "");
    const std::string t = today;
    put(CAT_DATEMO, t.substr(0, 2));
    put(CAT_DATEDA, t.size() >= 5 ? t.substr(3, 2) : "");
    put(CAT_DATEYR, t.size() >= 8 ? t.substr(6, 2) : "");
    win_printf(label_form, 27, 5, RED, WHITE, " %s", today);
    win_show(label_form, -1, 5, 1);
    redraw_fields();  // the proposal in every field, not only in the one being edited
}

void review_contents();

// The label form until F1 (go_on) or Esc (leave).
Next form_run() {
    int field = 0;
    for (;;) {
        if (field < 0 || field > 5) field = 0;
        msg_line(field == 5 ? kMsgLabelComment : kMsgLabelInfo);
        const FormField& d = kForm[field];
        char buf[64] = {};
        std::snprintf(buf, sizeof buf, "%s", get(d.field).c_str());
        const int r = form_field(d.row, d.col, d.width, buf, d.type, field, field);
        put(d.field, buf);
        if (r == FIELD_ESC) return Next::leave;
        if (r == FIELD_CTRL_P) {
            beep_bell();
            review_contents();
            redraw_fields();
            field = 0;
        } else if (r == FIELD_F1) {
            cursor_hide();
            if (disk_number_usable(get(CAT_DISKNO))) return Next::go_on;
            tell("A Diskette Number is needed: it starts with a number ... Press any key");
            field = 0;
        } else {
            field = r;
        }
    }
}

// Deletes the catalogued diskette in diskno / disktray: its disk record and,
// for a detail disk, every file record (through Idex1a). The typed values
// come back into the buffers afterwards.
// False when the old disk record could not be deleted (the error box has been
// shown): the diskette is still on file and must not be added a second time.
bool replace_disk() {
    msg_line("Removing records from database ... Please wait");
    scr_show_now();  // the work below waits for no key
    put(CAT_HEADER, cat_header_disk);
    const Carried keep{get(CAT_DISKTITLE), get(CAT_DISK_CAT), get(CAT_DISK_SUB),
                       get(CAT_COMMENT1), get(CAT_DISKNO), get(CAT_DISKTRAY)};
    const auto restore = [&keep] {
        cat_clear();
        put(CAT_DISKTITLE, keep.title);
        put(CAT_DISK_CAT, keep.cat);
        put(CAT_DISK_SUB, keep.sub);
        put(CAT_COMMENT1, keep.comment1);
        put(CAT_DISKNO, keep.diskno);
        put(CAT_DISKTRAY, keep.tray);
    };
    if (db_find(cat_db, Idex1, keys_Idex1) != 2 || cat_load(cat_db, Idex1) != 1 ||
        db_delete(cat_db, Idex1) != 1) {
        db_error_box();
        restore();
        return false;
    }
    cat_status(--record_count, "ADD");
    if (get(CAT_REC_TYPE) == cat_type_detail) {
        put(CAT_REC_TYPE, cat_type_file);
        while (record_count > 0 && db_find(cat_db, Idex1a, keys_Idex1a) == 2) {
            if (db_delete(cat_db, Idex1a) != 1) {
                db_error_box();
                break;
            }
            cat_status(--record_count, "ADD");
        }
    }
    restore();
    return true;
}

// A diskette already on file may be replaced.
Next duplicate_check() {
    put(CAT_HEADER, cat_header_disk);
    const int found = db_find(cat_db, Idex1, keys_Idex1);
    if (found == -1) {
        db_error_box();
        return Next::form;
    }
    if (found != 2) return Next::go_on;
    beep_bell();
    if (ask("This entry IS currently on file! .... <C>ontinue  <ESC> cancel", "C\x1B",
            Wrong::bell) == 27)
        return Next::form;
    beep_bell();
    if (ask("This will DELETE this Disk catalog ... Confirm <Y/N>", "YN", Wrong::bell) == 'N')
        return Next::form;
    return replace_disk() ? Next::go_on : Next::form;
}

// The filter prompt's edit result (field_edit codes).
int filter_edit() {
    std::snprintf(dir_path, sizeof dir_path, "A:\\*.*");
    msg_line(kMsgFilter);
    scr_print(41, 23, LIGHTBLUE, LIGHTGRAY, kFilterTemplate);
    char buf[DIR_PATH_MAX + 1] = {};
    std::snprintf(buf, sizeof buf, "%s", dir_path);
    const int r = field_edit(43, 24, 35, buf, FIELD_TEXT);
    std::string f = buf;
    if (f.empty()) f = "*.*";
    else if (f.back() == '\\') f += "*.*";
    else if (f.back() == ':') f += "\\*.*";
    std::snprintf(dir_path, sizeof dir_path, "%s", f.c_str());
    return r;
}

// Ctrl-P in the form: the filter, then the file manager on it.
void review_contents() {
    if (filter_prompt() == FIELD_ESC) return;
    file_manager();
}

// The filter until its drive exists, the insert
// prompt for A: and B:, and the reading. go_on with the disk information in
// the buffers; form when the user gave up at the filter (Esc); leave for Esc
// at the insert prompt.
Next filter_and_read() {
    for (;;) {
        if (filter_prompt() == FIELD_ESC) return Next::form;
        const int drive = filter_drive(dir_path);
        if (drive < 1 || drive > logical_drives) {
            beep_bell();
            msg_line("Drive is not available on this system .. Press any key");
            key_wait();
            continue;
        }
        if (drive < 3) {
            const int k = ask(" Insert DISKETTE into Drive A: .... <ENTER> continue  <ESC> cancel",
                              "\r\x1B", Wrong::beep);
            if (k == 27) {
                win_hide(label_form);
                return Next::leave;
            }
        }
        msg_line("Reading disk information ... Please wait");
        scr_show_now();  // the work below waits for no key
        const ScanResult r = disk_info_read();
        if (r == ScanResult::invalid_drive) {
            beep_bell();
            msg_line("Drive is not available on this system .. Press any key");
            key_wait();
            continue;
        }
        if (r == ScanResult::no_directory) {
            tell("That DIRECTORY does not exist on this disk ... Press any key");
            continue;
        }
        if (r == ScanResult::not_readable) {
            tell("The disk in this drive cannot be read ... Press any key");
            continue;
        }
        if (r == ScanResult::no_match) tell("No file matches this FILTER ... Press any key");
        return Next::go_on;
    }
}

// The disk information for review.
Next review() {
    disk_info_show();
    win_hide(label_form);
    win_show(diskinfo_box, -1, 4, 1);
    beep_bell();
    if (ask("Is this acceptable? .. <Y/N>", "YN", Wrong::beep) == 'N') {
        win_hide(diskinfo_box);
        return Next::form;
    }
    msg_line(" ");
    return Next::go_on;
}

// The contents list of the diskette just read: its directory in name order.
std::vector<std::string> scanned_entries() {
    const char* argv[] = {dir_path, "/F"};
    dir_read(2, argv);
    std::vector<std::string> out;
    for (int i = 0; i < dir_entry_count; ++i) {
        const DirEntry& e = *dir_entries[i];
        out.push_back(label_entry_text(e.attribute, e.name, e.base, e.ext));
    }
    dir_free();
    return out;
}

// The label of the diskette just read, on the selected stock (the mailing
// label needs no contents list). The printer ends its job itself.
void print_label() {
    label_print_scanned(label_stock == 0 ? std::vector<std::string>() : scanned_entries());
}

// Print a label, an alignment test, or none.
void label_choice() {
    beep_bell();
    for (;;) {
        const int k = ask(kMsgLabelChoice, "PLN", Wrong::beep);
        if (k == 'N') return;
        if (k == 'P') {
            if (prn_ready_prompt() != 27) print_label();
            return;
        }
        if (prn_ready_prompt() == 27) return;
        label_alignment();
        prn_end_job();
    }
}

// Store nothing, a summary or a detail reading.
void store_reading() {
    beep_bell();
    if (ask("ADD this to DATABASE? <Y/N>", "YN", Wrong::bell) == 'N') return;
    beep_bell();
    const int k = ask("Do you want a <S>UMMARY or <D>ETAIL reading?", "SD", Wrong::beep);
    put(CAT_HEADER, cat_header_disk);
    if (k == 'S') {
        put(CAT_REC_TYPE, cat_type_summary);
        msg_line("Saving this catalog ... ");
        if (!cat_add(cat_db, record_fields)) return;
        cat_status(++record_count, "ADD");
        beep_attention();
        msg_line("Cataloging of this Diskete has been COMPLETED ...  Press any key");
        key_wait();
        return;
    }
    put(CAT_REC_TYPE, cat_type_detail);
    msg_line("Doing detail cataloging ... ");
    catalogue_detail(record_count);
}

// The proposal for the next diskette.
void propose_next() {
    win_hide(diskinfo_box);
    put(CAT_DISKNO, next_disk_number(carried.diskno));
    put(CAT_DISKTITLE, carried.title);
    put(CAT_DISK_CAT, carried.cat);
    put(CAT_DISK_SUB, carried.sub);
    put(CAT_COMMENT1, carried.comment1);
    put(CAT_DISKTRAY, carried.tray);
}

// ---- Detail reading -------------------------------------------------------------------

// The percentage on the top frame row of detail_box, every fourth record.
void detail_progress() {
    scr_print(0, 23, BLACK, WHITE, kMsgWorking);
    scr_printf(76, 23, BLACK, WHITE, "[%c]", kSpinner[detail.spinner]);
    detail.spinner = (detail.spinner + 1) % 4;
    if (detail.percent_counter < 3) {
        ++detail.percent_counter;
        return;
    }
    detail.percent_counter = 0;
    win_printf(detail_box, -1, 0, BLUE, WHITE, "\xCD\xCD\xB5 %.2d%% Completed \xC6\xCD",
               detail.entry_counter * 100 / detail.total);
}

// What became of one entry of a detail reading.
enum class Handled { stored, skipped, cancelled, failed };

// With comments on: the choice for the entry and its comment.
Handled handle_with_comment() {
    const int k = ask(kMsgCommentChoice, "\r C\x1B", Wrong::beep);
    if (k == 27) return Handled::cancelled;
    if (k != '\r') return Handled::skipped;
    win_show(comment_box, -1, 17, 1);
    msg_line("Enter comment for this FILE ...");
    char buf[64] = {};
    scr_print(12, 18, WHITE, BLUE, ("[" + std::string(55, '_') + "]").c_str());
    int r = 0;
    do {
        r = field_edit(14, 19, 55, buf, FIELD_TEXT);
    } while (r != FIELD_ENTER && r != FIELD_ESC);
    if (r == FIELD_ESC) {
        win_hide(comment_box);
        return Handled::cancelled;
    }
    put(CAT_COMMENT2, buf);
    field_show(19, 13, (" " + std::string(55, '.') + " ").c_str(), buf);
    msg_line("Saving ....");
    win_hide(comment_box);
    return detail_save() ? Handled::stored : Handled::failed;
}

// With comments off, before an entry is stored: a waiting key is read; when
// its code (upper three bits masked off) is 27 (Esc, and also ";", "[", "{")
// the user is asked whether to abort. True: abort.
bool abort_requested() {
    while (key_poll()) {
        const int ch = key_read() & 0xFF;
        if ((ch & 0x1F) != 27) return false;  // any other key is dropped
        if (ask("Abort selected ... Are You SURE? <Y/N>", "YN", Wrong::beep) == 'Y') return true;
        msg_line(kMsgWorking);  // and a look at the keyboard again
    }
    return false;
}

// The disk record's buffers become the file-record template: only diskno
// and disktray stay, rec_type is "R".
void make_file_template() {
    for (CatField f : {CAT_DISKTITLE, CAT_DISK_CAT, CAT_DISK_SUB, CAT_DATEMO, CAT_DATEDA,
                       CAT_DATEYR, CAT_VOLUMEID, CAT_NO_FILES, CAT_NO_DIR, CAT_USED, CAT_AVAIL,
                       CAT_LABELDATE, CAT_HEADER, CAT_COMMENT1})
        put(f, "");
    put(CAT_REC_TYPE, cat_type_file);
}

// One file record per entry of dir_path, until the directory ends or the
// user cancels (true), or a record cannot be stored (false). stored_files
// counts the file records added.
bool detail_walk(bool comments, int& stored_files) {
    DirSearch search;
    DirEntry e;
    for (bool first = true; dir_find(dir_path, search, e) == 0; first = false) {
        detail_fill(e);
        if (!first && !comments && abort_requested()) return true;
        msg_line(kMsgWorking);
        const Handled h = comments ? handle_with_comment()
                                   : (detail_save() ? Handled::stored : Handled::failed);
        if (h == Handled::cancelled) return true;
        if (h == Handled::failed) return false;
        if (h == Handled::stored) {
            ++stored_files;
            cat_status(++record_count, "ADD");
        }
    }
    return true;
}

}  // namespace

// ---- Public functions -------------------------------------------------------------------

int filter_prompt() { return filter_edit(); }

ScanResult disk_info_read() {
    DiskInfo info;
    const ScanResult r = disk_info_scan(dir_path, info);
    CatValues v = current_values();
    cat_apply_disk_info(info, v);
    put_values(v, {CAT_VOLUMEID, CAT_DATEMO, CAT_DATEDA, CAT_DATEYR, CAT_USED, CAT_AVAIL,
                   CAT_NO_FILES, CAT_NO_DIR});
    return r;
}

void disk_info_show() {
    Window* w = diskinfo_box;
    win_scroll(w, 10, BLACK, WHITE);
    win_printf(w, 2, 1, BLACK, WHITE, "Disk# %3s", cat_rec.diskno);
    win_printf(w, 32 - int(std::strlen(cat_rec.disktitle)) / 2, 1, BLACK, WHITE, "%s",
               cat_rec.disktitle);
    win_printf(w, 54, 1, BLACK, WHITE, "Tray# %3s", cat_rec.disktray);
    win_printf(w, 2, 2, BLACK, WHITE, "Volume Label:%-13s     Created on %2s/%2s/%2s",
               cat_rec.volumeid, cat_rec.datemo, cat_rec.dateda, cat_rec.dateyr);
    win_printf(w, 4, 3, BLACK, WHITE, "Bytes used: %8s", cat_rec.used);
    win_printf(w, 29, 3, BLACK, WHITE, "Free: %8s", cat_rec.avail);
    put(CAT_LABELDATE, today);
    win_printf(w, 49, 3, BLACK, WHITE, "Date: %s", cat_rec.labeldate);
    win_printf(w, 9, 4, BLACK, WHITE, "Files: %s", cat_rec.no_files);
    win_printf(w, 38, 4, BLACK, WHITE, "Sub-directories: %s", cat_rec.no_dir);
    win_printf(w, 6, 5, BLACK, WHITE, "Category: %-15s", cat_rec.disk_cat);
    win_printf(w, 39, 5, BLACK, WHITE, "Subject: %-15s", cat_rec.disk_sub);
    win_printf(w, -1, 6, BLACK, WHITE, "%s", cat_rec.comment1);
}

void detail_fill(const DirEntry& e) {
    const CatValues r = cat_file_record(current_values(), e);
    put_values(r, {CAT_TYPE, CAT_SIZE, CAT_FILENAME, CAT_READ, CAT_HIDDEN, CAT_SYSTEM,
                   CAT_ARCHIVE, CAT_DATE, CAT_TIME});
    const auto yes = [](const char* mark) { return mark[0] ? "YES" : "NO "; };
    win_printf(detail_box, 4, 3, RED, WHITE,
               "%-12.12s  %8.8s  %-8.8s   %-8.8s    %3s   %3s    %3s    %3s", cat_rec.filename,
               cat_rec.size, cat_rec.date, cat_rec.time, yes(cat_rec.read), yes(cat_rec.hidden),
               yes(cat_rec.system), yes(cat_rec.archive));
}

bool detail_save() {
    if (!cat_add(cat_db, record_fields)) return false;
    detail_progress();
    for (CatField f : {CAT_COMMENT2, CAT_FILENAME, CAT_DATE, CAT_SIZE, CAT_TIME, CAT_READ,
                       CAT_HIDDEN, CAT_SYSTEM, CAT_ARCHIVE})
        put(f, "");
    ++detail.entry_counter;
    return true;
}

int32_t catalogue_detail(int32_t count) {
    record_count = count;
    detail = DetailState{};
    const int total = std::atoi(cat_rec.no_files) + std::atoi(cat_rec.no_dir);
    detail.total = total > 0 ? total : 1;
    win_printf(detail_box, 2, 3, BLACK, WHITE, "%-72s", "");
    if (!cat_add(cat_db, record_fields)) return 0;
    cat_status(++record_count, "ADD");
    make_file_template();
    beep_attention();
    const bool comments =
        ask("Do you want to add COMMENTS with each file? <Y/N>", "YN", Wrong::beep) == 'Y';
    if (comments) msg_line(" ");
    win_show(detail_box, -1, 12, 1);
    int stored_files = 0;
    if (!detail_walk(comments, stored_files)) {
        win_hide(comment_box);
        win_hide(detail_box);
        char text[100];
        std::snprintf(text, sizeof text,
                      "Detail reading stopped: %d file record(s) stored ... Press any key",
                      stored_files);
        tell(text);
        return 0;
    }
    beep_attention();
    msg_line("Cataloging of this diskette COMPLETE ... Press any key ");
    key_wait();
    win_hide(detail_box);
    return record_count;
}

int catalogue_diskette() {
    if (cat_check() != 0 || cat_open() != 0) return -1;
    cat_clear();
    win_hide(bottom_bar);
    msg_line("Checking Database ... Please wait ...");
    record_count = cat_count(cat_db, Idex1);
    cat_status(record_count, "COUNT");
    for (;;) {
        form_prepare(record_count);
        Next n = form_run();
        if (n == Next::leave) break;
        carried = Carried{get(CAT_DISKTITLE), get(CAT_DISK_CAT), get(CAT_DISK_SUB),
                          get(CAT_COMMENT1), get(CAT_DISKNO), get(CAT_DISKTRAY)};
        n = duplicate_check();
        if (n == Next::go_on) n = filter_and_read();
        if (n == Next::leave) break;
        if (n == Next::form) continue;
        if (review() == Next::form) continue;
        label_choice();
        store_reading();
        propose_next();
    }
    msg_line("Exiting ADD mode ...   ");
    show_printer_line();
    cat_close();
    win_hide(label_form);
    win_show(bottom_bar, 0, 22, 1);
    return 0;
}
