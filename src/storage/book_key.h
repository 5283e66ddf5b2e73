#pragma once

#include "bookkeeping/ids.h"

#include <QString>

namespace storage {

// A book as a side file knows it. The id alone does not do: a restore takes the application
// database's id counter back, so a book made afterwards can get the id of one a side file still
// remembers. The name, which a book keeps for its life and no other book has at the same time,
// tells them apart.
struct BookKey {
    BookId id;
    QString name;
    friend bool operator==(const BookKey&, const BookKey&) = default;
};

}  // namespace storage
