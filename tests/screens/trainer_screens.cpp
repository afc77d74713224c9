#include "trainer_screens.h"

#include "platform/settings.h"
#include "testing/manual_clock.h"
#include "trainer/passages.h"
#include "trainer/practice_input.h"
#include "trainer/trainer.h"
#include "trainer/trainer_panel.h"
#include "ui/texts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace keyglide {

namespace {

void grab(QWidget& widget, const QString& path) {
    // Layouts nested in the scroll area settle over a few turns.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    if (!widget.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Types the next characters of the passage, one every `ms`, with `wrong` in place of the
// character at position `mistake` (none when negative).
void type(Trainer& trainer, ManualClock& clock, size_t count, int64_t ms, int64_t mistake = -1) {
    const std::vector<std::string> characters = splitCharacters(trainer.state().passage());
    for (size_t n = 0; n < count && !trainer.state().test().finished(); ++n) {
        const size_t at = trainer.state().test().marks().size();
        if (at >= characters.size()) break;
        clock.advance(ms);
        trainer.state().typed(int64_t(at) == mistake ? std::string("#") : characters[at]);
        trainer.state().beat();
    }
    trainer.refresh();
}

} // namespace

void saveTrainerScreens(Settings& settings, const QPalette& palette, const QString& out, const QString& tag) {
    ManualClock clock(std::chrono::system_clock::now());
    // A log with a best to race against and a few scores.
    settings.removeKey(QString::fromStdString(glide::TrainingLog::key));
    {
        const auto code = std::find(supportedLanguages.begin(), supportedLanguages.end(), currentLanguage());
        TrainerState seed(settings, clock, int(code - supportedLanguages.begin()));
        seed.begin(true);
        for (int i = 0; i < 3; ++i) {
            seed.begin(true);
            const std::vector<std::string> characters = splitCharacters(seed.passage());
            for (size_t at = 0; !seed.test().finished(); ++at) {
                clock.advance(i == 2 ? 220 : 300);
                seed.typed(characters[at]);
                seed.beat();
            }
        }
    }

    Trainer trainer(settings, clock);
    trainer.setPalette(palette);
    trainer.resize(820, 1250);
    trainer.show();
    trainer.activateWindow();
    // As the page opens: the input has the keys, and the hint says to start typing.
    QElapsedTimer waited;
    waited.start();
    while (!trainer.input()->hasFocus() && waited.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    grab(trainer, out + QStringLiteral("/trainer-ready-") + tag + QStringLiteral(".png"));

    type(trainer, clock, 24, 260, 9);
    grab(trainer, out + QStringLiteral("/trainer-running-") + tag + QStringLiteral(".png"));

    type(trainer, clock, 1000, 180); // fast enough for a badge
    clock.advance(31'000);
    trainer.state().beat();
    trainer.refresh();
    trainer.panel()->badges()->setExpanded(true);
    trainer.panel()->scores()->setExpanded(true);
    grab(trainer, out + QStringLiteral("/trainer-finished-") + tag + QStringLiteral(".png"));
    settings.removeKey(QString::fromStdString(glide::TrainingLog::key));
}

} // namespace keyglide
