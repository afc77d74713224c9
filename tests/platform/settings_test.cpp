#include "platform/settings.h"

#include <support.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <functional>
#include <limits>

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

// Settings somebody else could have put in place are neither read nor written: a folder that is a
// symbolic link (to another user's, say), a file that is one, another user's file.
TEST_F(SettingsTest, AFolderOrFileNotPlainlyTheUsersIsRefused) {
    namespace fs = std::filesystem;
    struct Row {
        const char* name;
        std::function<void(const fs::path& folder)> prepare;
        bool asRoot = false;
    };
    const Row rows[] = {
        {"the folder is a symbolic link",
         [](const fs::path& folder) {
             fs::create_directories(folder.parent_path() / "elsewhere");
             fs::create_directory_symlink(folder.parent_path() / "elsewhere", folder);
         }},
        {"the file is a symbolic link",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             testsupport::writeFile((folder.parent_path() / "elsewhere.conf").string(), "{}");
             fs::create_symlink(folder.parent_path() / "elsewhere.conf", folder / "Keyglide.conf");
         }},
        {"the file belongs to another user",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             testsupport::writeFile((folder / "Keyglide.conf").string(), R"({"started": ["bool", true]})");
             ASSERT_EQ(::chown((folder / "Keyglide.conf").c_str(), 65534, 65534), 0);
         },
         true},
        {"the folder belongs to another user",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.asRoot && ::geteuid() != 0) continue;
        testsupport::TempDir home;
        const fs::path folder = fs::path(home.path()) / "Keyglide";
        row.prepare(folder);
        const std::string before = testsupport::readFile((folder / "Keyglide.conf").string());
        {
            Settings settings(QString::fromStdString((folder / "Keyglide.conf").string()));
            EXPECT_FALSE(settings.boolean("started"));
            settings.setValue("paused", true);
            EXPECT_FALSE(settings.healthy());
        }
        // Not even QSettings' own write at its end went through.
        EXPECT_EQ(testsupport::readFile((folder / "Keyglide.conf").string()), before);
        EXPECT_FALSE(fs::exists(fs::path(home.path()) / "elsewhere" / "Keyglide.conf"));
    }
    // A folder open to everyone is the user's all the same, and is closed.
    const fs::path open = fs::path(m_home.path()) / "open" / "Keyglide";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    Settings settings(QString::fromStdString((open / "Keyglide.conf").string()));
    EXPECT_TRUE(settings.setValue("paused", true));
    EXPECT_TRUE(settings.healthy());
    EXPECT_EQ(modeOf(open.string()), 0700u);
    EXPECT_EQ(modeOf((open / "Keyglide.conf").string()), 0600u);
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

// Crafted values in every type the file has known: streamed variants (a bit array of negative
// length, a list announcing 2^32 - 1 entries, an infinite real), a real, dates outside ISO 8601's years,
// broken base64, an integer beyond 64 bits, a list with a number in it.
TEST_F(SettingsTest, AHostileFileYieldsOnlyTheValuesItCanHold) {
    const QString file = QString::fromStdString(m_home.file("hostile.conf"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(testsupport::dataPath("settings/hostile.conf")), file));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        Settings settings(file);
        EXPECT_TRUE(settings.healthy());
        EXPECT_TRUE(settings.boolean("started"));
        EXPECT_EQ(settings.integer("retain"), 30);
        for (const char* key : {"bitArray", "hugeList", "infinity", "real", "yearTenThousand", "notADate",
                                "badBase64", "intOverflow", "mixedList"}) {
            SCOPED_TRACE(key);
            EXPECT_FALSE(settings.contains(key));
        }
        EXPECT_TRUE(settings.setValue("paused", true));
    }
    // The rewrite keeps what was read, and only that.
    Settings reread(file);
    EXPECT_EQ(reread.value("started"), QVariant(true));
    EXPECT_EQ(reread.value("retain"), QVariant(qint64(30)));
    EXPECT_EQ(reread.value("paused"), QVariant(true));
    EXPECT_FALSE(reread.contains("infinity"));

    // A file larger than any settings could be is not read at all.
    const std::string big = m_home.file("big.conf");
    testsupport::writeFile(big, "{\"language\": [\"text\", \"" + std::string(8 * 1024 * 1024, 'x') + "\"]}");
    Settings huge(QString::fromStdString(big));
    EXPECT_FALSE(huge.healthy());
    EXPECT_FALSE(huge.contains("language"));
}

TEST_F(SettingsTest, WhatWouldNotReadBackIsRefused) {
    struct Row {
        const char* name;
        QVariant value;
        bool taken;
    };
    const QTime midnight(0, 0);
    const Row rows[] = {
        {"a real", 1.5, false},
        {"infinity", std::numeric_limits<double>::infinity(), false},
        {"a date in year 10000", QDateTime(QDate(10000, 1, 1), midnight, Qt::UTC), false},
        {"a date before year 1", QDateTime(QDate(-1, 1, 1), midnight, Qt::UTC), false},
        {"an invalid date", QDateTime(), false},
        {"an unsigned integer beyond 64-bit signed", std::numeric_limits<qulonglong>::max(), false},
        {"a map", QVariantMap{{"a", 1}}, false},
        {"text over 64 KiB characters", QString(64 * 1024 + 1, 'x'), false},
        {"a list over 4096 entries", QStringList(4097, "x"), false},
        {"bytes over 1 MiB", QByteArray(1024 * 1024 + 1, 'x'), false},
        {"the last day of year 9999", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC), true},
        {"the first day of year 1", QDateTime(QDate(1, 1, 1), midnight, Qt::UTC), true},
        {"text of 64 KiB characters", QString(64 * 1024, 'x'), true},
        {"bytes of 1 MiB", QByteArray(1024 * 1024, 'x'), true},
        {"an unsigned integer in range", qulonglong(7), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = QString::fromStdString(m_home.file("refused.conf"));
        QFile::remove(file);
        int changes = 0;
        {
            Settings settings(file);
            QObject::connect(&settings, &Settings::changed, [&] { ++changes; });
            EXPECT_EQ(settings.setValue("key", row.value), row.taken);
            EXPECT_EQ(settings.contains("key"), row.taken);
        }
        EXPECT_EQ(changes, row.taken ? 1 : 0);
        Settings reread(file);
        if (row.taken) {
            QVariant expected = row.value;
            if (expected.typeId() == QMetaType::ULongLong) expected = QVariant(expected.toLongLong());
            EXPECT_EQ(reread.value("key"), expected);
        } else {
            EXPECT_FALSE(reread.contains("key"));
        }
    }
}

} // namespace
} // namespace keyglide
