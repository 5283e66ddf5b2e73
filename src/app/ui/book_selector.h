#pragma once

#include <QComboBox>

// The book selector: an editable combo box whose typed text is never a pick. QComboBox also
// reports "activated" when finished editing text that matches an entry; only picks from the
// list (the popup, the arrow keys, the wheel) count here.
class BookSelector : public QComboBox {
    Q_OBJECT
  public:
    explicit BookSelector(QWidget* parent = nullptr);

    void hidePopup() override;

  Q_SIGNALS:
    void picked(const QString& name);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    bool picking_ = false;
};
