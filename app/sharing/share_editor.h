#pragma once

// The share editor: a live preview of the card in the chosen format, saving it as PNG, the
// caption to edit and copy, and the pages to post it on. Opened over its window by ShareResult.

#include "ui/snapshot.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace keyglide {

// The card painted at its full size and scaled about the centre of a fixed frame.
class Segments;

class CardPreview : public QWidget {
    Q_OBJECT
public:
    explicit CardPreview(Snapshot result, QWidget* parent = nullptr);

    bool tall() const { return m_tall; }
    void setTall(bool tall);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Snapshot m_result;
    bool m_tall = false;
};

class ShareEditor : public QDialog {
    Q_OBJECT
public:
    explicit ShareEditor(Snapshot result, QWidget* parent = nullptr);

    const Snapshot& snapshot() const { return m_result; }
    bool tall() const { return m_tall; }
    QString caption() const;
    QString feedback() const;

    // Where "save" asks for a file: the save dialog unless a test puts something else here. An
    // empty path means cancelled.
    using SaveLocation = std::function<QString(QWidget* parent)>;
    void setSaveLocation(SaveLocation location) { m_saveLocation = std::move(location); }
    // How addresses are opened: the desktop's browser unless a test puts something else here.
    using Opener = std::function<void(const QUrl&)>;
    void setOpener(Opener opener) { m_opener = std::move(opener); }

    // The user's actions, as the buttons run them.
    void setTall(bool tall);
    void save();
    void copy();
    void postToX();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* formatChoice();
    QPlainTextEdit* captionEditor();
    QPushButton* link(const QString& text, const QString& name, const QUrl& address);
    void openAddress(const QUrl& url);
    void setFeedback(const QString& key, const QString& reason = QString());
    void applyColors();

    const Snapshot m_result;
    bool m_tall = false;
    SaveLocation m_saveLocation;
    Opener m_opener;

    CardPreview* m_preview;
    Segments* m_format;
    QPushButton* m_save;
    QPlainTextEdit* m_caption;
    QLabel* m_attach;
    QLabel* m_feedback;
    bool m_failed = false; // the message is a failure
    QList<QPushButton*> m_links;
};

} // namespace keyglide
