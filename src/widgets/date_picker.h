#pragma once

#include <QDate>
#include <QWidget>

#include <optional>

class QLineEdit;
class QToolButton;
class QCalendarWidget;

// A date field showing yyyy-mm-dd that the user may type into, clear, or fill from a Japanese
// calendar (the button, Alt+Down or F4). Up and Down step the shown date by a day.
class DatePicker : public QWidget {
    Q_OBJECT
  public:
    explicit DatePicker(QWidget* parent = nullptr);

    // The text as shown, untouched.
    QString text() const;
    // The picked date; none when the text is empty or no valid date.
    std::optional<QDate> date() const;
    void set_date(const QDate& date);
    // Shows stored date text exactly as given.
    void set_date_text(const QString& text);
    void clear();

    QLineEdit* line_edit() const { return line_edit_; }

    QSize sizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void open_calendar();
    void step_days(int days);

    QLineEdit* line_edit_;
    QToolButton* calendar_button_;
};

// The font a view shows its picker's date in: a pixel size, in a family of its own or, when the
// family is empty, the application's.
struct DateFont {
    int pixel_size;
    QString family;
};

// Whether a picker is as wide as its date needs beside its buttons, or takes the width it is given.
enum class PickerWidth { fits_date, stretches };

// A picker named for tests, in the given font or else the application's.
DatePicker* make_date_picker(QWidget* parent, const QString& name, PickerWidth width,
                             const std::optional<DateFont>& font = std::nullopt);
