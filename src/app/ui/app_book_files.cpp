#include "app/ui/app.h"

// Saving the current book to a book file and opening one.
void App::_on_open() {}

void App::_on_save_as() {}
