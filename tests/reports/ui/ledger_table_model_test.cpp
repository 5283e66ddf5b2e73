/*
 * Checks how the table model shows ledger lines whose type is neither debit nor credit, by reading
 * a ledger from a test book and comparing the text of its rows.
 */
#include "reports/ui/ledger_table_model.h"

#include "support/core_fixture.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

class LedgerTableModelTest : public BookTest {};

// A line of a type that is neither side (only a book file brings one) shows in neither column
// and leaves the balance where it was.
TEST_F(LedgerTableModelTest, ALineOfAnotherTypeFillsNeitherColumn) {
    // The odd line of 50 lies before the start date and must not count either, so the opening
    // balance is 1,000 and not 1,050.
    db.post(book, "2024-03-31", QStringLiteral("前月"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}, {"derit", 101, 50}});
    db.post(book, "2024-04-01", QStringLiteral("取込"), {{"derit", 101, 40}, {"credit", 401, 40}});
    db.post(book, "2024-04-02", QStringLiteral("支払"),
            {{"credit", 101, 300}, {"debit", 525, 300}});
    reports::LedgerRequest request;
    request.account = QStringLiteral("101 - 現金");
    request.book_id = book;
    request.start_date = QStringLiteral("2024-04-01");
    auto ledger = reports::get_ledger_data(db.path(), request);
    ASSERT_TRUE(ledger.ok()) << ledger.failure().text.toStdString();

    LedgerTableModel model;
    // Attached while the model is still empty, so the change made by set_ledger is checked as
    // well.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.set_ledger(std::move(*ledger));
    ASSERT_EQ(model.rowCount(), 3);
    const auto row = [&model](int r) {
        QStringList out;
        for (int c = 0; c < model.columnCount(); ++c)
            out << model.index(r, c).data().toString();
        return out;
    };
    EXPECT_EQ(row(0), (QStringList{"", "前期繰越", "", "", " 1,000"}));
    // The line of 40 keeps its date and description but leaves the balance at 1,000; the payment
    // then brings it to 1,000 - 300 = 700.
    EXPECT_EQ(row(1), (QStringList{"2024-04-01", "取込 (売上)", "", "", " 1,000"}));
    EXPECT_EQ(row(2), (QStringList{"2024-04-02", "支払 (地代家賃)", "", " 300", " 700"}));
}

}  // namespace
