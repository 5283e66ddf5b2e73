#pragma once

#include "bookkeeping/ids.h"
#include "widgets/view_context.h"

#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace reports {
struct Ledger;
struct TrialBalance;
}  // namespace reports

namespace pdf {

// Each asks for a file, writes the report with progress and a 中止 button, and says how it went.
void export_journal_pdf(QWidget* owner, const ViewContext& ctx, OptionalBookId book);
void export_ledger_pdf(QWidget* owner, const ViewContext& ctx, OptionalBookId book,
                       const std::optional<reports::Ledger>& shown);
void export_trial_balance_pdf(QWidget* owner, const ViewContext& ctx, OptionalBookId book,
                              const std::optional<reports::TrialBalance>& made);

// The save dialog for a PDF, offering proposed_name; none when cancelled or when the chosen path is
// the application database, which the user is told.
std::optional<QString> ask_pdf_path(QWidget* owner, const ViewContext& ctx,
                                    const QString& dialog_title, const QString& proposed_name);

// Ctrl+P on the view and "PDFに出力..." in menu.
void add_pdf_entry_points(QWidget* view, QMenu* menu, const std::function<void()>& run);
// The same, with a right-click menu of its own anywhere on the view.
void add_pdf_entry_points(QWidget* view, const std::function<void()>& run);

}  // namespace pdf
