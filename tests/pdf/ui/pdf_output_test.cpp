#include "bookkeeping/amounts.h"
#include "bookkeeping/date_text.h"
#include "journal/journal_csv.h"
#include "journal/ui/journal_frame.h"
#include "pdf/report_rows.h"
#include "pdf/ui/pdf_document.h"
#include "reports/ui/ledger_frame.h"
#include "reports/ui/ledger_table_model.h"
#include "reports/ui/trial_balance_frame.h"
#include "reports/ui/trial_balance_table_model.h"
#include "statements/ui/statement_pdf_writer.h"
#include "support/core_fixture.h"
#include "support/core_owned_targets.h"
#include "support/ui_pdf_fonts.h"
#include "support/ui_scripted_dialogs.h"
#include "widgets/date_picker.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

using testing_support::BookTest;

namespace {

// poppler-utils reads the files back as an independent reader would.
bool have_poppler() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

#define REQUIRE_POPPLER()                                                                  \
    if (!have_poppler())                                                                   \
    GTEST_SKIP() << "pdftotext, pdffonts and pdfinfo (poppler-utils) are needed; install " \
                    "them with tools/install-deps.sh"

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int page_count(const QString& path) {
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(run(QStringLiteral("pdfinfo"), {path}));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString page_text(const QString& path, int page, bool layout = true) {
    QStringList arguments{QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                          QString::number(page)};
    arguments << (layout ? QStringLiteral("-layout") : QStringLiteral("-raw")) << path
              << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), arguments);
}

// Text as compared: a reader's word spacing is its own guess. The characters themselves must
// come back as written (日 and not the radical ⽇ that a CJK font draws with the same glyph).
QString comparable(const QString& text) {
    QString out = text;
    out.remove(QRegularExpression(QStringLiteral("[ \\t]")));
    return out;
}

// A line of the page that holds these cells from left to right.
bool has_row(const QString& page, const QStringList& cells) {
    for (const QString& raw_line : page.split(QLatin1Char('\n'))) {
        const QString line = comparable(raw_line);
        qsizetype at = 0;
        bool all = true;
        for (const QString& raw_cell : cells) {
            const QString cell = comparable(raw_cell);
            if (cell.isEmpty()) continue;
            at = line.indexOf(cell, at);
            if (at < 0) {
                all = false;
                break;
            }
            at += cell.size();
        }
        if (all) return true;
    }
    return false;
}

// What every page repeats: the title, the header's lines, the table's header row, and the
// page number with the output date.
void expect_page_frame(const QString& path, const QString& title, const QStringList& info,
                       const QStringList& header) {
    const int pages = page_count(path);
    const QString today = bookkeeping::to_date_text(QDate::currentDate());
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const QString text = page_text(path, page);
        EXPECT_TRUE(has_row(text, {title}));
        for (const QString& line : info)
            EXPECT_TRUE(has_row(text, {line})) << line.toStdString();
        EXPECT_TRUE(has_row(text, header));
        EXPECT_TRUE(has_row(text, {QStringLiteral("%1 / %2").arg(page).arg(pages),
                                   QStringLiteral("出力日: ") + today}));
    }
}

QAction* pdf_action(QWidget* view) {
    auto* action = view->findChild<QAction*>(QStringLiteral("pdf_action"));
    EXPECT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("PDFに出力..."));
    EXPECT_EQ(action->shortcut(), QKeySequence(QKeySequence::Print));
    return action;
}

class PdfOutputTest : public BookTest {
  protected:
    QString file(const QString& name) const { return QDir(db.dir()).filePath(name); }

    // Triggers the view's PDF action with the file chosen in the save dialog, and checks the
    // dialog and the success box.
    void export_through(QWidget* view, const QString& path, const QString& dialog_title,
                        const QString& done) {
        dialogs.file_answers.push_back(path);
        pdf_action(view)->trigger();
        const QStringList expected{
            QStringLiteral("save|") + dialog_title + QStringLiteral("|"),
            QStringLiteral("information|成功|") + done + QStringLiteral(":\n") + path};
        EXPECT_EQ(dialogs.take(), expected);
        EXPECT_EQ(dialogs.last_default_extension, QStringLiteral(".pdf"));
        ASSERT_EQ(dialogs.last_file_types.size(), 2);
        EXPECT_EQ(dialogs.last_file_types[0].name, QStringLiteral("PDFファイル"));
        EXPECT_EQ(dialogs.last_file_types[0].pattern, QStringLiteral("*.pdf"));
        EXPECT_EQ(dialogs.last_file_types[1].name, QStringLiteral("すべてのファイル"));
        EXPECT_EQ(dialogs.last_file_types[1].pattern, QStringLiteral("*.*"));
    }

