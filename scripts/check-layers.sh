#!/usr/bin/env bash
# Checks the include arrows between the source folders against scripts/layers.txt.
#   scripts/check-layers.sh            fails (exit 1) on every include the table does not allow
#   scripts/check-layers.sh --arrows   also lists the arrows between folders with their counts
# A quoted include is looked up as the compiler does: next to the including file, then from
# the top of the tree and from tests/ (the tests' include path). Includes that name no file
# of the tree (JUCE, the system, generated headers) are not arrows.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tree's files: git's list in a checkout, else every file outside the build folders.
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    files=$(git ls-files --cached --others --exclude-standard | sort -u)
else
    files=$(find . \( -path ./build -o -path './build-*' -o -path ./.git \) -prune -o -type f -print | sed 's|^\./||' | sort)
fi
sources=$(grep -E '\.(h|cpp)$' <<< "$files" || true)

# Every quoted include as "file:line:text", then one pass over the table, the tree's files
# and the includes.
{ grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $sources || true; } |
awk -v table=scripts/layers.txt -v mode="${1:-check}" -v files="$files" '
    function normalise(path,    parts, n, i, out, k) {
        n = split(path, parts, "/"); k = 0
        for (i = 1; i <= n; i++) {
            if (parts[i] == "." || parts[i] == "") continue
            if (parts[i] == "..") { if (k > 0) k--; continue }
            out[++k] = parts[i]
        }
        path = ""
        for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
        return path
    }
    function row_of(path,    f, best) {
        best = ""
        for (f in rule) if (index(path, f "/") == 1 && length(f) > length(best)) best = f
        return best
    }
    function top_of(path) { sub(/\/.*/, "", path); return path }
    BEGIN {
        while ((getline line < table) > 0) {
            sub(/#.*/, "", line)
            if (line !~ /:/) continue
            folder = line; sub(/:.*/, "", folder); gsub(/[[:space:]]/, "", folder)
            allowed = line; sub(/^[^:]*:/, "", allowed); gsub(/[[:space:]]+/, " ", allowed)
            rule[folder] = " " allowed " "
            gsub(/  +/, " ", rule[folder])
        }
        n = split(files, list, "\n")
        for (i = 1; i <= n; i++) exists[list[i]] = 1
        failures = 0
    }
    {
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2); number = rest; sub(/:.*/, "", number)
        name = rest; sub(/^[^"]*"/, "", name); sub(/".*/, "", name)
        dir = file; sub(/\/[^\/]*$/, "", dir)
        target = ""
        if (exists[normalise(dir "/" name)]) target = normalise(dir "/" name)
        else if (exists[normalise(name)]) target = normalise(name)
        else if (exists[normalise("tests/" name)]) target = normalise("tests/" name)
        if (target == "") next
        row = row_of(file)
        if (row == "") {
            if (!(file in unplaced)) {
                unplaced[file] = 1
                printf "Layering: %s lies in a folder without a row in scripts/layers.txt: give the folder its place there.\n", file > "/dev/stderr"
                failures++
            }
            next
        }
        from = top_of(file); to = top_of(target)
        if (from == to) next
        count[from " -> " to]++
        if (index(rule[row], " * ") == 0 && index(rule[row], " " to " ") == 0) {
            printf "Layering: %s:%s includes %s, but %s/ may use only:%s\n", file, number, target, row, (rule[row] == " " ? " its own folder" : rule[row]) > "/dev/stderr"
            printf "          %s/ -> %s/ is not an allowed arrow (scripts/layers.txt; \"Which folder may use which\" in the design decisions).\n", row, to > "/dev/stderr"
            failures++
        }
    }
    END {
        if (mode == "--arrows") for (a in count) printf "%s (%d)\n", a, count[a] | "sort"
        close("sort")
        if (failures > 0) {
            printf "Layering: %d include(s) against the layers.\n", failures > "/dev/stderr"
            exit 1
        }
        print "Layering: every include follows scripts/layers.txt."
    }'
