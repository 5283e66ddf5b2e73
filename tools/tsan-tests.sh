#!/usr/bin/env bash
# Runs the tests that start threads under ThreadSanitizer (build/tsan, `cmake --preset tsan`).
# A test that starts background work belongs in the filter below: the journal's page model counts
# its entries on a worker thread, the search window counts its matches on one, and the restore
# window checks each snapshot's integrity on one (and stops it when it closes).
set -euo pipefail
cd "$(dirname "$0")/.."
# Left out, each for a report wholly inside Qt, whose own atomics and futex waits TSan cannot see
# order: the scrolling test (memory Qt Gui's thread pool allocates on the main thread and frees on
# a pool thread), and the page model's own tests, which drop a model the moment its count ends
# (the future's wait condition, woken by the pool thread, destroyed by the main thread), and the
# search test that closes its window while Ctrl+End's count is still on its way (the result event
# the pool thread posts is freed by the main thread when the window drops its posted events). The
# journal view's tests still run the model's count on its worker.
filter='JournalView*:SearchWindow*:SnapshotWindowTest.ADamaged*:SnapshotWindowTest.Closing*-SearchWindow.RowsArriveAsTheListScrolls:SearchWindow.TabLeavesTheResultsAndCtrlEndGoesToTheLastResult'
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
build/tsan/tests/ui_tests --gtest_filter="$filter" --gtest_brief=1
