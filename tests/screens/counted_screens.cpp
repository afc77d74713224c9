#include "counted_screens.h"

#include "history/calendar.h"
#include "history/history.h"
#include "monitor/monitor.h"
#include "platform/settings.h"
#include "platform/settings_keys.h"
#include "reports/report.h"
#include "sharing/share_editor.h" // share_result.h needs it whole
#include "sharing/share_result.h"
#include "trainer/passages.h"
#include "trainer/practice_input.h"
#include "trainer/result_view.h"
#include "trainer/trainer.h"
#include "ui/segments.h"
#include "ui/texts.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace keyglide {

QImage render(QWidget& widget) {
    widget.ensurePolished();
    // Layouts nested in scroll areas settle over a few turns.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return widget.grab().toImage();
}

CountedReport::CountedReport(Settings& settings, const Platform& platform, int64_t words)
    : m_dataBefore(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    const auto now = std::chrono::system_clock::now();
    {
        history::History store;
        store.load();
        glide::Rows rows;
        rows[history::bucketKey(now, "")] = glide::Stats(words, words * 6, words * 6, activeShownMs);
        store.save(rows);
    }
    m_monitor = std::make_unique<Monitor>(platform, &settings, false);
    m_monitor->setPage(DashboardPage::overview);
    // The dashboard's content column: 36 points of margin, at the window's least width.
    m_column = std::make_unique<QWidget>();
    m_column->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_column.get());
    layout->setContentsMargins(36, 36, 36, 36);
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(now).time_since_epoch().count();
    m_report = new Report(*m_monitor, QDateTime::fromMSecsSinceEpoch(ms), 1, m_column.get(), shareResults());
    layout->addWidget(m_report);
    m_column->setFixedWidth(638);
    m_column->show();
    QApplication::processEvents();
    m_column->adjustSize();
}

CountedReport::~CountedReport() {
    m_column.reset();
    m_monitor->quit();
    m_monitor.reset();
    qputenv("XDG_DATA_HOME", m_dataBefore);
}

ShareEditor* CountedReport::share() {
    auto* button = qobject_cast<ShareResult*>(m_report->share());
    if (!button || !button->isVisible()) return nullptr;
    button->click();
    QApplication::processEvents();
    return button->editor();
}

CountedTrainer::CountedTrainer(Settings& settings)
    : m_settings(settings), m_clock(std::chrono::system_clock::now()) {
    // Three tests of the page's first mode in the log, the best at about 55 WPM.
    m_settings.removeKey(QString::fromStdString(glide::TrainingLog::key));
    {
        const auto code = std::find(supportedLanguages.begin(), supportedLanguages.end(), currentLanguage());
        TrainerState seed(m_settings, m_clock, int(code - supportedLanguages.begin()));
        for (int i = 0; i < 3; ++i) {
            seed.begin(true);
            const std::vector<std::string> characters = splitCharacters(seed.passage());
            for (size_t at = 0; !seed.test().finished(); ++at) {
                m_clock.advance(i == 2 ? 220 : 300);
                seed.typed(characters[at]);
                seed.beat();
            }
        }
    }
    m_trainer = std::make_unique<Trainer>(m_settings, m_clock);
    m_trainer->resize(820, 1250);
    m_trainer->show();
    QApplication::processEvents();
}

CountedTrainer::~CountedTrainer() {
    m_trainer.reset();
    m_settings.removeKey(QString::fromStdString(glide::TrainingLog::key));
}

void CountedTrainer::type(const QString& text, int64_t ms) {
    m_clock.advance(ms);
    // As a keyboard of the language types it: the key of the letter with its text.
    const int key = text.size() == 1 ? int(text.at(0).toUpper().unicode()) : int(Qt::Key_unknown);
    QTest::sendKeyEvent(QTest::Click, m_trainer->input(), Qt::Key(key), text, Qt::NoModifier);
}

bool CountedTrainer::raceTo(int64_t lead) {
    TrainerState& state = m_trainer->state();
    if (state.pace() <= 0) return false;
    // Half as fast again as the best: the lead grows by a third of a character a key, so that it
    // meets every count.
    const int64_t step = 8000 / state.pace();
    const std::vector<std::string> characters = splitCharacters(state.passage());
    for (const std::string& character : characters) {
        const std::optional<Race> race = state.raceNow();
        if (race && race->lead == lead && state.test().correct() > 0) break;
        if (state.test().finished()) return false;
        type(QString::fromStdString(character), step);
    }
    QApplication::processEvents();
    const std::optional<Race> race = state.raceNow();
    return race && race->lead == lead && !state.test().finished();
}

ShareEditor* CountedTrainer::shareWithMistakes(int64_t mistakes) {
    // Twenty-five words, each of the first `mistakes` letters after a right one typed wrong.
    m_trainer->findChild<Segments*>(QStringLiteral("kind"))->button(1)->click();
    m_trainer->findChild<Segments*>(QStringLiteral("length"))->button(1)->click();
    TrainerState& state = m_trainer->state();
    const std::vector<std::string> characters = splitCharacters(state.passage());
    int64_t wrong = 0;
    bool previousWrong = true;
    for (const std::string& character : characters) {
        const bool miss = wrong < mistakes && !previousWrong && character != " ";
        type(miss ? QStringLiteral("#") : QString::fromStdString(character), 250);
        wrong += miss;
        previousWrong = miss;
    }
    QApplication::processEvents();
    ShareResult* button = m_trainer->result()->share();
    if (!state.test().finished() || !button->isVisible()) return nullptr;
    button->click();
    QApplication::processEvents();
    return button->editor();
}

void saveCountedScreens(Settings& settings, const Platform& platform, const QString& out) {
    const std::optional<QVariant> language = settings.contains(settings_keys::language)
                                                 ? std::optional(settings.value(settings_keys::language))
                                                 : std::nullopt;
    const auto save = [&](QWidget* widget, const char* name, const QString& tag) {
        const QString path = out + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(name), tag);
        if (!widget || !render(*widget).save(path))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    };
    for (const char* code : {"pl", "uk", "en"}) {
        settings.setValue(settings_keys::language, QString::fromLatin1(code));
        applyInterfaceLanguage();
        for (const int64_t count : countsShown) {
            const QString tag = QStringLiteral("%1-%2").arg(QString::fromLatin1(code)).arg(count);
            {
                CountedReport view(settings, platform, count);
                save(&view.column(), "report-counted", tag);
                save(view.share(), "share-counted-report", tag);
            }
            CountedTrainer page(settings);
            if (page.raceTo(count)) save(&page.trainer(), "trainer-race-counted", tag);
            save(page.shareWithMistakes(count), "share-counted-trainer", tag);
        }
    }
    if (language)
        settings.setValue(settings_keys::language, *language);
    else
        settings.removeKey(settings_keys::language);
    applyInterfaceLanguage();
}

} // namespace keyglide
