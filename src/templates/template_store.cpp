/*
 * Keeps entry templates, separated by book, in a side file next to the application database. Work
 * on that file goes through run(), which hands a lambda to storage::run_in_side_file along with
 * TEMPLATES_FILE, the description of the file's layout. Listing, saving, renaming and deleting
 * begin with claim_book, so rows left under a reused book id are gone before anything is read or
 * changed. For this they take a BookKey, id and name together, which book_key reads from the
 * application database; forget_book needs the id alone.
 */
#include "templates/template_store.h"

#include "bookkeeping/account_label.h"
#include "bookkeeping/line_side.h"
#include "storage/database.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace templates {

using bookkeeping::Done;
using bookkeeping::error;
using bookkeeping::Failure;
using bookkeeping::warning;
using journal::DraftLine;
using storage::engine_message;
using storage::utf8;

QString templates_path(const QString& db_path) {
    // Only the folder of db_path counts: /data/a.db gives /data/templates.db.
    return QFileInfo(db_path).dir().filePath(QStringLiteral("templates.db"));
}

// Reads the application database, not the templates file. The name travels with the id because
// claim_book compares it with the name recorded beside the templates. An id with no row is
// reported as a missing book, apart from the database errors caught below.
Result<BookKey> book_key(const QString& db_path, BookId book) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        SQLite::Statement query(db, "SELECT name FROM books WHERE id = ?");
        query.bind(1, raw(book));
        if (!query.executeStep())
            return error(QStringLiteral("エラー"), QStringLiteral("帳簿が見つかりませんでした。"));
        return BookKey{book, storage::text_or_empty(query.getColumn(0))};
    } catch (const std::exception& e) {
        return error(QStringLiteral("データベースエラー"),
                     QStringLiteral("テンプレートの読み込みに失敗しました: ") + engine_message(e));
    }
}

TemplateContent template_from_draft(const journal::EntryDraft& draft,
                                    const QStringList& account_labels) {
    std::map<std::int64_t, QString> label_of;
    // Labels without a readable code are passed over, and emplace keeps the first label when two
    // share a code.
    for (const QString& label : account_labels) {
        const auto code = bookkeeping::parse_label_code(label);
        if (code.ok()) label_of.emplace(code.value, label);
    }
    const auto kept = [&](const std::vector<DraftLine>& lines) {
        std::vector<DraftLine> out;
        for (const DraftLine& line : lines) {
            DraftLine trimmed{line.account.trimmed(), line.amount.trimmed()};
            // A row blank on both sides is dropped; one with only an account or only an amount is
            // kept, so a template may leave the amount open.
            if (trimmed.account.isEmpty() && trimmed.amount.isEmpty()) continue;
            const auto code = bookkeeping::parse_label_code(trimmed.account);
            // What was typed is replaced by the full label of the same code. Text without a code,
            // or with a code that no label has, stays as typed apart from the trimming.
            if (code.ok()) {
                if (const auto found = label_of.find(code.value); found != label_of.end())
                    trimmed.account = found->second;
            }
            out.push_back(trimmed);
        }
        return out;
    };
    return {draft.description, kept(draft.debit_lines), kept(draft.credit_lines)};
}

journal::EntryDraft draft_from_template(const TemplateContent& content, const QString& date_text) {
    // A template stores no date, so the caller supplies the one for the new draft.
    return {date_text, content.description, content.debit_lines, content.credit_lines};
}

