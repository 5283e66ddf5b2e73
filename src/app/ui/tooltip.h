#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// A hover hint: a borderless window kept above the others, shown while the pointer is over the
// widget, just below and to the right of it.
class Tooltip : public QObject {
    Q_OBJECT
  public:
    Tooltip(QWidget* widget, QString text);

    void show_tooltip();
    void hide_tooltip();

    QWidget* widget;
    QString text;
    QPointer<QWidget> tooltip_window;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
