#!/usr/bin/env bash
# "Catalog a Diskette" in the real program: the sample diskette in drive A:
# read in detail (the catalogue created on the way), the form coming back
# with the next disk proposed, QUIT; a second start finds the records on the
# title bar; zelnor-db then shows every record and finds the files sound.
source "$ZELNOR_E2E/lib.sh"

cp "$ZELNOR_SRC/sample/sample.img" "$E2E_WORK/sample.img"
export ZELNOR_DRIVE_A=$E2E_WORK/sample.img

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen"
e2e_keys x
e2e_wait "Zelnor Main" || e2e_fail "no main menu"
e2e_keys c

# The catalogue does not exist yet: the error box, then the offer to create it.
e2e_wait "File not found" || e2e_fail "no error box for the missing catalogue"
e2e_keys Enter
e2e_wait "Do you wish to create? <Y/N>" || e2e_fail "no offer to create"
e2e_keys y

e2e_wait "Diskette Cataloging Information" || e2e_fail "no label form"
e2e_wait "Enter Diskette Label Info" || e2e_fail "no form message"
e2e_text "7"; e2e_keys Enter
e2e_text "2"; e2e_keys Enter
e2e_text "sample diskette"; e2e_keys Enter
e2e_text "demo"; e2e_keys Enter
e2e_text "tests"; e2e_keys Enter
e2e_wait "Enter a LABEL COMMENT" || e2e_fail "comment field not reached"
e2e_text "made by make_sample"
e2e_keys F1

e2e_wait "Enter FILTER ie., C:\\*.EXE, F???.*, etc.[A:\\*.*___" || e2e_fail "no filter prompt"
e2e_keys Enter
e2e_wait "Insert DISKETTE into Drive A:" || e2e_fail "no insert prompt"
e2e_keys Enter

e2e_wait "Is this acceptable? .. <Y/N>" || e2e_fail "no review"
e2e_wait "Disk Information" || e2e_fail "no disk information box"
e2e_wait "Volume Label:ZELNOR D.EMO" || e2e_fail "volume label not shown"
e2e_wait "Files: 4" || e2e_fail "file count"
e2e_wait "Sub-directories: 1" || e2e_fail "directory count"
e2e_wait "Bytes used:      530" || e2e_fail "bytes used"
e2e_wait "Sample diskette" || e2e_fail "title not shown"
e2e_keys y
e2e_wait "<N>o Label" || e2e_fail "no label choice"
e2e_keys n
e2e_wait "ADD this to DATABASE? <Y/N>" || e2e_fail "no add question"
e2e_keys y
e2e_wait "Do you want a <S>UMMARY or <D>ETAIL reading?" || e2e_fail "no reading question"
e2e_keys d
e2e_wait "Do you want to add COMMENTS with each file? <Y/N>" || e2e_fail "no comments question"
e2e_keys n
e2e_wait "Cataloging of this diskette COMPLETE ... Press any key" || e2e_fail "reading did not end"
e2e_wait "Completed" || e2e_fail "no percentage shown"
e2e_keys Enter

# The form again, with disk 8 and the same description proposed.
e2e_wait "Enter Diskette Label Info" || e2e_fail "the form did not come back"
e2e_wait "[8" || e2e_fail "next disk not proposed"
e2e_wait "Sample diskette" || e2e_fail "title not proposed"
e2e_wait "0000007 records in database" || e2e_fail "title bar count"
e2e_keys Escape
e2e_wait "Zelnor Main" || e2e_fail "not back in the main menu"
e2e_keys q
e2e_wait "[exit 0]" || e2e_fail "bad exit"

# A second start: the records are on file.
e2e_tmux kill-session -t e2e
e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen (second start)"
e2e_keys x
e2e_wait "Zelnor Main" || e2e_fail "no main menu (second start)"
e2e_keys c
e2e_wait "0000007 records in database" || e2e_fail "records not found after a restart"
e2e_keys Escape
e2e_wait "Zelnor Main"
e2e_keys q
e2e_wait "[exit 0]" || e2e_fail "bad exit (second start)"

tool="$ZELNOR_BUILD/tools/zelnor-db"
[ -x "$tool" ] || e2e_fail "zelnor-db not built"
(cd "$E2E_WORK" && "$tool" check zelnor) || e2e_fail "zelnor-db check refused the catalogue"
dump=$(cd "$E2E_WORK" && "$tool" dump zelnor) || e2e_fail "zelnor-db dump failed"
echo "$dump"
for name in README.TXT AUTOEXEC.BAT HELLO.COM CATALOG.DOC GAMES "ZELNOR D.EMO"; do
  grep -qF -- "$name" <<<"$dump" || e2e_fail "no record of $name in the dump"
done
grep -qF -- "Sample diskette" <<<"$dump" || e2e_fail "disk record missing from the dump"
grep -qF -- "00000225" <<<"$dump" || e2e_fail "README.TXT size not stored as 8 digits"
grep -qF -- "03/15/90" <<<"$dump" || e2e_fail "README.TXT date"
grep -qF -- "01:05 pm" <<<"$dump" || e2e_fail "README.TXT time"
echo "ok"
