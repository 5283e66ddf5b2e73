#include "support/ui_scripted_dialogs.h"

#include <gtest/gtest.h>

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
    shown.push_back({owner, name, title, text});
}

bool ScriptedDialogs::ask_yes_no(QWidget* owner, const QString& title, const QString& text,
                                 bool warning_icon) {
    shown.push_back({owner,
                     warning_icon ? QStringLiteral("question-warning") : QStringLiteral("question"),
                     title, text});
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
    shown.push_back({owner, QStringLiteral("open"), title, QString()});
    last_file_types = types;
    if (file_answers.empty()) {
        ADD_FAILURE() << "unscripted open dialog: " << title.toStdString();
        return std::nullopt;
    }
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::save_file(QWidget* owner, const QString& title,
                                                  const QList<FileType>& types,
                                                  const QString& default_extension) {
    shown.push_back({owner, QStringLiteral("save"), title, QString()});
    last_file_types = types;
    last_default_extension = default_extension;
    if (file_answers.empty()) {
        ADD_FAILURE() << "unscripted save dialog: " << title.toStdString();
        return std::nullopt;
    }
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::get_text(QWidget* owner, const QString& title,
                                                 const QString& prompt) {
    shown.push_back({owner, QStringLiteral("text"), title, prompt});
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

QStringList ScriptedDialogs::take() {
    QStringList lines;
    for (const auto& s : shown)
        lines << s.kind + '|' + s.title + '|' + s.text;
    shown.clear();
    return lines;
}
