/*
 * Lays out one journal entry as a two-row grid: the date on the left and the two buttons on the
 * right span both rows, with the description above the summary in the stretching column between
 * them. The card changes nothing itself; button clicks are passed on as signals, and the receiver
 * finds the entry through entry_id.
 */
#include "journal/ui/journal_card.h"

#include "widgets/plain_text.h"
#include "widgets/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

JournalCard::JournalCard(QWidget* parent, const journal::PageRow& row)
    : QFrame(parent), entry_id(row.id) {
    setObjectName(QStringLiteral("entry_card"));
    // The same number as the entry_id member, readable through QObject::property without knowing
    // the card's class.
    setProperty("entry_id", QVariant::fromValue<qlonglong>(raw(entry_id)));
    const QString description = row.description.value_or(QString());
    // The newline stays even when a side has no lines, so the debit side is always the first line.
    // Debits of 300 and 200 against a credit of 500 read "(借) A 300 / B 200" over "(貸) C 500",
    // where A, B and C are account names.
    const QString summary = journal::side_summary(QStringLiteral("(借) "), row.debit_lines) +
                            QLatin1Char('\n') +
                            journal::side_summary(QStringLiteral("(貸) "), row.credit_lines);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(1, 1);

    auto* date_label = new QLabel(row.entry_date, this);
    date_label->setObjectName(QStringLiteral("date_label"));
    date_label->setTextFormat(Qt::PlainText);
    date_label->setFixedWidth(100 + 10);
    date_label->setContentsMargins(5, 5, 5, 5);
    theme::set_font_size(date_label, 16);
    grid->addWidget(date_label, 0, 0, 2, 1);

    auto* description_label = new QLabel(description, this);
    description_label->setObjectName(QStringLiteral("description_label"));
    description_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Without this, QLabel guesses the format, and a description containing something like "<b>"
    // could be shown as markup instead of as typed.
    description_label->setTextFormat(Qt::PlainText);
    description_label->setContentsMargins(5, 5, 5, 0);
    theme::set_font_size(description_label, 16, true);
    // A long text is cut at the card's edge instead of pushing the buttons out of sight.
    description_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The tooltip carries the whole text, since the label may show only its beginning.
    description_label->setToolTip(plain_tooltip(description));
    grid->addWidget(description_label, 0, 1);

    auto* summary_label = new QLabel(summary, this);
    summary_label->setObjectName(QStringLiteral("summary_label"));
    summary_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summary_label->setTextFormat(Qt::PlainText);
    summary_label->setContentsMargins(5, 0, 5, 5);
    theme::set_font_size(summary_label, 14);
    summary_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summary_label->setToolTip(plain_tooltip(summary));
    grid->addWidget(summary_label, 1, 1);

    edit_button = new QPushButton(QStringLiteral("編集"), this);
    edit_button->setObjectName(QStringLiteral("edit_button"));
    edit_button->setFixedWidth(60);
    connect(edit_button, &QPushButton::clicked, this, &JournalCard::edit_requested);
    auto* edit_box = new QVBoxLayout;
    edit_box->setContentsMargins(5, 5, 2, 5);
    edit_box->addWidget(edit_button);
    grid->addLayout(edit_box, 0, 2, 2, 1, Qt::AlignRight);

    delete_button = new QPushButton(QStringLiteral("削除"), this);
    delete_button->setObjectName(QStringLiteral("delete_button"));
    delete_button->setFixedWidth(60);
    connect(delete_button, &QPushButton::clicked, this, &JournalCard::delete_requested);
    auto* delete_box = new QVBoxLayout;
    delete_box->setContentsMargins(2, 5, 5, 5);
    delete_box->addWidget(delete_button);
    grid->addLayout(delete_box, 0, 3, 2, 1, Qt::AlignRight);
}
