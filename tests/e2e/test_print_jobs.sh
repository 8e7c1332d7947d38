#!/usr/bin/env bash
# Printing in the real program, to a printer file: the 3.5-inch label of the
# sample diskette right after it is read (contents from its directory), then
# the "Tray Index Summary" of its tray from the Reports Menu.
source "$ZELNOR_E2E/lib.sh"

cp "$ZELNOR_SRC/sample/sample.img" "$E2E_WORK/sample.img"
export ZELNOR_DRIVE_A=$E2E_WORK/sample.img
export ZELNOR_LPT1=$E2E_WORK/lpt.out
# Epson, 3.5-inch labels; the data directory is the start directory.
printf 'C: 0 1' >"$E2E_WORK/zelnr.ini"

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen"
e2e_keys x
e2e_wait "Zelnor Main" || e2e_fail "no main menu"
e2e_wait "Label= 3.5 Disk Label" || e2e_fail "settings not read"
e2e_create_catalogue
e2e_label_form 7 2 "sample diskette" demo tests
e2e_text "made by make_sample"
e2e_print_label_after_reading
e2e_add_summary_and_leave

label=$(tr -d '\000' <"$ZELNOR_LPT1")
for text in "Sample diskette" "7   <-DISK #       " "TRAY #->  2" "Cat: Demo" \
            "---------------- CONTENTS -------------------" "README.TXT" "HELLO.COM" \
            "GAMES <DR>"; do
  grep -qF -- "$text" <<<"$label" || e2e_fail "label lacks '$text': $label"
done
[ "$(tr -cd '\n' <"$ZELNOR_LPT1" | wc -c)" = 35 ] || e2e_fail "the label is not 33 + 2 lines"
: >"$ZELNOR_LPT1"

# Index Reports, "Tray Index Summary" for tray 2.
e2e_tray_report_and_quit 2

report=$(tr -d '\000' <"$ZELNOR_LPT1")
for text in "Tray Index Listing Summary" "Selection Criteria = 2 " "Page 1" \
            "Try# Dsk#            Title               Category       Subject      Date   Typ" \
            "  2   7   Sample diskette" "-End of report-"; do
  grep -qF -- "$text" <<<"$report" || e2e_fail "report lacks '$text': $report"
done
echo "ok"