    ScriptedDialogs dialogs;
    ViewContext ctx{db.path(), &dialogs};
};

TEST_F(PdfOutputTest, JournalPagesHoldTheCsvRowsInOrderUnderARepeatedHeader) {
    REQUIRE_POPPLER();
    const QString long_text = QStringLiteral("長い摘要は列の中で折り返して最後まで印刷される") +
                              QStringLiteral("ことを確かめるための文章です。");
    for (int i = 0; i < 120; ++i) {
        const QString date = QDate(2024, 1, 1).addDays(i).toString(Qt::ISODate);
        db.post(book, date, i == 3 ? long_text : QStringLiteral("取引%1").arg(i),
                {{"debit", 101, 1000 + i}, {"credit", 401, 1000 + i}});
    }
    JournalFrame frame(nullptr, book, ctx);
    const QString path = file(QStringLiteral("仕訳帳.pdf"));
    export_through(&frame, path, QStringLiteral("仕訳帳をPDFに出力"),
                   QStringLiteral("仕訳帳をPDFに出力しました"));

    const int pages = page_count(path);
    ASSERT_GE(pages, 3);
    expect_page_frame(
        path, QStringLiteral("仕訳帳"),
        {QStringLiteral("帳簿: テスト帳簿"), QStringLiteral("期間: 2024-01-01 から 2024-04-29")},
        {"仕訳ID", "日付", "摘要", "勘定コード", "勘定科目名", "借方金額", "貸方金額"});
    testing_support::expect_every_font_embedded(path);

    // The lines of the CSV export, each entry's id and date on its first line only: the first
    // lines on the first page, the last on the last.
    const auto csv = journal::read_journal_lines(db.path(), book);
    ASSERT_TRUE(csv.ok());
    const auto row = [&csv](std::size_t i) {
        const auto& line = csv->lines[i];
        const auto& entry = csv->entries[line.entry];
        const auto& account = csv->accounts[line.account];
        const QString amount = bookkeeping::format_grouped(line.amount);
        const bool debit = line.side == bookkeeping::LineSide::debit;
        QStringList cells{QString::number(account.code), account.name, debit ? amount : QString(),
                          debit ? QString() : amount};
        if (i == 0 || csv->lines[i - 1].entry != line.entry)
            cells = QStringList{QString::number(entry.id),
                                QString::fromUtf8(csv->text(entry.entry_date).toByteArray())} +
                    cells;
        return cells;
    };
    const QString first = page_text(path, 1);
    const QString last = page_text(path, pages);
    const std::size_t count = csv->lines.size();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(has_row(first, row(i))) << row(i).join(' ').toStdString();
        EXPECT_TRUE(has_row(last, row(count - 1 - i)))
            << row(count - 1 - i).join(' ').toStdString();
    }
    EXPECT_TRUE(has_row(first, {"取引0", "101", "現金", "1,000"}));
    EXPECT_FALSE(has_row(first, {"2024-01-01", "401"}));
    EXPECT_FALSE(has_row(last, {"取引0", "101"}));
    // The long description wraps inside its column and is printed whole.
    QString raw = comparable(page_text(path, 1, false));
    raw.remove(QLatin1Char('\n'));
    EXPECT_TRUE(raw.contains(comparable(long_text)));
    EXPECT_FALSE(has_row(first, {long_text}));

    // What a page carries to the next, the next brings forward; the last closes with the total.
    const QRegularExpression figures(QStringLiteral("([\\d,]+)\\s+([\\d,]+)\\s*$"));
    const auto sums_after = [&](const QString& text, const QString& label) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (!line.contains(label)) continue;
            const auto match = figures.match(line);
            if (match.hasMatch()) return match.captured(1) + QLatin1Char('|') + match.captured(2);
        }
        return QString();
    };
    for (int page = 1; page < pages; ++page) {
        SCOPED_TRACE(page);
        const QString carried = sums_after(page_text(path, page), QStringLiteral("次頁へ繰越"));
        EXPECT_FALSE(carried.isEmpty());
        EXPECT_EQ(sums_after(page_text(path, page + 1), QStringLiteral("前頁より繰越")), carried);
    }
    std::int64_t total = 0;
    for (int i = 0; i < 120; ++i)
        total += 1000 + i;
    const QString grand = bookkeeping::format_grouped(total);
    EXPECT_EQ(sums_after(last, QStringLiteral("合計")), grand + QLatin1Char('|') + grand);
    EXPECT_FALSE(last.contains(QStringLiteral("次頁へ繰越")));
    EXPECT_FALSE(first.contains(QStringLiteral("前頁より繰越")));
}

