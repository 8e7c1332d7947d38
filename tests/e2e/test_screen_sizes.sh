#!/usr/bin/env bash
# Terminal sizes: a larger terminal shows the page at the top-left, a smaller
# one a one-line notice (whole, at any size) until it is resized, and a
# resize redraws.
source "$ZELNOR_E2E/lib.sh"
golden=$ZELNOR_SRC/tests/screen/golden
demo=$ZELNOR_BUILD/screen/demo/screen_demo
masked() { e2e_screen | sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/hh:mm:ss/g'; }

e2e_start 100 40 "$demo"
e2e_wait "Quit" || e2e_fail "demo did not start at 100 x 40"
# The first 25 rows are the 80 x 25 page, the rest of the terminal is blank.
# (Characters, not bytes, are counted: the glyphs are UTF-8.)
export LC_ALL=C.UTF-8
diff -u <(sed -E 's/ +$//' "$golden/demo_80x25.txt") <(masked | head -25 | sed -E 's/ +$//') ||
  e2e_fail "page at 100 x 40 differs"
[ -z "$(masked | tail -n +26 | tr -d ' \n')" ] || e2e_fail "rows below the page are not blank"
[ -z "$(masked | head -25 | sed -E 's/^.{0,80}//' | tr -d ' \n')" ] ||
  e2e_fail "columns right of the page are not blank"

# Shrinking shows the notice; growing again redraws the page.
e2e_tmux resize-window -t e2e -x 60 -y 20
e2e_wait "Please make the terminal at least 80 x 25 (it is 60 x 20)." || e2e_fail "no notice"
[ "$(e2e_screen | grep -c .)" = 1 ] || e2e_fail "more than the notice shown"
# Every size gets the longest notice that fits on one line, whole, and
# nothing else on the screen.
while read -r cols rows text; do
  e2e_tmux resize-window -t e2e -x "$cols" -y "$rows"
  e2e_wait "$text" || e2e_fail "no whole notice at $cols x $rows"
  [ "$(e2e_screen | grep -c .)" = 1 ] || e2e_fail "more than the notice shown at $cols x $rows"
  [ "$(e2e_screen | grep . | sed -E 's/ +$//')" = "$text" ] || e2e_fail "notice at $cols x $rows"
done <<'SIZES'
79 25 Please make the terminal at least 80 x 25 (it is 79 x 25).
100 24 Please make the terminal at least 80 x 25 (it is 100 x 24).
50 30 Please make the terminal at least 80 x 25.
40 10 Terminal too small: at least 80 x 25
20 5 Needs 80 x 25
10 3 80 x 25
6 2 80x25
SIZES
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait "Quit" || e2e_fail "no redraw after the resize"
diff -u "$golden/demo_80x25.txt" <(masked) || e2e_fail "page after the resize differs"

# Started small: only the notice, and keys still work (Q quits).
e2e_tmux kill-server >/dev/null 2>&1 || true
E2E_SOCK="zelnor-e2e-$$-small"
e2e_start 60 20 "$demo"
e2e_wait "Please make the terminal at least 80 x 25 (it is 60 x 20)." || e2e_fail "no notice at start"
e2e_text q
e2e_wait "[exit 0]" || e2e_fail "Q did not quit"
