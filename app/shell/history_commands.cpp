#include "history_commands.h"

#include "history/history.h"
#include "history/row_export.h"
#include "single_instance.h"
#include "xdg/private_folder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

namespace keyglide {

namespace {

// Twice a year of every hour in fifty applications (about 110 MB); a file bigger than that is no
// export, and reading it whole would take gigabytes.
constexpr std::uintmax_t largestImport = 256ull * 1024 * 1024;

int usage(const char* command, const QString& why) {
    std::fprintf(stderr, "keyglide %s: %s\n(keyglide %s --help lists the options)\n", command,
                 why.toLocal8Bit().constData(), command);
    return 2;
}

bool isDay(const QString& text) {
    static const std::regex shape("[0-9]{4}-[0-9]{2}-[0-9]{2}");
    const std::string day = text.toStdString();
    if (!std::regex_match(day, shape)) return false;
    const std::chrono::year_month_day date{
        std::chrono::year(std::stoi(day.substr(0, 4))),
        std::chrono::month(static_cast<unsigned>(std::stoi(day.substr(5, 2)))),
        std::chrono::day(static_cast<unsigned>(std::stoi(day.substr(8, 2))))};
    return date.ok();
}

bool writeAll(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return false;
    return std::fflush(stdout) == 0;
}

} // namespace

int exportCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the stored hours (counts only) as CSV or JSON, one row per line, for a spreadsheet, "
        "a notebook or a script. The columns are described in Keyglide's help page."));
    parser.addHelpOption();
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("csv or json."),
                                    QStringLiteral("format"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("The first day, YYYY-MM-DD."),
                                  QStringLiteral("date"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("The last day, YYYY-MM-DD."),
                                QStringLiteral("date"));
    parser.addOptions({format, from, to});
    parser.addPositionalArgument(QStringLiteral("export"), QStringLiteral("The command."));
    if (!parser.parse(app.arguments())) return usage("export", parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.positionalArguments() != QStringList{QStringLiteral("export")})
        return usage("export", QStringLiteral("unexpected argument"));
    const QString kind = parser.value(format);
    if (kind != u"csv" && kind != u"json") return usage("export", QStringLiteral("--format is csv or json"));
    for (const QCommandLineOption& day : {from, to})
        if (parser.isSet(day) && !isDay(parser.value(day)))
            return usage("export", QStringLiteral("--%1 is a date YYYY-MM-DD, not \"%2\"")
                                       .arg(day.names().constFirst(), parser.value(day)));
    const std::string first =
        parser.isSet(from) ? parser.value(from).toStdString() : std::string("0000-00-00");
    const std::string last = parser.isSet(to) ? parser.value(to).toStdString() : std::string("9999-99-99");
    if (first > last) return usage("export", QStringLiteral("--from is after --to"));

    std::signal(SIGPIPE, SIG_IGN);
    history::Rows rows;
    try {
        const std::filesystem::path folder = history::History::defaultFolder();
        // No history yet: nothing to export, and nothing is made for it.
        if (std::filesystem::exists(folder / "hours.sqlite")) {
            history::History store;
            const history::Rows all = store.load(folder);
            const auto [begin, end] = history::BucketKey::rowsOfDays(all, first, last);
            rows.insert(begin, end);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "keyglide export: cannot read the history: %s\n", error.what());
        return 1;
    }
    const std::string text = kind == u"csv" ? history::csvOf(rows) : history::jsonOf(rows);
    if (!writeAll(text)) {
        std::fputs("keyglide export: cannot write the output\n", stderr);
        return 1;
    }
    return 0;
}

int importCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Adds the hours of a file that keyglide export --format json wrote (here or on another computer) "
        "to the history: the counts of an hour already there are added to. Quit Keyglide first."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("import"), QStringLiteral("The command."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A JSON export."));
    if (!parser.parse(app.arguments())) return usage("import", parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2 || arguments[0] != u"import")
        return usage("import", QStringLiteral("name one file to import"));
    const QString name = arguments[1];
    const QByteArray shown = name.toLocal8Bit();

    // The whole file is checked before the history is touched.
    std::string text;
    {
        const std::filesystem::path path(QFile::encodeName(name).toStdString());
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        std::ifstream in(path, std::ios::binary);
        if (error || !in) {
            std::fprintf(stderr, "keyglide import: cannot read %s\n", shown.constData());
            return 1;
        }
        if (size > largestImport) {
            std::fprintf(stderr, "keyglide import: %s is too large for an export; nothing was imported\n",
                         shown.constData());
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            std::fprintf(stderr, "keyglide import: cannot read %s\n", shown.constData());
            return 1;
        }
    }
    history::Rows imported;
    try {
        imported = history::parseJsonExport(text);
    } catch (const history::ImportError& error) {
        std::fprintf(stderr, "keyglide import: %s: %s; nothing was imported\n", shown.constData(),
                     error.what());
        return 1;
    }

    // The running program holds the history in memory and writes it back: it is the one writer.
    // Holding its instance lock keeps one from starting until the import is done.
    const QString folder = SingleInstance::defaultFolder();
    const QString parent = QFileInfo(folder).path();
    if ((!QFileInfo(parent).isDir() && !xdg::makePrivateFolder(QFile::encodeName(parent).toStdString())) ||
        !xdg::makePrivateFolder(QFile::encodeName(folder).toStdString())) {
        std::fprintf(stderr, "keyglide import: cannot use %s; nothing was imported\n",
                     QFile::encodeName(folder).constData());
        return 1;
    }
    QLockFile lock(folder + QStringLiteral("/instance.lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        std::fputs("keyglide import: Keyglide is running. Quit it (Quit in its menu), then import again; "
                   "nothing was imported.\n",
                   stderr);
        return 1;
    }
    size_t added = 0;
    try {
        history::History store;
        history::Rows rows = store.load();
        for (const auto& row : imported) added += rows.count(row.first);
        history::addRows(rows, imported);
        store.save(rows);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "keyglide import: %s; nothing was imported\n", error.what());
        return 1;
    }
    std::printf("keyglide import: %zu hours imported (%zu new, %zu added to hours already there)\n",
                imported.size(), imported.size() - added, added);
    return 0;
}

} // namespace keyglide