TEST_F(PdfOutputTest, LedgerPagesHoldTheShownRowsWithTheBalanceCarriedForward) {
    REQUIRE_POPPLER();
    db.post(book, "2023-12-31", QStringLiteral("開始"),
            {{"debit", 101, 50000}, {"credit", 301, 50000}});
    for (int i = 0; i < 90; ++i) {
        const QString date = QDate(2024, 1, 1).addDays(i).toString(Qt::ISODate);
        db.post(book, date, QStringLiteral("仕入%1").arg(i),
                {{"credit", 101, 100 + i}, {"debit", 501, 100 + i}});
    }
    LedgerFrame frame(nullptr, book, ctx);
    frame.start_date_picker->set_date_text(QStringLiteral("2024-01-01"));
    frame.end_date_picker->set_date_text(QStringLiteral("2024-12-31"));
    frame.show_button->click();
    const QString path = file(QStringLiteral("元帳.pdf"));
    export_through(&frame, path, QStringLiteral("現金 総勘定元帳をPDFに出力"),
                   QStringLiteral("総勘定元帳をPDFに出力しました"));

    const int pages = page_count(path);
    ASSERT_GE(pages, 2);
    expect_page_frame(path, QStringLiteral("総勘定元帳 101 現金"),
                      {QStringLiteral("帳簿: テスト帳簿"), QStringLiteral("勘定科目: 現金"),
                       QStringLiteral("期間: 2024-01-01 から 2024-12-31")},
                      {"日付", "摘要", "借方", "貸方", "残高"});
    testing_support::expect_every_font_embedded(path);

    const auto& model = *frame.ledger_model;
    const auto shown = [&model](int row) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(row, c).data().toString().trimmed();
        return cells;
    };
    const QString first = page_text(path, 1);
    const QString last = page_text(path, pages);
    EXPECT_TRUE(has_row(first, {"前期繰越", "50,000"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(has_row(first, shown(i))) << shown(i).join(' ').toStdString();
        const int from_end = model.rowCount() - 1 - i;
        EXPECT_TRUE(has_row(last, shown(from_end))) << shown(from_end).join(' ').toStdString();
    }
    std::int64_t credit = 0;
    for (int i = 0; i < 90; ++i)
        credit += 100 + i;
    EXPECT_TRUE(has_row(last, {"合計", "0", bookkeeping::format_grouped(credit)}));
    EXPECT_TRUE(has_row(last, {"次期繰越", bookkeeping::format_grouped(50000 - credit)}));
}

TEST_F(PdfOutputTest, TrialBalancePageHoldsTheMadeRows) {
    REQUIRE_POPPLER();
    db.post(book, "2024-01-05", QStringLiteral("開始"),
            {{"debit", 101, 80000}, {"credit", 301, 80000}});
    db.post(book, "2024-02-01", QStringLiteral("売上"),
            {{"debit", 111, 1200}, {"credit", 401, 1200}});
    TrialBalanceFrame frame(nullptr, book, ctx);
    frame.end_date_picker->set_date_text(QStringLiteral("2024-12-31"));
    frame.generate_button->click();
    const QString path = file(QStringLiteral("試算表.pdf"));
    export_through(&frame, path, QStringLiteral("試算表をPDFに出力"),
                   QStringLiteral("試算表をPDFに出力しました"));

    ASSERT_EQ(page_count(path), 1);
    expect_page_frame(path, QStringLiteral("残高試算表"),
                      {QStringLiteral("帳簿: テスト帳簿"), QStringLiteral("2024-12-31 時点")},
                      {"借方残高", "勘定科目", "貸方残高"});
    testing_support::expect_every_font_embedded(path);
    const QString text = page_text(path, 1);
    EXPECT_FALSE(text.contains(QStringLiteral("合計残高試算表")));
    const auto& model = *frame.trial_balance_model;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(r, c).data().toString();
        SCOPED_TRACE(cells.join(' ').toStdString());
        EXPECT_TRUE(has_row(text, cells));
    }
    EXPECT_TRUE(has_row(text, {"81,200", "合計", "81,200"}));
}

