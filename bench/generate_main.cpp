/*
 * Turns the command line into one generator run: it initializes the database at DB_PATH, fills it
 * through generate_book, and reports a failure on stderr with exit status 1, or 2 when the path is
 * missing.
 */
#include "generator.h"

#include "storage/database.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

// plovane_generate DB_PATH [ENTRIES] [SEED]: writes one generated book into a new database.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fputs("usage: plovane_generate DB_PATH [ENTRIES] [SEED]\n", stderr);
        return 2;
    }
    bench_support::GeneratorOptions options;
    if (args.size() > 2) options.entries = args[2].toLongLong();
    if (args.size() > 3) options.seed = args[3].toULongLong();
    try {
        // The tables must exist before generate_book runs, because it only inserts rows.
        const auto status = storage::try_initialize_database(args[1]);
        if (!status) throw std::runtime_error(status.failure().text.toStdString());
        generate_book(args[1], options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plovane_generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
