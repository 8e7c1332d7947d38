#!/bin/sh
# Installs Zelnor from a build tree:
#   install/install.sh BUILD_DIR
# PREFIX (default /usr/local) and DESTDIR (default empty, for staging a
# package) come from the environment, as `make install` passes them:
#   $DESTDIR$PREFIX/bin/zelnor, $DESTDIR$PREFIX/bin/zelnor-db
#   $DESTDIR$PREFIX/share/man/man1/zelnor.1, zelnor-db.1
#   $DESTDIR$PREFIX/share/zelnor/sample.img
set -eu

usage() {
    echo "usage: [PREFIX=/usr/local] [DESTDIR=] $0 BUILD_DIR" >&2
    exit 2
}

[ $# -eq 1 ] || usage
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)
prefix=${PREFIX:-/usr/local}
destdir=${DESTDIR:-}
case $prefix in
    /*) ;;
    *) echo "install.sh: PREFIX must be an absolute path: $prefix" >&2; exit 2 ;;
esac

for f in "$build/shell/zelnor" "$build/tools/zelnor-db"; do
    [ -f "$f" ] && [ -x "$f" ] || { echo "install.sh: not built: $f" >&2; exit 1; }
done
for f in "$src/man/zelnor.1" "$src/man/zelnor-db.1" "$src/sample/sample.img"; do
    [ -f "$f" ] || { echo "install.sh: missing: $f" >&2; exit 1; }
done

root=$destdir$prefix
install -d "$root/bin" "$root/share/man/man1" "$root/share/zelnor"
install -m 755 "$build/shell/zelnor" "$build/tools/zelnor-db" "$root/bin/"
install -m 644 "$src/man/zelnor.1" "$src/man/zelnor-db.1" "$root/share/man/man1/"
install -m 644 "$src/sample/sample.img" "$root/share/zelnor/"
echo "installed zelnor and zelnor-db in $root/bin"
