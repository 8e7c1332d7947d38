#!/usr/bin/env bash
# The terminal is given back when the program ends, normally or on a fatal or
# termination signal, and Ctrl-C is a key that only rings the bell.
source "$ZELNOR_E2E/lib.sh"
demo=$ZELNOR_BUILD/screen/demo/screen_demo

# The pane runs the demo, then shows the exit status and the terminal modes.
modes='rc=$?; echo; echo "[rc $rc]"; stty -a | tr " " "\n" | grep -x -e echo -e -echo -e icanon -e -icanon -e ixon -e -ixon | tr "\n" " "; echo "[modes]"'

for sig in QUIT-KEY TERM ABRT HUP; do
  e2e_tmux kill-server >/dev/null 2>&1 || true
  E2E_SOCK="zelnor-e2e-$$-$sig"
  e2e_start 80 25 sh -c "sh -c 'echo \$\$ >pid; exec \"\$0\"' \"\$0\"; $modes" "$demo"
  e2e_wait "Quit" || e2e_fail "demo did not start ($sig)"
  # Ctrl-C: the bell rings, nothing else happens.
  e2e_tmux new-window -d -t e2e   # a second window, so the bell is flagged
  e2e_keys -t e2e:0 C-c
  deadline=$((SECONDS + 5))
  until [ "$(e2e_tmux display -p -t e2e:0 '#{window_bell_flag}')" = 1 ]; do
    [ $SECONDS -lt $deadline ] || e2e_fail "Ctrl-C did not ring the bell"
    sleep 0.05
  done
  e2e_wait "Quit" || e2e_fail "Ctrl-C changed the screen"
  if [ "$sig" = QUIT-KEY ]; then e2e_text q; else kill -"$sig" "$(cat "$E2E_WORK/pid")"; fi
  e2e_wait "[modes]" || e2e_fail "no exit after SIG$sig"
  screen=$(e2e_screen)
  for m in echo icanon ixon; do
    grep -q -- " $m .*\[modes\]\|^$m .*\[modes\]" <<<"$screen" ||
      e2e_fail "terminal mode $m not restored after SIG$sig"
  done
  grep -qF "Quit" <<<"$screen" && e2e_fail "the demo's screen stayed after SIG$sig"
done
e2e_screen
