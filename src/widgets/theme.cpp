/*
 * Sets the application's colours and offers helpers that restyle single widgets. apply_theme
 * installs a palette and a button sheet for the whole program; set_button_colors and style_panel
 * then override it with a sheet on the widget itself, which Qt ranks above the application's. The
 * button and panel rules are also available as plain text for parents that style many children.
 */
#include "widgets/theme.h"

#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QStyleFactory>

namespace theme {

namespace {
const QString BLUE = QStringLiteral("#3B8ED0");
const QString BLUE_HOVER = QStringLiteral("#36719F");

}  // namespace

// The selector is repeated before each state, so it must be a single selector: with "A, B" the
// :hover would bind to B alone. The three values are filled in together, so a percent sign inside
// one is not taken for a place marker.
QString button_rules(const QString& selector, const QString& color, const QString& hover) {
    return QStringLiteral(
               "%1 { background-color: %2; color: white; border: none; border-radius: 6px;"
               " padding: 5px 2px; min-height: 18px; }"
               "%1:hover { background-color: %3; }"
               "%1:focus { border: 2px solid #14375e; }"
               "%1:disabled { background-color: #9fb8cc; color: #e8eef3; }")
        .arg(selector, color, hover);
}

void apply_theme(QApplication& app) {
    // Fusion draws from the palette on every platform, whereas native styles may ignore parts of
    // it and the colours below.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xEB, 0xEB, 0xEB));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, QColor(0xE0, 0xE0, 0xE0));
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(BLUE));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x44, 0x44, 0x44));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    app.setPalette(palette);
    app.setStyleSheet(button_rules(QStringLiteral("QPushButton"), BLUE, BLUE_HOVER));
}

void set_button_colors(QPushButton* button, const QString& color, const QString& hover) {
    // Replaces any sheet the button already had, so other rules for it must be added afterwards
    // together with these.
    button->setStyleSheet(button_rules(QStringLiteral("QPushButton"), color, hover));
}

void set_font_size(QWidget* widget, int pixel_size, bool bold) {
    // Starts from the widget's current font, so family and the other attributes survive; bold is
    // always overwritten, and leaving it out turns bold off.
    QFont font = widget->font();
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    widget->setFont(font);
}

}  // namespace theme

#include <QFrame>

namespace theme {

// The #name part limits the rule to frames of that name; a bare QFrame rule would also paint the
// frames and labels nested inside, as QLabel derives from QFrame.
QString panel_rules(const QString& object_name) {
    return QStringLiteral("QFrame#%1 { background-color: #DBDBDB; border-radius: 6px; }")
        .arg(object_name);
}

void style_panel(QFrame* frame) {
    // The rule matches by object name, so a name must exist before it is built. Renaming the frame
    // later loses the panel look.
    if (frame->objectName().isEmpty()) frame->setObjectName(QStringLiteral("panel"));
    frame->setStyleSheet(panel_rules(frame->objectName()));
}

void style_transparent(QFrame* frame) {
    frame->setFrameShape(QFrame::NoFrame);
    frame->setAutoFillBackground(false);
}

}  // namespace theme
