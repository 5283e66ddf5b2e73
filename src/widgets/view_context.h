#pragma once

#include <QString>

class Dialogs;

// What every view needs besides its book: where the application database is, and how to talk
// to the user. Computed once in main and passed down, so tests point it all at a temporary folder.
struct ViewContext {
    QString db_path;
    Dialogs* dialogs = nullptr;
    // The program paints the first screenful at once and finishes what is not seen yet (the
    // journal's entry count, cards below the fold) straight after; tests keep it all in step.
    bool defer_unseen_work = false;
};
