#include "passage_view.h"

#include "ui/colors.h"
#include "ui/format.h"
#include "ui/texts.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace keyglide {

namespace {

constexpr int fontPixels = 22;
constexpr qreal smallest = 0.7;
constexpr int lineGap = 13;
constexpr int areaHeight = 145;
constexpr int shownLineCount = 4;

QString shown(const QString& character, CharacterStyle style) {
    if (character == QLatin1String(" ") &&
        (style == CharacterStyle::wrong || style == CharacterStyle::cursor))
        return QStringLiteral("·");
    return character;
}

} // namespace

PassageColors passageColors(const QPalette& palette) {
    const bool dark = isDark(palette);
    const QColor red = dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xd7, 0x00, 0x15);
    return {red, accent(palette), palette.color(QPalette::WindowText), secondaryText(palette),
            accent(palette)};
}

PassageView::PassageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("passage"));
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(areaHeight);
}

void PassageView::setPassage(const std::string& passage, const Chunks& chunks, const QString& language) {
    // Another language may bring taller lines (the Han forms' font): the layout asks for the size anew.
    if (language != m_language) {
        m_language = language;
        updateGeometry();
    }
    m_characters.clear();
    const std::vector<std::string> characters = splitCharacters(passage);
    m_characters.reserve(qsizetype(characters.size()));
    for (const std::string& character : characters)
        m_characters << QString::fromUtf8(character.data(), qsizetype(character.size()));
    m_chunks = chunks;
    m_marks.clear();
    m_shown = shownLines(m_chunks, 0);
    updateAccessible();
    update();
}

void PassageView::setMarks(const std::vector<bool>& marks) {
    if (marks == m_marks) return;
    m_marks = marks;
    m_shown = shownLines(m_chunks, int64_t(m_marks.size()));
    updateAccessible();
    update();
}

QStringList PassageView::shownText() const {
    QStringList lines;
    for (size_t line = m_shown.first; line < m_shown.first + m_shown.count; ++line) {
        QString text;
        for (int64_t i = m_chunks[line].first; i < m_chunks[line].second && i < m_characters.size(); ++i)
            text += m_characters[qsizetype(i)];
        lines << text;
    }
    return lines;
}

QFont PassageView::baseFont() const {
    QFont font = withHanForms(QFontDatabase::systemFont(QFontDatabase::FixedFont), m_language);
    font.setPixelSize(fontPixels);
    return font;
}

std::vector<PassageView::Run> PassageView::runs(size_t line) const {
    std::vector<Run> runs;
    for (int64_t i = m_chunks[line].first; i < m_chunks[line].second && i < m_characters.size(); ++i) {
        const CharacterStyle style = characterStyle(i, m_marks);
        const QString character = shown(m_characters[qsizetype(i)], style);
        if (runs.empty() || runs.back().style != style) {
            runs.push_back({character, style});
        } else {
            runs.back().text += character;
        }
    }
    return runs;
}

qreal PassageView::lineWidth(const std::vector<Run>& runs, const QFont& font, const QFont& bold) {
    const QFontMetricsF regular(font);
    const QFontMetricsF heavy(bold);
    qreal width = 0;
    for (const Run& run : runs)
        width += (run.style == CharacterStyle::cursor ? heavy : regular).horizontalAdvance(run.text);
    return width;
}

qreal PassageView::scale() const {
    const QFont font = baseFont();
    QFont bold = font;
    bold.setBold(true);
    qreal widest = 0;
    for (size_t line = m_shown.first; line < m_shown.first + m_shown.count; ++line)
        widest = std::max(widest, lineWidth(runs(line), font, bold));
    if (widest <= width() || widest <= 0) return 1;
    return std::max(smallest, width() / widest);
}

QSize PassageView::sizeHint() const {
    const QFontMetrics metrics(baseFont());
    // Room for 37 characters of the Latin lines.
    return {metrics.horizontalAdvance(QLatin1Char('m')) * 38,
            std::max(areaHeight, shownLineCount * metrics.height() + (shownLineCount - 1) * lineGap)};
}

QSize PassageView::minimumSizeHint() const {
    return {0, areaHeight};
}

void PassageView::paintEvent(QPaintEvent*) {
    if (m_shown.count == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal factor = scale();
    QFont font = baseFont();
    font.setPixelSize(std::max(1, int(std::lround(fontPixels * factor))));
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF regular(font);
    const QFontMetricsF heavy(bold);
    const PassageColors colors = passageColors(palette());
    const qreal lineHeight = regular.height();

    // Characters of one style side by side are drawn as one text: at most a few per line.
    qreal y = 0;
    for (size_t line = m_shown.first; line < m_shown.first + m_shown.count; ++line) {
        qreal x = 0;
        const qreal baseline = y + regular.ascent();
        for (const Run& run : runs(line)) {
            const bool atCursor = run.style == CharacterStyle::cursor;
            const qreal advance = (atCursor ? heavy : regular).horizontalAdvance(run.text);
            QColor color = colors.pending;
            if (run.style == CharacterStyle::wrong) color = colors.wrong;
            if (run.style == CharacterStyle::right) color = colors.right;
            if (atCursor) color = colors.cursor;
            painter.setFont(atCursor ? bold : font);
            painter.setPen(color);
            painter.drawText(QPointF(x, baseline), run.text);
            if (run.style == CharacterStyle::wrong || atCursor) {
                const qreal under = baseline + std::max<qreal>(2, regular.descent() * 0.6);
                painter.setPen(QPen(atCursor ? colors.underline : colors.wrong, atCursor ? 2 : 1.5));
                painter.drawLine(QPointF(x, under), QPointF(x + advance, under));
            }
            x += advance;
        }
        y += lineHeight + lineGap;
    }
}

void PassageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    QWidget::mousePressEvent(event);
}

void PassageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void PassageView::updateAccessible() {
    setAccessibleDescription(shownText().join(QLatin1Char('\n')));
}

} // namespace keyglide
