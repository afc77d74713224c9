#include "preferences.h"

#include "device_sync_settings.h"
#include "exclusion_list.h"
#include "monitor/monitor.h"
#include "reports/controls.h"
#include "stored_page.h"
#include "ui/accessible_combo.h"
#include "ui/colors.h"
#include "ui/format.h"
#include "ui/layout.h"
#include "ui/segments.h"
#include "ui/texts.h"
#include "ui/view_parts.h"
#include "update_settings.h"

#include "platform/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace keyglide {

namespace {

// The actions' keys, for the dialog's title.
[[maybe_unused]] constexpr const char* actionKeys[] = {textKey("wipe"),        textKey("merge"),
                                                       textKey("shorten"),     textKey("wipeDetail"),
                                                       textKey("mergeDetail"), textKey("shortenDetail")};

QCheckBox* switchFor(const QString& key, QWidget* parent) {
    auto* box = new QCheckBox(localized(key), parent);
    box->setObjectName(key);
    box->setAccessibleName(box->text());
    boxed(box);
    return box;
}

} // namespace

std::optional<Confirmation> retentionRequest(int64_t current, int64_t chosen) {
    if (chosen < current) return Confirmation{QStringLiteral("shorten"), chosen};
    return std::nullopt;
}

std::optional<Confirmation> breakdownRequest(bool on) {
    if (on) return std::nullopt;
    return Confirmation{QStringLiteral("merge")};
}

void confirmAction(Monitor& m, const Confirmation& confirmation, const std::function<void()>& shortened) {
    if (confirmation.action == u"wipe") {
        m.wipe();
    } else if (confirmation.action == u"merge") {
        m.setBreakdown(false);
    } else {
        m.setRetention(confirmation.limit);
        if (shortened) shortened();
        m.applyRetention();
    }
}

QString confirmationDetail(const Confirmation& confirmation, int64_t kept) {
    if (confirmation.action == u"wipe") return localized(QStringLiteral("wipeDetail"));
    if (confirmation.action == u"merge") return localized(QStringLiteral("mergeDetail")).arg(kept);
    return localized(QStringLiteral("shortenDetail")).arg(confirmation.limit).arg(kept);
}

int menuSegment(int64_t menu) {
    if (menu == 0) return 0;
    if (menu == 2) return 2;
    return 1;
}

Preferences::Preferences(Monitor& m, Updates& updates, Settings& settings, std::function<void()> shortened,
                         QWidget* parent, SetupDesktop desktop)
    : QWidget(parent), m_monitor(m), m_settings(settings), m_shortened(std::move(shortened)) {
    setObjectName(QStringLiteral("preferences"));

    // The header stays operable in demo mode: the language can always be changed.
    auto* title = new QLabel(this);
    setLabelText(title, localized(QStringLiteral("settings")));
    title->setFont(styledFont(title->font(), TextStyle::title));
    auto* language = new LanguageChoice(&settings, this);
    m_block = new QWidget(this);
    m_block->setObjectName(QStringLiteral("settingsBlock"));
    Column{Row{title, Stretch{}, language}, m_block, Stretch{}}.spacing(24).margins(0).attachTo(this);

    // The parts are made in the order they are shown in, which is the order of Tab.
    Column{
        permissionRow(),
        m_access = wrappingLabel(localized(accessKey(desktop.input)), m_block),
        // GNOME Shell's top bar, while Keyglide's extension is missing or off there.
        m_topBar = new TopBarBox(desktop.topBar, m_block),
        updateSettings(updates),
        divider(m_block),
        m_login = loginSwitch(),
        {m_loginSettings = textButton(QStringLiteral("settings"), m_block), 0, Qt::AlignLeft},
        menuRow(),
        divider(m_block),
        privacyNote(),
        {excludeButton(), 0, Qt::AlignLeft},
        m_exclusions = new ExclusionList(m, m_block),
        m_apps = appsSwitch(),
        retentionRow(),
        m.devices() ? divider(m_block) : nullptr,
        m.devices() ? new DeviceSyncSettings(*m.devices(), m_block) : nullptr,
        {wipeButton(), 0, Qt::AlignLeft},
        {storedButton(), 0, Qt::AlignLeft},
    }
        .spacing(18)
        .margins(0)
        .attachTo(m_block);
    m_access->setObjectName(QStringLiteral("access"));
    m_loginSettings->setObjectName(QStringLiteral("loginSettings"));
    connect(m_loginSettings, &QPushButton::clicked, this, [this] { m_monitor.openLoginSettings(); });

    connect(&m_monitor, &Monitor::updated, this, &Preferences::refresh);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == settings_keys::menu) refresh();
    });
    refresh();
}

