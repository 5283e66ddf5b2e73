#pragma once

#include "widgets/dialogs.h"

#include <QDir>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace bench_support {

// Where generated books are cached between runs (PLOVANE_BENCH_DIR, else $TMPDIR/plovane-bench).
inline QString cache_dir() {
    const QString dir = qEnvironmentVariable("PLOVANE_BENCH_DIR");
    return dir.isEmpty() ? QDir::temp().filePath(QStringLiteral("plovane-bench")) : dir;
}

// Answers nothing and shows nothing; a benchmark that should never see a message box can ask
// for one to throw instead, so a failure cannot pass for a fast run.
class SilentDialogs : public Dialogs {
  public:
    explicit SilentDialogs(bool throw_on_message = false) : throw_on_message_(throw_on_message) {}
    void message(QWidget*, MessageKind, const QString&, const QString& text) override {
        if (throw_on_message_) throw std::runtime_error(text.toStdString());
    }
    bool ask_yes_no(QWidget*, const QString&, const QString&, bool) override { return false; }
    std::optional<QString> open_file(QWidget*, const QString&, const QList<FileType>&) override {
        return std::nullopt;
    }
    std::optional<QString> save_file(QWidget*, const QString&, const QList<FileType>&,
                                     const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> get_text(QWidget*, const QString&, const QString&,
                                    const QString&) override {
        return std::nullopt;
    }
    void diagnostic(const QString&) override {}
    void run_busy(QWidget*, const QString&, Stoppable,
                  const std::function<void(BusyProgress&)>& work) override {
        struct GoOn : BusyProgress {
            bool advance(std::int64_t, std::int64_t) override { return true; }
            bool ask_aside(const std::function<bool()>& ask) override { return ask(); }
        } progress;
        work(progress);
    }

  private:
    bool throw_on_message_;
};

}  // namespace bench_support
