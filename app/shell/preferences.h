#pragma once

// The settings page of the main window: the keyboard permission and counting, updates, start at
// login, the panel's text, excluded applications, the per-application split, how long history is
// kept, and erasing it. Wipe, merge and shorten go through one confirmation.

#include <QString>
#include <QWidget>

#include "setup_desktop.h"
#include "ui/layout.h"

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;

namespace keyglide {

class Controls;
class ExclusionList;
class Monitor;
class Segments;
class Settings;
class SymbolIcon;
class Updates;

// How long history can be kept, in days, in the picker's order.
inline constexpr int64_t retentionChoices[] = {7, 30, 90};

// An action that waits for the user's confirmation: "wipe", "merge" or "shorten" (to `limit` days).
struct Confirmation {
    QString action;
    int64_t limit = 90;
    bool operator==(const Confirmation&) const = default;
};

// Choosing `chosen` days while `current` are kept: a shorter period asks "shorten"; any other
// applies at once (nothing).
std::optional<Confirmation> retentionRequest(int64_t current, int64_t chosen);
// Turning the per-application split on applies at once (nothing); off asks "merge".
std::optional<Confirmation> breakdownRequest(bool on);
// What confirming does: wipe, merge the applications' rows, or keep `limit` days, in which case
// `shortened` puts the dashboard back to today and one day before the old rows are dropped.
void confirmAction(Monitor& m, const Confirmation& confirmation, const std::function<void()>& shortened);

// What confirming does, in the words of the dialog under its title: the days concerned (`kept`,
// the days kept now) and what goes for good.
QString confirmationDetail(const Confirmation& confirmation, int64_t kept);

// The segment the "menu" setting selects: 0 the speed, 2 the icon only, any other value the words.
int menuSegment(int64_t menu);

class Preferences : public QWidget {
    Q_OBJECT
public:
    // `shortened` is called when a shorter retention is confirmed. All must outlive the page.
    Preferences(Monitor& m, Updates& updates, Settings& settings, std::function<void()> shortened,
                QWidget* parent = nullptr, SetupDesktop desktop = {});

    // Sets every child from the monitor and the settings.
    void refresh();

    // The confirmation waiting for an answer; nothing while no dialog is open.
    const std::optional<Confirmation>& pending() const { return m_pending; }
    QMessageBox* dialog() const { return m_dialog; }

private:
    Row permissionRow();
    QWidget* updateSettings(Updates& updates);
    QCheckBox* loginSwitch();
    Row menuRow();
    Segments* menuChoice();
    QLabel* privacyNote();
    QPushButton* excludeButton();
    QCheckBox* appsSwitch();
    Row retentionRow();
    QPushButton* wipeButton();
    QPushButton* storedButton();
    QComboBox* retentionChoice(QLabel* label);
    void ask(const Confirmation& confirmation);
    void chooseRetention(int index);

    Monitor& m_monitor;
    Settings& m_settings;
    std::function<void()> m_shortened;
    std::optional<Confirmation> m_pending;
    QMessageBox* m_dialog = nullptr;

    QWidget* m_block;
    SymbolIcon* m_statusIcon;
    QLabel* m_status;
    SymbolIcon* m_shield;
    QPushButton* m_enable;
    Controls* m_controls;
    QLabel* m_access;
    TopBarBox* m_topBar;
    QCheckBox* m_login;
    QPushButton* m_loginSettings;
    Segments* m_menu;
    ExclusionList* m_exclusions;
    QCheckBox* m_apps;
    QComboBox* m_retention;
};

} // namespace keyglide
