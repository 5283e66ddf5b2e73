/*
 * Gives a table view its look and keeps its columns filling the viewport. Setup fixes row heights
 * and header behaviour, then attaches an event filter that shares out the width again whenever the
 * view or its viewport is resized or shown.
 */
#include "widgets/grid_table.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace grid {

namespace {

// Keeps column widths proportional to their weights whenever the viewport changes width.
class StretchWeights : public QObject {
  public:
    // The view is the parent and so deletes this object. Both widgets are watched because the
    // viewport can change width on its own, for instance when the vertical scroll bar appears.
    StretchWeights(QTableView* view, QList<int> weights)
        : QObject(view), view_(view), weights_(std::move(weights)) {
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Show counts too, as header sections exist only once a model is set, which may happen
        // after setup.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) apply();
        // The event is passed on rather than consumed, so the view still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

    void apply() {
        int total = 0;
        for (int w : weights_)
            total += w;
        // Without weights, or with a sum of zero, the widths stay as they are and the division
        // below is never reached.
        if (total <= 0) return;
        const int width = view_->viewport()->width();
        int used = 0;
        for (int i = 0; i < weights_.size(); ++i) {
            // Integer division rounds down, so the last column takes what remains: weights 1, 1, 1
            // in 100 pixels give 33, 33 and 34, with no gap at the right edge.
            const int column_width =
                i + 1 == weights_.size() ? width - used : width * weights_[i] / total;
            view_->horizontalHeader()->resizeSection(i, column_width);
            used += column_width;
        }
    }

  private:
    QTableView* view_;
    QList<int> weights_;
};

}  // namespace

int grid_row_height(const QTableView* view) {
    // The 8 pixels are the 4 above and 4 below the text that the item padding in setup_grid_table
    // uses; change them together.
    return view->fontMetrics().height() + 8;
}

void setup_grid_table(QTableView* view, const QList<int>& stretch_weights) {
    view->setObjectName(view->objectName().isEmpty() ? QStringLiteral("grid_table")
                                                     : view->objectName());
    view->setShowGrid(true);
    view->setGridStyle(Qt::SolidLine);
    view->setWordWrap(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::StrongFocus);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setCornerButtonEnabled(false);
    // Style sheets, not palette roles: the native Windows style may ignore a header's background
    // role.
    view->setStyleSheet(QStringLiteral(
        "QTableView { gridline-color: palette(window); background: transparent; border: none; }"
        "QTableView::item { padding-top: 4px; padding-bottom: 4px; }"
        "QHeaderView::section { background-color: #B0C4DE; color: black; font-weight: bold;"
        " border: none; border-right: 1px solid palette(window);"
        " border-bottom: 1px solid palette(window); padding: 4px; }"));

    auto* vertical = view->verticalHeader();
    vertical->hide();
    vertical->setSectionResizeMode(QHeaderView::Fixed);
    // Lowers the style's own minimum, which could otherwise make rows taller than grid_row_height
    // says.
    vertical->setMinimumSectionSize(1);
    vertical->setDefaultSectionSize(grid_row_height(view));

    auto* horizontal = view->horizontalHeader();
    horizontal->setDefaultAlignment(Qt::AlignCenter);
    // Fixed stops the user dragging columns, while resizeSection still works from code.
    horizontal->setSectionResizeMode(QHeaderView::Fixed);
    horizontal->setHighlightSections(false);
    horizontal->setStretchLastSection(false);
    new StretchWeights(view, stretch_weights);
}

}  // namespace grid
