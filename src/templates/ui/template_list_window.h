#pragma once

#include "bookkeeping/ids.h"
#include "templates/template_store.h"
#include "widgets/view_context.h"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStringListModel;
class QVBoxLayout;

// The book's entry templates, narrowed by what is typed into the name field. Enter, a
// double-click or "作成" hands the chosen template to on_apply and closes the window; templates
// are renamed and deleted here. A separate top-level window; closing it destroys it.
class TemplateListWindow : public QWidget {
    Q_OBJECT
  public:
    TemplateListWindow(QWidget* master, BookId book_id,
                       std::function<void(const templates::TemplateContent&)> on_apply,
                       const ViewContext& ctx);

    // Reads the templates again, keeping the chosen one where it can.
    void reload();
    void apply_selected();
    void rename_selected();
    void delete_selected();
    // The chosen template, if any.
    const templates::EntryTemplate* selected() const;

    BookId book_id;
    std::function<void(const templates::TemplateContent&)> on_apply;

    QLineEdit* name_entry = nullptr;
    QListView* template_list = nullptr;
    QStringListModel* list_model = nullptr;
    QLabel* preview_label = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* rename_button = nullptr;
    QPushButton* delete_button = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_name_row(QVBoxLayout* column);
    void build_list(QVBoxLayout* column);
    void build_buttons(QVBoxLayout* column);
    void wire_signals();
    // Enter in the name, Up and Down there, Delete in the list, F2, Esc, the tab order.
    void wire_keys();
    void show_matches(std::optional<templates::TemplateId> keep);
    void show_preview();
    templates::DamageNotice damage_notice();
    // The book as the application database has it now, or none after saying why.
    std::optional<templates::BookKey> book_key();

    ViewContext ctx_;
    QString path_;
    std::vector<templates::EntryTemplate> templates_;
    // The positions in templates_ of the rows shown, in order.
    std::vector<std::size_t> shown_;
};
