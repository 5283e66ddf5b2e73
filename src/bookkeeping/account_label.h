#pragma once

#include "bookkeeping/whole_number.h"

#include <QString>

#include <cstdint>

namespace bookkeeping {

// "{code} - {name}", as every account selector shows an account.
QString account_label(std::int64_t code, const QString& name);

// The code part of a label: the text before the first " - " (all of it when there is none), read
// with the whole-number rule. The name part is ignored, so a bare code finds its account.
WholeNumber parse_label_code(const QString& label);

}  // namespace bookkeeping
