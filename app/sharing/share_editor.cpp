#include "share_editor.h"

#include "ui/view_parts.h"

#include "score_card.h"
#include "share_actions.h"
#include "ui/colors.h"
#include "ui/format.h"
#include "ui/links.h"
#include "ui/symbols.h"
#include "ui/tab_order.h"
#include "ui/texts.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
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
      m_square(new QPushButton(QStringLiteral("1:1"), this)),
      m_portrait(new QPushButton(QStringLiteral("9:16"), this)),
      m_save(new QPushButton(symbol(QStringLiteral("arrow.down.doc")), localized(QStringLiteral("savePNG")),
                             this)),
      m_caption(new QPlainTextEdit(this)), m_attach(new QLabel(localized(QStringLiteral("attach")), this)),
      m_feedback(new QLabel(this)) {
    setObjectName(QStringLiteral("shareEditor"));
    setWindowTitle(localized(QStringLiteral("sharePNG")));

    auto* title = new QLabel(localized(QStringLiteral("sharePNG")), this);
    title->setFont(scaledFont(font(), 1.35, true));
    auto* close = new QPushButton(localized(QStringLiteral("close")), this);
    close->setObjectName(QStringLiteral("close"));
    close->setAccessibleName(close->text());
    close->setAutoDefault(false);
    // Escape is the dialog's own cancel key; both end in reject().
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The format: a two-segment control labelled "PNG".
    auto* format = new QWidget(this);
    format->setObjectName(QStringLiteral("format"));
    format->setAccessibleName(QStringLiteral("PNG"));
    auto* formatLabel = new QLabel(QStringLiteral("PNG"), format);
    auto* segments = new QButtonGroup(format);
    for (QAbstractButton* segment : {m_square, m_portrait}) {
        segment->setCheckable(true);
        segment->setAccessibleName(segment->text());
        segment->setAccessibleDescription(QStringLiteral("PNG"));
        static_cast<QPushButton*>(segment)->setAutoDefault(false);
        segments->addButton(segment);
    }
    m_square->setObjectName(QStringLiteral("square"));
    m_portrait->setObjectName(QStringLiteral("portrait"));
    m_square->setChecked(true);
    connect(m_square, &QAbstractButton::toggled, this, [this](bool on) {
        if (on) setTall(false);
    });
    connect(m_portrait, &QAbstractButton::toggled, this, [this](bool on) {
        if (on) setTall(true);
    });
    auto* formatRow = new QHBoxLayout(format);
    formatRow->setContentsMargins(0, 0, 0, 0);
    formatRow->setSpacing(0);
    formatRow->addWidget(formatLabel);
    formatRow->addSpacing(10);
    formatRow->addWidget(m_square, 1);
    formatRow->addWidget(m_portrait, 1);

    m_save->setObjectName(QStringLiteral("save"));
    m_save->setAccessibleName(m_save->text());
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &ShareEditor::save);

    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setAccessibleName(localized(QStringLiteral("caption")));
    m_caption->setPlainText(m_result.shareText());
    m_caption->setFrameShape(QFrame::NoFrame);
    m_caption->document()->setDocumentMargin(6);
    m_caption->setTabChangesFocus(true);
    m_caption->viewport()->setAutoFillBackground(false);
    auto* captionBox = new CaptionBox(m_caption, this);

    auto* copy = new QPushButton(localized(QStringLiteral("copyCaption")), this);
    copy->setObjectName(QStringLiteral("copy"));
    copy->setAccessibleName(copy->text());
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, &ShareEditor::copy);

    m_attach->setObjectName(QStringLiteral("attach"));
    m_attach->setWordWrap(true);
    m_attach->setFont(scaledFont(font(), 0.92));

    auto* x = new QPushButton(QStringLiteral("X"), this);
    x->setObjectName(QStringLiteral("postToX"));
    x->setAccessibleName(x->text());
    x->setAutoDefault(false);
    connect(x, &QPushButton::clicked, this, &ShareEditor::postToX);
    auto* instagram = linkButton(QStringLiteral("Instagram"), this);
    instagram->setObjectName(QStringLiteral("instagram"));
    connect(instagram, &QPushButton::clicked, this, [this] { openAddress(instagramUrl()); });
    auto* tiktok = linkButton(QStringLiteral("TikTok"), this);
    tiktok->setObjectName(QStringLiteral("tiktok"));
    connect(tiktok, &QPushButton::clicked, this, [this] { openAddress(tiktokUrl()); });
    m_links = {instagram, tiktok};
    auto* networks = new QHBoxLayout;
    networks->setContentsMargins(0, 0, 0, 0);
    networks->addWidget(x);
    networks->addWidget(instagram);
    networks->addWidget(tiktok);
    networks->addStretch(1);

    m_feedback->setObjectName(QStringLiteral("feedback"));
    m_feedback->setFont(scaledFont(font(), 0.85));
    m_feedback->setWordWrap(true);

    // The controls column, 285 points wide, 14 apart.
    auto* controls = new QWidget(this);
    controls->setFixedWidth(285);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(format);
    column->addWidget(m_save);
    column->addWidget(captionBox);
    column->addWidget(copy, 0, Qt::AlignLeft);
    column->addWidget(m_attach);
    column->addLayout(networks);
    column->addWidget(m_feedback);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(close);

    auto* main = new QHBoxLayout;
    main->setSpacing(22);
    main->addWidget(m_preview, 0, Qt::AlignVCenter);
    main->addWidget(controls, 0, Qt::AlignVCenter);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    page->setSpacing(16);
    // The dialog follows its content: the portrait preview makes it taller.
    page->setSizeConstraint(QLayout::SetFixedSize);
    page->addLayout(titleRow);
    page->addLayout(main);
    if (showsCitation(m_result)) {
        auto* citation = linkButton(paperCitation(), this);
        citation->setObjectName(QStringLiteral("citation"));
        citation->setFont(scaledFont(font(), 0.85));
        connect(citation, &QPushButton::clicked, this, [this] { openAddress(paperUrl()); });
        m_links << citation;
        page->addWidget(citation, 0, Qt::AlignLeft);
    }
    applyColors();
    orderTabs(this);
    m_caption->setFocus();
}

QString ShareEditor::caption() const {
    return m_caption->toPlainText();
}

QString ShareEditor::feedback() const {
    return m_feedback->text();
}

void ShareEditor::setTall(bool tall) {
    m_tall = tall;
    (tall ? m_portrait : m_square)->setChecked(true);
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

    // The chosen segment tinted with the accent.
    for (QAbstractButton* segment : {m_square, m_portrait}) {
        QPalette p = segment->palette();
        const QColor button = base.color(QPalette::Button);
        const QColor tint = segment->isChecked()
                                ? QColor::fromRgbF(button.redF() * 0.6f + highlight.redF() * 0.4f,
                                                   button.greenF() * 0.6f + highlight.greenF() * 0.4f,
                                                   button.blueF() * 0.6f + highlight.blueF() * 0.4f)
                                : button;
        p.setColor(QPalette::Button, tint);
        segment->setPalette(p);
    }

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
