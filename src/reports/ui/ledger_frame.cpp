#include "reports/ui/ledger_frame.h"

#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

LedgerFrame::LedgerFrame(QWidget* master, OptionalBookId book_id_, const ViewContext& ctx)
    : QFrame(master), book_id(book_id_), ctx_(ctx) {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("総勘定元帳"), this);
    theme::set_font_size(title, 24);
    layout->addWidget(title);
    layout->addStretch(1);
}
