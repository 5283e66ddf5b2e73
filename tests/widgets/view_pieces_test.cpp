/*
 * Builds three views on the fixture's book and compares the font and horizontal size policy of
 * their date pickers against one table of expected values. The views are never shown; the values
 * are read straight after construction.
 */
#include "journal/ui/journal_entry_window.h"
#include "reports/ui/ledger_frame.h"
#include "reports/ui/trial_balance_frame.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "widgets/date_picker.h"

#include <QApplication>

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

class ViewPieces : public BookTest {
  protected:
    ScriptedDialogs dialogs;
    // Keeps a pointer to dialogs, which is declared first so that it is built before the context
    // and destroyed after it.
    ViewContext ctx{db.path(), &dialogs};
};

// The pickers were once built by a factory per view, and their fonts drifted apart.
TEST_F(ViewPieces, EachViewShowsItsDatesInItsOwnFont) {
    LedgerFrame ledger(nullptr, book, ctx);
    TrialBalanceFrame trial_balance(nullptr, book, ctx);
    QWidget master;
    auto* editor = new JournalEntryWindow(
        &master, {}, book, [] {}, std::nullopt, ctx);
    // Read at run time because the default family differs between systems.
    const QString application_family = QApplication::font().family();
    struct Case {
        const DatePicker* picker;
        QString family;
        int pixel_size;
        QSizePolicy::Policy width;
        const char* why;
    };
    const Case cases[] = {
        {ledger.start_date_picker, "Arial", 16, QSizePolicy::Fixed, "ledger, start"},
        {ledger.end_date_picker, "Arial", 16, QSizePolicy::Fixed, "ledger, end"},
        {trial_balance.start_date_picker, application_family, 16, QSizePolicy::Fixed,
         "trial balance, start"},
        {trial_balance.end_date_picker, application_family, 16, QSizePolicy::Fixed,
         "trial balance, end"},
        {editor->date_entry, "Arial", 12, QSizePolicy::Preferred, "entry editor, stretched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.picker->font().family(), c.family);
        // QFont gives -1 here when a size was set in points, so the sizes must be set in pixels.
        EXPECT_EQ(c.picker->font().pixelSize(), c.pixel_size);
        EXPECT_EQ(c.picker->sizePolicy().horizontalPolicy(), c.width);
    }
}

}  // namespace
