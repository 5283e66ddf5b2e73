#pragma once

#include "bookkeeping/ids.h"
#include "books/books.h"
#include "widgets/view_context.h"

#include <QString>

#include <optional>

class QWidget;

// The two book-file buttons of the main window: saving the current book into a book file and
// bringing a file's book into the application. Each asks and tells the user everything itself;
// the main window only switches to the book an open returns.
class BookFileActions {
  public:
    // owner owns the boxes of an open and the progress boxes.
    BookFileActions(QWidget* owner, ViewContext ctx);

    // The book brought in, to be made current; none when nothing changed (cancelled, declined,
    // stopped or failed, each already told).
    std::optional<books::Book> open_book_file();

    // Writes book, named name, into a file the user picks.
    void save_book_file(OptionalBookId book, const QString& name);

  private:
    QWidget* owner_;
    ViewContext ctx_;
};
