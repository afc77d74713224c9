#include "preferences.h"

#include "exclusion_list.h"
#include "monitor/monitor.h"
#include "reports/controls.h"
#include "ui/accessible_combo.h"
#include "ui/colors.h"
#include "ui/format.h"
#include "ui/texts.h"
#include "ui/view_parts.h"
#include "update_settings.h"

#include "platform/settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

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
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    // The header stays operable in demo mode: the language can always be changed.
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(this);
    setLabelText(title, localized(QStringLiteral("settings")));
    title->setFont(styledFont(title->font(), TextStyle::title));
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(new LanguageChoice(&settings, this));
    column->addLayout(header);

    m_block = new QWidget(this);
    m_block->setObjectName(QStringLiteral("settingsBlock"));
    auto* block = new QVBoxLayout(m_block);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(18);
    column->addWidget(m_block);
    column->addStretch(1);

    // The permission and counting.
    auto* permission = new QHBoxLayout;
    m_statusIcon = new SymbolIcon(statusIcon(m.status()), 16,
                                  [](const QPalette& p) { return p.color(QPalette::WindowText); });
    permission->addWidget(m_statusIcon);
    m_status = new QLabel(m_block);
    m_status->setObjectName(QStringLiteral("status"));
    permission->addWidget(m_status);
    permission->addStretch(1);
    m_shield = new SymbolIcon(QStringLiteral("lock"), 18, [](const QPalette& p) { return accent(p); });
    m_shield->setToolTip(localized(QStringLiteral("enable")));
    m_shield->setAccessibleName(m_shield->toolTip());
    permission->addWidget(m_shield);
    m_enable = textButton(QStringLiteral("enable"), m_block);
    connect(m_enable, &QPushButton::clicked, this, [this] { m_monitor.requestAccess(); });
    permission->addWidget(m_enable);
    m_controls = new Controls(m, m_block);
    permission->addWidget(m_controls);
    block->addLayout(permission);

    m_access = wrappingLabel(localized(accessKey(desktop.input)), m_block);
    m_access->setObjectName(QStringLiteral("access"));
    block->addWidget(m_access);
    // GNOME Shell's top bar, while Keyglide's extension is missing or off there.
    m_topBar = new TopBarBox(desktop.topBar, m_block);
    block->addWidget(m_topBar);

    auto* updateSettings = new UpdateSettings(updates, &settings, m_block);
    for (QCheckBox* box : updateSettings->findChildren<QCheckBox*>()) boxed(box);
    block->addWidget(updateSettings);
    block->addWidget(divider(m_block));

    m_login = switchFor(QStringLiteral("login"), m_block);
    connect(m_login, &QCheckBox::clicked, this, [this](bool on) {
        m_monitor.setLogin(on);
        refresh();
    });
    block->addWidget(m_login);
    m_loginSettings = textButton(QStringLiteral("settings"), m_block);
    m_loginSettings->setObjectName(QStringLiteral("loginSettings"));
    connect(m_loginSettings, &QPushButton::clicked, this, [this] { m_monitor.openLoginSettings(); });
    block->addWidget(m_loginSettings, 0, Qt::AlignLeft);

    // The panel's text: a segmented choice.
    auto* menuRow = new QHBoxLayout;
    menuRow->setSpacing(0);
    auto* menuLabel = new QLabel(m_block);
    setLabelText(menuLabel, localized(QStringLiteral("menu")));
    menuRow->addWidget(menuLabel);
    menuRow->addSpacing(12);
    m_menu = new QButtonGroup(this);
    m_menu->setExclusive(true);
    const QString segments[] = {QStringLiteral("WPM"), localized(QStringLiteral("wordTest")),
                                localized(QStringLiteral("icon"))};
    for (int value = 0; value < 3; ++value) {
        auto* segment = new QPushButton(segments[value], m_block);
        segment->setCheckable(true);
        segment->setAccessibleName(localized(QStringLiteral("menu")) + QStringLiteral(": ") +
                                   segments[value]);
        segment->setObjectName(QStringLiteral("menu%1").arg(value));
        m_menu->addButton(segment, value);
        menuRow->addWidget(segment);
    }
    menuRow->addStretch(1);
    connect(m_menu, &QButtonGroup::idClicked, this,
            [this](int value) { m_settings.setValue(settings_keys::menu, static_cast<qint64>(value)); });
    block->addLayout(menuRow);
    block->addWidget(divider(m_block));

    auto* privacy = wrappingLabel(localized(QStringLiteral("privacy")), m_block);
    dimmed(privacy);
    block->addWidget(privacy);
    QPushButton* exclude = textButton(QStringLiteral("exclude"), m_block);
    connect(exclude, &QPushButton::clicked, this, [this] { m_monitor.chooseExclusions(); });
    block->addWidget(exclude, 0, Qt::AlignLeft);
    m_exclusions = new ExclusionList(m, m_block);
    block->addWidget(m_exclusions);

    m_apps = switchFor(QStringLiteral("apps"), m_block);
    connect(m_apps, &QCheckBox::clicked, this, [this](bool on) {
        if (std::optional<Confirmation> ask = breakdownRequest(on)) {
            this->ask(*ask);
        } else {
            m_monitor.setBreakdown(true);
        }
        refresh();
    });
    block->addWidget(m_apps);

    auto* retentionRow = new QHBoxLayout;
    auto* daysLabel = new QLabel(m_block);
    setLabelText(daysLabel, localized(QStringLiteral("keepHistory")));
    retentionRow->addWidget(daysLabel);
    m_retention = new QComboBox(m_block);
    m_retention->setObjectName(QStringLiteral("retention"));
    nameChoiceBox(m_retention, daysLabel->text());
    for (int64_t days : retentionChoices)
        m_retention->addItem(QString::number(days), static_cast<qint64>(days));
    daysLabel->setBuddy(m_retention);
    connect(m_retention, &QComboBox::activated, this, &Preferences::chooseRetention);
    retentionRow->addWidget(m_retention);
    retentionRow->addStretch(1);
    block->addLayout(retentionRow);

    QPushButton* wipe = textButton(QStringLiteral("wipe"), m_block);
    destructive(wipe);
    connect(wipe, &QPushButton::clicked, this, [this] { ask(Confirmation{QStringLiteral("wipe")}); });
    block->addWidget(wipe, 0, Qt::AlignLeft);

    connect(&m_monitor, &Monitor::updated, this, &Preferences::refresh);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == settings_keys::menu) refresh();
    });
    refresh();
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

    const int segment = menuSegment(m_settings.integer(settings_keys::menu, 0));
    if (QAbstractButton* shown = m_menu->button(segment); shown && !shown->isChecked())
        shown->setChecked(true);
    applySegmentColors();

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

void Preferences::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applySegmentColors();
    QWidget::changeEvent(event);
}

// The chosen segment on the accent colour, the others as plain buttons.
void Preferences::applySegmentColors() {
    const bool dark = isDark(palette());
    for (QAbstractButton* segment : m_menu->buttons()) {
        QPalette colors = palette();
        if (segment->isChecked()) {
            colors.setColor(QPalette::Active, QPalette::Button, accent(dark));
            colors.setColor(QPalette::Inactive, QPalette::Button, accent(dark));
            const QColor text = dark ? QColor(0x10, 0x10, 0x10) : QColor(Qt::white);
            colors.setColor(QPalette::Active, QPalette::ButtonText, text);
            colors.setColor(QPalette::Inactive, QPalette::ButtonText, text);
        }
        segment->setPalette(colors);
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
