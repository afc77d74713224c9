#include "practice_input.h"

#include "ui/texts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace keyglide {

namespace {

// Calls a copy: the trainer sets the callbacks again from inside them, in its refresh.
template <class F, class... Args> void call(const F& callback, const Args&... args) {
    const F copy = callback;
    copy(args...);
}

} // namespace

PracticeInput::PracticeInput(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("practiceInput"));
    setAccessibleName(localized(QStringLiteral("beginPractice")));
    setUndoRedoEnabled(false);
    setAcceptDrops(false);
    // Tab leaves the input, as in every other control, rather than typing into the test.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::NoContextMenu);
    // No prediction, completion or automatic capitals from the input method.
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhNoTextHandles);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    setFont(font);
    setCursorWidth(0);
    // Nothing of its own is drawn but the composition.
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setMinimumWidth(55);
    setMaximumWidth(155);
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PracticeInput::refresh(const Entry& entry) {
    commit = entry.input ? entry.input : [](const QString&) {};
    erase = entry.back ? entry.back : [] {};
    focused = entry.changed ? entry.changed : [](bool) {};
    if (m_last == entry.focus) return;
    m_last = entry.focus;
    QTimer::singleShot(0, this, &PracticeInput::takeFocus);
}

void PracticeInput::takeFocus() {
    // A page just made is shown on a later turn than its first request: the request waits for it.
    m_pending = !isVisible();
    if (m_pending) return;
    if (composing()) {
        QGuiApplication::inputMethod()->reset();
        QInputMethodEvent end;
        QPlainTextEdit::inputMethodEvent(&end);
        m_preedit.clear();
    }
    clear();
    setFocus(Qt::OtherFocusReason);
}

void PracticeInput::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace && !composing()) {
        event->accept();
        call(erase);
        return;
    }
    const Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::MetaModifier;
    const QString text = event->text();
    // Typed text, line breaks included (the trainer drops them); shortcuts and keys that type
    // a control character other than a line break are left to the editor, which keeps nothing.
    const bool typed = !text.isEmpty() && !(event->modifiers() & command) &&
                       (text.at(0).isPrint() || text == QLatin1String("\r") || text == QLatin1String("\n"));
    if (typed && !composing()) {
        event->accept();
        clear();
        call(commit, text);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    if (!composing()) clear();
}

void PracticeInput::inputMethodEvent(QInputMethodEvent* event) {
    const QString text = event->commitString();
    if (!document()->isEmpty()) clear();
    // The editor shows the composition (outside its text); the committed text goes to the test
    // and nowhere else.
    QInputMethodEvent composition(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&composition);
    m_preedit = event->preeditString();
    event->accept();
    if (!text.isEmpty()) call(commit, text);
}

void PracticeInput::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    if (m_pending) QTimer::singleShot(0, this, &PracticeInput::takeFocus);
}

void PracticeInput::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    report(true);
}

void PracticeInput::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    report(false);
}

void PracticeInput::report(bool focus) {
    // On a later turn, so that the trainer never hears of it in the middle of its own refresh.
    QTimer::singleShot(0, this, [this, focus] { call(focused, focus); });
}

bool PracticeInput::canInsertFromMimeData(const QMimeData*) const {
    return false;
}

void PracticeInput::insertFromMimeData(const QMimeData*) {}

} // namespace keyglide
