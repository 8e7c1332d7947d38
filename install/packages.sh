#!/usr/bin/env bash
# Installs the Debian packages that the build, `make run` and the tests need,
# only those that are missing. Run by `make` before every build; as root it
# installs them with apt-get, otherwise through sudo when that asks for no
# password, else it names what is missing and stops. Packages named as
# arguments are needed too (`make fuzz` and `make valgrind` name theirs).
set -euo pipefail

packages=(build-essential cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev libsqlite3-dev tmux dosfstools mtools python3 ncurses-term
          locales man-db libcairo2-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core
          poppler-utils "$@")

command -v dpkg-query >/dev/null 2>&1 || exit 0   # not a Debian system: nothing to do
need=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run=(sudo -n)
else
  echo "packages missing: ${need[*]}" >&2
  echo "install them (as root): apt-get install ${need[*]}" >&2
  exit 1
fi
echo "installing: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
