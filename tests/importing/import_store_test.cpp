/*
 * Saves and reads back what the import remembers between runs: column layouts keyed by a
 * statement's header, and rules that map a description to an account, both kept per book in a
 * settings file beside the main database. The fixture gives each test a fresh temporary database
 * and collects the damage notices that the store sends through a callback. One test fits a saved
 * layout to new records without touching the file, and another overwrites the file with junk to
 * see it set aside and replaced.
 */
#include "importing/import_store.h"

#include "support/core_fixture.h"

#include <QDir>
#include <QFile>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

namespace {

using importing::AmountColumns;
using importing::ImportRule;
using importing::KnownLayout;
using importing::RememberedLayout;
using testing_support::TempDatabase;

// Serves both as the value to save and as the value to expect, so a field lost on the way to the
// file and back shows up as an inequality.
RememberedLayout card_layout() {
    RememberedLayout r;
    r.layout.first_row = 3;
    r.layout.date_column = 1;
    r.layout.description_columns = {2, 4};
    r.layout.amount_columns = AmountColumns::signed_amount;
    r.layout.amount_column = 5;
    r.layout.positive_is_in = false;
    r.rows_left_at_end = 1;
    r.statement_account = QStringLiteral("201 - 買掛金");
    return r;
}

class ImportStore : public ::testing::Test {
  protected:
    TempDatabase db;
    // Built from db.path(), so db has to stay declared above it: members are initialised in the
    // order of declaration.
    QString path = importing::import_settings_path(db.path());
    std::vector<bookkeeping::Failure> notices;
    // Captures this and appends to notices, so a test can count how often the user would have been
    // told. Passed to the calls that open the settings file.
    importing::DamageNotice notice = [this](const bookkeeping::Failure& f) {
        notices.push_back(f);
    };
    storage::BookKey book{BookId{1}, QStringLiteral("帳簿")};
    storage::BookKey other{BookId{2}, QStringLiteral("別の帳簿")};

    // Finds the renamed copies of a damaged file by their prefix, in the same directory as the
    // database.
    QStringList aside_files() const {
        return QDir(db.dir()).entryList({"imports.db.damaged-*"}, QDir::Files);
    }
};

TEST_F(ImportStore, RemembersLayoutsByHeaderAndRulesPerBook) {
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("imports.db"));
    EXPECT_EQ(QFileInfo(path).dir(), QFileInfo(db.path()).dir());
    ASSERT_TRUE(importing::save_layout(path, book, "日付\t摘要", RememberedLayout{}, notice).ok());
    ASSERT_TRUE(importing::save_layout(path, book, "利用日\t内容", card_layout(), notice).ok());
    ASSERT_TRUE(importing::save_rule(path, book, {" ｶﾞｽ ", "521 - 消耗品費"}, notice).ok());
    ASSERT_TRUE(importing::save_rule(path, book, {"家賃", "525"}, notice).ok());
    // The text is trimmed before it is stored, so this is the same rule as " ｶﾞｽ " above and
    // replaces its account 521 with 501. The 家賃 rule of the other book on the next line must leave
    // this book's 525 alone.
    ASSERT_TRUE(importing::save_rule(path, book, {"ｶﾞｽ", "501"}, notice).ok());
    ASSERT_TRUE(importing::save_rule(path, other, {"家賃", "101"}, notice).ok());

    const auto layouts = importing::list_layouts(path, book, notice);
    ASSERT_TRUE(layouts.ok());
    ASSERT_EQ(layouts->size(), 2u);
    EXPECT_EQ((*layouts)[0].header, QStringLiteral("利用日\t内容")) << "newest first";
    EXPECT_EQ((*layouts)[0].remembered, card_layout());
    EXPECT_EQ((*layouts)[1].remembered, RememberedLayout{});
    EXPECT_TRUE(importing::list_layouts(path, other, notice)->empty());

