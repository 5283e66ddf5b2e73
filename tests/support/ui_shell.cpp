/*
 * Points a copied context at the shell's own book_windows before the openers are built from it.
 */
#include "support/ui_shell.h"

namespace {

ViewContext with_book_windows(ViewContext ctx, BookWindows* book_windows) {
    ctx.book_windows = book_windows;
    return ctx;
}

}  // namespace

TestShell::TestShell(const ViewContext& base)
    : openers(with_book_windows(base, &book_windows)), ctx(openers.context()) {}
