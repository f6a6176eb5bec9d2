# Shell functions the scripts share; sourced, not run.

# The calling script's name, for its messages on standard error.
script_name="scripts/$(basename "$0")"

say() {
    echo "$script_name: $*" >&2
}

# apt's own places for its lists of sources (/etc/apt/sources.list and
# /etc/apt/sources.list.d/ unless configured otherwise).
apt_source_places() {
    eval "$(apt-config shell source_list Dir::Etc::sourcelist/f source_parts Dir::Etc::sourceparts/d)"
    source_parts="${source_parts%/}"
}

# A deb-src entry for each enabled deb entry that apt reads, with the same
# URIs, suites, components and options: deb822 stanzas from the *.sources
# files, then the one-line entries of sources.list and the *.list files.
# The two are written to standard output, the stanzas first, a line holding
# only "--" between them.
deb_src_entries() {
    apt_entries deb-src
}

# The enabled deb entries that apt reads, as deb entries alone (a stanza of
# "Types: deb deb-src" loses its deb-src), in the form of deb_src_entries.
deb_entries() {
    apt_entries deb
}

# The enabled deb entries, each turned into an entry of type $1.
apt_entries() {
    kind="$1"
    apt_source_places
    for file in "$source_parts"/*.sources; do
        [ -f "$file" ] || continue
        case "$file" in */quadrix-deb-src.sources) continue ;; esac
        # A stanza is a paragraph; field names are case-insensitive.
        awk -v kind="$kind" 'BEGIN { RS = ""; FS = "\n" }
        {
            types = ""; enabled = 1; stanza = ""
            for (i = 1; i <= NF; i++) {
                line = $i
                if (line ~ /^#/) continue
                name = tolower(line)
                sub(/[ \t]*:.*/, "", name)
                value = line
                sub(/^[^:]*:[ \t]*/, "", value)
                if (name == "types") {
                    types = value
                    line = "Types: " kind
                } else if (name == "enabled" && tolower(value) ~ /^no/) {
                    enabled = 0
                }
                stanza = stanza line "\n"
            }
            gsub(/\t/, " ", types)
            if (enabled && (" " types " ") ~ / deb /) printf "%s\n", stanza
        }' "$file"
    done
    echo "--"
    for file in "$source_list" "$source_parts"/*.list; do
        [ -f "$file" ] || continue
        case "$file" in */quadrix-deb-src.list) continue ;; esac
        sed -n "s/^[[:space:]]*deb\\([[:space:]]\\)/$kind\\1/p" "$file"
    done
}

# The page's node packages in $1/web/node_modules, as its package-lock.json
# has them; npm ci again when it changes.
node_packages() {
    stamp="$1/web/node_modules/.quadrix-lock"
    if [ -f "$stamp" ] && cmp -s "$stamp" "$1/web/package-lock.json"; then
        return 0
    fi
    say "npm ci in web/"
    (cd "$1/web" && npm ci --no-audit --no-fund >&2)
    cp "$1/web/package-lock.json" "$stamp"
}

# Runs a command, and says every few seconds on standard error how far it
# got: the time taken and the file it was last at, or the last line of the
# file it writes its progress to.
watched() {
    label="$1"
    file="$2"
    shift 2
    started=$(date +%s)
    (
        while sleep 5; do
            # The script ended without stopping this watch.
            kill -0 $$ 2>/dev/null || exit 0
            at=$(tail -n 30 "$file" 2>/dev/null |
                 grep -oE '[A-Za-z0-9_./+-]+\.(c|cc|cpp|asm|S|s)([^A-Za-z0-9]|$)' | tail -n 1 |
                 sed 's/[^A-Za-z0-9]$//')
            [ -n "$at" ] || at=$(tail -n 1 "$file" 2>/dev/null | cut -c 1-80)
            say "  $label, $(($(date +%s) - started)) s: $at"
        done
    ) &
    watch=$!
    status=0
    "$@" || status=$?
    kill "$watch" 2>/dev/null || true
    wait "$watch" 2>/dev/null || true
    return "$status"
}

# Runs a command with its output appended to a log, watched; when it fails,
# shows the log's end.
logged() {
    label="$1"
    log="$2"
    shift 2
    say "$label (log: $log)"
    status=0
    watched "$label" "$log" appended_to "$log" "$@" || status=$?
    if [ "$status" -ne 0 ]; then
        say "$label failed (status $status); the end of $log:"
        tail -n 40 "$log" >&2
    fi
    return "$status"
}

appended_to() {
    log="$1"
    shift
    "$@" >>"$log" 2>&1
}