namespace {

const QString INPUT_ERROR = QStringLiteral("入力エラー");

// Marks the file as this program's templates file, so that any other file found at the path is
// told apart from a new one.
constexpr int APPLICATION_ID = 0x506C7654;
// Version 2 added template_books.
constexpr int SCHEMA_VERSION = 2;

// The reference from template_lines has no ON DELETE action, so the lines must be deleted before
// their template. UNIQUE holds a name to one template per book, which find_by_name relies on.
// AUTOINCREMENT keeps the id of a deleted template from being given to a later one, so an id still
// held by a caller cannot come to mean another template.
const char* const SCHEMA_SQL =
    "CREATE TABLE entry_templates (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    book_id INTEGER NOT NULL,\n"
    "    name TEXT NOT NULL,\n"
    "    description TEXT NOT NULL,\n"
    "    UNIQUE (book_id, name)\n"
    ");\n"
    "CREATE TABLE template_lines (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    template_id INTEGER NOT NULL REFERENCES entry_templates (id),\n"
    "    side TEXT NOT NULL CHECK (side IN ('debit', 'credit')),\n"
    "    account TEXT NOT NULL,\n"
    "    amount TEXT NOT NULL\n"
    ");\n"
    "CREATE INDEX idx_template_lines_template ON template_lines (template_id);\n";

// The book each id's templates were kept for, by name (see BookKey).
const char* const BOOKS_SQL =
    "CREATE TABLE template_books (\n"
    "    book_id INTEGER PRIMARY KEY,\n"
    "    name TEXT NOT NULL\n"
    ");\n";

// The two functions must lead to the same tables: a new file gets both scripts, while a version 1
// file already has the first script's tables and gets only BOOKS_SQL. A change to the schema needs
// a higher SCHEMA_VERSION, a step in the second function and matching column lists in the queries.
const storage::SideFile TEMPLATES_FILE{
    APPLICATION_ID,
    SCHEMA_VERSION,
    [](SQLite::Database& db) {
        db.exec(SCHEMA_SQL);
        db.exec(BOOKS_SQL);
    },
    [](SQLite::Database& db, int version) {
        // No other version has an upgrade step here, so it is declined before anything is written.
        if (version != 1) return false;
        // The first claim of each id adopts the templates kept under it.
        db.exec(BOOKS_SQL);
        return true;
    },
    {"SELECT id, book_id, name, description FROM entry_templates",
     "SELECT id, template_id, side, account, amount FROM template_lines",
     "SELECT book_id, name FROM template_books"},
    QStringLiteral("テンプレートのファイルを新しく作れませんでした:\n"),
    QStringLiteral("テンプレートのファイルが壊れていて、別の名前に移せませんでした:\n"),
    QStringLiteral("テンプレートのファイルが壊れていたため、空のファイルで始めます。"
                   "元のファイルは次の名前で残しました:\n"),
};

// Runs work in one transaction on the templates file (see storage::run_in_side_file).
template <class T>
Result<T> run(const QString& path, const QString& failure_prefix, const DamageNotice& notice,
              const std::function<Result<T>(SQLite::Database&)>& work) {
    return storage::run_in_side_file<T>(path, TEMPLATES_FILE, failure_prefix, notice, work);
}

// The lines go first, since they are found through their templates' rows: with those rows gone the
// subquery would match nothing and the lines would stay behind.
void remove_templates_of(SQLite::Database& db, BookId book) {
    SQLite::Statement lines(db,
                            "DELETE FROM template_lines WHERE template_id IN "
                            "(SELECT id FROM entry_templates WHERE book_id = ?)");
    lines.bind(1, raw(book));
    lines.exec();
    SQLite::Statement heads(db, "DELETE FROM entry_templates WHERE book_id = ?");
    heads.bind(1, raw(book));
    heads.exec();
}

// Makes the book the owner of the templates under its id. Those kept for a book of another name
// belonged to a book that is gone, whose id the application database has given again: they go.
void claim_book(SQLite::Database& db, const BookKey& book) {
    SQLite::Statement owner(db, "SELECT name FROM template_books WHERE book_id = ?");
    owner.bind(1, raw(book.id));
    const bool known = owner.executeStep();
    // The usual case: the same book has claimed the id before, and nothing is written.
    if (known && storage::text_or_empty(owner.getColumn(0)) == book.name) return;
    // Ends the read before the same table is written. The column must not be read after this,
    // which is why the outcome was put in known.
    owner.reset();
    // An id without an owner row keeps its templates; only a differing name removes them. If id 3
    // is recorded for "A" and "B" claims it, the templates under 3 are deleted and the row becomes
    // (3, "B").
    if (known) remove_templates_of(db, book.id);
    // book_id is the primary key, so REPLACE serves both a first claim and a change of owner.
    SQLite::Statement claim(db,
                            "INSERT OR REPLACE INTO template_books (book_id, name) VALUES (?, ?)");
    claim.bind(1, raw(book.id));
    claim.bind(2, utf8(book.name));
    claim.exec();
}

Failure name_taken(const QString& name) {
    return warning(INPUT_ERROR,
                   QStringLiteral("「%1」という名前のテンプレートは既にあります。").arg(name));
}

// The comparison is SQLite's exact one, as in the UNIQUE constraint, so names differing only in
// case are different templates. Callers pass the name trimmed, the form in which it is stored.
std::optional<TemplateId> find_by_name(SQLite::Database& db, BookId book, const QString& name) {
    SQLite::Statement query(db, "SELECT id FROM entry_templates WHERE book_id = ? AND name = ?");
    query.bind(1, raw(book));
    query.bind(2, utf8(name));
    if (!query.executeStep()) return std::nullopt;
    return TemplateId{query.getColumn(0).getInt64()};
}

// Only adds rows, so a template being overwritten must have its old lines cleared first. Rows go
// in as the vectors hold them, and their rising ids are what list_templates sorts by to give each
// side back in the same order.
void insert_lines(SQLite::Database& db, TemplateId id, const TemplateContent& content) {
    SQLite::Statement insert(
        db, "INSERT INTO template_lines (template_id, side, account, amount) VALUES (?, ?, ?, ?)");
    const auto write_side = [&](const std::vector<DraftLine>& lines, bookkeeping::LineSide side) {
        for (const DraftLine& line : lines) {
            insert.bind(1, raw(id));
            insert.bind(2, bookkeeping::stored_type_text(side));
            insert.bind(3, utf8(line.account));
            insert.bind(4, utf8(line.amount));
            insert.exec();
            // A statement that has run must be reset before new values can be bound for the next
            // line.
            insert.reset();
        }
    };
    write_side(content.debit_lines, bookkeeping::LineSide::debit);
    write_side(content.credit_lines, bookkeeping::LineSide::credit);
}

// Expects a trimmed name, since a name of spaces alone would pass.
bookkeeping::Status check_name(const QString& name) {
    if (name.isEmpty())
        return warning(INPUT_ERROR, QStringLiteral("テンプレート名を入力してください。"));
    return Done{};
}

}  // namespace

