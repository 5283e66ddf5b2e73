#pragma once

#include <QString>

class QApplication;
class QPushButton;
class QWidget;

namespace theme {

// The light appearance with the blue accent: standard buttons blue with a darker hover.
void apply_theme(QApplication& app);

// A button in its own colours ("#1f538d"/"#14375e", "red"/"darkred").
void set_button_colors(QPushButton* button, const QString& color, const QString& hover);

// Fonts are given as pixel sizes, so the layout keeps its proportions on every screen.
void set_font_size(QWidget* widget, int pixel_size, bool bold = false);

}  // namespace theme

class QFrame;

namespace theme {

// A raised panel in the normal panel colour (settings panels, entry cards, side panels).
void style_panel(QFrame* frame);

// A frame with no background of its own.
void style_transparent(QFrame* frame);

}  // namespace theme
