#pragma once

#include "widgets/dialogs.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <optional>
#include <vector>

// Records every box and question and answers from queues; a question nobody scripted fails the
// test, and so does an answer left unused when the fixture ends: a test that scripts a yes for a
// question the code never asks is wrong. Long work runs at once and is never stopped; a box shown
// while a progress box is up, other than through ask_aside, fails the test, since the real one
// would appear under or over it.
class ScriptedDialogs : public Dialogs {
  public:
    using Dialogs::save_file;
    ScriptedDialogs() = default;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;
    ~ScriptedDialogs() override;

    struct Shown {
        QWidget* owner;
        QString kind;  // "information", "warning", "error", "question", "question-warning",
                       // "open", "save", "text"
        QString title;
        QString text;
    };

    std::vector<Shown> shown;
    QStringList diagnostics;
    // The label of every progress box, in the order the work began.
    QStringList busy_labels;
    // File dialogs record their types and default extension here.
    QList<FileType> last_file_types;
    QString last_default_extension;
    // The file name the last save dialog proposed; empty for none.
    QString last_proposed_name;

    std::deque<bool> yes_no_answers;
    std::deque<std::optional<QString>> file_answers;
    std::deque<std::optional<QString>> text_answers;
    // The text each text input offered, in order.
    QStringList text_initials;

    void message(QWidget* owner, MessageKind kind, const QString& title,
                 const QString& text) override;
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text,
                    bool warning_icon) override;
    std::optional<QString> open_file(QWidget* owner, const QString& title,
                                     const QList<FileType>& types) override;
    std::optional<QString> save_file(QWidget* owner, const QString& title,
                                     const QList<FileType>& types, const QString& default_extension,
                                     const QString& proposed_name) override;
    std::optional<QString> get_text(QWidget* owner, const QString& title, const QString& prompt,
                                    const QString& initial_text) override;
    void diagnostic(const QString& line) override;
    void run_busy(QWidget* owner, const QString& label, Stoppable stoppable,
                  const std::function<void(BusyProgress&)>& work) override;

    // The boxes shown so far, as "kind|title|text" lines, and forgets them.
    QStringList take();

  private:
    void record(QWidget* owner, const QString& kind, const QString& title, const QString& text);

    int busy_depth_ = 0;
    int aside_depth_ = 0;
};
