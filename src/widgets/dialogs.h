#pragma once

#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

class QWidget;

enum class MessageKind { information, warning, error };

struct FileType {
    QString name;
    QString pattern;
};

// What long work sees of the box that shows it.
class BusyProgress {
  public:
    virtual ~BusyProgress() = default;
    // Reports how far the work is (total 0 while not known) and lets the windows repaint; false
    // once the user asked to stop.
    virtual bool advance(std::int64_t done, std::int64_t total) = 0;
    // Runs ask, a question put halfway through the work, with the box out of the way. The box
    // comes back only on true: after false the work ends.
    virtual bool ask_aside(const std::function<bool()>& ask) = 0;
};

// Whether long work offers 中止.
enum class Stoppable { no, yes };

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
    // proposed_name, when not empty, is the file name the dialog offers, in the folder last saved
    // to; without one the dialog offers nothing.
    virtual std::optional<QString> save_file(QWidget* owner, const QString& title,
                                             const QList<FileType>& types,
                                             const QString& default_extension,
                                             const QString& proposed_name) = 0;
    std::optional<QString> save_file(QWidget* owner, const QString& title,
                                     const QList<FileType>& types,
                                     const QString& default_extension) {
        return save_file(owner, title, types, default_extension, QString());
    }
    // The typed text, or none when cancelled. The field starts with initial_text, selected; the
    // prompt is shown as plain text.
    virtual std::optional<QString> get_text(QWidget* owner, const QString& title,
                                            const QString& prompt,
                                            const QString& initial_text = QString()) = 0;
    // A diagnostic line on standard output.
    virtual void diagnostic(const QString& line) = 0;
    // Runs work with a progress box labelled label, owned by owner, and returns when it ends.
    // The box keeps every user action away from the program's windows while work runs, so work
    // may hold a write transaction across its progress reports.
    virtual void run_busy(QWidget* owner, const QString& label, Stoppable stoppable,
                          const std::function<void(BusyProgress&)>& work) = 0;
};

// Runs work behind a progress box and hands back what it returned: none only where the dialogs
// did not run it. Work takes the box's progress as a bookkeeping::Progress, or the box itself
// when it must put a question halfway through.
template <typename Work>
auto run_busy_for(Dialogs& dialogs, QWidget* owner, const QString& label, Stoppable stoppable,
                  Work&& work) {
    if constexpr (std::is_invocable_v<Work&, BusyProgress&>) {
        std::optional<std::invoke_result_t<Work&, BusyProgress&>> result;
        dialogs.run_busy(owner, label, stoppable,
                         [&](BusyProgress& box) { result.emplace(work(box)); });
        return result;
    } else {
        std::optional<std::invoke_result_t<Work&, const bookkeeping::Progress&>> result;
        dialogs.run_busy(owner, label, stoppable, [&](BusyProgress& box) {
            const bookkeeping::Progress progress = [&box](std::int64_t done, std::int64_t total) {
                return box.advance(done, total);
            };
            result.emplace(work(progress));
        });
        return result;
    }
}

// Shows a core failure where it belongs: a warning or error box owned by owner, or a line on
// standard output.
void report(Dialogs& dialogs, QWidget* owner, const bookkeeping::Failure& failure);

// The file types of every CSV export, in their order.
QList<FileType> csv_file_types();
