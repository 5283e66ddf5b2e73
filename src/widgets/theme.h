#pragma once

#include <QString>

class QApplication;
class QPushButton;
class QWidget;

namespace theme {

// The light appearance with the blue accent: standard buttons blue with a darker hover.
void apply_theme(QApplication& app);

// Style-sheet rules that give the buttons the selector picks their own colours, for a parent that
// styles many alike buttons with one sheet.
QString button_rules(const QString& selector, const QString& color, const QString& hover);

// A button in its own colours ("#1f538d"/"#14375e", "red"/"darkred").
void set_button_colors(QPushButton* button, const QString& color, const QString& hover);

// Fonts are given as pixel sizes, so the layout keeps its proportions on every screen.
void set_font_size(QWidget* widget, int pixel_size, bool bold = false);

}  // namespace theme

class QFrame;

namespace theme {

// A raised panel in the normal panel colour (settings panels, entry cards, side panels).
void style_panel(QFrame* frame);
// The same as style-sheet rules for the frames of that object name.
QString panel_rules(const QString& object_name);

// A frame with no background of its own.
void style_transparent(QFrame* frame);

}  // namespace theme
