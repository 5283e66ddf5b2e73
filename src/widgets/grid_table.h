#pragma once

#include <QColor>
#include <QList>
#include <QObject>

class QTableView;

namespace grid {

inline const QColor HEADER_BACKGROUND{0xB0, 0xC4, 0xDE};    // #B0C4DE
inline const QColor ROW_TINT{0xF0, 0xF8, 0xFF};             // #F0F8FF
inline const QColor SUBTOTAL_BACKGROUND{0xE0, 0xE0, 0xE0};  // #E0E0E0

// Gives a table the shared grid look: bold centred header on #B0C4DE, 1-pixel gaps, fixed row
// heights with 4 pixels above and below the text (never measured, so a million rows paint at
// once), and columns sized in proportion to their stretch weights. Backgrounds, bold and colour
// come from the model's roles.
void setup_grid_table(QTableView* view, const QList<int>& stretch_weights);

// The row height the grid uses for the view's font.
int grid_row_height(const QTableView* view);

}  // namespace grid
