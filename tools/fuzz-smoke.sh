#!/usr/bin/env bash
# Runs every fuzz target for a few seconds on its seed corpus; fails on any crash, leak or
# undefined behaviour. Each target's log, the inputs it found and any crashing input stay under
# build/fuzz-smoke/<target>/, and a failure names them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
out=build/fuzz-smoke
rm -rf "$out"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ran=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds=fuzz/corpus/$name
  dir=$out/$name
  mkdir -p "$dir/found"
  # Room for the largest seed: a valid book file is bigger than libFuzzer's default 4 KiB.
  largest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -1)
  max_len=$(( ${largest:-0} > 4096 ? largest : 4096 ))
  "$target" -max_total_time="$seconds" -max_len="$max_len" -artifact_prefix="$dir/" \
    "$dir/found" "$seeds" >"$dir/log" 2>&1 || {
      tail -40 "$dir/log"
      crash=$(ls "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* 2>/dev/null | head -1 || true)
      echo "fuzz target $name failed; log: $dir/log; input: ${crash:-none saved}" >&2
      exit 1; }
  echo "$name: $(grep -Eo 'Done [0-9]+ runs' "$dir/log" | tail -1)"
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "no fuzz target built under build/fuzz" >&2; exit 1; }
