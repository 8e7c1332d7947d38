#!/usr/bin/env bash
# A termination request while the Dos Shell runs (a program running in it)
# is passed on: the shell and its program are told to end, and the program
# ends as QUIT does, terminal given back, without waiting for an EXIT.
source "$ZELNOR_E2E/lib.sh"

tool=$ZELNOR_BUILD/tools/zelnor-db
(cd "$E2E_WORK" && "$tool" create zelnor) || e2e_fail "the catalogue was not made"

for shell in /bin/sh /bin/bash; do
  [ -x "$shell" ] || continue
  e2e_tmux kill-session -t e2e 2>/dev/null || true
  e2e_start 80 25 env COMSPEC="$shell" "$ZELNOR_BUILD/shell/zelnor"
  e2e_wait "Ver 3.02" || e2e_fail "no title screen"
  e2e_keys x
  e2e_wait "Zelnor Main" || e2e_fail "no main menu"
  e2e_keys h
  e2e_wait "Type 'EXIT' to return to Zelnor" || e2e_fail "$shell: no shell banner"
  e2e_text "echo st\"\"arted; sleep 6071"; e2e_keys Enter
  e2e_wait "started" || e2e_fail "$shell: the command did not run"
  pane_pid=$(e2e_tmux display -p -t e2e '#{pane_pid}')
  pid=$(pgrep -P "$pane_pid" -x zelnor || true)
  [ -n "$pid" ] || e2e_fail "no zelnor process"
  kill -TERM "$pid"
  e2e_wait "[exit" || e2e_fail "$shell: the program did not end while its shell ran"
  e2e_wait "Please remember to backup your data files ..." || e2e_fail "$shell: not ended as QUIT"
  [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "$shell: still on the alternate screen"
  pgrep -f "sleep 6071" >/dev/null && e2e_fail "$shell: the shell's program still runs"
done
(cd "$E2E_WORK" && "$tool" check zelnor) || e2e_fail "the catalogue is not sound afterwards"
echo "ok"
