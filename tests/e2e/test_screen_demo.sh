#!/usr/bin/env bash
# The screen demo at 80 x 25: windows, shadows, menu, a form of bracketed
# fields, the message line, the clock; compared with a golden screen (the
# clock's digits masked). UPDATE_GOLDEN=1 rewrites the golden files.
source "$ZELNOR_E2E/lib.sh"
golden=$ZELNOR_SRC/tests/screen/golden
demo=$ZELNOR_BUILD/screen/demo/screen_demo

masked() { e2e_screen | sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/hh:mm:ss/g'; }
expect_golden() {
  if [ "${UPDATE_GOLDEN:-0}" = 1 ]; then masked >"$golden/$1"; return 0; fi
  diff -u "$golden/$1" <(masked) || e2e_fail "screen differs from $1"
}

e2e_start 80 25 "$demo"
e2e_wait "Zelnor screen demo" || e2e_fail "demo did not start"
e2e_wait "Quit" || e2e_fail "no menu"
expect_golden demo_80x25.txt

# The clock runs: its text changes within two seconds.
first=$(e2e_screen | sed -n 23p)
deadline=$((SECONDS + 3))
while [ "$(e2e_screen | sed -n 23p)" = "$first" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
[ "$(e2e_screen | sed -n 23p)" != "$first" ] || e2e_fail "the clock stands still"

# The form: hot letter F, typed text with the capital first letter, Enter to
# the next field, Tab, Esc to end; the message line shows the values.
e2e_text f
e2e_wait "Label information" || e2e_fail "no form"
e2e_text "my disk"
e2e_wait "[My disk" || e2e_fail "typing not shown"
e2e_keys Enter
e2e_wait "My disk......" || e2e_fail "finished field not redrawn with dots"
e2e_text "games"
e2e_keys Tab
e2e_text "arcade"
e2e_wait "[Arcade" || e2e_fail "third field"
e2e_keys Up
e2e_wait "[Games" || e2e_fail "Up did not go back"
e2e_keys BSpace BSpace
e2e_wait "[Gam__" || e2e_fail "Backspace"
e2e_keys Escape
e2e_wait "Title=My disk Category=Gam Subject=Arcade  Press any key" || e2e_fail "message line"
expect_golden demo_message.txt
e2e_keys Enter
e2e_wait_gone "Press any key" || e2e_fail "message stayed"
e2e_wait "hot letters or arrows" || e2e_fail "bottom bar not restored"

# Arrows and Enter: Down, Down, Home and Enter choose "Windows", which brings
# the Files window to the top.
e2e_keys Down Down Home Enter
e2e_wait "║ GAMES    <DIR>" || e2e_fail "the Files window did not come to the top"
expect_golden demo_swapped.txt

# A child program gets the terminal; the screen is drawn again afterwards.
e2e_text s
e2e_wait_gone "Quit" || e2e_fail "the shell did not get the terminal"
e2e_text 'echo child-$((6*7))'
e2e_keys Enter
e2e_wait "child-42" || e2e_fail "no shell"
e2e_text exit
e2e_keys Enter
e2e_wait "Quit" || e2e_fail "no redraw after the child"
expect_golden demo_swapped.txt

# Ctrl-S, Ctrl-Q and Ctrl-Z are keys (no flow control, no job control).
# After Ctrl-S the output must go on.
e2e_keys C-s C-z C-q
e2e_text m
e2e_wait "This is the message line." || e2e_fail "output stopped after Ctrl-S"
e2e_keys Enter
e2e_wait "hot letters" || e2e_fail "message line not cleared"

# Esc in a menu does nothing; End + Enter is Quit.
e2e_keys Escape
sleep 0.1
e2e_keys End Enter
e2e_wait "screen demo ended" || e2e_fail "demo did not quit"
e2e_wait "[exit 0]" || e2e_fail "bad exit code"
