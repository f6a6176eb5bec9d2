#!/bin/sh
# deb_src_entries and deb_entries (scripts/common.sh) over apt source lists
# made for the test, in both formats, pointed to by an apt configuration of
# its own.
#   deb_src_entries_test.sh SCRIPTS_DIR WORK_DIR
set -eu
scripts="$1"
work="$2"
command -v apt-config >/dev/null 2>&1 || { echo "no apt-config here"; exit 77; }
rm -rf "$work"
mkdir -p "$work/parts"
failures=0

# Runs FUNCTION over the lists now in $work and compares:
#   check NAME FUNCTION EXPECTED
check() {
    name="$1"
    function="$2"
    printf '%s\n' "$3" >"$work/expected"
    printf 'Dir::Etc::sourcelist "%s/sources.list";\nDir::Etc::sourceparts "%s/parts";\n' "$work" "$work" \
        >"$work/apt.conf"
    APT_CONFIG="$work/apt.conf" sh -c '. "$1/common.sh"; $2' sh "$scripts" "$function" >"$work/actual"
    if cmp -s "$work/expected" "$work/actual"; then
        echo "ok: $name ($function)"
    else
        echo "FAILED: $name ($function)"
        diff -u "$work/expected" "$work/actual" || true
        failures=$((failures + 1))
    fi
}

check "no lists at all" deb_src_entries "--"
check "no lists at all" deb_entries "--"

# A name of an installer's, field names in any case, comments, a key given
# inline over several lines, a disabled stanza, a stanza of sources only.
cat >"$work/parts/0000debian.sources" <<'LIST'
# The main archive
types: deb
URIs: http://archive.invalid/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPk
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
Enabled: no
URIs: http://disabled.invalid/debian
Suites: bookworm
Components: main

Types:	deb-src
URIs: http://sources-only.invalid/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://security.invalid/debian-security
Suites: bookworm-security
Components: main

Types: deb-src deb
URIs: http://both.invalid/debian
Suites: bookworm
Components: main
LIST
# quadrix's own file and a file apt does not read stay out.
printf 'Types: deb-src\nURIs: http://own.invalid/\nSuites: x\nComponents: main\n' \
    >"$work/parts/quadrix-deb-src.sources"
printf 'deb http://not-read.invalid/ bookworm main\n' >"$work/parts/old.list.disabled"
# One-line entries with options, blanks before them, commented out.
printf '# deb http://commented.invalid/ bookworm main\n  deb [arch=amd64 signed-by=/k.gpg] http://one.invalid/ bookworm main\ndeb-src http://already.invalid/ bookworm main\n' \
    >"$work/sources.list"
printf 'deb\thttp://two.invalid/ bookworm main non-free\n' >"$work/parts/other.list"
printf 'deb-src http://own.invalid/ x main\n' >"$work/parts/quadrix-deb-src.list"

check "both formats" deb_src_entries "Types: deb-src
URIs: http://archive.invalid/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPk
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb-src
URIs: http://security.invalid/debian-security
Suites: bookworm-security
Components: main

Types: deb-src
URIs: http://both.invalid/debian
Suites: bookworm
Components: main

--
deb-src [arch=amd64 signed-by=/k.gpg] http://one.invalid/ bookworm main
deb-src	http://two.invalid/ bookworm main non-free"

# The same lists as a root's binary sources: deb entries alone, sources-only
# stanzas and lines left out.
check "both formats" deb_entries "Types: deb
URIs: http://archive.invalid/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPk
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
URIs: http://security.invalid/debian-security
Suites: bookworm-security
Components: main

Types: deb
URIs: http://both.invalid/debian
Suites: bookworm
Components: main

--
deb [arch=amd64 signed-by=/k.gpg] http://one.invalid/ bookworm main
deb	http://two.invalid/ bookworm main non-free"

rm -rf "$work"
[ "$failures" -eq 0 ]
