// The share editor's decisions (saving, copying, the preview's frame) and what only the widgets
// do: the format switch, saving through the dialog's place, the caption's buttons, the links,
// closing, and the share button that freezes a copy.
#include "card_fixtures.h"
#include "sharing/share_actions.h"
#include "sharing/share_editor.h"
#include "sharing/share_result.h"
#include "support.h"
#include "ui/links.h"
#include "ui/texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace keyglide;

namespace {

class Share : public ::testing::Test {
protected:
    Share() { setSystemLanguagesForTesting(QStringList{QStringLiteral("en-US")}); }
    ~Share() override { setSystemLanguagesForTesting(std::nullopt); }

    QString file(const char* name) const { return QString::fromStdString(dir.file(name)); }

    testsupport::TempDir dir;
};

QSize pngSize(const QString& path) {
    const QImage image(path, "PNG");
    return image.isNull() ? QSize() : image.size();
}

template <class T = QAbstractButton> T* child(QWidget& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

TEST_F(Share, SavingWritesTheCardOrSaysItFailed) {
    EXPECT_EQ(saveCard(cardfixtures::week(), false, QString()), std::nullopt) << "cancelled: no message";

    const QString path = file("card.png");
    EXPECT_EQ(saveCard(cardfixtures::week(), true, path), QStringLiteral("saved"));
    EXPECT_EQ(pngSize(path), QSize(1080, 1920));
    // An existing file is replaced whole.
    EXPECT_EQ(saveCard(cardfixtures::week(), false, path), QStringLiteral("saved"));
    EXPECT_EQ(pngSize(path), QSize(1080, 1080));
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files), QStringList{"card.png"})
        << "no temporary file is left beside it";

    QString reason = QStringLiteral("before");
    EXPECT_EQ(saveCard(cardfixtures::week(), false, path, &reason), QStringLiteral("saved"));
    EXPECT_TRUE(reason.isEmpty()) << "no reason after a success";

    testsupport::writeFile(dir.file("plain"), "not a folder");
    EXPECT_EQ(saveCard(cardfixtures::week(), false, file("plain") + QStringLiteral("/card.png"), &reason),
              QStringLiteral("saveFailed"));
    EXPECT_EQ(reason, QStringLiteral("saveElsewhere"));
    EXPECT_EQ(saveCard(cardfixtures::week(), false, file("missing/card.png")), QStringLiteral("saveFailed"));
    EXPECT_EQ(saveCard(cardfixtures::week(), false, QString::fromStdString(dir.path())),
              QStringLiteral("saveFailed"))
        << "a folder is no file";
    if (geteuid() != 0) {
        // Root writes into read-only folders; everyone else must not.
        const QString locked = file("locked");
        ASSERT_TRUE(QDir().mkdir(locked));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(saveCard(cardfixtures::week(), false, locked + QStringLiteral("/card.png"), &reason),
                  QStringLiteral("saveFailed"));
        EXPECT_EQ(reason, QStringLiteral("saveDenied")) << "a folder one may not write to says so";
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST_F(Share, CopyPutsTheCaptionOnTheClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const QString& caption : {QStringLiteral("Keyglide · Mar 5\n1,234 words"), QString()}) {
        clipboard->setText(QStringLiteral("something else"));
        EXPECT_EQ(copyCaption(clipboard, caption), QStringLiteral("copied"));
        EXPECT_EQ(clipboard->text(), caption);
    }
    EXPECT_EQ(copyCaption(nullptr, QStringLiteral("x")), std::nullopt);
}

TEST_F(Share, PreviewFramesAndDefaults) {
    EXPECT_EQ(previewFrame(false), QSize(335, 335));
    EXPECT_EQ(previewFrame(true), QSize(335, 404));
    // The scaled card fits its frame.
    EXPECT_LE(540 * previewScale(false), 335);
    EXPECT_LE(960 * previewScale(true), 404);
    EXPECT_LE(540 * previewScale(true), 335);
    EXPECT_TRUE(proposedSavePath().endsWith(QStringLiteral("/Keyglide.png")));
    EXPECT_TRUE(showsCitation(cardfixtures::week()));
    EXPECT_FALSE(showsCitation(cardfixtures::day()));
}

TEST_F(Share, EditorSavesInTheChosenFormatWhereTheDialogSays) {
    ShareEditor editor(cardfixtures::week());
    QString chosen = file("Keyglide.png");
    int asked = 0;
    editor.setSaveLocation([&](QWidget* parent) {
        EXPECT_EQ(parent, &editor);
        ++asked;
        return chosen;
    });
    editor.show();
    auto* preview = child<QWidget>(editor, "preview");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->size(), QSize(335, 335));
    EXPECT_TRUE(editor.feedback().isEmpty());

