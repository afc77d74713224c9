#include "trainer_panel.h"

#include "ui/view_parts.h"

#include "trainer_symbols.h"
#include "trainer_texts.h"
#include "ui/colors.h"
#include "ui/figure.h"
#include "ui/format.h"
#include "ui/texts.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>

namespace keyglide {

namespace {

// The badges in the order of TrainingLog::goals; their identifiers are their text keys.
constexpr const char* badgeKeys[] = {textKey("firstRun"), textKey("perfectRun"), textKey("fastRun"),
                                     textKey("dailyThree"), textKey("beatBest")};

void clearRows(QVBoxLayout* rows) {
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

QString badgeKey(const std::string& badge) {
    for (const char* key : badgeKeys)
        if (badge == key) return QString::fromLatin1(key);
    return QString::fromStdString(badge);
}

QString scoreDate(int64_t day, const QLocale& locale) {
    const UDate at = (double(day) * 86400.0 + 43200.0) * 1000.0;
    const icu::Locale where(locale.bcp47Name().toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_SUCCESS(status)) {
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMMMd"), status);
        icu::SimpleDateFormat format(pattern, where, status);
        if (U_SUCCESS(status)) {
            format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
            icu::UnicodeString text;
            format.format(at, text);
            return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
        }
    }
    // Without ICU's data, the ISO form.
    return QDateTime::fromMSecsSinceEpoch(qint64(at), QTimeZone::utc()).date().toString(Qt::ISODate);
}

QString scoreFigures(const glide::TrainingLog::Score& score) {
    return QStringLiteral("%1 WPM · ").arg(score.speed) + percentText(score.accuracy) +
           QStringLiteral(" · +%1 XP").arg(score.points);
}

Disclosure::Disclosure(const QString& objectName, QWidget* parent)
    : QWidget(parent), m_header(new QToolButton(this)), m_body(new QWidget(this)),
      m_rows(new QVBoxLayout(m_body)) {
    setObjectName(objectName);
    m_header->setObjectName(objectName + QStringLiteral("Header"));
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_rows->setContentsMargins(20, 2, 0, 2);
    m_rows->setSpacing(6);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_header);
    column->addWidget(m_body);
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!expanded()); });
    setExpanded(false);
}

void Disclosure::setTitle(const QString& title) {
    m_header->setText(title);
    m_header->setAccessibleName(title);
}

QString Disclosure::title() const {
    return m_header->text();
}

void Disclosure::setExpanded(bool expanded) {
    m_expanded = expanded;
    m_header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_body->setVisible(expanded);
}

bool Disclosure::expanded() const {
    return m_expanded;
}

TrainerPanel::TrainerPanel(QWidget* parent)
    : QFrame(parent), m_level(new SymbolLabel(QStringLiteral("star"), this)),
      m_streak(new SymbolLabel(QStringLiteral("flame"), this)), m_done(new QLabel(this)),
      m_xp(new QProgressBar(this)), m_xpCaption(new FigureLabel(this)),
      m_badges(new Disclosure(QStringLiteral("badges"), this)),
      m_scores(new Disclosure(QStringLiteral("scores"), this)),
      m_clear(new QPushButton(localized(QStringLiteral("clearScores")), this)) {
    setObjectName(QStringLiteral("trainerPanel"));
    m_level->setObjectName(QStringLiteral("level"));
    m_streak->setObjectName(QStringLiteral("streak"));
    m_done->setObjectName(QStringLiteral("dailyDone"));
    m_xp->setObjectName(QStringLiteral("xpBar"));
    m_xp->setRange(0, 500);
    m_xp->setTextVisible(false);
    m_xp->setFixedHeight(6);
    m_xp->setAccessibleName(QStringLiteral("XP"));
    QFont caption = m_xpCaption->font();
    caption.setPixelSize(11);
    m_xpCaption->setFont(caption);
    m_clear->setObjectName(QStringLiteral("clearScores"));
    m_clear->setAccessibleName(m_clear->text());

    auto* streakRow = new QHBoxLayout;
    streakRow->setSpacing(6);
    streakRow->addWidget(m_streak);
    streakRow->addWidget(m_done);
    streakRow->addStretch(1);

    auto* clearRow = new QHBoxLayout;
    clearRow->addWidget(m_clear);
    clearRow->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(m_level);
    column->addLayout(streakRow);
    auto* bar = new QVBoxLayout;
    bar->setSpacing(4);
    bar->addWidget(m_xp);
    bar->addWidget(m_xpCaption);
    column->addLayout(bar);
    column->addWidget(m_badges);
    column->addWidget(m_scores);
    column->addLayout(clearRow);

    connect(m_clear, &QPushButton::clicked, this, &TrainerPanel::clearRequested);
    applyColors();
}

