#!/usr/bin/env bash
# Start-up as a user sees it: the real program in an 80x25 tmux pane, from the
# key that leaves the title screen to the main menu on the screen, RUNS times.
#   bench/startup_time.sh [BINARY] [RUNS]   (default build/release/shell/zelnor, 5)
# Each run starts in an empty directory of its own (a first start: the
# settings file is made there), with A: on the sample diskette.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release/shell/zelnor}
runs=${2:-5}
[ -x "$bin" ] || { echo "no program at $bin (make build)" >&2; exit 2; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
# Waits up to 10 s for a text on the pane; false when it does not come.
wait_for() {
  for _ in $(seq 1000); do
    T capture-pane -p -t s 2>/dev/null | grep -qF "$1" && return 0
    sleep 0.01
  done
  echo "run $i: \"$1\" did not appear" >&2
  return 1
}
for i in $(seq "$runs"); do
  sock=zelnor-startup-$$-$i
  work=$(mktemp -d "${TMPDIR:-/tmp}/zelnor-startup.XXXXXX")
  T() { tmux -L "$sock" -f /dev/null "$@"; }
  T new-session -d -s s -x 80 -y 25 -c "$work" \
    "env -i PATH=$PATH HOME=$work TERM=xterm-256color LANG=C.UTF-8 ZELNOR_DRIVE_A=$root/sample/sample.img $bin; sleep 60"
  wait_for "Ver 3.02" || { T kill-server 2>/dev/null; rm -rf "$work"; exit 1; }
  sleep 0.3
  t0=$(date +%s%N)
  T send-keys -t s x
  wait_for "Zelnor Main" || { T kill-server 2>/dev/null; rm -rf "$work"; exit 1; }
  t1=$(date +%s%N)
  echo "run $i: key -> main menu $(( (t1 - t0) / 1000000 )) ms"
  T send-keys -t s q
  sleep 0.3
  T kill-server 2>/dev/null
  rm -rf "$work"
done
