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
e2e_keys c
e2e_wait "File not found" || e2e_fail "no error box for the missing catalogue"
e2e_keys Enter
e2e_wait "Do you wish to create? <Y/N>" || e2e_fail "no offer to create"
e2e_keys y
e2e_wait "Enter Diskette Label Info" || e2e_fail "no label form"
e2e_text "7"; e2e_keys Enter
e2e_text "2"; e2e_keys Enter
e2e_text "sample diskette"; e2e_keys Enter
e2e_text "demo"; e2e_keys Enter
e2e_text "tests"; e2e_keys Enter
e2e_wait "Enter a LABEL COMMENT" || e2e_fail "comment field not reached"
e2e_text "made by make_sample"
e2e_keys F1
e2e_wait "Enter FILTER" || e2e_fail "no filter prompt"
e2e_keys Enter
e2e_wait "Insert DISKETTE into Drive A:" || e2e_fail "no insert prompt"
e2e_keys Enter
e2e_wait "Is this acceptable? .. <Y/N>" || e2e_fail "no review"
e2e_keys y
e2e_wait "<N>o Label" || e2e_fail "no label choice"
e2e_keys p
e2e_wait "Please Ready Your Printer .." || e2e_fail "no ready prompt"
e2e_keys Enter
e2e_wait "ADD this to DATABASE? <Y/N>" || e2e_fail "no add question after the label"
e2e_keys y
e2e_wait "Do you want a <S>UMMARY or <D>ETAIL reading?" || e2e_fail "no reading question"
e2e_keys s
e2e_wait "has been COMPLETED ...  Press any key" || e2e_fail "summary reading did not end"
e2e_keys Enter
e2e_wait "Enter Diskette Label Info" || e2e_fail "the form did not come back"
e2e_keys Escape
e2e_wait "Zelnor Main" || e2e_fail "not back in the main menu"

label=$(tr -d '\000' <"$ZELNOR_LPT1")
for text in "Sample diskette" "7   <-DISK #       " "TRAY #->  2" "Cat: Demo" \
            "---------------- CONTENTS -------------------" "README.TXT" "HELLO.COM" \
            "GAMES <DR>"; do
  grep -qF -- "$text" <<<"$label" || e2e_fail "label lacks '$text': $label"
done
[ "$(tr -cd '\n' <"$ZELNOR_LPT1" | wc -c)" = 35 ] || e2e_fail "the label is not 33 + 2 lines"
: >"$ZELNOR_LPT1"

# Index Reports, "Tray Index Summary" for tray 2.
e2e_keys i
e2e_wait "Reports Menu" || e2e_fail "no reports menu"
e2e_keys t
e2e_wait "Report Selection Criteria" || e2e_fail "no selection box"
e2e_wait "Enter starting tray number ..." || e2e_fail "no tray question"
e2e_text "2"; e2e_keys Enter
e2e_wait "Please Ready Your Printer .." || e2e_fail "no ready prompt"
e2e_keys Enter
e2e_wait_gone "Please Ready Your Printer .." || e2e_fail "ready prompt stayed"
e2e_wait "Reports Menu" || e2e_fail "not back in the reports menu"
e2e_keys r
e2e_wait_gone "Reports Menu"
e2e_keys q
e2e_wait "[exit 0]" || e2e_fail "bad exit"

report=$(tr -d '\000' <"$ZELNOR_LPT1")
for text in "Tray Index Listing Summary" "Selection Criteria = 2 " "Page 1" \
            "Try# Dsk#            Title               Category       Subject      Date   Typ" \
            "  2   7   Sample diskette" "-End of report-"; do
  grep -qF -- "$text" <<<"$report" || e2e_fail "report lacks '$text': $report"
done
echo "ok"
