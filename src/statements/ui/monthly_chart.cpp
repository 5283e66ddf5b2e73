/*
 * Draws a monthly trend as pairs of bars for revenue and expense with a line for the net, below a
 * legend and above the month names. paint_monthly_chart first finds the axis and the width of its
 * labels, since the plot's rectangle depends on them, then paints ticks, bars, net line and left
 * axis so that later marks lie on top. Widths and gaps are multiples of pixel, which lets the
 * caller fit them to the device. The widget keeps its own copy of the trend and paints from it
 * each time.
 */
#include "statements/ui/monthly_chart.h"

#include "bookkeeping/amounts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The legend and the plot share these colours, which keeps the two in step.
const QColor REVENUE_COLOUR{0x46, 0x82, 0xB4};  // steel blue
const QColor EXPENSE_COLOUR{0xE9, 0x96, 0x7A};  // dark salmon
const QColor NET_COLOUR{0x2E, 0x6B, 0x3A};
const QColor AXIS_COLOUR{0x80, 0x80, 0x80};
const QColor GRID_COLOUR{0xE0, 0xE0, 0xE0};

// An axis from low to high in steps of 1, 2 or 5 times a power of ten.
struct Axis {
    // high must lie above low and step above 0: y_of divides by the span, and the tick loops
    // advance by step.
    double low = 0;
    double high = 1;
    double step = 1;
};

Axis axis_for(double low, double high) {
    // Zero is kept on the axis because the bars grow from it.
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    // With all values at 0 the span would be 0 and y_of would divide by it.
    if (high - low <= 0) high = low + 1;
    // Amounts are whole yen: no step below one.
    const double raw = std::max((high - low) / 5, 1.0);
    // For -300 to 1,230, raw is 306, magnitude 100 and norm 3.06, so the step is 500 and the axis
    // runs from -500 to 1,500.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    const double step = (norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10) * magnitude;
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

// A tick is a step of 1, 2 or 5 times a power of ten, so its digits are exact at any size.
QString tick_text(double value) {
    // Up to this bound the value fits the 64-bit result of llround; larger ones are grouped digit
    // by digit below.
    if (std::fabs(value) < 9.0e18) return bookkeeping::format_grouped(std::llround(value));
    const QString digits = QString::number(std::fabs(value), 'f', 0);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: for 1234567 that is before the
        // digits at index 1 and 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append(QLatin1Char(','));
        out.append(digits[i]);
    }
    return value < 0 ? QLatin1Char('-') + out : out;
}

void paint_legend(QPainter& painter, const QRectF& area, double pixel) {
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double box = metrics.height() * 0.6;
    double x = area.left();
    const double middle = area.top() + metrics.height() / 2;
    const struct {
        QColor colour;
        const char16_t* text;
        bool line;
    } items[] = {{REVENUE_COLOUR, u"収益合計", false},
                 {EXPENSE_COLOUR, u"費用合計", false},
                 {NET_COLOUR, u"当期純利益", true}};
    for (const auto& item : items) {
        if (item.line) {
            painter.setPen(QPen(item.colour, 2 * pixel));
            painter.drawLine(QPointF(x, middle), QPointF(x + box * 1.6, middle));
            x += box * 1.6;
        } else {
            painter.fillRect(QRectF(x, middle - box / 2, box, box), item.colour);
            x += box;
        }
        painter.setPen(Qt::black);
        const QString text = QString::fromUtf16(item.text);
        // drawText takes the baseline, so the text is lowered by about half its ascent to stand
        // level with the mark.
        painter.drawText(QPointF(x + 4 * pixel, middle + metrics.ascent() / 2 - pixel), text);
        x += 4 * pixel + metrics.horizontalAdvance(text) + 16 * pixel;
    }
}

// The plot's frame and the values it spans; flat when every value is zero, which has no scale.
struct Plot {
    QRectF rect;
    Axis axis;
    bool flat = false;
    // Painter coordinates grow downwards, so low lies at the bottom. On an axis from -500 to 1,500
    // and a height of 200, the value 0 is 50 above the bottom.
    double y_of(double value) const {
        return rect.bottom() - (value - axis.low) / (axis.high - axis.low) * rect.height();
    }
};