// Records whether another connection could write when the success box was shown.
class WriteProbe : public ScriptedDialogs {
  public:
    explicit WriteProbe(QString db_path) : db_path_(std::move(db_path)) {}
    void message(QWidget* owner, MessageKind kind, const QString& title,
                 const QString& text) override {
        if (title == QStringLiteral("成功")) {
            SQLite::Database db(db_path_.toStdString(), SQLite::OPEN_READWRITE);
            could_write = db.tryExec("BEGIN EXCLUSIVE") == SQLITE_OK;
            if (could_write) db.exec("COMMIT");
        }
        ScriptedDialogs::message(owner, kind, title, text);
    }
    std::optional<bool> could_write;

  private:
    QString db_path_;
};

TEST_F(PdfOutputTest, TheJournalsSnapshotEndsBeforeTheSuccessBox) {
    db.post(book, "2024-01-05", QStringLiteral("開始"),
            {{"debit", 101, 80000}, {"credit", 301, 80000}});
    WriteProbe probe(db.path());
    const ViewContext probed{db.path(), &probe};
    JournalFrame frame(nullptr, book, probed);
    probe.file_answers.push_back(file(QStringLiteral("仕訳帳.pdf")));
    pdf_action(&frame)->trigger();
    EXPECT_EQ(probe.could_write, true);
    probe.take();
}

// Every printable ASCII character, alone and after Latin letters, kana and kanji, in regular
// and bold type, comes back from the file as it was written.
TEST_F(PdfOutputTest, TextTakenFromTheFileReadsAsWritten) {
    REQUIRE_POPPLER();
    class Characters : public pdf::RowSource {
      public:
        bookkeeping::Status each_row(const std::function<bool(const pdf::Row&)>& visit) override {
            for (const auto style : {pdf::RowStyle::plain, pdf::RowStyle::subtotal}) {
                for (char c = '!'; c <= '~'; ++c) {
                    const QString ch(QLatin1Char{c});
                    pdf::Row row;
                    row.cells = {ch, "ABC-" + ch + "1", "かな" + ch, "漢字" + ch + "9"};
                    row.style = style;
                    if (!visit(row)) return bookkeeping::Done{};
                }
            }
            return bookkeeping::Done{};
        }
    };
    pdf::ReportHeader header;
    header.title = QStringLiteral("No.1234567 INV-2025-0042");
    header.info = {QStringLiteral("Tel 03-1234-5678")};
    header.columns = {{QStringLiteral("A"), 60, pdf::Align::left},
                      {QStringLiteral("B"), 120, pdf::Align::left},
                      {QStringLiteral("C"), 120, pdf::Align::right},
                      {QStringLiteral("D"), 120, pdf::Align::center}};
    Characters rows;
    const QString path = file(QStringLiteral("characters.pdf"));
    ASSERT_TRUE(
        pdf::write_report_pdf(db.path(), path, header, rows, QStringLiteral("2026-12-17")).ok());
    testing_support::expect_every_font_embedded(path);

    QStringList lines;
    for (int page = 1; page <= page_count(path); ++page)
        lines += page_text(path, page).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = comparable(line);
    EXPECT_TRUE(lines.contains(QStringLiteral("No.1234567INV-2025-0042")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Tel03-1234-5678")));
    for (char c = '!'; c <= '~'; ++c) {
        const QString ch(QLatin1Char{c});
        const QString expected = ch + "ABC-" + ch + "1かな" + ch + "漢字" + ch + "9";
        EXPECT_EQ(lines.count(expected), 2) << expected.toStdString();
    }
}

TEST_F(PdfOutputTest, NothingShownOrMadeIsNothingToPrint) {
    LedgerFrame ledger(nullptr, book, ctx);
    pdf_action(&ledger)->trigger();
    TrialBalanceFrame balance(nullptr, book, ctx);
    pdf_action(&balance)->trigger();
    JournalFrame journal(nullptr, std::nullopt, ctx);
    journal.findChild<QShortcut*>(QStringLiteral("pdf_shortcut"))->activated();
    EXPECT_EQ(
        dialogs.take(),
        (QStringList{"warning|エクスポートエラー|PDFに出力する元帳がありません。「表示」で"
                     "元帳を表示してから出力してください。",
                     "warning|エクスポートエラー|PDFに出力する試算表がありません。「作成」で"
                     "試算表を作成してから出力してください。",
                     "warning|エクスポートエラー|エクスポートする帳簿が選択されていません。"}));
}

TEST_F(PdfOutputTest, AStoppedOrFailedExportLeavesNoFileAndKeepsTheOldOne) {
    for (int i = 0; i < 200; ++i)
        db.post(book, "2024-03-01", QStringLiteral("取引"),
                {{"debit", 101, 10}, {"credit", 401, 10}});
    auto rows = pdf::JournalRows::open(db.path(), book);
    ASSERT_TRUE(rows.ok());
    struct Case {
        bool existing;
        bool while_counting;  // else while drawing, once the total is known
        const char* why;
    };
    for (const Case c : {Case{false, true, "stopped while counting pages"},
                         Case{false, false, "stopped while drawing"},
                         Case{true, false, "an earlier file of that name is kept"}}) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("out.pdf"));
        if (c.existing) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("earlier");
        }
        const auto outcome = pdf::write_report_pdf(db.path(), path, (*rows)->header(), **rows,
                                                   QStringLiteral("2024-12-31"),
                                                   [&c](std::int64_t, std::int64_t total) {
                                                       return c.while_counting ? false : total == 0;
                                                   });
        ASSERT_TRUE(outcome.ok());
        EXPECT_EQ(*outcome, pdf::Outcome::stopped);
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, c.existing ? QStringList{"out.pdf"} : QStringList{});
        if (c.existing) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), QByteArray("earlier"));
        }
    }

    JournalFrame frame(nullptr, book, ctx);
    const QString nowhere = file(QStringLiteral("no-such-folder/仕訳帳.pdf"));
    dialogs.file_answers.push_back(nowhere);
    pdf_action(&frame)->trigger();
    const QStringList shown = dialogs.take();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(
        QStringLiteral("error|エクスポートエラー|PDFファイルの書き込み中にエラーが発生しました: ")))
        << shown[1].toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));

    dialogs.file_answers.push_back(db.path());
    pdf_action(&frame)->trigger();
    EXPECT_EQ(dialogs.take().value(1),
              QStringLiteral("error|エクスポートエラー|PDFファイルの書き込み中にエラーが発生しまし"
                             "た: アプリのデータベースには保存できません"));
}

