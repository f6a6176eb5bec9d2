# What went into a release's programs, for their notices; sourced by
# scripts/release, after common.sh.

debian_arch() {
    case "$1" in
        x86_64) echo amd64 ;;
        aarch64) echo arm64 ;;
        *) echo "$1" ;;
    esac
}

# Debian's version without epoch and revision, nor a repacking's suffix:
# the upstream release.
upstream() {
    echo "$1" | sed -e 's/^[0-9]*://' -e 's/-.*//' -e 's/[+~]dfsg.*//'
}

# The files the link took from outside its build ($2), from GNU ld's map:
# the archives a member was taken from, and the objects it loaded.
linked_files() {
    build=$(realpath "$2")
    awk '
        /^Archive member included/ { members = 1; next }
        /^(Discarded input sections|Memory Configuration|Allocating common symbols)/ { members = 0 }
        members && /^\/[^ ]*\.a\(/ { file = $0; sub(/\(.*/, "", file); print file }
        $1 == "LOAD" && $2 ~ /^\/.*\.o$/ { print $2 }
    ' "$1" | while read -r file; do
        real=$(realpath "$file")
        case "$real" in "$build"/*) ;; *) echo "$real" ;; esac
    done | LC_ALL=C sort -u
}

# For each file, the source package it was built from and its version, the
# binary package's version and its name, tab-separated; through dpkg, the
# private root's list of owners ($1), or a prefix's versions file ($2).
owners() {
    private=""
    prefix=""
    [ -z "$1" ] || private=$(realpath "$1")
    [ -z "$2" ] || prefix=$(realpath "$2")
    # In a substitution, not a pipeline, so that a file nobody owns fails.
    found=$(while read -r file; do
        if [ -n "$private" ] && [ "${file#"$private"/}" != "$file" ]; then
            awk -F '\t' -v file="${file#"$private"}" '$1 == file { print $2 "\t" $3 "\t" $3 "\t"; exit }' \
                "$private/.owners"
        elif [ -n "$prefix" ] && [ "${file#"$prefix"/}" != "$file" ]; then
            case "$(basename "$file")" in
                libgmp.a) source=gmp ;;
                libmpfr.a) source=mpfr4 ;;
                *) say "$file: no library of $prefix/versions"; exit 1 ;;
            esac
            awk -F '\t' -v source="$source" '$1 == source { print $1 "\t" $2 "\t" $2 "\t" }' "$prefix/versions"
        else
            package=$(dpkg -S "$file" 2>/dev/null | head -n 1 | sed 's/: .*//')
            [ -n "$package" ] || { say "$file: no package has it"; exit 1; }
            dpkg-query -W -f='${source:Package}\t${source:Version}\t${Version}\t${Package}\n' "$package" ||
                exit 1
        fi
    done) || return 1
    printf '%s\n' "$found" | LC_ALL=C sort -u
}

# Writes the notice of the libraries in $1 (lines of owners) for the
# artifact $2 (linux, windows or web) to standard output.
libraries_notice() {
    # One entry per source package and version, its binary packages together.
    LC_ALL=C sort -u "$1" | awk -F '\t' '
        { key = $1 FS $2 FS $3
          if (key in binaries) { if ($4 != "") binaries[key] = binaries[key] " and " $4 }
          else { binaries[key] = $4; order[++count] = key } }
        END { for (i = 1; i <= count; i++) print order[i] FS binaries[order[i]] }' |
    while IFS="$(printf '\t')" read -r source source_version binary_version binary; do
        release=$(upstream "$binary_version")
        case "$source" in
            gmp) what="GNU MP (GMP) $release"
                 terms="the GNU LGPL, version 3 or later (COPYING.LGPL-3, which adds to COPYING.GPL-3); GMP is also under the GNU GPL, version 2 or later" ;;
            mpfr4) what="GNU MPFR $release"
                   terms="the GNU LGPL, version 3 or later (COPYING.LGPL-3, which adds to COPYING.GPL-3)" ;;
            glibc|cross-toolchain-base) what="the GNU C Library $release"
                   terms="the GNU LGPL, version 2.1 or later (COPYING.LGPL-2.1)" ;;
            gcc-*) what="GCC's run-time libraries $release (libstdc++, libgcc)"
                   terms="the GNU GPL, version 3 or later, with the GCC Runtime Library Exception, version 3.1 (COPYING.GPL-3, COPYING.RUNTIME)" ;;
            mingw-w64) what="the mingw-w64 run-time $release"
                   terms="the zlib-style, ZPL and public-domain terms in COPYING.mingw-w64.txt" ;;
            emscripten) what="Emscripten $release's run-time: its C library (from musl), libc++ and libc++abi (LLVM), and its JavaScript glue"
                   terms="the MIT licence, the University of Illinois/NCSA licence and the Apache 2.0 licence with LLVM exceptions, as in COPYING.emscripten" ;;
            npm:*) what="${source#npm:} $release, the page's terminal"
                   terms="the MIT licence (COPYING.$(echo "${source#npm:}" | sed 's|.*/||'))" ;;
            *) what="$source $release"
               terms="the terms of its Debian copyright file" ;;
        esac
        case "$source" in
            npm:*) from="the npm package ${source#npm:}, version $source_version" ;;
            *) from="Debian's source package $source, version $source_version" ;;
        esac
        # A cross compiler's libraries are built from another package's source.
        if [ "$binary_version" != "$source_version" ] && [ -n "$binary" ]; then
            from="$from, which builds $binary $binary_version"
        fi
        printf -- '- %s, under %s.\n  Its source: %s.\n' "$what" "$terms" "$from"
    done
}
