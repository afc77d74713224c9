// Rendering the share card: painting it at two pixels per point, the whole PNG export (painting
// and encoding), the encoding alone with the card's settings, with other filters and levels and
// with Qt's own encoder (its size beside each), and one repaint of the editor's scaled preview.
#include "sharing/png_encoder.h"
#include "sharing/score_card.h"
#include "sharing/share_editor.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <spng.h>
#include <zlib.h>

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

// The painted card encoded: with the card's settings (0), other choices of filter, level and
// strategy (1 to 4), and Qt's encoder at its default level as the card was written before (5).
void encodeCard(benchmark::State& state) {
    const bool tall = state.range(0) != 0;
    const QImage image = keyglide::renderImage(month(), tall);
    const keyglide::PngCompression choices[] = {
        keyglide::cardCompression(),
        {SPNG_FILTER_CHOICE_UP, 6, Z_FILTERED},
        {SPNG_FILTER_CHOICE_ALL, 6, Z_FILTERED},
        {SPNG_FILTER_CHOICE_SUB, 1, Z_RLE},
        {SPNG_FILTER_CHOICE_UP, 1, Z_FILTERED},
    };
    const int64_t choice = state.range(1);
    int64_t bytes = 0;
    for (auto _ : state) {
        if (choice < static_cast<int64_t>(std::size(choices))) {
            const auto png = keyglide::encodePNG(image, choices[choice]);
            bytes = png ? png->size() : -1;
        } else {
            QImage copy = image;
            copy.setDotsPerMeterX(-1);
            copy.setDotsPerMeterY(-1);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.write(copy);
            bytes = png.size();
        }
    }
    state.counters["KiB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(encodeCard)
    ->ArgNames({"tall", "encoder"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond);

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