// Tests the exact amounts, not their approximations. A trend without months also counts as zero.
bool all_zero(const statements::MonthlyTrend& trend) {
    for (const auto* series : {&trend.revenue, &trend.expense, &trend.net}) {
        for (const auto& value : *series) {
            if (!value.is_zero()) return false;
        }
    }
    return true;
}

// The axis that holds every month's revenue, expense and net, and zero.
Axis axis_of(const statements::MonthlyTrend& trend) {
    const std::size_t months = trend.months.size();
    double low = 0;
    double high = 0;
    for (std::size_t m = 0; m < months; ++m) {
        for (const auto* series : {&trend.revenue, &trend.expense, &trend.net}) {
            // An approximate value is enough to place a mark. Each series needs a value for each
            // month, as the index is not checked.
            const double value = (*series)[m].approximate();
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    return axis_for(low, high);
}

void paint_ticks(QPainter& painter, const Plot& plot, const QFontMetricsF& metrics, double pixel) {
    const Axis& axis = plot.axis;
    // The half step beyond the top keeps the last tick when repeated addition has rounded it
    // slightly upwards. A flat plot gets just the line at axis.low, which is 0 there.
    const double last = plot.flat ? axis.low : axis.high + axis.step / 2;
    for (double tick = axis.low; tick <= last; tick += axis.step) {
        const double y = plot.y_of(tick);
        // After repeated addition the zero tick may be slightly off 0, so the nearest tick within
        // half a step is taken as the zero line.
        painter.setPen(QPen(std::fabs(tick) < axis.step / 2 ? AXIS_COLOUR : GRID_COLOUR, pixel));
        painter.drawLine(QPointF(plot.rect.left(), y), QPointF(plot.rect.right(), y));
        painter.setPen(Qt::black);
        const QString text = tick_text(tick);
        painter.drawText(QPointF(plot.rect.left() - 6 * pixel - metrics.horizontalAdvance(text),
                                 y + metrics.ascent() / 2 - pixel),
                         text);
    }
}

// Each month's revenue and expense bars side by side and the month names below; returns the
// path of the net line through the months.
QPainterPath paint_months(QPainter& painter, const Plot& plot,
                          const statements::MonthlyTrend& trend, const QFontMetricsF& metrics,
                          double pixel) {
    const std::size_t months = trend.months.size();
    // Needs at least one month; paint_monthly_chart returns before this call when there are none.
    const double slot = plot.rect.width() / static_cast<double>(months);
    // Two bars of 35% leave 30% of the slot as the gap between months. With very many months a bar
    // stays one pixel wide and may overlap its neighbours.
    const double bar = std::max(pixel, slot * 0.35);
    const double zero = plot.y_of(0);
    // Every k-th month named, so that the names never overlap.
    const double name_width = metrics.horizontalAdvance(QStringLiteral("0000年00月")) + 8 * pixel;
    // A name width of 90 and a slot of 40 give 2.25, rounded up to 3, so the months at 0, 3, 6 and
    // so on are named.
    const auto every = static_cast<std::size_t>(std::max(1.0, std::ceil(name_width / slot)));
    QPainterPath net_line;
    double names_end = -std::numeric_limits<double>::infinity();
    for (std::size_t m = 0; m < months; ++m) {
        const double left = plot.rect.left() + slot * static_cast<double>(m);
        const double centre = left + slot / 2;
        const double revenue = plot.y_of(trend.revenue[m].approximate());
        const double expense = plot.y_of(trend.expense[m].approximate());
        // min and max keep the rectangle upright when a negative amount makes the bar hang below
        // the zero line.
        painter.fillRect(QRectF(QPointF(centre - bar, std::min(revenue, zero)),
                                QPointF(centre, std::max(revenue, zero))),
                         REVENUE_COLOUR);
        painter.fillRect(QRectF(QPointF(centre, std::min(expense, zero)),
                                QPointF(centre + bar, std::max(expense, zero))),
                         EXPENSE_COLOUR);
        const QPointF point(centre, plot.y_of(trend.net[m].approximate()));
        if (m == 0)
            net_line.moveTo(point);
        else
            net_line.lineTo(point);
        if (m % every == 0) {
            const QString& name = trend.months[m];
            // Kept within the plot's width, clear of the amounts on its left; a name the
            // shift would push into the one before is left out.
            const double width = metrics.horizontalAdvance(name);
            // The inner max stops the upper bound from falling below the lower one when a name is
            // wider than the plot, a case std::clamp does not allow.
            const double x = std::clamp(centre - width / 2, plot.rect.left(),
                                        std::max(plot.rect.left(), plot.rect.right() - width));
            if (x >= names_end) {
                painter.setPen(Qt::black);
                painter.drawText(QPointF(x, plot.rect.bottom() + metrics.height()), name);
                names_end = x + width + 8 * pixel;
            }
        }
    }
    return net_line;
}

void paint_net_line(QPainter& painter, const QPainterPath& net_line, std::size_t months,
                    double pixel) {
    painter.setPen(QPen(NET_COLOUR, 2 * pixel));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(net_line);
    painter.setBrush(NET_COLOUR);
    // Beyond 60 months the dots are left out. With a single month the path has no line, and the
    // dot alone shows the value.
    const double dot = months > 60 ? 0 : 3 * pixel;
    for (int i = 0; dot > 0 && i < net_line.elementCount(); ++i)
        painter.drawEllipse(QPointF(net_line.elementAt(i).x, net_line.elementAt(i).y), dot, dot);
}

}  // namespace

void paint_monthly_chart(QPainter& painter, const QRectF& area,
                         const statements::MonthlyTrend& trend, double pixel) {
    // Each way out of this function has to call restore, or the caller's painter keeps the changed
    // pen, brush and render hint.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetricsF metrics(painter.font(), painter.device());
    const std::size_t months = trend.months.size();
    const Axis axis = axis_of(trend);
    const bool flat = all_zero(trend);
    double label_width = metrics.horizontalAdvance(tick_text(0));
    // Goes through the same ticks as paint_ticks, so that the widest label fits to the left of the
    // plot.
    for (double tick = axis.low; !flat && tick <= axis.high + axis.step / 2; tick += axis.step)
        label_width = std::max(label_width, metrics.horizontalAdvance(tick_text(tick)));
    paint_legend(painter, area, pixel);
    // Leaves 1.6 text heights above for the legend and 1.4 below for the month names, with 8
    // pixels beside the labels and 8 at the right edge.
    const Plot plot{
        QRectF(area.left() + label_width + 8 * pixel, area.top() + metrics.height() * 1.6,
               area.width() - label_width - 16 * pixel, area.height() - metrics.height() * 3.0),
        axis, flat};
    // Too little room for a plot: the legend already painted is all that shows.
    if (plot.rect.width() <= 10 * pixel || plot.rect.height() <= 10 * pixel) {
        painter.restore();
        return;
    }
    paint_ticks(painter, plot, metrics, pixel);
    // The message does not end the drawing; when there are months, their names still follow.
    if (flat) {
        painter.setPen(AXIS_COLOUR);
        painter.drawText(plot.rect, Qt::AlignCenter,
                         QStringLiteral("この期間の収益と費用はありません"));
    }
    if (months == 0) {
        painter.restore();
        return;
    }
    const QPainterPath net_line = paint_months(painter, plot, trend, metrics, pixel);
    paint_net_line(painter, net_line, months, pixel);
    painter.setPen(QPen(AXIS_COLOUR, pixel));
    painter.drawLine(plot.rect.bottomLeft(), plot.rect.topLeft());
    painter.restore();
}

MonthlyChart::MonthlyChart(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(180);
    // paintEvent fills the whole widget with white itself.
    setAutoFillBackground(false);
}

void MonthlyChart::set_trend(const statements::MonthlyTrend& trend) {
    // A copy, so the caller's trend may change or go away before the repaint that update()
    // schedules.
    trend_ = trend;
    update();
}

void MonthlyChart::clear() {
    // An empty trend has no months and counts as flat, so the next repaint shows the legend, the
    // zero line and the message.
    trend_ = {};
    update();
}

void MonthlyChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    paint_monthly_chart(painter, QRectF(rect()).adjusted(10, 8, -10, -6), trend_);
}
