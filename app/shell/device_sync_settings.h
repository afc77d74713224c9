#pragma once

// The preferences' part for combining this computer with the person's others through a synced
// folder: on or off, the folder, this computer's name, and what the folder holds (the computers
// combined, the files skipped with the reason).

#include "history/device_folder.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace keyglide {

class DeviceSync;

// The text key of why a file is skipped.
QString skipReasonKey(history::DeviceProblem problem);

// One line of the list under the settings: a computer combined ("Laptop   ·   Mar 5, 2025 10:15")
// or a file skipped ("x.keyglide: Damaged: its checksum does not match").
struct FolderLine {
    QString text;
    bool skipped = false;
    bool operator==(const FolderLine&) const = default;
};
QList<FolderLine> folderLines(const std::vector<history::FolderEntry>& entries);

class DeviceSyncSettings : public QWidget {
    Q_OBJECT
public:
    // `chooseFolder` asks the user for a folder (empty when they cancel); by default the
    // desktop's folder dialog.
    DeviceSyncSettings(DeviceSync& devices, QWidget* parent = nullptr,
                       std::function<QString(const QString&)> chooseFolder = {});
    void refresh();

    QCheckBox* toggle() const { return m_on; }
    QPushButton* chooseButton() const { return m_choose; }
    QLineEdit* nameEdit() const { return m_name; }
    QLabel* folderLabel() const { return m_folder; }
    QLabel* statusLabel() const { return m_status; }
    const QList<QLabel*>& lines() const { return m_lines; }

private:
    void takeFocusBack(QWidget* control);

    DeviceSync& m_devices;
    std::function<QString(const QString&)> m_chooseFolder;
    QCheckBox* m_on;
    QWidget* m_details;
    QLabel* m_folder;
    QPushButton* m_choose;
    QLineEdit* m_name;
    QLabel* m_status;
    QVBoxLayout* m_list;
    QList<QLabel*> m_lines;
    QList<FolderLine> m_shown;
};

} // namespace keyglide
