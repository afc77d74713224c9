#pragma once

// The welcome flow the main window shows until setup is finished: the intro page (what the
// program measures, the language, sample figures) in a preview launch, and the setup page (the
// keyboard permission, excluded applications, the try-out in the text editor, start).

#include "platform/platform.h"
#include "setup_desktop.h"

#include <glide/stats.h>

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace keyglide {

class Controls;
class ExclusionList;
class LanguageChoice;
class Monitor;
class Settings;
class StepIndicator;

// The decisions of the welcome flow, without widgets.

enum class WelcomePage { intro, setup };
// A normal launch always shows setup; a preview launch the page `reached`: the intro until
// continue moves on to setup.
WelcomePage welcomePage(bool preview, WelcomePage reached);

// What follows the exclude button on the setup page: the retry control after a failure, nothing
// while the try-out runs, else the button that asks for the keyboard.
enum class SetupAction { retry, nothing, enable };
SetupAction setupAction(bool failed, bool interrupted, bool ready);

// The text key under the exclusion rows: "error" wins over "interrupted"; empty for neither.
QString setupNoticeKey(bool failed, bool interrupted);
// The text key under it that says why input cannot be observed and what to do; empty while the
// try-out counts or nothing failed.
QString setupDetailKey(bool ready, InputError error);

// The try-out: the editor's name, then "   →   hello world.".
QString tryOutPhrase(const QString& editor);
// "words  2 / 2     •     [.]  1 / 1" with the counts of the try-out.
QString progressText(const glide::Stats& sample);

// The language box's system entry: "Linux · " and the name of the system's first preferred
// language in the system's own language ("en" when it prefers none).
QString systemLanguageText();
// The name of the language `tag` ("de-AT", "ja") in the language of `locale` ("de_DE"); empty
// when there is none.
QString languageDisplayName(const QString& tag, const QString& locale);

// The sample figures of the intro page: (name key, value).
struct SampleTile {
    QString name;
    QString value;
};
QList<SampleTile> sampleTiles();

class Welcome : public QWidget {
    Q_OBJECT
public:
    // `desktop` tells what this session asks for keyboard access and whether to offer GNOME Shell's
    // top bar.
    Welcome(Monitor& m, Settings* settings, QWidget* parent = nullptr, SetupDesktop desktop = {});
    ~Welcome() override;

    // Whether a welcome screen is on the screen: a window whose content is made anew (another
    // language) shows its new one, and the try-out goes on in it.
    static bool anyShown();

    // Sets every child from the monitor.
    void refresh();
    WelcomePage shown() const { return m_shown; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildIntro();
    QWidget* buildSetup();
    void goOn();

    Monitor& m_monitor;
    Settings* m_settings;
    SetupDesktop m_desktop;
    WelcomePage m_reached = WelcomePage::intro;
    WelcomePage m_shown = WelcomePage::setup;

    QWidget* m_content = nullptr;
    StepIndicator* m_steps = nullptr;
    LanguageChoice* m_headerLanguage = nullptr;
    QPushButton* m_continue = nullptr;

    // The setup page.
    QPushButton* m_enable = nullptr;
    Controls* m_controls = nullptr;
    ExclusionList* m_exclusions = nullptr;
    TopBarBox* m_topBar = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_detail = nullptr;
    QWidget* m_tryOut = nullptr;
    QLabel* m_phrase = nullptr;
    QLabel* m_progress = nullptr;
};

} // namespace keyglide
