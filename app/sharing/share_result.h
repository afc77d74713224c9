#pragma once

// The share button that a view places beside a result: pressing it freezes a copy of the
// snapshot it holds and opens the share editor for that copy over the window.

#include "ui/share_button.h"
#include "ui/snapshot.h"

#include <QPointer>

#include <optional>

namespace keyglide {

class ShareEditor;

class ShareResult : public ShareButton {
    Q_OBJECT
public:
    explicit ShareResult(Snapshot result = {}, QWidget* parent = nullptr);

    // The host's latest snapshot; an open editor keeps the copy it was opened with.
    void setResult(const Snapshot& result) override { m_result = result; }
    const Snapshot& result() const override { return m_result; }

    // The copy the open editor shows; nothing while it is closed.
    const std::optional<Snapshot>& frozen() const { return m_frozen; }
    ShareEditor* editor() const { return m_editor; }

    // Sets the button's text and icon again (after a change of language).
    void refresh();

signals:
    void editorOpened(keyglide::ShareEditor* editor);

private:
    void share();

    Snapshot m_result;
    std::optional<Snapshot> m_frozen;
    QPointer<ShareEditor> m_editor;
};

// Makes share buttons for the views below this library that hold a ShareButton.
ShareButtonMaker shareResults();

} // namespace keyglide
