#!/bin/sh
# What a release's notice says went into a program (scripts/libraries.sh):
# the files of a link map made for the test, their owners through a private
# root and a prefix reached by a symbolic link, and the notice's entries.
#   libraries_test.sh SCRIPTS_DIR WORK_DIR
set -eu
scripts="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/build/src" "$work/root/usr/lib/s390x-linux-gnu" "$work/prefix/lib"
work=$(cd "$work" && pwd -P)
. "$scripts/common.sh"
. "$scripts/libraries.sh"
failures=0

check() {
    printf '%s\n' "$2" >"$work/expected"
    if cmp -s "$work/expected" "$work/actual"; then
        echo "ok: $1"
    else
        echo "FAILED: $1"
        diff -u "$work/expected" "$work/actual" || true
        failures=$((failures + 1))
    fi
}

lib="$work/root/usr/lib/s390x-linux-gnu"
touch "$lib/libmpfr.a" "$lib/crt1.o" "$work/prefix/lib/libgmp.a" "$work/build/src/libown.a" "$work/build/own.o"
ln -s "$work/root" "$work/linked-root"
ln -s "$work/prefix" "$work/linked-prefix"
tab=$(printf '\t')
printf '/usr/lib/s390x-linux-gnu/libmpfr.a\tmpfr4\t4.2.0-1\n/usr/lib/s390x-linux-gnu/crt1.o\tglibc\t2.36-9\n' \
    >"$work/root/.owners"
printf 'gmp\t2:6.2.1+dfsg1-1.1\nmpfr4\t4.2.0-1\n' >"$work/prefix/versions"

# Members taken through a link to the root, the tree's own archive, a line
# of noise that names files, a discarded section, objects loaded by
# absolute and by relative name.
cat >"$work/quadrix.map" <<MAP
Archive member included to satisfy reference by file (symbol)

$work/linked-root/usr/lib/s390x-linux-gnu/libmpfr.a(add.o)
                              src/libquadrix_seasons.a(mpfr_extended.cpp.o) (mpfr_add)
$work/prefix/lib/libgmp.a(add.o)
                              $work/root/usr/lib/s390x-linux-gnu/libmpfr.a(add.o) (__gmpz_add)
$work/build/src/libown.a(own.o)
                              src/CMakeFiles/quadrix.dir/main.cpp.o (own)
Removed property 0xc0000002 to merge $work/elsewhere/crti.o (0x3) and $work/elsewhere/libx.a(x.o) (not found)

Discarded input sections

 .text          0x0000000000000000        0x0 $work/elsewhere/libdiscarded.a(sub.o)

Memory Configuration

Linker script and memory map

LOAD $work/linked-root/usr/lib/s390x-linux-gnu/crt1.o
LOAD src/CMakeFiles/quadrix.dir/main.cpp.o
LOAD $work/build/own.o
LOAD $work/prefix/lib/libgmp.a
MAP

linked_files "$work/quadrix.map" "$work/build" >"$work/actual"
check "the files from outside the build, each once, by their real names" "$(printf '%s\n' "$lib/crt1.o" \
    "$lib/libmpfr.a" "$work/prefix/lib/libgmp.a" | LC_ALL=C sort)"

cp "$work/actual" "$work/files"
owners "$work/linked-root" "$work/linked-prefix" <"$work/files" >"$work/actual"
check "their source packages, from the root's owners and the prefix's versions" "glibc${tab}2.36-9${tab}2.36-9$tab
gmp${tab}2:6.2.1+dfsg1-1.1${tab}2:6.2.1+dfsg1-1.1$tab
mpfr4${tab}4.2.0-1${tab}4.2.0-1$tab"

status=0
echo "$work/elsewhere/libunknown.a" | owners "" "$work/prefix" >"$work/actual" 2>"$work/errors" || status=$?
echo "$status" >"$work/actual"
check "a file of the prefix that is no library it knows stops the notice" 1

: >"$work/actual"
for version in 2:6.2.1+dfsg1-1.1 4.2.0-1 2.36-8cross1 12.2.0-14+deb12u1+25.2+b1 3.1.6~dfsg-5 6.0.0; do
    upstream "$version" >>"$work/actual"
done
check "upstream versions from Debian's" "6.2.1
4.2.0
2.36
12.2.0
3.1.6
6.0.0"

printf '%s\n' "gcc-12-cross${tab}15${tab}12.2.0-14cross1${tab}libstdc++-12-dev-s390x-cross" \
    "gcc-12-cross${tab}15${tab}12.2.0-14cross1${tab}libgcc-12-dev-s390x-cross" \
    "mpfr4${tab}4.2.0-1${tab}4.2.0-1${tab}libmpfr-dev:s390x" \
    "npm:@xterm/xterm${tab}6.0.0${tab}6.0.0$tab" >"$work/owners"
libraries_notice "$work/owners" >"$work/actual"
check "one entry per source, its binary packages named when their version is another" "- GCC's run-time libraries 12.2.0 (libstdc++, libgcc), under the GNU GPL, version 3 or later, with the GCC Runtime Library Exception, version 3.1 (COPYING.GPL-3, COPYING.RUNTIME).
  Its source: Debian's source package gcc-12-cross, version 15, which builds libgcc-12-dev-s390x-cross and libstdc++-12-dev-s390x-cross 12.2.0-14cross1.
- GNU MPFR 4.2.0, under the GNU LGPL, version 3 or later (COPYING.LGPL-3, which adds to COPYING.GPL-3).
  Its source: Debian's source package mpfr4, version 4.2.0-1.
- @xterm/xterm 6.0.0, the page's terminal, under the MIT licence (COPYING.xterm).
  Its source: the npm package @xterm/xterm, version 6.0.0."

[ "$failures" -eq 0 ] || exit 1
