#!/usr/bin/env bash
# The file manager in the real program: opened with Ctrl-P from the
# cataloguing form on the sample diskette, README.TXT copied to C: (the start
# directory), its bytes and date checked on the host, then the copy deleted
# through the file manager on C:.
source "$ZELNOR_E2E/lib.sh"

cp "$ZELNOR_SRC/sample/sample.img" "$E2E_WORK/sample.img"
export ZELNOR_DRIVE_A=$E2E_WORK/sample.img
export MTOOLS_SKIP_CHECK=1

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen"
e2e_keys x
e2e_wait "Zelnor Main" || e2e_fail "no main menu"
e2e_create_catalogue

# Ctrl-P: the filter (A:\*.* proposed), the sort menu, the list by name.
e2e_keys C-p
e2e_wait "Enter FILTER" || e2e_fail "no filter prompt after Ctrl-P"
e2e_keys Enter
e2e_wait " Sort Selection " || e2e_fail "no sort menu"
e2e_keys Enter
e2e_wait "A:\\*.* │ Sorted by Filename" || e2e_fail "no file list"
e2e_wait "5 Files, 530 Total Bytes, 1 Sub-directories." || e2e_fail "no totals line"
# AUTOEXEC.BAT, CATALOG.DOC, GAMES, HELLO.COM, README.TXT, the label.
e2e_keys Down Down Down Down
e2e_keys F2
e2e_wait "COPY <  README.TXT>" || e2e_fail "no copy box for README.TXT"
e2e_wait "Enter 'DESTINATION PATH & Filename to copy file TO ..." || e2e_fail "no destination prompt"
e2e_text 'C:\'
e2e_keys Enter
e2e_wait "TO> [C:\\README.TXT" || e2e_fail "destination not completed"
e2e_wait "Is TO correct? <Y/N> ... <ESC> cancels" || e2e_fail "no confirmation"
e2e_keys y
e2e_wait_gone "Is TO correct?" || e2e_fail "the copy did not end"
e2e_wait "Sorted by Filename" || e2e_fail "the list did not come back"

copy=$E2E_WORK/README.TXT
[ -f "$copy" ] || e2e_fail "no README.TXT in the start directory"
cmp "$copy" <(mtype -i "$E2E_WORK/sample.img" ::/README.TXT) || e2e_fail "the copy's bytes differ"
stamp=$(env -u TZ date -r "$copy" '+%Y-%m-%d %H:%M')
[ "$stamp" = "1990-03-15 13:05" ] || e2e_fail "the copy's date is $stamp"
[ -w "$copy" ] || e2e_fail "the copy is read-only"

# Back to the form, then the file manager on C:\README.TXT alone: delete it.
e2e_keys Escape
e2e_wait "Enter Diskette Label Info" || e2e_fail "the form did not come back"
e2e_keys C-p
e2e_wait "Enter FILTER" || e2e_fail "no filter prompt (second time)"
e2e_keys DC
e2e_text 'C:\README.TXT'
e2e_keys Enter
e2e_wait " Sort Selection " || e2e_fail "no sort menu (second time)"
e2e_keys Enter
e2e_wait "C:\\README.TXT │ Sorted by Filename" || e2e_fail "no list of C:\\README.TXT"
e2e_keys F1
e2e_wait "DELETE   README.TXT" || e2e_fail "no delete box"
e2e_wait "ARE YOU SURE? <Y/N>" || e2e_fail "no delete question"
e2e_keys y
e2e_wait "No file(s) or sub-directory(s) found.... Press any key" || e2e_fail "no empty-list message"
[ ! -e "$copy" ] || e2e_fail "README.TXT was not deleted"
e2e_keys Enter
e2e_wait "Enter Diskette Label Info" || e2e_fail "the form did not come back after the delete"
e2e_keys Escape
e2e_wait "Zelnor Main" || e2e_fail "not back in the main menu"
e2e_keys q
e2e_wait "[exit 0]" || e2e_fail "bad exit"
# The diskette itself was only read.
cmp "$E2E_WORK/sample.img" "$ZELNOR_SRC/sample/sample.img" || e2e_fail "the sample diskette changed"
echo "ok"
