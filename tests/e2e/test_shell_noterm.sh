#!/usr/bin/env bash
# Without a terminal on standard input the program says so on one line and
# ends with exit code 1 before drawing anything or writing any file.
source "$ZELNOR_E2E/lib.sh"

cd "$E2E_WORK"
set +e
out=$(env -i PATH="$PATH" TERM=xterm-256color "$ZELNOR_BUILD/shell/zelnor" </dev/null 2>&1)
code=$?
set -e
[ "$code" = 1 ] || { echo "exit code $code, output: $out"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || { echo "not one line: $out"; exit 1; }
case "$out" in *$'\e'*) echo "escape sequences written: $out"; exit 1 ;; esac
[ -z "$(ls -A "$E2E_WORK")" ] || { echo "files written: $(ls -A "$E2E_WORK")"; exit 1; }
echo "message: $out"
echo "ok"
