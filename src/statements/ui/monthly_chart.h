#pragma once

#include "statements/statements.h"

#include <QRectF>
#include <QWidget>

class QPainter;

// Bars for 収益合計 and 費用合計 and a line for 当期純利益, month by month, with the amount axis in
// grouped yen, in the painter's font. One painting for the window and the PDF page; pixel is
// the size in device units that lines and gaps are measured in (1 on screen).
void paint_monthly_chart(QPainter& painter, const QRectF& area,
                         const statements::MonthlyTrend& trend, double pixel = 1);

class MonthlyChart : public QWidget {
    Q_OBJECT
  public:
    explicit MonthlyChart(QWidget* parent = nullptr);

    void set_trend(const statements::MonthlyTrend& trend);
    void clear();

    QSize sizeHint() const override { return {600, 240}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    statements::MonthlyTrend trend_;
};
