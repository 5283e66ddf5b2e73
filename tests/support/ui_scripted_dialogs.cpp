/*
 * Stands in for the dialog boxes in tests: each box is written to shown by record, and questions
 * take their reply from the front of a queue the test filled beforehand. Yes/no, file and text
 * replies have separate queues, with open and save sharing one, so order matters within a queue
 * but not between them. An empty queue fails the test and replies as a user who declines, with
 * false or nullopt, so the code under test can run on. Two depth counters let record tell a box
 * shown over running work from one asked aside.
 */
#include "support/ui_scripted_dialogs.h"

#include <gtest/gtest.h>

// Uses EXPECT throughout, so leftovers in several queues are reported together.
ScriptedDialogs::~ScriptedDialogs() {
    EXPECT_TRUE(yes_no_answers.empty())
        << yes_no_answers.size() << " scripted yes/no answer(s) never asked for";
    EXPECT_TRUE(file_answers.empty())
        << file_answers.size() << " scripted file answer(s) never asked for";
    EXPECT_TRUE(text_answers.empty())
        << text_answers.size() << " scripted text answer(s) never asked for";
}

void ScriptedDialogs::message(QWidget* owner, MessageKind kind, const QString& title,
                              const QString& text) {
    const QString name = kind == MessageKind::information ? QStringLiteral("information")
                         : kind == MessageKind::warning   ? QStringLiteral("warning")
                                                          : QStringLiteral("error");
    record(owner, name, title, text);
}

bool ScriptedDialogs::ask_yes_no(QWidget* owner, const QString& title, const QString& text,
                                 bool warning_icon) {
    // Recorded before the queue is looked at, so an unscripted question still shows up in take.
    record(owner, warning_icon ? QStringLiteral("question-warning") : QStringLiteral("question"),
           title, text);
    if (yes_no_answers.empty()) {
        ADD_FAILURE() << "unscripted question: " << title.toStdString() << " / "
                      << text.toStdString();
        return false;
    }
    const bool answer = yes_no_answers.front();
    yes_no_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::open_file(QWidget* owner, const QString& title,
                                                  const QList<FileType>& types) {
    record(owner, QStringLiteral("open"), title, QString());
    last_file_types = types;
    if (file_answers.empty()) {
        ADD_FAILURE() << "unscripted open dialog: " << title.toStdString();
        return std::nullopt;
    }
    // May itself be nullopt, which scripts a cancelled dialog; that differs from an empty queue,
    // which is a failure.
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::save_file(QWidget* owner, const QString& title,
                                                  const QList<FileType>& types,
                                                  const QString& default_extension,
                                                  const QString& proposed_name) {
    record(owner, QStringLiteral("save"), title, QString());
    last_file_types = types;
    last_default_extension = default_extension;
    last_proposed_name = proposed_name;
    if (file_answers.empty()) {
        ADD_FAILURE() << "unscripted save dialog: " << title.toStdString();
        return std::nullopt;
    }
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::get_text(QWidget* owner, const QString& title,
                                                 const QString& prompt,
                                                 const QString& initial_text) {
    record(owner, QStringLiteral("text"), title, prompt);
    // Kept apart from shown, so take does not clear it and the texts add up over the whole test.
    text_initials << initial_text;
    if (text_answers.empty()) {
        ADD_FAILURE() << "unscripted text input: " << title.toStdString();
        return std::nullopt;
    }
    auto answer = text_answers.front();
    text_answers.pop_front();
    return answer;
}

void ScriptedDialogs::diagnostic(const QString& line) {
    diagnostics << line;
}

void ScriptedDialogs::run_busy(QWidget*, const QString& label, Stoppable,
                               const std::function<void(BusyProgress&)>& work) {
    busy_labels << label;
    // Holds a reference to the depth counter because a local struct has no access to the dialog
    // object's members by itself.
    struct Scripted : BusyProgress {
        int& aside_depth;
        explicit Scripted(int& depth) : aside_depth(depth) {}
        bool advance(std::int64_t, std::int64_t) override { return true; }
        bool ask_aside(const std::function<bool()>& ask) override {
            ++aside_depth;
            const bool yes = ask();
            --aside_depth;
            return yes;
        }
    } progress(aside_depth_);
    // Raised around the call rather than set to 1, so work that starts further work stays counted.
    ++busy_depth_;
    work(progress);
    --busy_depth_;
}

void ScriptedDialogs::record(QWidget* owner, const QString& kind, const QString& title,
                             const QString& text) {
    // During work the depths are 1 and 0, so a box fails; inside ask_aside they are 1 and 1, so it
    // passes. Work begun inside an aside makes them 2 and 1, and a box there fails again.
    if (busy_depth_ > aside_depth_) {
        ADD_FAILURE() << kind.toStdString()
                      << " box shown over a progress box: " << title.toStdString();
    }
    shown.push_back({owner, kind, title, text});
}

QStringList ScriptedDialogs::take() {
    QStringList lines;
    for (const auto& s : shown)
        lines << s.kind + '|' + s.title + '|' + s.text;
    shown.clear();
    return lines;
}
