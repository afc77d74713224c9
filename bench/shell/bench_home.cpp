// Makes a home for benchmarking the running program: settings of a finished setup (per-application
// rows kept, 90 days) and a history of N hour rows within those 90 days, written as a history gets
// them. keyglide-bench-home CONFIG_HOME DATA_HOME ROWS

#include "history/calendar.h"
#include "history/history.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <string>

namespace history = keyglide::history;
namespace settings_keys = keyglide::settings_keys;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: keyglide-bench-home CONFIG_HOME DATA_HOME ROWS\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString config = QString::fromLocal8Bit(argv[1]);
    const std::string data = std::string(argv[2]) + "/Keyglide";
    const long long count = std::stoll(argv[3]);

    keyglide::Settings settings(config + QStringLiteral("/Keyglide/Keyglide.conf"));
    settings.setValue(settings_keys::started, true);
    settings.setValue(settings_keys::apps, true);
    settings.setValue(settings_keys::retain, qint64(90));

    // As many applications an hour as it takes to fit the rows into the last 89 days.
    const long long hours = 89 * 24;
    const long long perHour = count / hours + 1;
    const auto now = std::chrono::floor<std::chrono::hours>(std::chrono::system_clock::now());
    history::Rows rows;
    for (long long i = 0; static_cast<long long>(rows.size()) < count; ++i) {
        const auto hour = now - std::chrono::hours(hours - i / perHour);
        const std::string application = "org.example.App" + std::to_string(i % perHour);
        glide::Stats stats(i % 700, i % 3500 + 100, i % 4200 + 120, i % 3600000 + 1000);
        stats.back = i % 97;
        stats.mods = i % 51;
        for (size_t m = 0; m < stats.marks.size(); ++m) stats.marks[m] = (i + static_cast<long long>(m)) % 40;
        rows.emplace(history::bucketKey(hour, application), stats);
    }
    history::History store;
    store.load(std::filesystem::path(data));
    store.save(rows);
    std::printf("%zu rows\n", rows.size());
    return 0;
}
