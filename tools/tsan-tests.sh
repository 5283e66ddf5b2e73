#!/usr/bin/env bash
# Runs every UI test, and the core tests that start threads, under ThreadSanitizer (build/tsan,
# `cmake --preset tsan`). A UI test is left out only when it is named below with its reason.
#
# Qt is not built with ThreadSanitizer, so a hand-over that Qt orders inside its own libraries
# (its futex-based mutexes and atomics) is invisible to it and shows as a race on memory Qt moves
# between threads. Such a report is not ours; tools/tsan.supp suppresses the two Qt functions of
# such reports that are narrow enough to name, and the tests below are left out for the others.
set -euo pipefail
cd "$(dirname "$0")/.."

left_out=(
  # They read the PDF back with poppler's programs: QProcess starts those with clone(), and the
  # ThreadSanitizer runtime of clang 14 aborts in its clone interceptor ("CHECK failed:
  # tsan_rtl.cpp:234"). They start no thread of ours.
  PdfOutputTest.JournalPagesHoldTheCsvRowsInOrderUnderARepeatedHeader
  PdfOutputTest.LedgerPagesHoldTheShownRowsWithTheBalanceCarriedForward
  PdfOutputTest.TrialBalancePageHoldsTheMadeRows
  PdfOutputTest.TextTakenFromTheFileReadsAsWritten
  StatementPdfOutput.EachTabPrintsTheFiguresShownUnderItsTitleAndPeriod
  # Their windows are large enough that Qt Gui converts their images in parts on the global thread
  # pool: the parts' tasks and pixels are allocated or written on one thread and freed or written on
  # another, ordered by Qt's own semaphore.
  GridTable.RowsHaveOneFixedHeightAndColumnsFollowTheirWeights
  # The import window plans its rows on the global pool, whose threads Qt Gui then also takes for
  # its image parts (the same report as above, on a pooled thread the window started).
  'ImportWindowTest.*'
  'ImportWindowColumns.*'
  ImportWindowTest.ImportsAShiftJisStatementAfterASnapshotAndRemembersItsLayout
  ImportWindowTest.ReadsTheProgramsOwnJournalCsvIntoEntries
  QtDialogs.OtherWorkCannotBeClosedAndStepsAsideForAQuestion
  SearchWindow.RowsArriveAsTheListScrolls
  PagedLedgerFrameTest.TheFirstPageComesAtOnceAndTheRestAsTheGridScrolls
  SnapshotWindowTest.ABookDeletedWithTheClockSetBackCanBeRestored
  # The restored book's views are built while the restore window's check still runs: both threads
  # post events to the main thread, and the posted-event list they extend is guarded by a mutex
  # Qt locks inside QtCore.
  SnapshotWindowTest.ABookDeletedByMistakeComesBackWithTheWindowReloaded
  # Qt's file dialog reads its folder on a thread of its own, which hands what it read to the
  # dialog through the same list.
  QtDialogs.ASaveDialogOffersItsNameInTheFolderLastSavedTo
  # The window closes while Ctrl+End's count still runs: the future's results, written by the pool
  # thread under the future's mutex, are freed by the main thread when the last reference to the
  # future goes, a count Qt keeps in its own atomics.
  SearchWindow.TabLeavesTheResultsAndCtrlEndGoesToTheLastResult
  # The future's shared state is written by the main thread when the watcher takes the future,
  # under the future's mutex locked inside QtCore, and reallocated by the pool thread when it
  # reports the count, under the same mutex.
  JournalPageLoaderTest.TheFirstRowsAtOnceTheRestAndTheCountAfterAPaint
  JournalPageLoaderTest.ACountThatShrankMeanwhileMovesBackOntoTheLastPage
)
ui_filter="*-$(
  IFS=:
  echo "${left_out[*]}"
)"
# The core starts one thread, the kept caches' worker (src/storage/kept_caches.cpp): these tests
# run it while the program writes and stop it. The others start threads of their own, to stop a
# snapshot's check while it runs and to give up on a hostile file that does not open in time.
core_filter='KeptCachesTest.*:TextIndexSearch.InTheBackground*:Snapshots.*:HostileFileTest.*'

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
build/tsan/tests/ui_tests --gtest_filter="$ui_filter" --gtest_brief=1
build/tsan/tests/core_tests --gtest_filter="$core_filter" --gtest_brief=1
