#include "device_sync_settings.h"

#include "monitor/device_sync.h"
#include "ui/dates.h"
#include "ui/layout.h"
#include "ui/texts.h"
#include "ui/view_parts.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace keyglide {

QString skipReasonKey(history::DeviceProblem problem) {
    using P = history::DeviceProblem;
    switch (problem) {
    case P::partial:
        return QString::fromLatin1(textKey("syncPartial"));
    case P::checksum:
        return QString::fromLatin1(textKey("syncChecksum"));
    case P::newer:
        return QString::fromLatin1(textKey("syncNewer"));
    case P::damaged:
        return QString::fromLatin1(textKey("syncDamaged"));
    case P::conflict:
        return QString::fromLatin1(textKey("syncConflict"));
    case P::unreadable:
        return QString::fromLatin1(textKey("syncUnreadable"));
    case P::older:
        return QString::fromLatin1(textKey("syncOlder"));
    }
    return QString::fromLatin1(textKey("syncDamaged"));
}

QList<FolderLine> folderLines(const std::vector<history::FolderEntry>& entries) {
    QList<FolderLine> combined;
    QList<FolderLine> skipped;
    for (const history::FolderEntry& entry : entries) {
        if (entry.skipped) {
            skipped.append(
                {localized(QStringLiteral("syncSkipped"))
                     .arg(QString::fromStdString(entry.file), localized(skipReasonKey(*entry.skipped))),
                 true});
            continue;
        }
        const history::Date written =
            std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(entry.written));
        combined.append({QString::fromStdString(entry.name) + QStringLiteral("   \u00b7   ") +
                             dateText(written, DateForm::date) + u' ' + dateText(written, DateForm::time),
                         false});
    }
    return combined + skipped;
}

DeviceSyncSettings::DeviceSyncSettings(DeviceSync& devices, QWidget* parent,
                                       std::function<QString(const QString&)> chooseFolder)
    : QWidget(parent), m_devices(devices), m_chooseFolder(std::move(chooseFolder)) {
    setObjectName(QStringLiteral("deviceSync"));
    if (!m_chooseFolder) {
        m_chooseFolder = [this](const QString& current) {
            return QFileDialog::getExistingDirectory(this, localized(QStringLiteral("syncFolder")),
                                                     current.isEmpty() ? QDir::homePath() : current);
        };
    }
    m_on = new QCheckBox(localized(QStringLiteral("combine")), this);
    m_on->setObjectName(QStringLiteral("combine"));
    m_on->setAccessibleName(m_on->text());
    boxed(m_on);
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("syncDetails"));

    auto* folderCaption = new QLabel(m_details);
    setLabelText(folderCaption, localized(QStringLiteral("syncFolder")));
    m_folder = new QLabel(m_details);
    m_folder->setObjectName(QStringLiteral("syncFolderPath"));
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_folder->setWordWrap(true);
    m_folder->setTextFormat(Qt::PlainText);
    m_choose = textButton(QStringLiteral("syncChoose"), m_details);
    // Return presses it as Space does.
    m_choose->setAutoDefault(true);
    auto* nameCaption = new QLabel(m_details);
    setLabelText(nameCaption, localized(QStringLiteral("syncName")));
    m_name = new QLineEdit(m_details);
    m_name->setObjectName(QStringLiteral("syncName"));
    m_name->setAccessibleName(nameCaption->text());
    m_name->setMaxLength(64);
    nameCaption->setBuddy(m_name);
    QLabel* note = wrappingLabel(localized(QStringLiteral("syncNote")), m_details);
    dimmed(note);
    m_status = wrappingLabel(QString(), m_details);
    m_status->setObjectName(QStringLiteral("syncStatus"));
    m_list = new QVBoxLayout;
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);

    Column{
        Row{folderCaption, {m_folder, 1}, m_choose}.spacing(12),
        Row{nameCaption, {m_name, 1}}.spacing(12),
        note,
        m_status,
        m_list,
    }
        .spacing(12)
        .margins(0)
        .attachTo(m_details);
    Column{m_on, m_details}.spacing(12).margins(0).attachTo(this);

    connect(m_on, &QCheckBox::clicked, this, [this](bool on) {
        // Turning it on without a folder asks for one first.
        if (on && m_devices.folder().isEmpty()) {
            const QString chosen = m_chooseFolder(QString());
            takeFocusBack(m_on);
            if (chosen.isEmpty()) {
                refresh();
                return;
            }
            m_devices.setFolder(chosen);
        }
        m_devices.setEnabled(on);
    });
    connect(m_choose, &QPushButton::clicked, this, [this] {
        const QString chosen = m_chooseFolder(m_devices.folder());
        takeFocusBack(m_choose);
        if (!chosen.isEmpty()) m_devices.setFolder(chosen);
    });
    connect(m_name, &QLineEdit::editingFinished, this, [this] { m_devices.setName(m_name->text()); });
    connect(&m_devices, &DeviceSync::changed, this, &DeviceSyncSettings::refresh);
    refresh();
}

void DeviceSyncSettings::takeFocusBack(QWidget* control) {
    // The folder dialog has closed: the window and the control that opened it have the focus again.
    // The window manager's activation can reach the program while the dialog still blocks the
    // window, and Qt then leaves no window active: the keyboard would reach nothing.
    if (!isVisible()) return;
    window()->activateWindow();
    control->setFocus(Qt::OtherFocusReason);
}

void DeviceSyncSettings::refresh() {
    {
        const QSignalBlocker quiet(m_on);
        m_on->setChecked(m_devices.enabled());
    }
    m_details->setVisible(m_devices.enabled());
    const QString folder = m_devices.folder().isEmpty() ? localized(QStringLiteral("syncNoFolder"))
                                                        : QDir::toNativeSeparators(m_devices.folder());
    setLabelText(m_folder, folder);
    if (!m_name->hasFocus() && m_name->text() != m_devices.name()) m_name->setText(m_devices.name());

    QString status;
    if (!m_devices.folder().isEmpty() && !m_devices.folderReadable())
        status = localized(QStringLiteral("syncFolderUnreadable"));
    else if (m_devices.writeFailed())
        status = localized(QStringLiteral("syncWriteFailed"));
    else
        status = localized(QStringLiteral("syncOthers")).arg(m_devices.devices());
    setLabelText(m_status, status);

    const QList<FolderLine> lines = folderLines(m_devices.entries());
    if (lines == m_shown) return;
    m_shown = lines;
    qDeleteAll(m_lines);
    m_lines.clear();
    for (const FolderLine& line : lines) {
        QLabel* label = wrappingLabel(line.text, m_details);
        // Names and file names come from other computers: shown as they are, never as markup.
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(line.skipped ? QStringLiteral("syncSkipped") : QStringLiteral("syncDevice"));
        label->setAccessibleName(line.text);
        if (line.skipped) dimmed(label);
        m_list->addWidget(label);
        m_lines.append(label);
    }
}

} // namespace keyglide
