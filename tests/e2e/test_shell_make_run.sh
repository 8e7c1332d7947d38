#!/usr/bin/env bash
# `make run` in a fresh clone: drive A: is a copy of the sample diskette under
# run/, so deleting a file on A: in the file manager and quitting leaves the
# clone's tracked files as they were (git status shows nothing). The program
# built for the tests is run (RUN_BIN), so no release build is made.
source "$ZELNOR_E2E/lib.sh"

command -v git >/dev/null && command -v make >/dev/null || { echo "no git or make: skipped"; exit 0; }
git -C "$ZELNOR_SRC" rev-parse --git-dir >/dev/null 2>&1 || { echo "sources not in git: skipped"; exit 0; }
unset ZELNOR_DRIVE_A
clone=$E2E_WORK/clone
git clone -q "$ZELNOR_SRC" "$clone" || e2e_fail "git clone"
[ -z "$(git -C "$clone" status --porcelain)" ] || e2e_fail "the fresh clone is not clean"

e2e_start 80 25 make -s -C "$clone" run RUN_BIN="$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen"
e2e_keys x
e2e_wait "Zelnor Main" || e2e_fail "no main menu"
e2e_keys c
e2e_wait "File not found" || e2e_fail "no error box for the missing catalogue"
e2e_keys Enter
e2e_wait "Do you wish to create? <Y/N>" || e2e_fail "no offer to create"
e2e_keys y
e2e_wait "Enter Diskette Label Info" || e2e_fail "no label form"
e2e_keys C-p
e2e_wait "Enter FILTER" || e2e_fail "no filter prompt"
e2e_keys Enter
e2e_wait " Sort Selection " || e2e_fail "no sort menu"
e2e_keys Enter
e2e_wait "5 Files, 530 Total Bytes, 1 Sub-directories." || e2e_fail "no list of A:"

# The bar is on AUTOEXEC.BAT: delete it.
e2e_keys F1
e2e_wait "DELETE AUTOEXEC.BAT" || e2e_fail "no delete box"
e2e_keys y
e2e_wait "4 Files," || e2e_fail "the list did not come back without the file"
e2e_keys Escape
e2e_wait "Enter Diskette Label Info" || e2e_fail "the form did not come back"
e2e_keys Escape
e2e_wait "Zelnor Main" || e2e_fail "not back in the main menu"
e2e_keys q
e2e_wait "[exit 0]" || e2e_fail "bad exit"

status=$(git -C "$clone" status --porcelain)
[ -z "$status" ] || e2e_fail "make run changed the tree: $status"
[ -f "$clone/run/sample.img" ] || e2e_fail "no copy of the sample under run/"
cmp -s "$clone/run/sample.img" "$clone/sample/sample.img" && e2e_fail "the delete did not reach A:"
echo "ok"