// A description or a single line on either side is enough; only a template with none of these is
// turned down.
Status check_template_content(const TemplateContent& content) {
    if (content.description.isEmpty() && content.debit_lines.empty() &&
        content.credit_lines.empty()) {
        return warning(INPUT_ERROR,
                       QStringLiteral("テンプレートにする摘要か明細を入力してください。"));
    }
    return Done{};
}

Result<std::vector<EntryTemplate>> list_templates(const QString& path, const BookKey& book,
                                                  const DamageNotice& notice) {
    return run<std::vector<EntryTemplate>>(
        path, QStringLiteral("テンプレートの読み込みに失敗しました: "), notice,
        [&book](SQLite::Database& db) -> Result<std::vector<EntryTemplate>> {
            // Even listing may write: the claim can record the book as owner or delete the
            // templates of an earlier one.
            claim_book(db, book);
            std::vector<EntryTemplate> list;
            // Maps a template's id to its position in list. Templates come sorted by name, so ids
            // 7 and 4 may give 7 -> 0 and 4 -> 1. Positions stay right while list grows, where
            // pointers to its elements would not.
            std::map<std::int64_t, std::size_t> index;
            SQLite::Statement heads(db,
                                    "SELECT id, name, description FROM entry_templates "
                                    "WHERE book_id = ? ORDER BY name, id");
            heads.bind(1, raw(book.id));
            while (heads.executeStep()) {
                const std::int64_t id = heads.getColumn(0).getInt64();
                index[id] = list.size();
                list.push_back({TemplateId{id},
                                storage::text_or_empty(heads.getColumn(1)),
                                {storage::text_or_empty(heads.getColumn(2)), {}, {}}});
            }
            // Lines are read apart from their templates, so that a template with only a
            // description is still listed, with both sides empty.
            SQLite::Statement lines(db,
                                    "SELECT l.template_id, l.side, l.account, l.amount "
                                    "FROM template_lines l JOIN entry_templates t "
                                    "ON t.id = l.template_id WHERE t.book_id = ? ORDER BY l.id");
            lines.bind(1, raw(book.id));
            while (lines.executeStep()) {
                const auto found = index.find(lines.getColumn(0).getInt64());
                if (found == index.end()) continue;
                // The reference holds because list no longer grows at this point.
                TemplateContent& content = list[found->second].content;
                const bookkeeping::LineSide side =
                    bookkeeping::side_of(storage::bytes_of(lines.getColumn(1)));
                const DraftLine line{storage::text_or_empty(lines.getColumn(2)),
                                     storage::text_or_empty(lines.getColumn(3))};
                // A line whose side reads as neither debit nor credit is left out.
                if (side == bookkeeping::LineSide::debit) {
                    content.debit_lines.push_back(line);
                } else if (side == bookkeeping::LineSide::credit) {
                    content.credit_lines.push_back(line);
                }
            }
            return list;
        });
}

