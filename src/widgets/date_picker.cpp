/*
 * Combines a line edit and a button that opens a calendar into one date field. The text in the
 * line edit is the only state: date() parses it on each call, and the calendar and the arrow keys
 * write their result back through set_date(). Text that is no date may therefore stand in the
 * field, and callers tell it from a date by the empty result of date().
 */
#include "widgets/date_picker.h"

#include "bookkeeping/date_text.h"
#include "widgets/theme.h"

#include <QCalendarWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

DatePicker::DatePicker(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    line_edit_ = new QLineEdit(this);
    line_edit_->setObjectName(QStringLiteral("date_text"));
    line_edit_->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    line_edit_->setClearButtonEnabled(true);
    // Key presses go to the line edit, so the picker has to watch it to catch the arrows and F4.
    line_edit_->installEventFilter(this);
    calendar_button_ = new QToolButton(this);
    calendar_button_->setObjectName(QStringLiteral("calendar_button"));
    calendar_button_->setText(QStringLiteral("▼"));
    // Clicking the button leaves the focus in the text, and Tab does not stop here.
    calendar_button_->setFocusPolicy(Qt::NoFocus);
    calendar_button_->setToolTip(QStringLiteral("カレンダー"));
    layout->addWidget(line_edit_, 1);
    layout->addWidget(calendar_button_);
    // Focus given to the picker lands in the text.
    setFocusProxy(line_edit_);
    connect(calendar_button_, &QToolButton::clicked, this, &DatePicker::open_calendar);
}

QString DatePicker::text() const {
    return line_edit_->text();
}

std::optional<QDate> DatePicker::date() const {
    const QDate date = bookkeeping::from_date_text(line_edit_->text().trimmed());
    if (!date.isValid()) return std::nullopt;
    return date;
}

QSize DatePicker::sizeHint() const {
    // Room for one date and the clear button, where a line edit would ask for 17 characters.
    const QFontMetrics metrics(line_edit_->font());
    // The height of the font stands in for the width of the clear button, and 20 pixels are left
    // for the frame and padding.
    const int edit_width =
        metrics.horizontalAdvance(QStringLiteral("0000-00-00")) + metrics.height() + 20;
    return {edit_width + calendar_button_->sizeHint().width(), QWidget::sizeHint().height()};
}

// An invalid date empties the field.
void DatePicker::set_date(const QDate& date) {
    line_edit_->setText(date.isValid() ? bookkeeping::to_date_text(date) : QString());
}

void DatePicker::set_date_text(const QString& text) {
    line_edit_->setText(text);
}

void DatePicker::clear() {
    line_edit_->clear();
}

// Moves from the date in the field, so -1 on 2024-03-01 gives 2024-02-29. Without a valid date the
// first step shows today itself, whatever days is.
void DatePicker::step_days(int days) {
    const auto current = date();
    set_date((current ? *current : QDate::currentDate()).addDays(current ? days : 0));
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == line_edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Alt+Down opens the calendar; the test below asks for no modifiers, so a plain Down steps
        // the date and Shift+Up is left to the line edit.
        if (key->key() == Qt::Key_F4 ||
            (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
            open_calendar();
            return true;
        }
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            step_days(key->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DatePicker::changeEvent(QEvent* event) {
    // Under the application's style sheet a font set on the picker stops at the picker itself;
    // hand it on so the date is shown in the font its view asks for.
    if (event->type() == QEvent::FontChange) {
        // sizeHint() measures with the line edit's font, so this also keeps the width right.
        line_edit_->setFont(font());
        calendar_button_->setFont(font());
    }
    QWidget::changeEvent(event);
}

// The popup is made anew each time and deletes itself on closing; a click outside closes it and
// leaves the text alone.
void DatePicker::open_calendar() {
    auto* popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* calendar = new QCalendarWidget(popup);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    calendar->setFirstDayOfWeek(Qt::Sunday);
    calendar->setGridVisible(true);
    // Without a valid date the calendar keeps its own default, today.
    if (const auto current = date()) calendar->setSelectedDate(*current);
    layout->addWidget(calendar);
    // Enter in the calendar arrives as activated and a single mouse click as clicked, so both are
    // needed to pick a date.
    connect(calendar, &QCalendarWidget::activated, popup, [this, popup](const QDate& picked) {
        set_date(picked);
        popup->close();
        line_edit_->setFocus();
    });
    connect(calendar, &QCalendarWidget::clicked, popup, [this, popup](const QDate& picked) {
        set_date(picked);
        popup->close();
        line_edit_->setFocus();
    });
    popup->adjustSize();
    // The calendar opens at the picker's lower left corner.
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    calendar->setFocus();
}

// Without a font the picker is left as it is; an empty family changes only the size, and otherwise
// family and size are both set. The picker belongs to parent.
DatePicker* make_date_picker(QWidget* parent, const QString& name, PickerWidth width,
                             const std::optional<DateFont>& font) {
    auto* picker = new DatePicker(parent);
    picker->setObjectName(name);
    if (font && font->family.isEmpty()) {
        theme::set_font_size(picker, font->pixel_size);
    } else if (font) {
        QFont own(font->family);
        own.setPixelSize(font->pixel_size);
        picker->setFont(own);
    }
    // A fixed policy holds the picker at its sizeHint(), the width of one date.
    if (width == PickerWidth::fits_date)
        picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return picker;
}
