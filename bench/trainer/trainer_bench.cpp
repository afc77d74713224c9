// The trainer's costs: a typed character through the practice input to the repainted passage,
// composing and wrapping a timed test's 1000 words, and the pulse on an idle screen.
#include "platform/settings.h"
#include "testing/manual_clock.h"
#include "trainer/passage_view.h"
#include "trainer/passages.h"
#include "trainer/practice_input.h"
#include "trainer/trainer.h"
#include "ui/texts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace keyglide {
namespace {

void composeAndWrap(benchmark::State& state) {
    const int lang = int(state.range(0));
    for (auto _ : state) {
        const std::vector<std::string> words = compose({lang, false, true, 30, state.range(1) != 0, 0});
        const std::string passage = joinWords(words);
        benchmark::DoNotOptimize(passage.data());
        benchmark::DoNotOptimize(wrap(words, lang));
    }
}
BENCHMARK(composeAndWrap)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({5, 1})
    ->Args({12, 0})
    ->Unit(benchmark::kMicrosecond);

struct Page {
    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("Keyglide.conf"))};
    ManualClock clock{std::chrono::system_clock::now()};
    Trainer trainer{settings, clock};

    Page() {
        trainer.resize(820, 1200);
        trainer.show();
        QApplication::processEvents();
    }
};

// One key press into the input, the page's refresh and the passage painted again.
void typedToPainted(benchmark::State& state) {
    Page page;
    std::vector<std::string> characters = splitCharacters(page.trainer.state().passage());
    for (auto _ : state) {
        const size_t at = page.trainer.state().test().marks().size();
        if (at >= characters.size() || page.trainer.state().test().finished()) {
            state.PauseTiming();
            page.trainer.state().begin(true);
            page.trainer.refresh();
            characters = splitCharacters(page.trainer.state().passage());
            state.ResumeTiming();
            continue;
        }
        page.clock.advance(150);
        const QString text = QString::fromStdString(characters[at]);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(page.trainer.input(), &press);
        page.trainer.passage()->repaint();
    }
}
BENCHMARK(typedToPainted)->Unit(benchmark::kMicrosecond);

// The pulse while nothing runs: the day is looked at, nothing is refreshed.
void idlePulse(benchmark::State& state) {
    Page page;
    for (auto _ : state) benchmark::DoNotOptimize(page.trainer.state().beat());
}
BENCHMARK(idlePulse);

} // namespace
} // namespace keyglide

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
