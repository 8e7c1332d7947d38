// The report and label selection prompts, and the Reports Menu and Print
// Label Menu actions built on them.
#include "browse/report_prompts.h"

#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "print/print.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"

// ---- File-local constants and types ---------------------------------------------------

namespace {

constexpr int field_col = 38;  // screen column of the template's "["
constexpr int field_row = 13;  // screen row of the field

struct Prompt {
    const char* message;
    int width;
    int type;
};

constexpr Prompt tray_prompt = {nullptr, 3, FIELD_NUMBER};
constexpr Prompt disk_prompt = {"Enter starting disk number ... ", 3, FIELD_NUMBER};
constexpr Prompt filename_prompt = {"Enter Filename to search for ... BLANK selects ALL", 12,
                                    FIELD_TEXT};
constexpr Prompt category_prompt = {"Enter 'CATEGORY' ... BLANK selects ALL", 15, FIELD_TEXT};
constexpr Prompt subject_prompt = {"Enter 'SUBJECT' ... BLANK selects ALL", 15, FIELD_TEXT};
constexpr Prompt title_prompt = {"Enter 'TITLE' ...  BLANK selects ALL", 30, FIELD_TEXT};
constexpr Prompt date_prompt = {
    "Enter 'DATE' of labels to print ie., <MO/DA/YR> ... BLANK selects ALL", 8, FIELD_TEXT};
constexpr int date_length = 8;

// A prompt's first part: the box, the question, the field edit. Returns the
// edit's result code.
int ask(const Prompt& p, const char* message, char* buf)
{
    if (criteria_box && criteria_box->level == 0)
        win_show(criteria_box, -1, 11, 1);
    if (bottom_bar && bottom_bar->level != 0)
        win_hide(bottom_bar);
    buf[0] = '\0';
    msg_line(message);
    const std::string tmpl = "[" + std::string(static_cast<size_t>(p.width), '_') + "]";
    scr_print(field_col, field_row, WHITE, BLUE, tmpl.c_str());
    return field_edit(field_col + 2, field_row + 1, p.width, buf, p.type);
}

// The finished field on its dotted background.
void show_answer(int width, const char* buf)
{
    const std::string dots = " " + std::string(static_cast<size_t>(width), '.') + " ";
    field_show(field_row + 1, field_col + 1, dots.c_str(), buf);
}

// The prompt ends: the box goes, the message line is cleared, bottom_bar comes back.
void close_prompt()
{
    if (criteria_box && criteria_box->level != 0)
        win_hide(criteria_box);
    msg_line(" ");
    if (bottom_bar && bottom_bar->level == 0)
        win_show(bottom_bar, 0, 22, 1);
}

// One whole prompt: 0 accepted, -1 Esc (or no memory for the edit).
int run_prompt(const Prompt& p, const char* message, char* buf)
{
    const int result = ask(p, message, buf);
    show_answer(p.width, buf);
    close_prompt();
    return result == FIELD_ESC || result == FIELD_NO_MEMORY ? -1 : 0;
}

// An answer the item needs but did not get: tone, message, a key.
void answer_required(const char* message)
{
    beep_error();
    msg_line(message);
    key_wait();
    msg_line(" ");
}

// Steps (a) and (b) of every item that needs the catalogue. Reports and
// labels only read it: it is opened read-only and nothing is written.
bool open_catalogue()
{
    if (cat_check_read() != 0) {
        beep_error();
        return false;
    }
    return cat_open_read() == 0;
}

// The tray prompt repeated until it has an answer: 0, or -1 when cancelled.
int required_tray(char* buf, const char* message)
{
    for (;;) {
        if (prompt_tray(buf, message) < 0)
            return -1;
        if (buf[0] != '\0')
            return 0;
        answer_required("You must enter a tray number ... Press any key");
    }
}

void detail_listing()
{
    char tray[4] = {};
    char disk[4] = {};
    for (;;) {
        if (prompt_tray(tray, "Enter tray number ... ") < 0)
            return;
        if (tray[0] == '\0') {
            answer_required("You must enter a tray number ... Press any key");
            continue;
        }
        // A cancelled disk prompt still starts the listing with what was typed.
        if (prompt_disk(disk) < 0 || disk[0] != '\0')
            break;
        answer_required("You must enter a disk number ... Press any key");
    }
    cat_set(CAT_DISKTRAY, tray);
    cat_set(CAT_DISKNO, disk);
    report_title = "Detail Catalog Index Listing";
    report_detail(cat_db, Idex1, keys_Idex1, Idex1a, keys_Idex1a);
}

// A summary listing item: its prompt, field, title, index and style.
struct SummaryItem {
    int (*prompt)(char* buf);
    CatField field;
    const char* title;
    IndexHandle** index;
    char* const* keys;
    const char* kind;
    int style;
};

int tray_summary_prompt(char* buf)
{
    return prompt_tray(buf, "Enter starting tray number ...");
}

const SummaryItem summary_items[5] = {
    {tray_summary_prompt, CAT_DISKTRAY, "Tray Index Listing Summary", &Idex2, keys_Idex2,
     cat_header_disk, REPORT_DISK_SUMMARY},
    {prompt_filename, CAT_FILENAME, "Index Listing by 'FILENAME'", &Idex4, keys_Idex4,
     cat_type_file, REPORT_FILE_SUMMARY},
    {prompt_category, CAT_DISK_CAT, "Index Listing by 'CATEGORY'", &Idex6, keys_Idex6,
     cat_header_disk, REPORT_DISK_SUMMARY},
    {prompt_subject, CAT_DISK_SUB, "Index Listing by 'SUBJECT'", &Idex7, keys_Idex7,
     cat_header_disk, REPORT_DISK_SUMMARY},
    {prompt_title, CAT_DISKTITLE, "Index Listing by 'DISK TITLE'", &Idex3, keys_Idex3,
     cat_header_disk, REPORT_DISK_SUMMARY},
};

void summary_listing(const SummaryItem& item)
{
    char buf[32] = {};
    if (item.prompt(buf) < 0)
        return;
    cat_set(item.field, buf);
    report_title = item.title;
    report_summary(cat_db, *item.index, item.keys, item.kind, item.style, 0, 1);
}

}  // namespace

