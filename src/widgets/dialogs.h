#pragma once

#include "bookkeeping/result.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;

enum class MessageKind { information, warning, error };

struct FileType {
    QString name;
    QString pattern;
};

// The only way the program tells or asks the user anything outside its own widgets. Injected,
// so tests answer from a script instead of real dialogs.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // owner may be null: the box then has no owner window.
    virtual void message(QWidget* owner, MessageKind kind, const QString& title,
                         const QString& text) = 0;
    virtual bool ask_yes_no(QWidget* owner, const QString& title, const QString& text,
                            bool warning_icon) = 0;
    virtual std::optional<QString> open_file(QWidget* owner, const QString& title,
                                             const QList<FileType>& types) = 0;
    virtual std::optional<QString> save_file(QWidget* owner, const QString& title,
                                             const QList<FileType>& types,
                                             const QString& default_extension) = 0;
    // The typed text, or none when cancelled.
    virtual std::optional<QString> get_text(QWidget* owner, const QString& title,
                                            const QString& prompt) = 0;
    // A diagnostic line on standard output.
    virtual void diagnostic(const QString& line) = 0;
};

// Shows a core failure where it belongs: a warning or error box owned by owner, or a line on
// standard output.
void report(Dialogs& dialogs, QWidget* owner, const bookkeeping::Failure& failure);

// The file types of every CSV export, in their order.
QList<FileType> csv_file_types();
