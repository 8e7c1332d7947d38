#!/usr/bin/env bash
# Terminal types and locales: UTF-8 line drawing and shadow glyphs, ASCII
# without a UTF-8 locale, 16 and 8 colours, monochrome, and the refusals
# (unknown terminal type, standard input not a terminal) before drawing.
source "$ZELNOR_E2E/lib.sh"
demo=$ZELNOR_BUILD/screen/demo/screen_demo

run_demo() {  # TERM LANG
  e2e_tmux kill-server >/dev/null 2>&1 || true
  E2E_SOCK="zelnor-e2e-$$-$RANDOM"
  E2E_TERM=$1 E2E_LANG=$2 e2e_start 80 25 "$demo"
  e2e_wait "Quit" || e2e_fail "demo did not start with TERM=$1 LANG=$2"
}
styled() { e2e_tmux capture-pane -p -e -t e2e; }

# UTF-8: CP437 frames, shades, blocks and the low glyphs as Unicode.
run_demo xterm-256color C.UTF-8
screen=$(e2e_screen)
for glyph in "╔═" "═╗" "║" "╚═" "┌─" "─┐" "│" "╙─" "─╜" "▒▒▒" "███" "☺☻♥♦♣♠" "►◄↑↓→←"; do
  grep -qF -- "$glyph" <<<"$screen" || e2e_fail "glyph $glyph missing"
done
styled | grep -q $'\e\\[44m' || e2e_fail "no blue background with 256 colours"
styled | grep -q $'\e\\[10[0-9]m' || e2e_fail "no bright background (blink off) with 256 colours"

# Without UTF-8: plain ASCII only.
run_demo xterm-256color C
e2e_screen | LC_ALL=C grep -q $'[\x80-\xff]' && e2e_fail "non-ASCII bytes without a UTF-8 locale"
e2e_screen | grep -qF -- "+============= Notes =============+" || e2e_fail "ASCII frame missing"

# 8 colours: bright foregrounds bold, no bright codes.
run_demo xterm C.UTF-8
styled | grep -q $'\e\\[1m' || e2e_fail "no bold for bright colours on 8 colours"
styled | grep -q $'\e\\[44m' || e2e_fail "no blue background on 8 colours"
styled | grep -q $'\e\\[9[0-7]m\|\e\\[10[0-7]m' && e2e_fail "bright colour codes on an 8-colour terminal"
e2e_screen | grep -qF "║▒" || e2e_fail "dark grey shadow invisible on 8 colours"

# Monochrome: reverse and bold, no colour at all.
run_demo vt100 C.UTF-8
styled | grep -q $'\e\\[7m' || e2e_fail "no reverse video in mono"
styled | grep -q $'\e\\[[349][0-7]m' && e2e_fail "colour codes on a monochrome terminal"
e2e_text q
e2e_wait "[exit 0]" || e2e_fail "vt100 quit"

# Refusals: one line, exit code 1, nothing drawn.
e2e_tmux kill-server >/dev/null 2>&1 || true
E2E_SOCK="zelnor-e2e-$$-$RANDOM"
E2E_TERM=no-such-terminal e2e_start 80 25 "$demo"
e2e_wait "[exit 1]" || e2e_fail "unknown TERM accepted"
e2e_screen | grep -qF 'cannot use the terminal type: "no-such-terminal" is unknown.' || e2e_fail "no message for an unknown TERM"
rc=0
out=$("$demo" </dev/null 2>&1) || rc=$?
[ $rc = 1 ] || e2e_fail "stdin not a terminal: exit $rc"
grep -qF "not a terminal" <<<"$out" || e2e_fail "stdin not a terminal: message '$out'"
[ "$(wc -l <<<"$out")" = 1 ] || e2e_fail "more than one line: $out"