void TrainerPanel::refresh(const TrainerState& state) {
    const glide::TrainingLog& log = state.log();
    const int64_t xp = log.xp;
    m_level->setText(localized(QStringLiteral("levelXP")) +
                     QStringLiteral(" %1 · %2 XP").arg(level(xp)).arg(xp));
    m_streak->setText(localized(QStringLiteral("chainDays")) +
                      QStringLiteral(" · %1").arg(log.current(state.day())));
    if (state.dailyDone() != m_dailyDone || !m_built) {
        m_dailyDone = state.dailyDone();
        m_done->setVisible(m_dailyDone);
        applyColors();
    }
    m_xp->setValue(int(levelPoints(xp)));
    m_xpCaption->setText(QStringLiteral("%1 / 500 XP").arg(levelPoints(xp)));
    m_xpCaption->setAccessibleName(m_xpCaption->text());

    m_badges->setTitle(localized(QStringLiteral("badges")) +
                       QStringLiteral(" · %1/5").arg(log.badges.size()));
    if (!m_built || log.badges != m_shownBadges) {
        m_shownBadges = log.badges;
        clearRows(m_badges->rows());
        for (const std::string& goal : glide::TrainingLog::goals) {
            const bool earned = std::find(log.badges.begin(), log.badges.end(), goal) != log.badges.end();
            auto* row = new SymbolLabel(earned ? QStringLiteral("medal") : QStringLiteral("lock"), m_badges);
            row->setObjectName(QString::fromStdString(goal));
            row->setText(localized(badgeKey(goal)));
            row->setSymbolColor(earned ? accent(palette()) : secondaryText(palette()));
            row->setAccessibleDescription(earned ? QStringLiteral("✓") : QString());
            m_badges->rows()->addWidget(row);
        }
    }

    m_scores->setTitle(localized(QStringLiteral("scores")) + QStringLiteral(" · %1").arg(log.recent.size()));
    if (!m_built || log.recent != m_shownScores) {
        m_shownScores = log.recent;
        clearRows(m_scores->rows());
        const QColor secondary = secondaryText(palette());
        for (const glide::TrainingLog::Score& score : log.recent) {
            auto* line = new QWidget(m_scores);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            auto* date = new QLabel(scoreDate(score.day), line);
            auto* mode = new QLabel(modeText(score.mode), line);
            auto* figures = new FigureLabel(line);
            figures->setText(scoreFigures(score));
            figures->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            setTextColor(date, secondary);
            figures->setAccessibleName(date->text() + QLatin1Char(' ') + mode->text() + QLatin1Char(' ') +
                                       figures->text());
            row->addWidget(date);
            row->addWidget(mode);
            row->addStretch(1);
            row->addWidget(figures);
            m_scores->rows()->addWidget(line);
        }
    }
    m_built = true;

    m_clear->setEnabled(state.canClear());
    showConfirmation(state.confirmClear());
}

void TrainerPanel::showConfirmation(bool shown) {
    if (shown == (m_confirmation != nullptr)) return;
    if (!shown) {
        QMessageBox* box = m_confirmation;
        m_confirmation = nullptr;
        box->close();
        box->deleteLater();
        return;
    }
    m_confirmation = new QMessageBox(this);
    m_confirmation->setObjectName(QStringLiteral("clearConfirmation"));
    m_confirmation->setWindowTitle(localized(QStringLiteral("clearScores")));
    m_confirmation->setText(localized(QStringLiteral("clearScores")));
    m_confirmation->setIcon(QMessageBox::Warning);
    QPushButton* confirm =
        m_confirmation->addButton(localized(QStringLiteral("confirm")), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    confirm->setAccessibleName(confirm->text());
    QPushButton* cancel =
        m_confirmation->addButton(localized(QStringLiteral("cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAccessibleName(cancel->text());
    m_confirmation->setDefaultButton(cancel);
    m_confirmation->setEscapeButton(cancel);
    QMessageBox* box = m_confirmation;
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        if (m_confirmation != box) return; // closed by the panel itself
        const bool confirmed = box->clickedButton() == confirm;
        m_confirmation = nullptr;
        box->deleteLater();
        if (confirmed) {
            emit clearConfirmed();
        } else {
            emit clearDismissed();
        }
    });
    box->open();
}

void TrainerPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent(palette());
    fill.setAlphaF(0.06);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    QFrame::paintEvent(event);
}

void TrainerPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
        m_built = false; // the rows' symbols take the new colours at the next refresh
    }
    QFrame::changeEvent(event);
}

void TrainerPanel::applyColors() {
    const QColor tint = accent(palette());
    m_level->setSymbolColor(tint);
    m_streak->setSymbolColor(QColor(0xff, 0x95, 0x00));
    m_done->setPixmap(trainerSymbol(QStringLiteral("checkmark.circle.fill"), 16, tint, devicePixelRatioF()));
    m_done->setAccessibleName(QStringLiteral("✓"));
    QPalette bar = m_xp->palette();
    bar.setColor(QPalette::Highlight, tint);
    m_xp->setPalette(bar);
    setTextColor(m_xpCaption, secondaryText(palette()));
    QPalette clear = m_clear->palette();
    clear.setColor(QPalette::ButtonText,
                   isDark(palette()) ? QColor(0xff, 0x45, 0x3a) : QColor(0xd7, 0x00, 0x15));
    m_clear->setPalette(clear);
}

} // namespace keyglide
