#include "app_speeds.h"

#include "ui/format.h"
#include "ui/texts.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace keyglide {

namespace {

constexpr int64_t speedMinimumMs = 10000;

std::optional<int64_t> speedOf(int64_t chars, int64_t ms) {
    glide::Stats stats;
    stats.chars = chars;
    stats.ms = ms;
    return stats.wpm();
}

} // namespace

std::optional<int64_t> AppSpeed::wpm() const {
    if (ms < speedMinimumMs) return std::nullopt;
    return speedOf(chars, ms);
}

std::optional<double> AppSpeed::correctionRate() const {
    if (keys <= 0) return std::nullopt;
    return static_cast<double>(corrections) * 100.0 / static_cast<double>(keys);
}

std::vector<AppSpeed> appSpeeds(ReportData::Scope rows) {
    std::vector<AppSpeed> apps;
    // A few dozen applications at most, met again hour after hour in the same order (keys sort by
    // hour, then application): the one after the last one found is tried first, then a short
    // search among the few.
    size_t last = 0;
    for (const auto& [key, stats] : rows) {
        const std::string_view app = history::BucketKey::appOf(key);
        if (app.empty()) continue;
        const size_t next = last + 1 < apps.size() ? last + 1 : 0;
        if (next < apps.size() && apps[next].app == app) {
            last = next;
        } else if (last >= apps.size() || apps[last].app != app) {
            const auto found = std::find_if(apps.begin(), apps.end(),
                                            [&](const AppSpeed& known) { return known.app == app; });
            if (found == apps.end()) {
                apps.push_back(AppSpeed{std::string(app)});
                last = apps.size() - 1;
            } else {
                last = static_cast<size_t>(found - apps.begin());
            }
        }
        AppSpeed& sum = apps[last];
        sum.words += stats.words;
        sum.chars += stats.chars;
        sum.keys += stats.keys;
        sum.ms += stats.ms;
        sum.corrections += stats.back + stats.forward;
    }
    // Code-point order: UTF-8 sorts as its code points.
    std::sort(apps.begin(), apps.end(), [](const AppSpeed& a, const AppSpeed& b) { return a.app < b.app; });
    return apps;
}

void sortApps(std::vector<AppSpeed>& apps, AppOrder order, bool reversed) {
    std::sort(apps.begin(), apps.end(), [](const AppSpeed& a, const AppSpeed& b) { return a.app < b.app; });
    if (order == AppOrder::name) {
        if (reversed) std::reverse(apps.begin(), apps.end());
        return;
    }
    // The figure to sort by, none where the application has none.
    const auto figure = [order](const AppSpeed& a) -> std::optional<double> {
        switch (order) {
        case AppOrder::words:
            return static_cast<double>(a.words);
        case AppOrder::speed:
            if (const auto speed = a.wpm()) return static_cast<double>(*speed);
            return std::nullopt;
        case AppOrder::corrections:
            return a.correctionRate();
        case AppOrder::name:
            break;
        }
        return std::nullopt;
    };
    std::stable_sort(apps.begin(), apps.end(), [&](const AppSpeed& a, const AppSpeed& b) {
        const std::optional<double> x = figure(a), y = figure(b);
        if (!x || !y) return x.has_value() && !y.has_value();
        return reversed ? *x < *y : *x > *y;
    });
}

std::optional<SpeedExtremes> speedExtremes(const std::vector<AppSpeed>& apps) {
    const AppSpeed* fastest = nullptr;
    const AppSpeed* slowest = nullptr;
    size_t withSpeed = 0;
    for (const AppSpeed& app : apps) {
        const std::optional<int64_t> speed = app.wpm();
        if (!speed) continue;
        ++withSpeed;
        // The first of equals, in the order given.
        if (!fastest || *speed > *fastest->wpm()) fastest = &app;
        if (!slowest || *speed < *slowest->wpm()) slowest = &app;
    }
    if (withSpeed < 2) return std::nullopt;
    return SpeedExtremes{*fastest, *slowest};
}

std::vector<std::optional<int64_t>> hourlySpeeds(ReportData::Scope rows, const std::string& app) {
    int64_t chars[24] = {};
    int64_t ms[24] = {};
    for (const auto& [key, stats] : rows) {
        if (history::BucketKey::appOf(key) != app) continue;
        if (const std::optional<int> hour = history::BucketKey::hourOf(key)) {
            chars[*hour] += stats.chars;
            ms[*hour] += stats.ms;
        }
    }
    std::vector<std::optional<int64_t>> speeds(24);
    for (size_t h = 0; h < 24; ++h)
        if (ms[h] >= speedMinimumMs) speeds[h] = speedOf(chars[h], ms[h]);
    return speeds;
}

QString correctionText(std::optional<double> rate) {
    if (!rate) return QStringLiteral("\u2014");
    return QLocale().toString(std::round(*rate * 10.0) / 10.0, 'f', 1);
}

QString extremesText(const SpeedExtremes& extremes) {
    const auto name = [](const AppSpeed& a) { return QString::fromStdString(a.app); };
    return localized(QStringLiteral("appExtremes"))
        .arg(name(extremes.fastest), speedText(extremes.fastest.wpm()), name(extremes.slowest),
             speedText(extremes.slowest.wpm()));
}

} // namespace keyglide
