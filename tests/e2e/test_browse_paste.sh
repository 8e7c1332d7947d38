#!/usr/bin/env bash
# A paste is typing, never commands: 2,000 letters, newlines and the answers
# "y", "ddddd", "yyyyy" pasted into the file-name search of "Thumb thru
# Zelnor" (tmux paste-buffer -p, a bracketed paste) fill the search field as
# text; no search runs, no record is shown or deleted.
source "$ZELNOR_E2E/lib.sh"

tool=$ZELNOR_BUILD/tools/zelnor-db
cp "$ZELNOR_SRC/sample/sample.img" "$E2E_WORK/sample.img"
(cd "$E2E_WORK" && "$tool" create zelnor &&
  "$tool" catalogue zelnor sample.img --disk 7 --tray 2) ||
  e2e_fail "the catalogue was not made"
before=$(cd "$E2E_WORK" && "$tool" dump zelnor | wc -l)

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen"
e2e_keys x
e2e_wait "Zelnor Main" || e2e_fail "no main menu"
e2e_keys t
e2e_wait "Item Selection Criteria" || e2e_fail "no selection menu"
e2e_keys f
e2e_wait "Enter 'FILENAME'...     <ESC> cancel" || e2e_fail "no file name prompt"

{ head -c 2000 /dev/zero | tr '\0' a; printf '\ny\nddddd\nyyyyy\n'; } > "$E2E_WORK/paste.txt"
e2e_tmux load-buffer -b hostile "$E2E_WORK/paste.txt"
e2e_tmux paste-buffer -p -d -b hostile -t e2e
# The field holds the text: its capital first letter, then the letters.
e2e_wait "[Aaaaaaaaaaa" || e2e_fail "the paste did not fill the field"
# Typed after the paste, Esc cancels the search; the browser never opened.
e2e_keys Escape
e2e_wait "Item Selection Criteria" || e2e_fail "Esc did not cancel the search"
e2e_screen | grep -qF -- "Disk# 7" && e2e_fail "a record was shown"
e2e_keys r
e2e_wait "Zelnor Main" || e2e_fail "not back in the main menu"
e2e_keys q
e2e_wait "[exit 0]" || e2e_fail "bad exit"
after=$(cd "$E2E_WORK" && "$tool" dump zelnor | wc -l)
[ "$after" = "$before" ] || e2e_fail "records: $before before the paste, $after after"
(cd "$E2E_WORK" && "$tool" check zelnor) || e2e_fail "the catalogue is not sound afterwards"
echo "ok"
