#!/usr/bin/env bash
# A termination or hang-up signal during the main menu ends the program as
# QUIT does: the terminal is given back, the settings and the catalogue stay
# whole (the next start finds both as the last one left them), also when the
# signal comes while a task has the catalogue open.
source "$ZELNOR_E2E/lib.sh"

# Sends signal $1 to the program in the pane and checks what it leaves behind.
signal_and_check() {
  local pane_pid pid
  pane_pid=$(e2e_tmux display -p -t e2e '#{pane_pid}')
  pid=$(pgrep -P "$pane_pid" -x zelnor || true)
  [ -n "$pid" ] || e2e_fail "no zelnor process under the pane"
  kill -"$1" "$pid"
  e2e_wait "[exit"
  e2e_wait "Please remember to backup your data files ..."
  [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "$1: still on the alternate screen"
  local tty modes m
  tty=$(e2e_tmux display -p -t e2e '#{pane_tty}')
  modes=$(stty -a -F "$tty")
  for m in icanon echo isig; do
    grep -qw -- "-$m" <<<"$modes" && e2e_fail "$1: terminal left with -$m: $modes"
  done
  local ini settings
  ini=$(find "$E2E_WORK" -maxdepth 1 -iname zelnr.ini)
  [ -n "$ini" ] || e2e_fail "no zelnr.ini"
  settings=$(cat "$ini")
  [ "$settings" = "C: 0 0" ] || e2e_fail "$1: zelnr.ini holds '$settings'"
  local tool="$ZELNOR_BUILD/tools/zelnor-db"
  if [ -x "$tool" ]; then
    (cd "$E2E_WORK" && "$tool" check zelnor) || e2e_fail "$1: catalogue damaged"
  fi
}

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02"
e2e_keys x
e2e_wait "Zelnor Main"
e2e_keys d n C-d
e2e_wait "Create NEW database"
e2e_wait_gone "This selection will DESTROY the"
[ -s "$E2E_WORK/ZELNOR.IDX" ] || e2e_fail "catalogue not made"
e2e_keys r
e2e_wait_gone "Destroy EXISTING database"
signal_and_check TERM

e2e_tmux kill-session -t e2e
e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02"
e2e_keys x
e2e_wait "Zelnor Main"
e2e_keys d
e2e_wait "Destroy EXISTING database"
signal_and_check HUP
[ -s "$E2E_WORK/ZELNOR.DB" ] || e2e_fail "the catalogue went missing"

# With the catalogue open: the cataloguing form.
e2e_tmux kill-session -t e2e
e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02"
e2e_keys x
e2e_wait "Zelnor Main"
e2e_keys c
e2e_wait "Diskette Cataloging Information"
signal_and_check TERM
echo "ok"
