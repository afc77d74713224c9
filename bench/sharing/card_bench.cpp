// Rendering the share card: painting it at two pixels per point, the whole PNG export (painting
// and encoding), and one repaint of the editor's scaled preview.
#include "sharing/score_card.h"
#include "sharing/share_editor.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using keyglide::Snapshot;

// A report of a month: the busiest bars a report draws, every line present.
Snapshot month() {
    Snapshot s;
    s.title = QStringLiteral("Feb 4, 2025 – Mar 5, 2025");
    s.headline = QStringLiteral("123,456");
    s.label = QStringLiteral("words");
    s.metrics = {{QStringLiteral("57"), QStringLiteral("WPM")},
                 {QStringLiteral("1,296.5"), QStringLiteral("active minutes")},
                 {QStringLiteral("612,300"), QStringLiteral("keystrokes")}};
    for (int day = 0; day < 30; ++day) s.bars << (day * 577) % 4000;
    s.speed = 57;
    return s;
}

void paintCard(benchmark::State& state) {
    const bool tall = state.range(0) != 0;
    const Snapshot s = month();
    for (auto _ : state) {
        QImage image = keyglide::renderImage(s, tall);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(paintCard)->Arg(0)->Arg(1)->ArgName("tall")->Unit(benchmark::kMillisecond);

void renderPNG(benchmark::State& state) {
    const bool tall = state.range(0) != 0;
    const Snapshot s = month();
    for (auto _ : state) {
        auto png = keyglide::renderPNG(s, tall);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(renderPNG)->Arg(0)->Arg(1)->ArgName("tall")->Unit(benchmark::kMillisecond);

// The preview widget painting itself, as the editor's window does on every repaint.
void previewRepaint(benchmark::State& state) {
    const bool tall = state.range(0) != 0;
    keyglide::CardPreview preview(month());
    preview.setTall(tall);
    QImage target(preview.size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        preview.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(previewRepaint)->Arg(0)->Arg(1)->ArgName("tall")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