    const auto rules = importing::list_rules(path, book, notice);
    ASSERT_TRUE(rules.ok());
    EXPECT_EQ(*rules, (std::vector<ImportRule>{{"ｶﾞｽ", "501"}, {"家賃", "525"}}))
        << "a rule of the same text takes the new account";
    EXPECT_TRUE(notices.empty());

    // A lone blank is empty after trimming, so it is refused, as is a layout with an empty header
    // below.
    const auto empty_rule = importing::save_rule(path, book, {" ", "501"}, notice);
    ASSERT_FALSE(empty_rule.ok());
    EXPECT_EQ(empty_rule.failure().text,
              QStringLiteral("ルールにする摘要と相手勘定を入れてください。"));
    EXPECT_FALSE(importing::save_layout(path, book, "", card_layout(), notice).ok());
}

TEST_F(ImportStore, ARememberedLayoutFindsItsHeaderBelowAnotherPreamble) {
    const std::vector<KnownLayout> known{{"利用日\t内容", card_layout()}};
    const std::vector<importing::CsvRecord> records{{1, {"カード明細"}},
                                                    {2, {"会員番号"}},
                                                    {3, {"2024年1月"}},
                                                    {4, {"利用日", "内容"}},
                                                    {5, {"2024/1/5", "書店"}},
                                                    {6, {"2024/1/6", "駅"}},
                                                    {7, {"合計"}}};
    const auto fitted = importing::layout_for(known, records);
    ASSERT_TRUE(fitted.has_value());
    // The saved first_row of 3 gives way to the line after the header that was found, 4 + 1 = 5.
    // One row is left out at the end, so of seven lines the last one read is 6, and the 合計 line
    // stays out.
    EXPECT_EQ(fitted->first.first_row, 5);
    EXPECT_EQ(fitted->first.last_row, 6);
    EXPECT_EQ(fitted->first.amount_column, 5);
    EXPECT_EQ(fitted->second, QStringLiteral("201 - 買掛金"));
    EXPECT_FALSE(importing::layout_for(known, {{1, {"日付", "摘要"}}}).has_value());
}

TEST_F(ImportStore, ADamagedFileIsSetAsideOnceAndAnEmptyOneTakesItsPlace) {
    ASSERT_TRUE(importing::save_rule(path, book, {"家賃", "525"}, notice).ok());
    {
        // The inner scope closes the file, so the bytes are on disk before the store opens it.
        // They replace the whole content and do not start with the SQLite header.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, '\x5A'));
    }
    // Reading is what discovers the damage here. The call still succeeds, with an empty list: the
    // saved rule is gone from the new file and survives only in the renamed one.
    const auto rules = importing::list_rules(path, book, notice);
    ASSERT_TRUE(rules.ok());
    EXPECT_TRUE(rules->empty());
    ASSERT_EQ(aside_files().size(), 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text,
              QStringLiteral("取り込みの設定のファイルが壊れていたため、空のファイルで始めます。"
                             "元のファイルは次の名前で残しました:\n") +
                  QDir(db.dir()).filePath(aside_files()[0]));
    // By now the replacement is a working file, so saving succeeds and the count of notices stays
    // at one.
    ASSERT_TRUE(importing::save_rule(path, book, {"ｶﾞｽ", "501"}, notice).ok());
    EXPECT_EQ(notices.size(), 1u) << "said once";

    // A layout edited by hand into nonsense is left out, not trusted.
    ASSERT_TRUE(importing::save_layout(path, book, "日付", RememberedLayout{}, notice).ok());
    {
        SQLite::Database conn(path.toStdString(), SQLite::OPEN_READWRITE);
        // Still valid JSON, but a row number cannot be negative. There is no WHERE, and the layout
        // saved just above is the only one in the file.
        conn.exec("UPDATE import_layouts SET layout = '{\"first_row\": -4}'");
    }
    EXPECT_TRUE(importing::list_layouts(path, book, notice)->empty());
}

}  // namespace
