#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

class QComboBox;
class QLineEdit;
class QPushButton;

// One line of one side of the entry editor: account selector, amount field, remove button.
class JournalEntryRow : public QFrame {
    Q_OBJECT
  public:
    JournalEntryRow(QWidget* parent, const QStringList& account_list);

    // (account_str, amount_str) exactly as shown.
    std::pair<QString, QString> get_data() const;
    void set_data(const QString& account_str, const QString& amount);
    void destroy();

    QComboBox* account_combo = nullptr;
    QLineEdit* amount_entry = nullptr;
    QPushButton* remove_button = nullptr;

  Q_SIGNALS:
    void amount_changed();
    void remove_requested(JournalEntryRow* row);
};
