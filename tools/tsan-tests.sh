#!/usr/bin/env bash
# Runs the tests that start threads under ThreadSanitizer (build/tsan, `cmake --preset tsan`).
# A test that starts background work belongs in the filter below; today that is the journal
# view, which counts its entries on a worker thread.
set -euo pipefail
cd "$(dirname "$0")/.."
filter='JournalView*'
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
build/tsan/tests/ui_tests --gtest_filter="$filter" --gtest_brief=1
