#!/usr/bin/env bash
# Runs every fuzz target for a few seconds on its seed corpus; fails on any crash or finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name"
  "$target" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$work/" \
    "$work/$name" "fuzz/corpus/$name" >"$work/$name.log" 2>&1 || {
      tail -40 "$work/$name.log"; echo "fuzz target $name failed" >&2; exit 1; }
  echo "$name: $(grep -Eo 'Done [0-9]+ runs' "$work/$name.log" | tail -1)"
done