Result<TemplateId> save_template(const QString& path, const BookKey& book, const QString& name,
                                 const TemplateContent& content, IfNameTaken if_taken,
                                 const DamageNotice& notice) {
    const QString trimmed = name.trimmed();
    // Name and content are checked before run(), so input that is turned down never opens the
    // file.
    if (const auto named = check_name(trimmed); !named) return named.failure();
    if (const auto filled = check_template_content(content); !filled) return filled.failure();
    return run<TemplateId>(
        path, QStringLiteral("テンプレートの保存に失敗しました: "), notice,
        [&](SQLite::Database& db) -> Result<TemplateId> {
            claim_book(db, book);
            std::optional<TemplateId> id = find_by_name(db, book.id, trimmed);
            // Only a name already held in this book can be refused; otherwise if_taken has no
            // effect.
            if (id && if_taken == IfNameTaken::refuse) return name_taken(trimmed);
            if (id) {
                // Overwriting keeps the template's id and name. The description is updated in
                // place, and the old lines are deleted in full because the new ones may differ in
                // number.
                SQLite::Statement update(db,
                                         "UPDATE entry_templates SET description = ? WHERE id = ?");
                update.bind(1, utf8(content.description));
                update.bind(2, raw(*id));
                update.exec();
                SQLite::Statement clear(db, "DELETE FROM template_lines WHERE template_id = ?");
                clear.bind(1, raw(*id));
                clear.exec();
            } else {
                SQLite::Statement insert(
                    db,
                    "INSERT INTO entry_templates (book_id, name, description) VALUES (?, ?, ?)");
                insert.bind(1, raw(book.id));
                insert.bind(2, utf8(trimmed));
                insert.bind(3, utf8(content.description));
                insert.exec();
                // Must be read before insert_lines, whose own inserts would change the last row
                // id.
                id = TemplateId{db.getLastInsertRowid()};
            }
            insert_lines(db, *id, content);
            return *id;
        });
}

Status rename_template(const QString& path, const BookKey& book, TemplateId id,
                       const QString& new_name, const DamageNotice& notice) {
    const QString trimmed = new_name.trimmed();
    if (const auto named = check_name(trimmed); !named) return named.failure();
    return run<Done>(
        path, QStringLiteral("テンプレートの名前の変更に失敗しました: "), notice,
        [&](SQLite::Database& db) -> Status {
            claim_book(db, book);
            const auto holder = find_by_name(db, book.id, trimmed);
            // The holder may be the template itself, when the name is unchanged; that passes as a
            // rename. Looking first gives the user the name-taken warning, where the update alone
            // would fail on the UNIQUE constraint.
            if (holder && *holder != id) return name_taken(trimmed);
            SQLite::Statement update(
                db, "UPDATE entry_templates SET name = ? WHERE id = ? AND book_id = ?");
            update.bind(1, utf8(trimmed));
            update.bind(2, raw(id));
            update.bind(3, raw(book.id));
            // exec gives the number of rows matched. Zero means that the id is gone, perhaps
            // removed by the claim above, or belongs to another book.
            if (update.exec() == 0) {
                return error(QStringLiteral("エラー"),
                             QStringLiteral("このテンプレートは見つかりませんでした。"));
            }
            return Done{};
        });
}

Status delete_template(const QString& path, const BookKey& book, TemplateId id,
                       const DamageNotice& notice) {
    return run<Done>(path, QStringLiteral("テンプレートの削除に失敗しました: "), notice,
                     [&](SQLite::Database& db) -> Status {
                         claim_book(db, book);
                         // The subquery limits the deletion to this book, so an id from another
                         // book leaves that book's lines alone. It also needs the template's row,
                         // so this must run before the row is deleted.
                         SQLite::Statement lines(
                             db,
                             "DELETE FROM template_lines WHERE template_id = ? AND template_id IN "
                             "(SELECT id FROM entry_templates WHERE book_id = ?)");
                         lines.bind(1, raw(id));
                         lines.bind(2, raw(book.id));
                         lines.exec();
                         SQLite::Statement head(
                             db, "DELETE FROM entry_templates WHERE id = ? AND book_id = ?");
                         head.bind(1, raw(id));
                         head.bind(2, raw(book.id));
                         head.exec();
                         // An id that matches nothing counts as done, unlike in rename_template:
                         // the template is absent either way.
                         return Done{};
                     });
}

Status forget_book(const QString& path, BookId book, const DamageNotice& notice) {
    // Without a templates file there is nothing to forget.
    if (!QFileInfo::exists(path)) return Done{};
    const auto forgotten =
        run<Done>(path, QStringLiteral("テンプレートの削除に失敗しました: "), notice,
                  [book](SQLite::Database& db) -> Status {
                      // There is no claim first: whatever name is recorded, everything under the
                      // id goes.
                      remove_templates_of(db, book);
                      // With the owner row gone too, the next book to get this id makes a first
                      // claim and finds no templates.
                      SQLite::Statement owner(db, "DELETE FROM template_books WHERE book_id = ?");
                      owner.bind(1, raw(book));
                      owner.exec();
                      return Done{};
                  });
    if (!forgotten) return storage::db_diagnostic(forgotten.failure().text);
    return Done{};
}

}  // namespace templates
