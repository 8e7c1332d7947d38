#!/usr/bin/env bash
# Programs and the command shell in the real program: F10 in the file manager
# runs a program of a host drive with the typed words as its arguments (no
# shell reads them), the pause after it waits for a key; F8 and the main
# menu's "Dos Shell" hand the terminal to the interpreter with the banner
# written there, and the screen comes back after "exit".
source "$ZELNOR_E2E/lib.sh"

mkdir -p "$E2E_WORK/bdrive"
export ZELNOR_DRIVE_B=$E2E_WORK/bdrive/
export ZELNOR_E2E_ARGS=$E2E_WORK/args.txt
cat >"$E2E_WORK/bdrive/RUN.EXE" <<'PROG'
#!/bin/sh
printf '%s\n' "$@" >"$ZELNOR_E2E_ARGS"
echo "program output here"
PROG
chmod 755 "$E2E_WORK/bdrive/RUN.EXE"

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen"
e2e_keys x
e2e_wait "Zelnor Main" || e2e_fail "no main menu"

# The main menu's Dos Shell (hot letter h).
e2e_keys h
e2e_wait "Type 'EXIT' to return to Zelnor" || e2e_fail "no shell banner"
e2e_text 'echo shell-$((6*7))'; e2e_keys Enter
e2e_wait "shell-42" || e2e_fail "the interpreter did not run the typed command"
e2e_text 'exit'; e2e_keys Enter
e2e_wait "Zelnor Main" || e2e_fail "the main menu did not come back after the shell"

e2e_create_catalogue
e2e_keys C-p
e2e_wait "Enter FILTER" || e2e_fail "no filter prompt"
e2e_keys DC
e2e_text 'B:\*.*'
e2e_keys Enter
e2e_wait " Sort Selection " || e2e_fail "no sort menu"
e2e_keys Enter
e2e_wait "B:\\*.* │ Sorted by Filename" || e2e_fail "no list of B:"
e2e_wait " RUN      EXE" || e2e_fail "RUN.EXE not listed"

# F10: the arguments, the program's own output, the pause, the list again.
e2e_keys F10
e2e_wait "Command line arguments/<ENTER> = None:" || e2e_fail "no argument prompt"
e2e_keys -l -- '-x "a b" $(touch GOTCHA) ;id'  # a leading - is no flag of send-keys
e2e_keys Enter
e2e_wait "program output here" || e2e_fail "the program's output is not on the terminal"
e2e_wait "Press any key ..." || e2e_fail "no pause after the program"
# The program started on a cleared console, not under the shell's leftovers.
e2e_screen | grep -qF "shell-42" && e2e_fail "the program's output is on top of the shell's"
e2e_keys Space
e2e_wait "Sorted by Filename" || e2e_fail "the list did not come back after the program"
printf '%s\n' -x "a b" '$(touch' 'GOTCHA)' ';id' | cmp - "$ZELNOR_E2E_ARGS" \
  || { cat "$ZELNOR_E2E_ARGS"; e2e_fail "the program did not get the typed words"; }
[ ! -e "$E2E_WORK/GOTCHA" ] && [ ! -e "$E2E_WORK/bdrive/GOTCHA" ] \
  || e2e_fail "a shell read the typed arguments"

# F8: the command shell from the file manager.
e2e_keys F8
e2e_wait "Type 'EXIT' to return to Zelnor" || e2e_fail "no banner for F8"
e2e_screen | grep -qF "program output here" && e2e_fail "the shell starts on top of the program's output"
e2e_text 'echo fm-$((2+3))'; e2e_keys Enter
e2e_wait "fm-5" || e2e_fail "the interpreter of F8 did not run"
e2e_text 'exit'; e2e_keys Enter
e2e_wait "Sorted by Filename" || e2e_fail "the list did not come back after F8"
e2e_wait "Current mode=  ADD" || e2e_fail "the title bar was not redrawn"

e2e_keys Escape
e2e_wait "Enter Diskette Label Info" || e2e_fail "the form did not come back"
e2e_keys Escape
e2e_wait "Zelnor Main" || e2e_fail "not back in the main menu"
e2e_keys q
e2e_wait "[exit 0]" || e2e_fail "bad exit"
echo "ok"
