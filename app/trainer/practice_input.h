#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <cstdint>
#include <functional>

namespace keyglide {

// What the trainer connects to its input: the focus request counter and the three callbacks.
struct Entry {
    // A value other than the last one acted upon asks the input to clear itself and take the
    // keyboard focus.
    int64_t focus = 0;
    std::function<void(const QString&)> input;
    std::function<void()> back;
    std::function<void(bool)> changed;
};

// The small text input that captures typing for the trainer and keeps none of it: each committed
// piece of text (a key press or an input method's result) goes to `commit` and leaves the input
// empty; backspace outside a composition goes to `erase`. While an input method composes, the
// composition is shown and edited inside as usual. Pasting and dropping never reach the test.
class PracticeInput : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PracticeInput(QWidget* parent = nullptr);

    // Takes the wrapper's callbacks and acts on a new focus request, on a later turn of the event
    // loop, or once the input is shown when it is not yet. The first refresh after the input is
    // made always acts.
    void refresh(const Entry& entry);

    // An input method is composing.
    bool composing() const { return !m_preedit.isEmpty(); }
    const QString& preedit() const { return m_preedit; }

    std::function<void(const QString&)> commit = [](const QString&) {};
    std::function<void()> erase = [] {};
    std::function<void(bool)> focused = [](bool) {};

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void takeFocus();
    void report(bool focus);

    int64_t m_last = -1;    // the last focus request acted upon
    bool m_pending = false; // a request came while the input was not shown
    QString m_preedit;
};

} // namespace keyglide
