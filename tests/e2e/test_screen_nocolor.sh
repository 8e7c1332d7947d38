#!/usr/bin/env bash
# NO_COLOR set (any non-empty value) gives the monochrome mode on a colour
# terminal, as a monochrome terminal (vt100) has it: no colour codes at all,
# and the main menu's hot letters still marked (bold in the reversed items).
# An empty NO_COLOR changes nothing.
source "$ZELNOR_E2E/lib.sh"

main_menu() {  # TERM NO_COLOR
  e2e_tmux kill-server >/dev/null 2>&1 || true
  E2E_SOCK="zelnor-e2e-$$-$RANDOM"
  rm -f "$E2E_WORK"/ZELNR.INI
  E2E_TERM=$1 e2e_start 80 25 env NO_COLOR="$2" "$ZELNOR_BUILD/shell/zelnor"
  e2e_wait "Ver 3.02"
  e2e_keys x
  e2e_wait "Thumb thru Zelnor"
  e2e_wait "Current Data path is C:"
}
styled() { e2e_tmux capture-pane -p -e -t e2e; }

for form in "xterm-256color 1" "vt100 " "xterm-256color yes"; do
  read -r term no_color <<<"$form"
  main_menu "$term" "$no_color"
  what="TERM=$term NO_COLOR=$no_color"
  styled | grep -q $'\e\\[[349][0-7]m\|\e\\[10[0-7]m\|38;5\|48;5' && e2e_fail "$what: colour codes"
  line=$(styled | grep -F "humb thru Zelnor")
  # The hot T is bold; the rest of the item is not.
  grep -qE $'\e\\[([0-9]+;)*1m'"T" <<<"$line" || e2e_fail "$what: hot letter not marked: $(cat -v <<<"$line")"
  grep -qE $'\e\\[([0-9]+;)*1m'"humb" <<<"$line" && e2e_fail "$what: the whole item is bold"
done

main_menu xterm-256color ""
styled | grep -q $'\e\\[4[0-7]m\|48;5' || e2e_fail "empty NO_COLOR: no colour backgrounds"
echo "ok"
