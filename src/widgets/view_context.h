#pragma once

#include <QString>

class Dialogs;

// What every view needs besides its book: where the application database is, and how to talk
// to the user. Computed once in main and passed down, so tests point it all at a temporary folder.
struct ViewContext {
    QString db_path;
    Dialogs* dialogs = nullptr;
};
