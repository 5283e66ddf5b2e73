/*
 * Runs a PDF export under a busy box, passing its progress to the box's callback, and hides the
 * box before returning the outcome.
 */
#include "pdf/ui/pdf_progress.h"

#include "widgets/busy_box.h"

namespace pdf {

bookkeeping::Result<Outcome> run_with_progress(QWidget* owner, const QString& label,
                                               const PdfWork& work) {
    BusyBox busy(owner, label, true);
    const auto callback = busy.callback();
    auto outcome =
        work([&callback](std::int64_t done, std::int64_t total) { return callback(done, total); });
    busy.hide();
    return outcome;
}

}  // namespace pdf
