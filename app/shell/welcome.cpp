#include "welcome.h"

#include "exclusion_list.h"
#include "input_error_text.h"
#include "monitor/monitor.h"
#include "reports/controls.h"
#include "ui/colors.h"
#include "ui/figure.h"
#include "ui/format.h"
#include "ui/metric.h"
#include "ui/symbols.h"
#include "ui/texts.h"
#include "ui/view_parts.h"

#include <glide/language_preference.h>

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <string>

namespace keyglide {

// ---------------------------------------------------------------------------------------------
// Decisions.

WelcomePage welcomePage(bool preview, WelcomePage reached) {
    if (!preview) return WelcomePage::setup;
    return reached;
}

SetupAction setupAction(bool failed, bool interrupted, bool ready) {
    if (failed || interrupted) return SetupAction::retry;
    if (ready) return SetupAction::nothing;
    return SetupAction::enable;
}

QString setupNoticeKey(bool failed, bool interrupted) {
    if (failed) return QStringLiteral("error");
    if (interrupted) return QStringLiteral("interrupted");
    return {};
}

QString setupDetailKey(bool ready, InputError error) {
    return ready ? QString() : inputErrorKey(error);
}

QString tryOutPhrase(const QString& editor) {
    const QString name = editor.isEmpty() ? localized(QStringLiteral("textEditor")) : editor;
    return name + QStringLiteral("   \u2192   hello world.");
}

QString progressText(const glide::Stats& sample) {
    const int64_t stops = sample.marks.empty() ? 0 : sample.marks.front();
    return localized(QStringLiteral("words")) + QStringLiteral("  ") + QString::number(sample.words) +
           QStringLiteral(" / 2     \u2022     [.]  ") + QString::number(stops) + QStringLiteral(" / 1");
}

QString languageDisplayName(const QString& tag, const QString& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale language = icu::Locale::forLanguageTag(tag.toStdString(), status);
    if (U_FAILURE(status) || language.isBogus() || !*language.getLanguage()) return {};
    const icu::Locale in(locale.toStdString().c_str());
    icu::UnicodeString name;
    language.getDisplayName(in, name);
    std::string text;
    name.toUTF8String(text);
    // ICU gives the code back when it has no name for the language.
    if (text.empty() || text == language.getLanguage() || text == language.getName()) return {};
    return QString::fromStdString(text);
}

QString systemLanguageText() {
    QStringList languages;
    // The C locale prefers no language of its own.
    for (const QString& tag : systemLanguages())
        if (tag != u"C" && tag != u"POSIX") languages << tag;
    const QString first = languages.isEmpty() ? QStringLiteral("en") : languages.first();
    QString name = languageDisplayName(first, QLocale::system().name());
    if (name.isEmpty()) {
        std::vector<std::string> system;
        for (const QString& tag : languages) system.push_back(tag.toStdString());
        std::vector<std::string> supported;
        for (const QString& code : supportedLanguages) supported.push_back(code.toStdString());
        name = QString::fromStdString(glide::LanguagePreference::resolve(std::nullopt, system, supported));
    }
    return QStringLiteral("Linux · ") + name;
}

QList<SampleTile> sampleTiles() {
    return {{QString::fromLatin1(textKey("words")), groupedText(1860)},
            {QStringLiteral("WPM"), QStringLiteral("72")},
            {QString::fromLatin1(textKey("active")), QStringLiteral("30")}};
}

// ---------------------------------------------------------------------------------------------
// Pieces.

namespace {

constexpr int pageCount = 2;

// One capsule per page, the shown one long; the shown and earlier ones in the accent colour.
class Capsules : public QWidget {
public:
    Capsules(int step, QWidget* parent) : QWidget(parent), m_step(step) {
        setFixedSize(30 + 6 + 9 * (pageCount - 1) + 6 * (pageCount - 2), 9);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        qreal x = 0;
        for (int step = 1; step <= pageCount; ++step) {
            const qreal width = step == m_step ? 30 : 9;
            const QColor fill = step <= m_step ? accent(palette()) : [&] {
                QColor dim = secondaryText(palette());
                dim.setAlphaF(0.2f);
                return dim;
            }();
            QPainterPath path;
            path.addRoundedRect(QRectF(x, 0, width, 9), 4.5, 4.5);
            painter.fillPath(path, fill);
            x += width + 6;
        }
    }

private:
    int m_step;
};

// The page's symbol in the accent colour on a faint accent square.
class PageIcon : public QWidget {
public:
    PageIcon(QString symbolName, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbolName)) {
        setFixedSize(76, 76);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 22, 22);
        painter.fillPath(path, accentTint(palette(), 0.12));
        paintSymbol(painter, m_symbol, QRectF(22, 22, 32, 32), accent(palette()));
    }

private:
    QString m_symbol;
};

} // namespace

