// The preferences' part for combining computers: turning it on asks for a folder first, the name
// goes into the settings, and the folder's files are listed as they are, skipped ones with why.

#include "shell/device_sync_settings.h"

#include "history/device_file.h"
#include "monitor/device_sync.h"
#include "platform/settings.h"
#include "platform/settings_keys.h"
#include "support.h"
#include "ui/texts.h"

#include <qt_support.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

using namespace keyglide;

namespace {

TEST(DeviceSyncView, OnAsksForAFolderAndTheFilesAreListedAsTheyAre) {
    setSystemLanguagesForTesting(QStringList{QStringLiteral("en")});
    testsupport::TempDir config, folder;
    Settings settings(QString::fromStdString(config.file("Keyglide.conf")));
    DeviceSync devices(settings);
    history::DeviceFile laptop;
    laptop.device = "a0b1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d";
    laptop.name = "<b>Laptop</b>";
    laptop.written = 1741168800000;
    history::writeDevice(folder.path(), laptop);
    std::ofstream(folder.file("x.keyglide~")) << "backup";

    QStringList asked;
    QString answer;
    DeviceSyncSettings view(devices, nullptr, [&](const QString& current) {
        asked << current;
        return answer;
    });
    EXPECT_FALSE(view.toggle()->isChecked());
    EXPECT_FALSE(devices.enabled()) << "off by default";

    // Cancelling the folder dialog leaves it off.
    view.toggle()->click();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(view.toggle()->isChecked());
    EXPECT_FALSE(devices.enabled());

    answer = QString::fromStdString(folder.path());
    view.toggle()->click();
    EXPECT_TRUE(devices.enabled());
    EXPECT_EQ(settings.value(settings_keys::syncFolder).toString(), answer);
    EXPECT_TRUE(settings.boolean(settings_keys::syncOn));
    ASSERT_TRUE(testsupport::waitFor([&] { return view.lines().size() == 2; }));
    EXPECT_EQ(view.lines()[0]->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view.lines()[0]->text().startsWith(QStringLiteral("<b>Laptop</b>   ·   Mar 5, 2025")));
    EXPECT_EQ(view.lines()[1]->text(), QStringLiteral("x.keyglide~: Conflict copy made by the sync tool"));
    EXPECT_EQ(view.statusLabel()->text(), QStringLiteral("Other computers: 1"));

    view.nameEdit()->setFocus();
    view.nameEdit()->setText(QStringLiteral("Studio"));
    emit view.nameEdit()->editingFinished();
    EXPECT_EQ(devices.name(), QStringLiteral("Studio"));
    EXPECT_EQ(settings.value(settings_keys::syncName).toString(), QStringLiteral("Studio"));

    // Off: the details go, the files stay.
    view.toggle()->click();
    EXPECT_FALSE(devices.enabled());
    EXPECT_FALSE(view.chooseButton()->isVisibleTo(&view));
    EXPECT_TRUE(std::filesystem::exists(folder.file(history::deviceFileName(laptop.device))));
    setSystemLanguagesForTesting(std::nullopt);
}

} // namespace
