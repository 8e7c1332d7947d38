#!/usr/bin/env bash
# "Thumb thru Zelnor" -> "Filename" in the real program: the sample diskette
# is catalogued twice (disks 7 and 8, through the cataloguing task's own
# record building in zelnor-db), then README.TXT is found by name on disk 7,
# M steps to the same name on disk 8 and then past the last match; a name
# not on file offers the closest one, which is given a comment and deleted:
# the same name on disk 8 stays.
source "$ZELNOR_E2E/lib.sh"

tool=$ZELNOR_BUILD/tools/zelnor-db
cp "$ZELNOR_SRC/sample/sample.img" "$E2E_WORK/sample.img"
(cd "$E2E_WORK" && "$tool" create zelnor &&
  "$tool" catalogue zelnor sample.img --disk 7 --tray 2 &&
  "$tool" catalogue zelnor sample.img --disk 8 --tray 2 --title "Second copy") ||
  e2e_fail "the catalogue was not made"
export ZELNOR_DRIVE_A=$E2E_WORK/sample.img

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen"
e2e_keys x
e2e_wait "Zelnor Main" || e2e_fail "no main menu"
e2e_keys t
e2e_wait "Item Selection Criteria" || e2e_fail "no selection menu"
e2e_keys f
e2e_wait "Enter 'FILENAME'...     <ESC> cancel" || e2e_fail "no file name prompt"
e2e_wait "0000014 records in database" || e2e_fail "record count not shown"
# The entry field sits inside the box: its left border stays.
e2e_screen | grep -qF -- "█│[_____________]" ||
  e2e_fail "the search field covers the box's border"

e2e_text "readme.txt"; e2e_keys Enter
e2e_wait "Disk# 7" || e2e_fail "README.TXT of disk 7 not shown"
e2e_wait "README.TXT    00000225  03/15/90   01:05 pm   NO     NO     NO     YES" ||
  e2e_fail "file line"
e2e_wait "<M>atch" || e2e_fail "no command line"

e2e_keys m
e2e_wait "Disk# 8" || e2e_fail "M did not step to README.TXT of disk 8"
e2e_wait "README.TXT" || e2e_fail "M left the name"
e2e_keys m
e2e_wait "No more MATCHES -End of file ... <ESC> to continue" || e2e_fail "no end of matches"
e2e_wait "Disk# 8" || e2e_fail "the last match did not stay on screen"
e2e_keys Escape

# A name that is not on file: the closest one after it, on request.
e2e_wait "Enter 'FILENAME'...     <ESC> cancel" || e2e_fail "no new search"
e2e_text "hel"; e2e_keys Enter
e2e_wait "Exact MATCH not found .... Display Closest MATCH? <Y/N>" || e2e_fail "no closest offer"
e2e_keys y
e2e_wait "HELLO.COM     00000044  06/21/91   05:45 pm" || e2e_fail "closest match not HELLO.COM"
e2e_wait "Disk# 7" || e2e_fail "closest match not on disk 7"

# Edit then delete: the delete takes the file just edited, not its neighbour.
e2e_keys e
e2e_wait "Enter NEW field data" || e2e_fail "no edit"
e2e_text "Greets"; e2e_keys Escape
e2e_wait "<M>odify this record" || e2e_fail "no modify question"
e2e_keys m
e2e_wait "<E>dit" || e2e_fail "no command line after the edit"
e2e_wait "Greets" || e2e_fail "the new comment is not shown"
e2e_keys d
e2e_wait "Confirm DELETE this record" || e2e_fail "no delete question"
e2e_keys y
e2e_wait "Enter 'FILENAME'...     <ESC> cancel" || e2e_fail "no new search after the delete"
e2e_wait "0000013 records in database" || e2e_fail "the count did not go down by one"
e2e_keys Escape
e2e_wait "Item Selection Criteria" || e2e_fail "Esc did not leave the browser"
e2e_keys r
e2e_wait "Zelnor Main" || e2e_fail "not back in the main menu"
e2e_keys q
e2e_wait "[exit 0]" || e2e_fail "bad exit"
(cd "$E2E_WORK" && "$tool" check zelnor) || e2e_fail "the catalogue is not sound afterwards"
hello=$(cd "$E2E_WORK" && "$tool" find zelnor Idex4 HELLO.COM R | cut -f1,2 | tr '\t\n' '/ ')
[ "$hello" = "8/2 " ] || e2e_fail "HELLO.COM left on disks: $hello (want only 8/2)"
echo "ok"
