#include "platform/settings.h"

#include <support.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace keyglide {
namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

class SettingsTest : public testing::Test {
public:
    testsupport::TempDir m_home;
    testsupport::ScopedEnv m_env{"XDG_CONFIG_HOME", m_home.path() + "/config"};
};

TEST_F(SettingsTest, ValuesReadBackWithTheTypeTheyWereWrittenWith) {
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1709643600123, Qt::UTC);
    struct Row {
        const char* key;
        QVariant written;
        QVariant read;
    };
    const Row rows[] = {
        {"started", true, true},
        {"paused", false, false},
        {"retain", 30, qint64(30)},
        {"big", qint64(9007199254740993), qint64(9007199254740993)},
        {"negative", qint64(-5), qint64(-5)},
        {"language", QString("de"), QString("de")},
        {"numberText", QString("90"), QString("90")},
        {"trueText", QString("true"), QString("true")},
        {"emptyText", QString(""), QString("")},
        {"exclude", QStringList{"org.b", "org.a|x", "ü"}, QStringList{"org.b", "org.a|x", "ü"}},
        {"emptyList", QStringList{}, QStringList{}},
        {"trainingScores.v1", QByteArray("{\"xp\":1}\0\xff", 10), QByteArray("{\"xp\":1}\0\xff", 10)},
        {"lastUpdateCheck", date, date},
    };
    {
        Settings settings;
        for (const Row& row : rows) settings.setValue(row.key, row.written);
    }
    // A copy under another name is read from disk, not from Qt's in-process cache.
    const QString copy = QString::fromStdString(m_home.file("copy.conf"));
    ASSERT_TRUE(QFile::copy(Settings::standardFileName(), copy));
    Settings reread(copy);
    EXPECT_TRUE(reread.healthy());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const QVariant value = reread.value(row.key);
        EXPECT_EQ(value.typeId(), row.read.typeId());
        EXPECT_EQ(value, row.read);
    }
    EXPECT_FALSE(reread.value("missing").isValid());
    EXPECT_EQ(reread.boolean("retain", true), true) << "an integer is no Boolean";
    EXPECT_EQ(reread.integer("numberText", -1), -1) << "text is no integer";
    EXPECT_EQ(reread.texts("exclude"), (QStringList{"org.b", "org.a|x", "ü"}));
    EXPECT_EQ(reread.texts("language"), std::nullopt);
}

TEST_F(SettingsTest, TheFileIsPrivateAndMadeOnlyByAWrite) {
    const std::string file = Settings::standardFileName().toStdString();
    EXPECT_EQ(file, m_home.path() + "/config/Keyglide/Keyglide.conf");
    {
        Settings settings;
        EXPECT_FALSE(settings.boolean("started"));
        EXPECT_FALSE(settings.contains("started"));
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_home.path() + "/config/Keyglide")));
    Settings settings;
    settings.setValue("started", true);
    EXPECT_EQ(modeOf(m_home.path() + "/config/Keyglide"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    settings.setValue("paused", true);
    EXPECT_EQ(modeOf(file), 0600u) << "still after a rewrite";
}

TEST_F(SettingsTest, EveryChangeIsAnnounced) {
    Settings settings;
    QStringList seen;
    QObject::connect(&settings, &Settings::changed, [&](const QString& key) { seen << key; });
    settings.setValue("paused", true);
    settings.setValue("paused", true);
    settings.removeKey("paused");
    settings.setData("trainingScores.v1", "{}");
    settings.remove(std::string_view("trainingScores.v1"));
    EXPECT_EQ(seen, (QStringList{"paused", "paused", "paused", "trainingScores.v1", "trainingScores.v1"}));
    EXPECT_FALSE(settings.contains("paused"));
}

TEST_F(SettingsTest, CoreValuesAreBytesUnderATextKey) {
    Settings settings;
    glide::Defaults& defaults = settings;
    EXPECT_EQ(defaults.data("trainingScores.v1"), std::nullopt);
    defaults.setData("trainingScores.v1", std::string("{\"recent\":[]}\n", 14));
    EXPECT_EQ(defaults.data("trainingScores.v1"), std::string("{\"recent\":[]}\n"));
    EXPECT_EQ(settings.value("trainingScores.v1").typeId(), QMetaType::QByteArray);
    settings.setValue("language", QString("fr"));
    EXPECT_EQ(defaults.data("language"), std::nullopt) << "text is not bytes";
    defaults.remove("trainingScores.v1");
    EXPECT_EQ(defaults.data("trainingScores.v1"), std::nullopt);
}

TEST_F(SettingsTest, AnUnreadableFileIsReportedAndNotTakenForValues) {
    const std::string file = m_home.file("broken.conf");
    testsupport::writeFile(file, "started=true\n");
    Settings settings(QString::fromStdString(file));
    EXPECT_FALSE(settings.healthy());
    EXPECT_FALSE(settings.boolean("started"));
}

} // namespace
} // namespace keyglide
