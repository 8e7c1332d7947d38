#!/usr/bin/env bash
# Printing to PDF in the real program (ZELNOR_LPT1=pdf:PATH): the 3.5-inch
# label of the sample diskette right after it is read is one PDF page of the
# label's size; the tray report printed next goes to a file of its own on
# Letter paper; a missing font is a one-line message before the screen starts.
source "$ZELNOR_E2E/lib.sh"

cp "$ZELNOR_SRC/sample/sample.img" "$E2E_WORK/sample.img"
export ZELNOR_DRIVE_A=$E2E_WORK/sample.img
export ZELNOR_LPT1=pdf:$E2E_WORK/job.pdf
export ZELNOR_PAPER=letter
# Epson, 3.5-inch labels; the data directory is the start directory.
printf 'C: 0 1' >"$E2E_WORK/zelnr.ini"

# "Page    1 size: W x H pts" of every page, one line each.
sizes() { pdfinfo -f 1 -l 99 "$1" | sed -n 's/^Page *[0-9]* size: *\([0-9.]* x [0-9.]*\) pts.*/\1/p'; }

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen"
e2e_keys x
e2e_wait "Label= 3.5 Disk Label" || e2e_fail "no main menu with the settings"
e2e_create_catalogue
e2e_label_form 7 2 "sample diskette" demo tests
e2e_print_label_after_reading

# The label's job has ended: its PDF is there before anything else happens.
[ -s "$E2E_WORK/job.pdf" ] || e2e_fail "no PDF after the label"
pdfinfo "$E2E_WORK/job.pdf" | grep -q '^Pages: *1$' || e2e_fail "the label is not one page: $(pdfinfo "$E2E_WORK/job.pdf" 2>&1)"
[ "$(sizes "$E2E_WORK/job.pdf")" = "198 x 198" ] || e2e_fail "not a 2-3/4 inch label: $(sizes "$E2E_WORK/job.pdf")"
label=$(pdftotext -layout "$E2E_WORK/job.pdf" -)
for text in "Sample diskette" "DISK NO." "CONTENTS" "README.TXT" "GAMES <DR>"; do
  grep -qF -- "$text" <<<"$label" || e2e_fail "label lacks '$text': $label"
done

e2e_add_summary_and_leave

# The next job, a tray report, gets a file of its own.
e2e_tray_report_and_quit 2
[ "$(sizes "$E2E_WORK/job-1.pdf")" = "612 x 792" ] || e2e_fail "the report is not one Letter page: $(sizes "$E2E_WORK/job-1.pdf")"
pdftotext -layout "$E2E_WORK/job-1.pdf" - | grep -qF "Tray Index Listing Summary" || e2e_fail "report text missing"
[ ! -e "$E2E_WORK/LPT1.PRN" ] || e2e_fail "a PDF destination also wrote LPT1.PRN"

# An unknown paper is said in one line before the screen starts.
code=0
out=$(cd "$E2E_WORK" && ZELNOR_PAPER=legal "$ZELNOR_BUILD/shell/zelnor" </dev/null 2>&1) || code=$?
[ "$code" = 1 ] || e2e_fail "exit $code for an unknown paper"
grep -qF 'ZELNOR_PAPER: unknown paper "legal" (letter or a4)' <<<"$out" || e2e_fail "message: $out"
echo "ok"
