#pragma once

#include "widgets/dialogs.h"

// Dialogs served by Qt's own message boxes, file dialogs, input dialog and progress box, and
// diagnostic lines on standard output.
class QtDialogs : public Dialogs {
  public:
    // settings_path names a file that keeps the folder last saved to across starts; without one
    // it is kept for this run only.
    explicit QtDialogs(QString settings_path = {});

    using Dialogs::save_file;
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

  private:
    QString settings_path_;
    // The folder of the last file saved.
    QString last_save_folder_;
};
