#include "accounts/ui/accounts_frame.h"

#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

AccountsFrame::AccountsFrame(QWidget* master, OptionalBookId book_id_, const ViewContext& ctx)
    : QFrame(master), book_id(book_id_), ctx_(ctx) {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("勘定科目設定"), this);
    theme::set_font_size(title, 24);
    layout->addWidget(title);
    layout->addStretch(1);
}
