#include "journal/ui/journal_frame.h"

#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

JournalFrame::JournalFrame(QWidget* master, OptionalBookId book_id_, const ViewContext& ctx)
    : QFrame(master), book_id(book_id_), ctx_(ctx) {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("仕訳帳"), this);
    theme::set_font_size(title, 24);
    layout->addWidget(title);
    layout->addStretch(1);
}
