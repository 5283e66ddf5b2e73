#pragma once

#include "bookkeeping/result.h"
#include "pdf/ui/pdf_document.h"

#include <QString>

#include <functional>

class QWidget;

namespace pdf {

using PdfWork = std::function<bookkeeping::Result<Outcome>(const Progress&)>;

// Runs an export while a progress box with a 中止 button stands over owner; the one place the
// exports show progress, so another way of showing it changes only this.
bookkeeping::Result<Outcome> run_with_progress(QWidget* owner, const QString& label,
                                               const PdfWork& work);

}  // namespace pdf