// The permission and counting: the status, the shield or the button that asks for access, and
// the pause and resume controls.
Row Preferences::permissionRow() {
    m_statusIcon = new SymbolIcon(
        statusIcon(m_monitor.status()), 16, [](const QPalette& p) { return p.color(QPalette::WindowText); },
        m_block);
    m_status = new QLabel(m_block);
    m_status->setObjectName(QStringLiteral("status"));
    m_shield = new SymbolIcon(
        QStringLiteral("lock"), 18, [](const QPalette& p) { return accent(p); }, m_block);
    m_shield->setToolTip(localized(QStringLiteral("enable")));
    m_shield->setAccessibleName(m_shield->toolTip());
    m_enable = textButton(QStringLiteral("enable"), m_block);
    connect(m_enable, &QPushButton::clicked, this, [this] { m_monitor.requestAccess(); });
    m_controls = new Controls(m_monitor, m_block);
    return Row{m_statusIcon, m_status, Stretch{}, m_shield, m_enable, m_controls};
}

QWidget* Preferences::updateSettings(Updates& updates) {
    auto* view = new UpdateSettings(updates, &m_settings, m_block);
    for (QCheckBox* box : view->findChildren<QCheckBox*>()) boxed(box);
    return view;
}

QCheckBox* Preferences::loginSwitch() {
    QCheckBox* box = switchFor(QStringLiteral("login"), m_block);
    connect(box, &QCheckBox::clicked, this, [this](bool on) {
        m_monitor.setLogin(on);
        refresh();
    });
    return box;
}

// The panel's text: a segmented choice after its label.
Row Preferences::menuRow() {
    auto* label = new QLabel(m_block);
    setLabelText(label, localized(QStringLiteral("menu")));
    m_menu = menuChoice();
    return Row{label, Space{12}, m_menu, Stretch{}}.spacing(0);
}

QLabel* Preferences::privacyNote() {
    QLabel* note = wrappingLabel(localized(QStringLiteral("privacy")), m_block);
    dimmed(note);
    return note;
}

QPushButton* Preferences::excludeButton() {
    QPushButton* exclude = textButton(QStringLiteral("exclude"), m_block);
    connect(exclude, &QPushButton::clicked, this, [this] { m_monitor.chooseExclusions(); });
    return exclude;
}

QCheckBox* Preferences::appsSwitch() {
    QCheckBox* box = switchFor(QStringLiteral("apps"), m_block);
    connect(box, &QCheckBox::clicked, this, [this](bool on) {
        if (std::optional<Confirmation> ask = breakdownRequest(on)) {
            this->ask(*ask);
        } else {
            m_monitor.setBreakdown(true);
        }
        refresh();
    });
    return box;
}

// How long the history is kept, chosen in a box its label names.
Row Preferences::retentionRow() {
    auto* label = new QLabel(m_block);
    setLabelText(label, localized(QStringLiteral("keepHistory")));
    m_retention = retentionChoice(label);
    return Row{label, m_retention, Stretch{}};
}

QPushButton* Preferences::wipeButton() {
    QPushButton* wipe = textButton(QStringLiteral("wipe"), m_block);
    destructive(wipe);
    connect(wipe, &QPushButton::clicked, this, [this] { ask(Confirmation{QStringLiteral("wipe")}); });
    return wipe;
}

