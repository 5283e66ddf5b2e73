#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the program's sources with the ci build's compile commands.
# Usage: tools/tidy.sh [all | BASE]. "all" (the default) checks every source; a git revision
# BASE checks only the sources changed since its merge base with HEAD, and the .cpp files beside
# changed headers.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/ci
[ -f "$build/compile_commands.json" ] || { echo "tidy: run cmake --preset ci first" >&2; exit 1; }
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
base=${1:-all}

all_sources() { find src -name '*.cpp' | sort; }
if [ "$base" = all ]; then
  files=$(all_sources)
else
  changed=$(git diff --name-only --diff-filter=d "$(git merge-base "$base" HEAD)" -- src)
  files=$( { grep -E '\.cpp$' <<<"$changed" || true
             # A changed header is checked through the sources that sit beside it.
             for h in $(grep -E '\.h$' <<<"$changed" || true); do
               ls "${h%.h}.cpp" 2>/dev/null || ls "$(dirname "$h")"/*.cpp 2>/dev/null || true
             done; } | sort -u)
fi
if [ -z "$files" ]; then
  echo "tidy: no source changed since $base"
  exit 0
fi
echo "tidy: $(wc -w <<<"$files") files"
log=$build/tidy.log
# g++ flags the ci build uses that clang does not know are not findings.
xargs -P"$(nproc)" -n1 "$tidy" -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option \
  <<<"$files" >"$log" 2>&1 || {
    grep -E 'warning:|error:' "$log" | grep -v 'warnings generated' | sort -u
    echo "clang-tidy found the problems above (whole output: $log)" >&2
    exit 1; }
