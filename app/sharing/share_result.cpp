#include "share_result.h"

#include "share_editor.h"
#include "ui/symbols.h"
#include "ui/texts.h"

namespace keyglide {

ShareResult::ShareResult(Snapshot result, QWidget* parent)
    : ShareButton(parent), m_result(std::move(result)) {
    setObjectName(QStringLiteral("share"));
    connect(this, &QPushButton::clicked, this, &ShareResult::share);
    refresh();
}

void ShareResult::refresh() {
    setIcon(symbol(QStringLiteral("square.and.arrow.up")));
    setText(localized(QStringLiteral("sharePNG")));
    setAccessibleName(text());
}

void ShareResult::share() {
    if (m_editor) return;
    m_frozen = m_result;
    // Over the whole window, and owned by it: the host may rebuild this button while it is open.
    auto* editor = new ShareEditor(*m_frozen, window());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = editor;
    connect(editor, &QDialog::finished, this, [this] { m_frozen.reset(); });
    editor->open(); // window-modal, returns at once
    emit editorOpened(editor);
}

ShareButtonMaker shareResults() {
    return [](const Snapshot& result, QWidget* parent) { return new ShareResult(result, parent); };
}

} // namespace keyglide
