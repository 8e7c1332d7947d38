#!/usr/bin/env bash
# Ctrl-C on the title screen rings the bell and the animation goes on (the
# key check does not count it as a key and wait for another); a key then
# ends the title as usual.
source "$ZELNOR_E2E/lib.sh"

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen"
e2e_tmux new-window -d -t e2e   # a second window, so that the bell is flagged
e2e_keys -t e2e:0 C-c
deadline=$((SECONDS + 10))
until [ "$(e2e_tmux display -p -t e2e:0 '#{window_bell_flag}')" = 1 ]; do
  [ $SECONDS -lt $deadline ] || e2e_fail "Ctrl-C did not ring the bell"
  sleep 0.05
done
# The bell rang at the title's key check: the screen must go on changing.
before=$(e2e_tmux capture-pane -p -t e2e:0)
deadline=$((SECONDS + 5))
until [ "$(e2e_tmux capture-pane -p -t e2e:0)" != "$before" ]; do
  [ $SECONDS -lt $deadline ] || e2e_fail "the title stopped after Ctrl-C"
  sleep 0.05
done
e2e_keys -t e2e:0 x
e2e_wait "Zelnor Main" || e2e_fail "no main menu after the title's key"
e2e_keys -t e2e:0 q
e2e_wait "[exit 0]" || e2e_fail "bad exit"
echo "ok"
