// Keyglide: counts key presses (never what was typed) and shows the typing speed in the tray.

#include "history_commands.h"
#include "monitor/monitor.h"
#include "platform/silent_messages.h"
#include "shell.h"
#include "single_instance.h"
#include "status_command.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Keyglide"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KEYGLIDE_VERSION));
}

// The launch arguments keep their single dash ("-previewOnly"), as they have always been given;
// the double-dash forms work as well.
void describe(QCommandLineParser& parser) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Counts the key presses in every application (only counts, never what was typed), "
                       "files them per hour and shows the typing speed in the tray. A second launch shows "
                       "the running one's window."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("previewOnly"),
                      QStringLiteral("Shows the interface without counting or storing anything.")});
    parser.addOption({QStringLiteral("allowSynthetic"),
                      QStringLiteral("Lets software typing (xdotool, ydotool) count, for tests and demos.")});
    parser.addPositionalArgument(
        QStringLiteral("status"),
        QStringLiteral("Prints the running program's figure for panels (keyglide status --help)."),
        QStringLiteral("[status [--json | --waybar] [--follow]]"));
    parser.addPositionalArgument(
        QStringLiteral("export"),
        QStringLiteral("Prints the stored hours as CSV or JSON (keyglide export --help)."),
        QStringLiteral("[export --format csv|json [--from DATE] [--to DATE]]"));
    parser.addPositionalArgument(
        QStringLiteral("import"),
        QStringLiteral("Adds a JSON export's hours to the history (keyglide import --help)."),
        QStringLiteral("[import FILE]"));
}

// Help and version need no display, and must not reach the running instance.
bool asksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* word : {"-h", "--help", "-help", "-?", "--help-all", "-v", "--version", "-version"})
            if (std::strcmp(argv[i], word) == 0) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // `keyglide status`: one line for panels (waybar, polybar, i3blocks), from the running program.
    if (argc >= 2 && std::strcmp(argv[1], "status") == 0) return keyglide::statusCommand(argc, argv);
    // `keyglide export` and `keyglide import`: the stored hours as CSV or JSON, and back.
    if (argc >= 2 && std::strcmp(argv[1], "export") == 0) return keyglide::exportCommand(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "import") == 0) return keyglide::importCommand(argc, argv);

    if (asksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        nameApplication();
        QCommandLineParser parser;
        describe(parser);
        parser.process(core); // prints and exits
        return 0;
    }

    // Before the application object, whose platform plugin may already have something to say.
    // A failure to open any window is said in one line in either build.
#ifdef NDEBUG
    keyglide::silenceQtMessages();
#else
    keyglide::reportQtFailures();
#endif
    QApplication app(argc, argv); // takes Qt's own options (-platform, -display, …) away
    nameApplication();
    QCommandLineParser parser;
    describe(parser);
    parser.process(app); // a wrong option: said on standard error, status 1
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "keyglide: unknown command \"%s\" (keyglide --help lists them)\n",
                     parser.positionalArguments().constFirst().toLocal8Bit().constData());
        return 1;
    }
    QApplication::setDesktopFileName(QStringLiteral("app.keyglide.Keyglide"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("app.keyglide.Keyglide"),
                         QIcon(QStringLiteral(":/icons/hicolor/scalable/apps/app.keyglide.Keyglide.svg"))));
    // Closing the window leaves the program counting in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    // The program reads the launch arguments in their single-dash form.
    QStringList arguments = app.arguments();
    for (QString& argument : arguments)
        if (argument == QLatin1String("--previewOnly") || argument == QLatin1String("--allowSynthetic"))
            argument.remove(0, 1);
    const bool preview = keyglide::Monitor::previewRequested(arguments);
    // A preview is an instance of its own; otherwise a second launch shows the first one's window.
    keyglide::SingleInstance instance;
    const auto role = preview ? keyglide::SingleInstance::Role::failed : instance.claim();
    if (role == keyglide::SingleInstance::Role::handedOver) return 0;
    // It runs on its own then, and says why a second launch may start another one.
    if (!instance.problem().isEmpty())
        std::fprintf(stderr, "keyglide: %s; a second launch will not find this one\n",
                     instance.problem().toLocal8Bit().constData());

    keyglide::Shell shell(preview, arguments);
    QObject::connect(&instance, &keyglide::SingleInstance::showRequested, &shell, &keyglide::Shell::showMain);
    app.exec();
    return 0;
}