// "What is stored": a window of its own, one at a time.
QPushButton* Preferences::storedButton() {
    QPushButton* stored = textButton(QStringLiteral("storedOpen"), m_block);
    // Return opens it as Space does.
    stored->setAutoDefault(true);
    connect(stored, &QPushButton::clicked, this, [this] {
        auto* page = findChild<StoredPage*>();
        if (!page) {
            page = new StoredPage(m_monitor, this);
            page->setAttribute(Qt::WA_DeleteOnClose);
        } else {
            page->refresh();
        }
        page->show();
        page->raise();
        page->activateWindow();
    });
    return stored;
}

// The panel's text as joined buttons: the speed, the word test's result or the icon alone.
Segments* Preferences::menuChoice() {
    auto* choice = new Segments(QStringLiteral("menu"), m_block, SegmentLook::filled);
    choice->setLabel(localized(QStringLiteral("menu")));
    choice->setSegments(
        {QStringLiteral("WPM"), localized(QStringLiteral("wordTest")), localized(QStringLiteral("icon"))},
        -1);
    connect(choice, &Segments::chosen, this,
            [this](int value) { m_settings.setValue(settings_keys::menu, static_cast<qint64>(value)); });
    return choice;
}

// The days the history keeps, named by its label.
QComboBox* Preferences::retentionChoice(QLabel* label) {
    auto* box = new QComboBox(m_block);
    box->setObjectName(QStringLiteral("retention"));
    nameChoiceBox(box, label->text());
    for (int64_t days : retentionChoices) box->addItem(QString::number(days), static_cast<qint64>(days));
    label->setBuddy(box);
    connect(box, &QComboBox::activated, this, &Preferences::chooseRetention);
    return box;
}

void Preferences::refresh() {
    m_block->setEnabled(!m_monitor.demo());

    m_statusIcon->setName(statusIcon(m_monitor.status()));
    setLabelText(m_status, localized(m_monitor.status()));
    const bool authorized = m_monitor.authorized();
    m_shield->setName(authorized ? QStringLiteral("checkmark.shield") : QStringLiteral("lock"));
    m_enable->setVisible(!authorized);
    m_controls->refresh();
    m_access->setVisible(m_monitor.interrupted() || !authorized);

    {
        const QSignalBlocker quiet(m_login);
        m_login->setChecked(m_monitor.login());
    }
    m_loginSettings->setVisible(m_monitor.loginError());

    m_menu->choose(menuSegment(m_settings.integer(settings_keys::menu, 0)));

    m_exclusions->refresh();
    {
        const QSignalBlocker quiet(m_apps);
        m_apps->setChecked(m_monitor.breakdown());
    }
    const int index = m_retention->findData(static_cast<qint64>(m_monitor.retention()));
    if (index >= 0 && m_retention->currentIndex() != index) {
        const QSignalBlocker quiet(m_retention);
        m_retention->setCurrentIndex(index);
    }
}

void Preferences::chooseRetention(int index) {
    const int64_t chosen = m_retention->itemData(index).toLongLong();
    if (std::optional<Confirmation> ask = retentionRequest(m_monitor.retention(), chosen)) {
        this->ask(*ask);
    } else {
        m_monitor.setRetention(chosen);
    }
    refresh();
}

void Preferences::ask(const Confirmation& confirmation) {
    if (m_dialog) return;
    m_pending = confirmation;
    const QString title = localized(confirmation.action);
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("confirmation"));
    box->setAccessibleName(title);
    box->setInformativeText(confirmationDetail(confirmation, m_monitor.retention()));
    box->setAccessibleDescription(box->informativeText());
    QPushButton* confirm = box->addButton(localized(QStringLiteral("confirm")), QMessageBox::DestructiveRole);
    confirm->setAccessibleName(confirm->text());
    destructive(confirm);
    QPushButton* cancel = box->addButton(localized(QStringLiteral("cancel")), QMessageBox::RejectRole);
    cancel->setAccessibleName(cancel->text());
    // Return does the harmless thing; Escape cancels.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        const std::optional<Confirmation> done = m_pending;
        const bool confirmed = box->clickedButton() == confirm;
        m_pending.reset();
        m_dialog = nullptr;
        if (confirmed && done) confirmAction(m_monitor, *done, m_shortened);
        refresh();
    });
    m_dialog = box;
    box->open();
}

} // namespace keyglide