// Both ways to a PDF go through the one writer, which refuses every file the program owns.
TEST_F(PdfOutputTest, EveryWriterRefusesEveryFileTheProgramOwns) {
    struct OneRow : pdf::RowSource {
        bookkeeping::Status each_row(const std::function<bool(const pdf::Row&)>& visit) override {
            pdf::Row row;
            row.cells = {QStringLiteral("a")};
            visit(row);
            return bookkeeping::Done{};
        }
    };
    pdf::ReportHeader header{QStringLiteral("表"), {}, {{QStringLiteral("A"), 100}}};
    statements::StatementPdf statement;
    statement.title = QStringLiteral("損益計算書");
    statement.tables.push_back({header.columns, {}});
    statement.tables[0].rows.emplace_back().cells = {QStringLiteral("売上")};
    const struct {
        const char* name;
        std::function<bookkeeping::Result<pdf::Outcome>(const QString&)> write;
    } writers[] = {
        {"report",
         [&](const QString& path) {
             OneRow rows;
             return pdf::write_report_pdf(db.path(), path, header, rows,
                                          QStringLiteral("2026-12-18"));
         }},
        {"statement",
         [&](const QString& path) {
             return statements::write_statement_pdf(db.path(), path, statement,
                                                    QStringLiteral("2026-12-18"));
         }},
    };
    const auto targets = testing_support::owned_file_targets(db.path());
    const auto before = testing_support::files_under(db.dir());
    for (const auto& w : writers) {
        for (const auto& t : targets) {
            SCOPED_TRACE(std::string(w.name) + ": " + t.why);
            const auto written = w.write(t.path);
            if (t.refusal.isEmpty()) {
                EXPECT_TRUE(written.ok());
                EXPECT_TRUE(QFile::remove(t.path));
            } else {
                ASSERT_FALSE(written.ok());
                EXPECT_EQ(
                    written.failure().text,
                    QStringLiteral("PDFファイルの書き込み中にエラーが発生しました: ") + t.refusal);
            }
            EXPECT_EQ(testing_support::files_under(db.dir()), before);
        }
    }
}

}  // namespace
