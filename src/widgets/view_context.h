#pragma once

#include <QString>

class BookWindows;
class Dialogs;
struct EntryPoints;

// What every view needs besides its book: where the application database is, and how to talk
// to the user. Computed once in main and passed down, so tests point it all at a temporary folder.
struct ViewContext {
    QString db_path;
    Dialogs* dialogs = nullptr;
    // App's: the signal that closes every window kept for the current book. None where a view is
    // built on its own; its windows then live until they are closed.
    BookWindows* book_windows = nullptr;
    // App's: the windows of other subsystems a view offers. None where a view is built on its
    // own; those entry points then do nothing.
    const EntryPoints* entry_points = nullptr;
};
