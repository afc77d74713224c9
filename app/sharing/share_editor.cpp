#include "share_editor.h"

#include "ui/view_parts.h"

#include "score_card.h"
#include "share_actions.h"
#include "ui/colors.h"
#include "ui/format.h"
#include "ui/layout.h"
#include "ui/links.h"
#include "ui/segments.h"
#include "ui/symbols.h"
#include "ui/tab_order.h"
#include "ui/texts.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keyglide {

namespace {

// The caption's editor, outlined by a rounded rectangle in the secondary colour at 30 %.
class CaptionBox : public QWidget {
public:
    CaptionBox(QPlainTextEdit* edit, QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(edit);
        setFixedHeight(128);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor line = secondaryText(palette());
        line.setAlphaF(0.3f);
        painter.setPen(QPen(line, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }
};

// A button that does not become the default one when it has the focus: Return in the caption
// makes a new line and presses nothing.
QPushButton* dialogButton(QPushButton* button) {
    button->setAutoDefault(false);
    return button;
}

QPushButton* named(QPushButton* button, const QString& name) {
    button->setObjectName(name);
    button->setAccessibleName(button->text());
    return button;
}

// The square and the portrait format, the square chosen.
Segments* formatSegments(QWidget* parent) {
    auto* segments = new Segments(QStringLiteral("formats"), parent, SegmentLook::tinted);
    segments->setNames({QStringLiteral("square"), QStringLiteral("portrait")});
    segments->setDescription(QStringLiteral("PNG"));
    segments->setEvenWidths(true);
    segments->setSegments({QStringLiteral("1:1"), QStringLiteral("9:16")}, 0);
    return segments;
}

} // namespace

CardPreview::CardPreview(Snapshot result, QWidget* parent) : QWidget(parent), m_result(std::move(result)) {
    setObjectName(QStringLiteral("preview"));
    setAccessibleName(localized(QStringLiteral("cardPreview")));
    setAccessibleDescription(m_result.headline + QLatin1Char(' ') + m_result.label);
    setFixedSize(previewFrame(m_tall));
}

void CardPreview::setTall(bool tall) {
    if (tall == m_tall) return;
    m_tall = tall;
    setFixedSize(previewFrame(m_tall));
    update();
}

QSize CardPreview::sizeHint() const {
    return previewFrame(m_tall);
}

void CardPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ScoreCard card(m_result, m_tall);
    const qreal scale = previewScale(m_tall);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-card.size().width() / 2, -card.size().height() / 2);
    card.paint(painter);
}

ShareEditor::ShareEditor(Snapshot result, QWidget* parent)
    : QDialog(parent), m_result(std::move(result)), m_preview(new CardPreview(m_result, this)),
      m_format(formatSegments(this)), m_save(new QPushButton(symbol(QStringLiteral("arrow.down.doc")),
                                                             localized(QStringLiteral("savePNG")), this)),
      m_caption(new QPlainTextEdit(this)), m_attach(new QLabel(localized(QStringLiteral("attach")), this)),
      m_feedback(new QLabel(this)) {
    setObjectName(QStringLiteral("shareEditor"));
    setWindowTitle(localized(QStringLiteral("sharePNG")));

    auto* title = new QLabel(localized(QStringLiteral("sharePNG")), this);
    title->setFont(scaledFont(font(), 1.35, true));
    QPushButton* close = dialogButton(textButton(QStringLiteral("close"), this));
    // Escape is the dialog's own cancel key; both end in reject().
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    QWidget* format = formatChoice();

    named(m_save, QStringLiteral("save"));
    dialogButton(m_save);
    connect(m_save, &QPushButton::clicked, this, &ShareEditor::save);

    auto* captionBox = new CaptionBox(captionEditor(), this);
    QPushButton* copy = dialogButton(textButton(QStringLiteral("copyCaption"), this));
    copy->setObjectName(QStringLiteral("copy"));
    connect(copy, &QPushButton::clicked, this, &ShareEditor::copy);

    m_attach->setObjectName(QStringLiteral("attach"));
    m_attach->setWordWrap(true);
    m_attach->setFont(scaledFont(font(), 0.92));

    QPushButton* x =
        dialogButton(named(new QPushButton(QStringLiteral("X"), this), QStringLiteral("postToX")));
    connect(x, &QPushButton::clicked, this, &ShareEditor::postToX);
    QPushButton* instagram = link(QStringLiteral("Instagram"), QStringLiteral("instagram"), instagramUrl());
    QPushButton* tiktok = link(QStringLiteral("TikTok"), QStringLiteral("tiktok"), tiktokUrl());

    m_feedback->setObjectName(QStringLiteral("feedback"));
    m_feedback->setFont(scaledFont(font(), 0.85));
    m_feedback->setWordWrap(true);

    // The controls column, 285 points wide, 14 apart.
    auto* controls = new QWidget(this);
    controls->setFixedWidth(285);
    Column{
        format,     m_save,
        captionBox, {copy, 0, Qt::AlignLeft},
        m_attach,   Row{x, instagram, tiktok, Stretch{}}.margins(0),
        m_feedback,
    }
        .spacing(14)
        .margins(0)
        .attachTo(controls);

    QPushButton* citation = nullptr;
    if (showsCitation(m_result)) {
        citation = link(paperCitation(), QStringLiteral("citation"), paperUrl());
        citation->setFont(scaledFont(font(), 0.85));
    }

    QBoxLayout* page =
        Column{
            Row{title, Stretch{}, close},
            Row{{m_preview, 0, Qt::AlignVCenter}, {controls, 0, Qt::AlignVCenter}}.spacing(22),
            {citation, 0, Qt::AlignLeft},
        }
            .spacing(16)
            .margins(24)
            .attachTo(this);
    // The dialog follows its content: the portrait preview makes it taller.
    page->setSizeConstraint(QLayout::SetFixedSize);
    applyColors();
    orderTabs(this);
    m_caption->setFocus();
}

