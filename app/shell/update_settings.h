#pragma once

#include <glide/release.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace keyglide {

class Settings;
class Updates;

// What the row under the switch shows: the download link while a newer release is known, else
// the text of the last outcome when there is one, else nothing.
enum class UpdateMessage { none, link, status };
UpdateMessage updateMessage(const std::optional<glide::Release>& latest, const QString& status);
// The download link's label: "getVersion", a blank, the version.
QString downloadText(const glide::Release& release);
// The installed program: "Keyglide " and its version.
QString installedText();

// The update settings: the switch for daily checks ("dailyUpdates"), the link or the last
// outcome, and the installed version with a button that checks at once. It follows the model
// and the setting by itself.
class UpdateSettings : public QWidget {
    Q_OBJECT
public:
    // Both must outlive the view.
    UpdateSettings(Updates& updates, Settings* settings, QWidget* parent = nullptr);

    void refresh();

    QCheckBox* automatic() const { return m_automatic; }
    QLabel* link() const { return m_link; }
    QLabel* status() const { return m_status; }
    QProgressBar* busy() const { return m_busy; }
    QPushButton* checkNow() const { return m_checkNow; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    Updates& m_updates;
    QPointer<Settings> m_settings;
    QCheckBox* m_automatic;
    QLabel* m_link;
    QLabel* m_status;
    QLabel* m_version;
    QProgressBar* m_busy;
    QPushButton* m_checkNow;
};

} // namespace keyglide
