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
