#!/usr/bin/env bash
# Checks that the C++ lines changed after the style's baseline follow .clang-format.
#   scripts/check-format.sh          fails (exit 1) and shows the layout clang-format wants
#   scripts/check-format.sh --fix    rewrites those lines in place instead
# Only changed lines are held to the style: the tree before the baseline keeps its hand
# layout (aligned one-liners, tables), which no clang-format option reproduces.
set -euo pipefail
cd "$(dirname "$0")/.."

# The baseline is the commit that brought .clang-format in: lines changed in the commits after
# it, and in the working tree, are checked.
baseline=$(git log --diff-filter=A --format=%H -1 -- .clang-format 2> /dev/null || true)

formatter=clang-format-14
if ! command -v "$formatter" > /dev/null; then
    echo "Format: $formatter is missing; scripts/setup.sh installs it." >&2
    exit 1
fi
if [[ -z "$baseline" ]]; then
    echo "Format: not checked, this copy has no git history that holds .clang-format."
    exit 0
fi

if [[ "${1:-}" == "--fix" ]]; then
    git clang-format-14 --binary "$formatter" --extensions h,cpp "$baseline" || true
    exit 0
fi

changes=$(git clang-format-14 --binary "$formatter" --extensions h,cpp --diff "$baseline" || true)
if grep -q '^diff --git' <<< "$changes"; then
    echo "$changes"
    echo "Format: lines changed since $baseline do not follow .clang-format (above: what it wants);" >&2
    echo "        scripts/check-format.sh --fix rewrites them." >&2
    exit 1
fi
echo "Format: every line changed since the style's baseline follows .clang-format."
