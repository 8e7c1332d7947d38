#!/usr/bin/env bash
# The Debian package: CPack builds it from this build tree, apt-get installs
# it, the installed zelnor-db runs and gives the build's version, its manual
# pages, completions, licence and sample diskette are in place, and apt-get
# remove takes every file away again. Skipped only where dpkg is missing.
source "$ZELNOR_E2E/lib.sh"

for tool in dpkg dpkg-deb apt-get cpack; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 0; }
done
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "installing the package needs root (or sudo without a password)"; exit 1; }
  as_root=(sudo -n)
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ZELNOR_BUILD/CMakeCache.txt")
(cd "$ZELNOR_BUILD" && cpack -G DEB -B "$E2E_WORK/pkg" >"$E2E_WORK/cpack.log") ||
  { cat "$E2E_WORK/cpack.log"; exit 1; }
deb=$(ls "$E2E_WORK"/pkg/zelnor_"$version"_*.deb)
dpkg-deb -f "$deb" Depends | grep -q libncursesw6 || { echo "no shlibdeps dependencies"; exit 1; }
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
for f in /usr/bin/zelnor /usr/bin/zelnor-db /usr/share/man/man1/zelnor.1.gz \
         /usr/share/man/man1/zelnor-db.1.gz /usr/share/bash-completion/completions/zelnor-db \
         /usr/share/zsh/vendor-completions/_zelnor-db \
         /usr/share/fish/vendor_completions.d/zelnor-db.fish /usr/share/doc/zelnor/copyright \
         /usr/share/zelnor/sample.img; do
  grep -qx "$f" <<<"$files" || { echo "not in the package: $f"; exit 1; }
done

# Installing and removing holds the apt lock the helpers share, so that two
# runs never install and remove the one package under each other.
(
  flock 9
  trap '"${as_root[@]}" apt-get remove -y -qq zelnor >/dev/null 2>&1 || true' EXIT
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$deb" \
    >"$E2E_WORK/apt.log" 2>&1 || { cat "$E2E_WORK/apt.log"; exit 1; }
  got=$(/usr/bin/zelnor-db --version)
  [ "$got" = "zelnor-db $version" ] || { echo "installed version: $got"; exit 1; }
  /usr/bin/zelnor --version | grep -qx "zelnor $version" || { echo "zelnor --version"; exit 1; }
  [ "$(dpkg-query -W -f='${Status}' zelnor)" = "install ok installed" ] || exit 1
  ! readelf -S /usr/bin/zelnor-db | grep -q "\.symtab" || { echo "installed binary not stripped"; exit 1; }
  cmp /usr/share/zelnor/sample.img "$ZELNOR_SRC/sample/sample.img" || exit 1
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get remove -y -qq zelnor >"$E2E_WORK/apt.log" 2>&1 ||
    { cat "$E2E_WORK/apt.log"; exit 1; }
  trap - EXIT
) 9>/tmp/apt.lock
for f in $files; do
  [ ! -e "$f" ] || { echo "left after remove: $f"; exit 1; }
done
[ ! -d /usr/share/zelnor ] || { echo "left after remove: /usr/share/zelnor"; exit 1; }
! dpkg-query -W -f='${Status}' zelnor 2>/dev/null | grep -q "ok installed" || { echo "still installed"; exit 1; }
echo "ok"
