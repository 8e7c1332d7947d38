#!/usr/bin/env bash
# A settings file that cannot be written ends the program after the title with
# "Error in write file ..." on the console and exit code -1 (255), the
# terminal given back and the file as it was.
source "$ZELNOR_E2E/lib.sh"

printf 'C: 2 1' >"$E2E_WORK/ZELNR.INI"
chmod 444 "$E2E_WORK/ZELNR.INI"
e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02"
e2e_keys x
e2e_wait "Error in write file C:\\zelnr.ini"
e2e_wait "[exit 255]"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "still on the alternate screen"
[ "$(cat "$E2E_WORK/ZELNR.INI")" = "C: 2 1" ] || e2e_fail "the settings file changed"
[ -z "$(find "$E2E_WORK" -maxdepth 1 -iname 'zelnr.$$$')" ] || e2e_fail "temporary file left behind"
echo "ok"
