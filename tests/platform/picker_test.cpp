#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "gio_folders.h"
#include "platform/desktop/application_picker.h"
#include "support.h"

using namespace keyglide;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "picker_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own globals may already be gone.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        if (!folders.inEffect()) GTEST_SKIP() << "GIO read other folders earlier in this process";
    }
    testsupport::GioFolders folders{testsupport::dataPath("desktop/home"),
                                    testsupport::dataPath("desktop/system")};
    testsupport::ScopedEnv locale{"LC_ALL", "C.UTF-8"};
};

void select(ApplicationPickerDialog& dialog, const std::vector<std::string>& ids) {
    for (int i = 0; i < dialog.list()->count(); ++i) {
        QListWidgetItem* item = dialog.list()->item(i);
        std::string id = item->data(Qt::UserRole).toString().toStdString();
        item->setSelected(std::find(ids.begin(), ids.end(), id) != ids.end());
    }
}

} // namespace

TEST_F(Picker, ListsTheVisibleApplicationsByName) {
    ApplicationPickerDialog dialog(installedApplications());
    std::vector<std::string> expected = {"kde4-kate", "org.xfce.mousepad", "org.gnome.gedit",
                                         "org.gnome.TextEditor"};
    EXPECT_EQ(dialog.visibleIds(), expected); // Kate Escaped, Mousepad, My gedit, Text Editor
    EXPECT_EQ(dialog.list()->item(0)->text().toStdString(), "Kate Escaped");
    EXPECT_EQ(dialog.list()->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(Picker, FilterNarrowsByNameOrId) {
    ApplicationPickerDialog dialog(installedApplications());
    struct Row {
        const char* filter;
        std::vector<std::string> visible;
    };
    const Row rows[] = {
        {"", {"kde4-kate", "org.xfce.mousepad", "org.gnome.gedit", "org.gnome.TextEditor"}},
        {"EDIT", {"org.gnome.gedit", "org.gnome.TextEditor"}},
        {"org.gnome", {"org.gnome.gedit", "org.gnome.TextEditor"}},
        {"  mouse ", {"org.xfce.mousepad"}},
        {"nothing like this", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.filter);
        dialog.filterField()->setText(row.filter);
        EXPECT_EQ(dialog.visibleIds(), row.visible);
    }
}

TEST_F(Picker, SelectionReturnsIdsAndTheFilterDropsWhatItHides) {
    ApplicationPickerDialog dialog(installedApplications());
    select(dialog, {"org.xfce.mousepad", "org.gnome.TextEditor"});
    std::vector<std::string> both = {"org.xfce.mousepad", "org.gnome.TextEditor"};
    EXPECT_EQ(dialog.selectedIds(), both);
    dialog.setFilter("text");
    std::vector<std::string> one = {"org.gnome.TextEditor"};
    EXPECT_EQ(dialog.selectedIds(), one);
    dialog.setFilter("");
    EXPECT_EQ(dialog.selectedIds(), one);
}

TEST_F(Picker, ChooseRunsTheDialog) {
    DesktopApplicationPicker picker;
    // Accept with two applications chosen.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<ApplicationPickerDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        select(*dialog, {"kde4-kate", "org.gnome.gedit"});
        dialog->accept();
    });
    auto chosen = picker.choose();
    ASSERT_TRUE(chosen);
    std::vector<std::string> expected = {"kde4-kate", "org.gnome.gedit"};
    EXPECT_EQ(*chosen, expected);
    // Cancel.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<ApplicationPickerDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        select(*dialog, {"kde4-kate"});
        dialog->reject();
    });
    EXPECT_FALSE(picker.choose());
}

TEST_F(Picker, TheDialogShowsTheTextsItIsGivenEachTimeItOpens) {
    QString title = QStringLiteral("Anwendungen auswählen");
    DesktopApplicationPicker picker(nullptr, [&] { return PickerTexts{title, QStringLiteral("Filtern")}; });
    QString shownTitle, shownHint;
    auto look = [&] {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ApplicationPickerDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shownTitle = dialog->windowTitle();
            shownHint = dialog->filterField()->placeholderText();
            dialog->reject();
        });
        picker.choose();
    };
    look();
    EXPECT_EQ(shownTitle, "Anwendungen auswählen");
    EXPECT_EQ(shownHint, "Filtern");
    title = QStringLiteral("Choisir des applications");
    look();
    EXPECT_EQ(shownTitle, "Choisir des applications");
}