class StepIndicator : public QWidget {
public:
    StepIndicator(int step, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new Capsules(step, this), 0, Qt::AlignVCenter);
        m_caption = new FigureLabel(this);
        m_caption->setObjectName(QStringLiteral("step"));
        m_caption->setFont(styledFont(font(), TextStyle::caption));
        setLabelText(m_caption, QStringLiteral("%1 / %2").arg(step).arg(pageCount));
        dimmed(m_caption);
        row->addWidget(m_caption);
    }
    QString caption() const { return m_caption->text(); }

private:
    QLabel* m_caption;
};

// ---------------------------------------------------------------------------------------------
// The view.

namespace {
QList<Welcome*> g_welcomes;
} // namespace

bool Welcome::anyShown() {
    return std::any_of(g_welcomes.begin(), g_welcomes.end(), [](Welcome* w) { return w->isVisible(); });
}

Welcome::~Welcome() {
    g_welcomes.removeOne(this);
}

Welcome::Welcome(Monitor& m, Settings* settings, QWidget* parent, SetupDesktop desktop)
    : QWidget(parent), m_monitor(m), m_settings(settings), m_desktop(desktop) {
    g_welcomes.append(this);
    setObjectName(QStringLiteral("welcome"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("welcomeScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes straight to the page's controls: the area itself does nothing.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* area = new QWidget;
    area->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(area);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    m_content = new QWidget(area);
    m_content->setMaximumWidth(680 + 2 * 36);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addWidget(m_content, 100);
    centre->addStretch(1);
    scroll->setWidget(area);
    // setWidget() turns filling on; the window's own ground shows through.
    area->setAutoFillBackground(false);

    build();
    connect(&m_monitor, &Monitor::updated, this, &Welcome::refresh);
}

void Welcome::build() {
    m_shown = welcomePage(m_monitor.preview(), m_reached);
    // A new column for the page; the old one goes with its children.
    delete m_content->layout();
    for (QWidget* child : m_content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    m_continue = nullptr;
    m_enable = nullptr;
    m_controls = nullptr;
    m_exclusions = nullptr;
    m_topBar = nullptr;
    m_notice = nullptr;
    m_detail = nullptr;
    m_tryOut = nullptr;

    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(36, 36, 36, 36);
    column->setSpacing(24);
    column->addWidget(buildHeader());

    const bool intro = m_shown == WelcomePage::intro;
    if (intro) {
        auto* box = new RoundedBox(
            12, [](const QPalette& p) { return textTint(p, 0.045); }, m_content);
        box->setObjectName(QStringLiteral("languageBox"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 10, 10, 10);
        auto* system = new QLabel(box);
        setLabelText(system, systemLanguageText());
        system->setObjectName(QStringLiteral("systemLanguage"));
        row->addWidget(system);
        auto* prompt = new QLabel(box);
        setLabelText(prompt, localized(QStringLiteral("languagePrompt")));
        dimmed(prompt);
        row->addWidget(prompt);
        row->addStretch(1);
        auto* choice = new LanguageChoice(m_settings, box);
        choice->setMinimumHeight(30);
        row->addWidget(choice);
        column->addWidget(box);
    }

    column->addWidget(new PageIcon(
        intro ? QStringLiteral("chart.bar.xaxis") : QStringLiteral("hand.raised.fill"), m_content));
    auto* headline =
        wrappingLabel(localized(intro ? QStringLiteral("headline") : QStringLiteral("enable")), m_content);
    headline->setObjectName(QStringLiteral("headline"));
    QFont big = headline->font();
    big.setPixelSize(34);
    big.setBold(true);
    headline->setFont(big);
    column->addWidget(headline);
    auto* copy =
        wrappingLabel(localized(intro ? QStringLiteral("introCopy") : QStringLiteral("privacy")), m_content);
    copy->setObjectName(QStringLiteral("copy"));
    copy->setFont(styledFont(copy->font(), TextStyle::title3));
    dimmed(copy);
    column->addWidget(copy);

    column->addWidget(intro ? buildIntro() : buildSetup());
    column->addStretch(1);
    refresh();
}

QWidget* Welcome::buildHeader() {
    auto* header = new QWidget(m_content);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SymbolIcon(
        QStringLiteral("feather"), 20, [](const QPalette& p) { return accent(p); }, header));
    auto* brand = new QLabel(QStringLiteral("Keyglide"), header);
    brand->setAccessibleName(brand->text());
    brand->setFont(styledFont(brand->font(), TextStyle::headline));
    row->addWidget(brand);
    row->addStretch(1);
    m_steps = new StepIndicator(m_shown == WelcomePage::intro ? 1 : 2, header);
    row->addWidget(m_steps);
    row->addStretch(1);
    m_headerLanguage = nullptr;
    if (m_shown == WelcomePage::setup) {
        m_headerLanguage = new LanguageChoice(m_settings, header);
        m_headerLanguage->setMinimumHeight(30);
        row->addWidget(m_headerLanguage);
    }
    return header;
}

QWidget* Welcome::buildIntro() {
    auto* page = new QWidget(m_content);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto* box = new RoundedBox(
        18, [](const QPalette& p) { return textTint(p, 0.045); }, page);
    box->setObjectName(QStringLiteral("sampleBox"));
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(20, 20, 20, 20);
    inside->setSpacing(15);
    auto* tiles = new QHBoxLayout;
    for (const SampleTile& tile : sampleTiles()) {
        auto* metric = new Metric(tile.name, tile.value, box);
        tinted(metric);
        tiles->addWidget(metric);
    }
    inside->addLayout(tiles);
    auto* caption = new QLabel(box);
    setLabelText(caption, localized(QStringLiteral("demo")));
    caption->setFont(styledFont(caption->font(), TextStyle::caption));
    dimmed(caption);
    inside->addWidget(caption);
    column->addWidget(box);

    auto* buttons = new QHBoxLayout;
    m_continue = textButton(QStringLiteral("continueSetup"), page, ButtonSize::large);
    m_continue->setDefault(true);
    prominent(m_continue);
    connect(m_continue, &QPushButton::clicked, this, &Welcome::goOn);
    buttons->addWidget(m_continue);
    if (m_monitor.preview()) {
        QPushButton* explore = textButton(QStringLiteral("explore"), page, ButtonSize::large);
        explore->setObjectName(QStringLiteral("demo"));
        connect(explore, &QPushButton::clicked, this, [this] {
            m_monitor.cancelTest();
            m_monitor.setDemo(true);
        });
        buttons->addWidget(explore);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    return page;
}

QWidget* Welcome::buildSetup() {
    auto* page = new QWidget(m_content);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* access = wrappingLabel(localized(accessKey(m_desktop.input)), page);
    access->setObjectName(QStringLiteral("access"));
    dimmed(access);
    column->addWidget(access);

    auto* actions = new QHBoxLayout;
    QPushButton* exclude = textButton(QStringLiteral("exclude"), page, ButtonSize::large);
    connect(exclude, &QPushButton::clicked, this, [this] { m_monitor.chooseExclusions(); });
    actions->addWidget(exclude);
    m_controls = new Controls(m_monitor, page);
    m_controls->button()->setMinimumHeight(34);
    actions->addWidget(m_controls);
    m_enable = textButton(QStringLiteral("enable"), page, ButtonSize::large);
    prominent(m_enable);
    connect(m_enable, &QPushButton::clicked, this, [this] { m_monitor.requestAccess(); });
    actions->addWidget(m_enable);
    actions->addStretch(1);
    column->addLayout(actions);

    m_exclusions = new ExclusionList(m_monitor, page);
    column->addWidget(m_exclusions);
    // On GNOME the extension tells which application has the keyboard: without it the try-out
    // cannot count.
    m_topBar = new TopBarBox(m_desktop.topBar, page);
    m_topBar->button()->setMinimumHeight(34);
    column->addWidget(m_topBar);

    m_notice = wrappingLabel(QString(), page);
    m_notice->setObjectName(QStringLiteral("notice"));
    column->addWidget(m_notice);
    m_detail = wrappingLabel(QString(), page);
    m_detail->setObjectName(QStringLiteral("detail"));
    dimmed(m_detail);
    column->addWidget(m_detail);

    m_tryOut = new QWidget(page);
    m_tryOut->setObjectName(QStringLiteral("tryOut"));
    auto* tryColumn = new QVBoxLayout(m_tryOut);
    tryColumn->setContentsMargins(0, 8, 0, 0);
    tryColumn->setSpacing(12);
    tryColumn->addWidget(wrappingLabel(localized(QStringLiteral("test")), m_tryOut));
    auto* row = new QHBoxLayout;
    m_phrase = new QLabel(m_tryOut);
    m_phrase->setObjectName(QStringLiteral("phrase"));
    m_phrase->setFont(withHanForms(QFontDatabase::systemFont(QFontDatabase::FixedFont), currentLanguage()));
    setLabelText(m_phrase, tryOutPhrase(m_monitor.editorName()));
    row->addWidget(m_phrase);
    row->addStretch(1);
    m_progress = new FigureLabel(m_tryOut);
    m_progress->setObjectName(QStringLiteral("progress"));
    row->addWidget(m_progress);
    QPushButton* start = textButton(QStringLiteral("start"), m_tryOut, ButtonSize::large);
    prominent(start);
    connect(start, &QPushButton::clicked, this, [this] { m_monitor.start(); });
    row->addWidget(start);
    tryColumn->addLayout(row);
    column->addWidget(m_tryOut);
    return page;
}

void Welcome::keyPressEvent(QKeyEvent* event) {
    // Return on the intro page is its continue button, as a dialog's default button would be;
    // it arrives here when the focused control does not take it itself.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_continue && m_continue->isVisibleTo(this)) {
        m_continue->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Welcome::goOn() {
    if (m_shown != WelcomePage::intro) return;
    m_reached = WelcomePage::setup;
    build();
}

void Welcome::refresh() {
    if (m_shown != WelcomePage::setup) return;
    const SetupAction action = setupAction(m_monitor.failed(), m_monitor.interrupted(), m_monitor.ready());
    m_enable->setVisible(action == SetupAction::enable);
    m_controls->setVisible(action == SetupAction::retry);
    m_controls->refresh();
    m_exclusions->refresh();

    const QString notice = setupNoticeKey(m_monitor.failed(), m_monitor.interrupted());
    if (!notice.isEmpty()) setLabelText(m_notice, localized(notice));
    m_notice->setVisible(!notice.isEmpty());
    const QString detail = setupDetailKey(m_monitor.ready(), m_monitor.inputError());
    if (!detail.isEmpty()) setLabelText(m_detail, localized(detail));
    m_detail->setVisible(!detail.isEmpty());

    m_tryOut->setVisible(m_monitor.ready());
    setLabelText(m_progress, progressText(m_monitor.sample()));
}

} // namespace keyglide
