/*
 * Watches one line edit through an event filter that recognises the key in a plain key press or in
 * text committed by an input method, and replaces the field's content with the supplied amount.
 * The filter is a child of the field, so it lives exactly as long as the field needs it.
 */
#include "journal/ui/difference_key.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool is_difference_key(const QString& text) {
    return text == QStringLiteral("*") || text == QStringLiteral("＊");
}

class DifferenceKey : public QObject {
  public:
    DifferenceKey(QLineEdit* field, std::function<std::optional<QString>()> amount)
        : QObject(field), field_(field), amount_(std::move(amount)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_) return false;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const auto chords =
                key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            // Shift is left out of the chords because many keyboards need it to type `*`; Ctrl,
            // Alt and Meta combinations pass through as shortcuts.
            if (chords || !is_difference_key(key->text())) return false;
        } else if (event->type() == QEvent::InputMethod) {
            const auto* input = static_cast<QInputMethodEvent*>(event);
            // A non-empty preedit means the text is still being composed, so only a finished
            // commit counts.
            if (!input->preeditString().isEmpty() || !is_difference_key(input->commitString()))
                return false;
        } else {
            return false;
        }
        if (const auto amount = amount_()) {
            // Through insert rather than setText, so that Ctrl+Z brings back what was there.
            field_->selectAll();
            field_->insert(*amount);
        }
        // Consumed even when no amount was given, which keeps the character out of the field.
        return true;
    }

  private:
    QLineEdit* field_;
    std::function<std::optional<QString>()> amount_;
};

}  // namespace

void install_difference_key(QLineEdit* field, std::function<std::optional<QString>()> amount) {
    field->installEventFilter(new DifferenceKey(field, std::move(amount)));
}
