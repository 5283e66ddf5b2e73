#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "journal/entry_draft.h"
#include "storage/side_file.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// Entry templates: named descriptions and lines of a book, kept in a file of their own beside the
// application database, so that the application database and book files stay as they are.
namespace templates {

using bookkeeping::Result;
using bookkeeping::Status;

enum class TemplateId : std::int64_t {};

// The templates file beside the application database at db_path.
QString templates_path(const QString& db_path);

// A book as its templates know it (see storage::BookKey).
using storage::BookKey;

// The book's key as the application database at db_path has it now. Failures: "エラー" for a
// book that is not there, "データベースエラー".
Result<BookKey> book_key(const QString& db_path, BookId book);

// An entry without its date. Lines keep the editor's texts: an account that has since left the
// book fills the editor as stored, and saving the entry then says which line it is.
struct TemplateContent {
    QString description;
    std::vector<journal::DraftLine> debit_lines;
    std::vector<journal::DraftLine> credit_lines;
};

struct EntryTemplate {
    TemplateId id;
    QString name;
    TemplateContent content;
};

// The editor's content as a template: the description, and each line's texts trimmed, lines with
// neither an account nor an amount left out. An account typed as its code alone, or under an old
// name, is stored as its label in account_labels (the book's), as saving would read it.
TemplateContent template_from_draft(const journal::EntryDraft& draft,
                                    const QStringList& account_labels);

// Refuses content with no description and no line: "入力エラー".
Status check_template_content(const TemplateContent& content);

// The editor's content from a template, dated date_text.
journal::EntryDraft draft_from_template(const TemplateContent& content, const QString& date_text);

using storage::DamageNotice;

// Every operation opens the file for itself, makes it when it is missing, and commits once. The
// templates under the book's id that were kept for another book of that id (one with another
// name) are removed first, in the same transaction, and never shown.

// The book's templates by name. Failure: "データベースエラー".
Result<std::vector<EntryTemplate>> list_templates(const QString& path, const BookKey& book,
                                                  const DamageNotice& notice);

enum class IfNameTaken { refuse, replace };

// Stores content under name (trimmed) for the book; a template of that name is refused or has its
// content replaced, keeping its id. Failures: "入力エラー" for no name, no content or a name
// taken, "データベースエラー".
Result<TemplateId> save_template(const QString& path, const BookKey& book, const QString& name,
                                 const TemplateContent& content, IfNameTaken if_taken,
                                 const DamageNotice& notice);

// Failures: "入力エラー" for no name or a name taken by another template of the book, "エラー"
// when the template is gone, "データベースエラー".
Status rename_template(const QString& path, const BookKey& book, TemplateId id,
                       const QString& new_name, const DamageNotice& notice);

// Deletes the template and its lines; one already gone is no failure. Failure:
// "データベースエラー".
Status delete_template(const QString& path, const BookKey& book, TemplateId id,
                       const DamageNotice& notice);

// Removes every template kept under the book id, for a book deleted or just made (whatever its id
// held before belonged to another book). A missing file stays missing. Failure: a "DBエラー: ..."
// diagnostic, since the change to the books it follows stands either way.
Status forget_book(const QString& path, BookId book, const DamageNotice& notice);

}  // namespace templates