// ---- Public functions: prompts ------------------------------------------------------------

int prompt_tray(char* buf, const char* message)
{
    return run_prompt(tray_prompt, message, buf);
}

int prompt_disk(char* buf)
{
    return run_prompt(disk_prompt, disk_prompt.message, buf);
}

int prompt_filename(char* buf)
{
    return run_prompt(filename_prompt, filename_prompt.message, buf);
}

int prompt_category(char* buf)
{
    return run_prompt(category_prompt, category_prompt.message, buf);
}

int prompt_subject(char* buf)
{
    return run_prompt(subject_prompt, subject_prompt.message, buf);
}

int prompt_title(char* buf)
{
    const int result = ask(title_prompt, title_prompt.message, buf);
    // The 27-dot redraw leaves the template's last three cells after any key
    // but Enter, until the box is hidden.
    if (result == FIELD_ENTER)
        show_answer(title_prompt.width, buf);
    show_answer(27, buf);
    close_prompt();
    return result == FIELD_ESC || result == FIELD_NO_MEMORY ? -1 : 0;
}

int prompt_date(char* buf)
{
    for (;;) {
        const int result = ask(date_prompt, date_prompt.message, buf);
        if (result == FIELD_ESC || result == FIELD_NO_MEMORY) {
            close_prompt();
            return -1;
        }
        const size_t n = std::strlen(buf);
        if (n == 0 || n >= static_cast<size_t>(date_length)) {
            show_answer(date_prompt.width, buf);
            close_prompt();
            return 0;
        }
        beep_error();
        msg_line("Invalid date ... Must be in the form of <MO/DA/YR>.. Press any key");
        key_wait();
    }
}

// ---- Public functions: menu actions -------------------------------------------------------

void report_menu_item(int item)
{
    if (item < 0 || item > 5 || !open_catalogue())
        return;
    if (item == 0)
        detail_listing();
    else
        summary_listing(summary_items[item - 1]);
    prn_end_job();
    vid_blink(0);
    cat_close();
}

void label_menu_item(int item)
{
    if (item == 0 || item == 1) {
        if (!open_catalogue())
            return;
        char buf[9] = {};
        const bool asked = item == 0 ? prompt_date(buf) == 0
                                     : required_tray(buf, "Enter starting tray number ... ") == 0;
        if (asked) {
            cat_set(item == 0 ? CAT_LABELDATE : CAT_DISKTRAY, buf);
            label_run(cat_db, item == 0 ? Idex5 : Idex2, item == 0 ? keys_Idex5 : keys_Idex2);
            vid_blink(0);
        }
        cat_close();
    } else if (item == 2) {
        if (backup_form() == 0) {
            backup_labels();
            if (backup_box && backup_box->level != 0)
                win_hide(backup_box);
            vid_blink(0);
        }
        prn_end_job();
    } else if (item == 3) {
        if (prn_ready_prompt() != 27)
            label_alignment();
        prn_end_job();
    }
}
