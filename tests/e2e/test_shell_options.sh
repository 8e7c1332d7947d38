#!/usr/bin/env bash
# --help and --version of both programs answer on stdout with exit code 0 and
# write nothing, even from a terminal (the screen never starts); an unknown
# option is one line on stderr with exit code 2. The version is the build's.
source "$ZELNOR_E2E/lib.sh"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ZELNOR_BUILD/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in the build's cache"; exit 1; }
zelnor=$ZELNOR_BUILD/shell/zelnor
zdb=$ZELNOR_BUILD/tools/zelnor-db
empty=$E2E_WORK/empty
mkdir -p "$empty"
cd "$empty"

# program|arguments|exit code|text on stdout|text on stderr
cases=(
  "$zelnor|--help|0|Keys  menus:|"
  "$zelnor|-h|0|ZELNOR_DRIVE_A|"
  "$zelnor|--version|0|zelnor $version|"
  "$zelnor|--frobnicate|2||zelnor: unknown option --frobnicate"
  "$zelnor|extra words|2||zelnor: unknown option extra"
  "$zdb|--help|0|usage: zelnor-db|"
  "$zdb|--version|0|zelnor-db $version|"
  "$zdb|--frobnicate dump x|2||zelnor-db: unknown option --frobnicate"
)
for c in "${cases[@]}"; do
  IFS='|' read -r prog args want_code want_out want_err <<<"$c"
  set +e
  # shellcheck disable=SC2086
  "$prog" $args </dev/null >"$E2E_WORK/out" 2>"$E2E_WORK/err"
  code=$?
  set -e
  out=$(cat "$E2E_WORK/out") err=$(cat "$E2E_WORK/err")
  [ "$code" = "$want_code" ] || { echo "$prog $args: exit $code, want $want_code ($err)"; exit 1; }
  [[ $out == *"$want_out"* ]] || { echo "$prog $args: stdout lacks '$want_out': $out"; exit 1; }
  if [ -n "$want_err" ]; then
    [[ $err == *"$want_err"* ]] || { echo "$prog $args: stderr lacks '$want_err': $err"; exit 1; }
    [ "$(wc -l <"$E2E_WORK/err")" = 1 ] || { echo "$prog $args: not one line: $err"; exit 1; }
  else
    [ -z "$err" ] || { echo "$prog $args: wrote on stderr: $err"; exit 1; }
  fi
  [ -z "$(ls -A "$empty")" ] || { echo "$prog $args wrote: $(ls -A "$empty")"; exit 1; }
done
[ "$("$zelnor" --version)" = "zelnor $version" ] || { echo "version line: $("$zelnor" --version)"; exit 1; }

# In a terminal too: --help prints and ends; no screen, no ZELNR.INI.
rm -f "$E2E_WORK/out" "$E2E_WORK/err"
e2e_start 80 25 "$zelnor" --help
e2e_wait "[exit 0]"
e2e_screen | grep -q "usage: zelnor" || e2e_fail "no usage in the pane"
[ "$(ls -A "$E2E_WORK")" = empty ] || e2e_fail "files written: $(ls -A "$E2E_WORK")"
echo "ok"
