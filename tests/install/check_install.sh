#!/bin/sh
# Installs the build into an empty root, as a package would be staged, and
# checks what lintian checks there: exactly the expected files, the gzip
# files made by gzip -9n, the manual page formatted without a warning.
# A static program's package also says why it is static, to lintian.
# Usage: check_install.sh CMAKE BUILD_DIR ROOT static|dynamic
set -eu
cmake="$1" build="$2" root="$3" linking="$4"

fail() { echo "check_install: $*" >&2; status=1; }
status=0

rm -rf "$root"
DESTDIR="$root" "$cmake" --install "$build" --prefix /usr >/dev/null

found="$(cd "$root" && find . -type f | sort)"
expected="./usr/bin/quadrix
./usr/share/doc/quadrix/changelog.gz
./usr/share/doc/quadrix/copyright"
if [ "$linking" = static ]; then
    expected="$expected
./usr/share/lintian/overrides/quadrix"
fi
expected="$expected
./usr/share/man/man1/quadrix.1.gz"
[ "$found" = "$expected" ] || fail "installed files:
$found
expected:
$expected"

# Header bytes 3..8: flags (no file name), time stamp (zero), extra flags
# (2: maximum compression).
for gz in usr/share/doc/quadrix/changelog.gz usr/share/man/man1/quadrix.1.gz; do
    [ -f "$root/$gz" ] || continue
    gzip -t "$root/$gz" || fail "$gz is not a valid gzip file"
    header="$(od -An -tu1 -j3 -N6 "$root/$gz" | tr -s ' ' | sed 's/^ //')"
    [ "$header" = "0 0 0 0 0 2" ] || fail "$gz: header $header, not that of gzip -9n"
done

page="$root/usr/share/man/man1/quadrix.1.gz"
if [ -f "$page" ]; then
    warnings="$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)" \
        || fail "man could not format the manual page"
    [ -z "$warnings" ] || fail "man warns about the manual page:
$warnings"
fi

exit "$status"
