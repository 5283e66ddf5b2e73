#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Every window kept for the current book listens here: when the book changes under it (another
// book chosen, the book deleted, a snapshot restored, a book file opened over it), what it shows
// is gone, and it goes too. App owns the one instance and hands it down in ViewContext.
class BookWindows : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Ties window to the current book: it is deleted at the next book_changed, without the
    // questions its closing may ask.
    void keep(QWidget* window);

  Q_SIGNALS:
    void book_changed();
    // The book's journal changed through one of the program's own windows (an entry saved,
    // deleted or imported), so that every window listing entries reads them again.
    void journal_changed();
};

// Shows the window, brings it to the front and gives it the focus.
void bring_to_front(QWidget* window);

// The one window of a kind: open() brings the window held to the front, or else make() builds one
// (with its modality) and it is shown and held, tied to book_windows when given (a window kept
// for a book). make may return null after telling the user why nothing opens.
template <class Window>
class WindowSlot : public QPointer<Window> {
  public:
    using QPointer<Window>::QPointer;
    using QPointer<Window>::operator=;

    // True when a new window was made.
    template <class Make>
    bool open(BookWindows* book_windows, Make&& make) {
        if (*this) {
            bring_to_front(this->data());
            return false;
        }
        Window* made = make();
        if (!made) return false;
        QPointer<Window>::operator=(made);
        if (book_windows) book_windows->keep(made);
        made->show();
        return true;
    }
};