    QTest::mouseClick(child(editor, "portrait"), Qt::LeftButton);
    EXPECT_TRUE(editor.tall());
    EXPECT_EQ(preview->size(), QSize(335, 404));
    QTest::mouseClick(child(editor, "save"), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(pngSize(chosen), QSize(1080, 1920));
    EXPECT_EQ(editor.feedback(), QStringLiteral("Image saved."));

    QTest::mouseClick(child(editor, "square"), Qt::LeftButton);
    EXPECT_EQ(preview->size(), QSize(335, 335));
    QTest::mouseClick(child(editor, "save"), Qt::LeftButton);
    EXPECT_EQ(pngSize(chosen), QSize(1080, 1080));

    chosen.clear(); // cancelled
    QTest::mouseClick(child(editor, "save"), Qt::LeftButton);
    EXPECT_EQ(editor.feedback(), QStringLiteral("Image saved.")) << "cancelling keeps the last message";

    testsupport::writeFile(dir.file("plain"), "");
    chosen = file("plain") + QStringLiteral("/Keyglide.png");
    auto* message = child<QLabel>(editor, "feedback");
    ASSERT_NE(message, nullptr);
    const QColor success = message->palette().color(QPalette::WindowText);
    QTest::mouseClick(child(editor, "save"), Qt::LeftButton);
    EXPECT_EQ(editor.feedback(), QStringLiteral("Could not save the image. Try another folder or file name."))
        << "a failure says what to do about it";
    EXPECT_NE(message->palette().color(QPalette::WindowText), success) << "not in the colour of success";
    EXPECT_EQ(asked, 4);
}

TEST_F(Share, EditorCaptionIsCopiedAndPostedAsEdited) {
    ShareEditor editor(cardfixtures::test());
    QList<QUrl> opened;
    editor.setOpener([&](const QUrl& url) { opened << url; });
    editor.show();
    auto* caption = child<QPlainTextEdit>(editor, "caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(editor.caption(), cardfixtures::test().shareText());

    const QString edited = QStringLiteral("C++ & me: +16 WPM #fast\n🚀");
    caption->setPlainText(edited);
    QTest::mouseClick(child(editor, "copy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), edited);
    EXPECT_EQ(editor.feedback(), QStringLiteral("Caption copied."));

    QTest::mouseClick(child(editor, "postToX"), Qt::LeftButton);
    QTest::mouseClick(child(editor, "instagram"), Qt::LeftButton);
    QTest::mouseClick(child(editor, "tiktok"), Qt::LeftButton);
    QTest::mouseClick(child(editor, "citation"), Qt::LeftButton);
    EXPECT_EQ(opened, (QList<QUrl>{xPostUrl(edited), instagramUrl(), tiktokUrl(), paperUrl()}));
    EXPECT_EQ(editor.feedback(), QStringLiteral("Caption copied.")) << "posting leaves the message";

    caption->clear();
    QTest::mouseClick(child(editor, "copy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    QTest::mouseClick(child(editor, "postToX"), Qt::LeftButton);
    EXPECT_EQ(opened.last(), xPostUrl(QString()));
}

TEST_F(Share, EditorWithoutSpeedHasNoCitationAndEveryControlIsNamed) {
    ShareEditor plain(cardfixtures::day());
    EXPECT_EQ(child(plain, "citation"), nullptr);
    EXPECT_EQ(plain.caption().count(QLatin1Char('\n')), 3);

    ShareEditor withSpeed(cardfixtures::week());
    ASSERT_NE(child(withSpeed, "citation"), nullptr);
    for (ShareEditor* editor : {&plain, &withSpeed}) {
        const QList<QWidget*> controls = editor->findChildren<QWidget*>();
        int named = 0;
        for (QWidget* control : controls) {
            if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QPlainTextEdit*>(control) &&
                control->objectName() != QLatin1String("preview") &&
                control->objectName() != QLatin1String("format"))
                continue;
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
            ++named;
        }
        EXPECT_GE(named, 10);
    }
    EXPECT_EQ(child<QWidget>(withSpeed, "caption")->accessibleName(), QStringLiteral("Caption"));
    EXPECT_EQ(child<QWidget>(withSpeed, "preview")->accessibleName(), QStringLiteral("Card preview"));
}

TEST_F(Share, EditorClosesWithEscapeOrItsButton) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "close button");
        ShareEditor editor(cardfixtures::week());
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        if (escape)
            QTest::keyClick(child<QWidget>(editor, "caption"), Qt::Key_Escape);
        else
            QTest::mouseClick(child(editor, "close"), Qt::LeftButton);
        EXPECT_FALSE(editor.isVisible());
        EXPECT_EQ(editor.result(), static_cast<int>(QDialog::Rejected));
    }
}

TEST_F(Share, ButtonFreezesACopyAndOpensAFreshEditorOverTheWindow) {
    QWidget window;
    auto* button = new ShareResult(cardfixtures::week(), &window);
    window.show();
    EXPECT_EQ(button->text(), QStringLiteral("Share"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Share"));
    EXPECT_FALSE(button->frozen());

    const QUuid first = button->result().id;
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<ShareEditor> editor = button->editor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    EXPECT_EQ(editor->parentWidget(), &window);
    ASSERT_TRUE(button->frozen());
    EXPECT_EQ(button->frozen()->id, first);

    // The host redraws with a new snapshot: the open editor stays on its copy.
    Snapshot changed = cardfixtures::day();
    button->setResult(changed);
    EXPECT_EQ(editor->snapshot().id, first);
    EXPECT_EQ(button->frozen()->id, first);

    QTest::mouseClick(child(*editor, "portrait"), Qt::LeftButton);
    child<QPlainTextEdit>(*editor, "caption")->setPlainText(QStringLiteral("edited"));
    editor->reject();
    EXPECT_FALSE(button->frozen());
    QTest::qWait(0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor) << "a closed editor goes";

    QTest::mouseClick(button, Qt::LeftButton);
    ShareEditor* again = button->editor();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->snapshot().id, changed.id);
    EXPECT_FALSE(again->tall());
    EXPECT_EQ(again->caption(), changed.shareText());
    EXPECT_TRUE(again->feedback().isEmpty());
    again->reject();
}