// The format: a two-segment control labelled "PNG".
QWidget* ShareEditor::formatChoice() {
    auto* format = new QWidget(this);
    format->setObjectName(QStringLiteral("format"));
    format->setAccessibleName(QStringLiteral("PNG"));
    auto* formatLabel = new QLabel(QStringLiteral("PNG"), format);
    connect(m_format, &Segments::chosen, this, [this](int index) { setTall(index == 1); });
    Row{formatLabel, Space{10}, {m_format, 1}}.spacing(0).margins(0).attachTo(format);
    return format;
}

QPlainTextEdit* ShareEditor::captionEditor() {
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setAccessibleName(localized(QStringLiteral("caption")));
    m_caption->setPlainText(m_result.shareText());
    m_caption->setFrameShape(QFrame::NoFrame);
    m_caption->document()->setDocumentMargin(6);
    m_caption->setTabChangesFocus(true);
    m_caption->viewport()->setAutoFillBackground(false);
    return m_caption;
}

// A link of `text`, named `name`, that opens `address` and is drawn in the accent colour.
QPushButton* ShareEditor::link(const QString& text, const QString& name, const QUrl& address) {
    QPushButton* button = linkButton(text, this);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, [this, address] { openAddress(address); });
    m_links << button;
    return button;
}

QString ShareEditor::caption() const {
    return m_caption->toPlainText();
}

QString ShareEditor::feedback() const {
    return m_feedback->text();
}

void ShareEditor::setTall(bool tall) {
    m_tall = tall;
    m_format->choose(tall ? 1 : 0);
    m_preview->setTall(tall);
    applyColors();
}

void ShareEditor::save() {
    const QString path = m_saveLocation
                             ? m_saveLocation(this)
                             : QFileDialog::getSaveFileName(this, localized(QStringLiteral("savePNG")),
                                                            proposedSavePath(), pngFilter());
    QString reason;
    if (const std::optional<QString> key = saveCard(m_result, m_tall, path, &reason))
        setFeedback(*key, reason);
}

void ShareEditor::copy() {
    if (const std::optional<QString> key = copyCaption(QGuiApplication::clipboard(), caption()))
        setFeedback(*key);
}

void ShareEditor::postToX() {
    const QUrl url = xPostUrl(caption());
    if (url.isValid()) openAddress(url);
}

void ShareEditor::openAddress(const QUrl& url) {
    if (m_opener)
        m_opener(url);
    else
        QDesktopServices::openUrl(url);
}

void ShareEditor::setFeedback(const QString& key, const QString& reason) {
    m_failed = key == QLatin1String("saveFailed");
    // A failure says what to do about it, in the colour of an error rather than of success.
    QString text = localized(key);
    if (m_failed && !reason.isEmpty()) text += u' ' + localized(reason);
    m_feedback->setText(text);
    m_feedback->setAccessibleName(text);
    applyColors();
}

void ShareEditor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColors();
    QDialog::changeEvent(event);
}

void ShareEditor::applyColors() {
    const QPalette base = palette();
    const QColor highlight = accent(base);

    QPalette feedback = m_feedback->palette();
    const QColor error = isDark(base) ? QColor(0xff, 0x6b, 0x60) : QColor(0xc4, 0x1e, 0x12);
    feedback.setColor(QPalette::WindowText, m_failed ? error : highlight);
    m_feedback->setPalette(feedback);

    QPalette secondary = m_attach->palette();
    secondary.setColor(QPalette::WindowText, secondaryText(base));
    m_attach->setPalette(secondary);

    // The prominent button: filled with the accent, its text in the window's colour.
    const QColor onAccent = base.color(QPalette::Window);
    QPalette prominent = m_save->palette();
    prominent.setColor(QPalette::Button, highlight);
    prominent.setColor(QPalette::ButtonText, onAccent);
    m_save->setPalette(prominent);
    // Its symbol in the same colour as its text (a theme's icon would be drawn for the window).
    QIcon icon;
    for (qreal dpr : {1.0, 2.0})
        icon.addPixmap(symbolPixmap(QStringLiteral("arrow.down.doc"), 16, onAccent, dpr));
    m_save->setIcon(icon);

    for (QPushButton* link : std::as_const(m_links)) {
        QPalette p = link->palette();
        p.setColor(QPalette::ButtonText, highlight);
        link->setPalette(p);
    }

    QPalette caption = m_caption->palette();
    caption.setColor(QPalette::Base, Qt::transparent);
    m_caption->setPalette(caption);
}

} // namespace keyglide
