#include "platform/settings.h"

#include <support.h>

#include <glide/training_log.h>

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

const QString trainingKey = QString::fromStdString(glide::TrainingLog::key);

class SettingsTest : public testing::Test {
public:
    testsupport::TempDir m_home;
    testsupport::ScopedEnv m_env{"XDG_CONFIG_HOME", m_home.path() + "/config"};
};

TEST_F(SettingsTest, ValuesReadBackWithTheTypeTheyWereWrittenWith) {
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1709643600123, Qt::UTC);
    struct Row {
        QString key;
        QVariant written;
        QVariant read;
    };
    const Row rows[] = {
        {settings_keys::started, true, true},
        {settings_keys::paused, false, false},
        {settings_keys::retain, 30, qint64(30)},
        {"big", qint64(9007199254740993), qint64(9007199254740993)},
        {"negative", qint64(-5), qint64(-5)},
        {settings_keys::language, QString("de"), QString("de")},
        {"numberText", QString("90"), QString("90")},
        {"trueText", QString("true"), QString("true")},
        {"emptyText", QString(""), QString("")},
        {settings_keys::exclude, QStringList{"org.b", "org.a|x", "ü"}, QStringList{"org.b", "org.a|x", "ü"}},
        {"emptyList", QStringList{}, QStringList{}},
        {trainingKey, QByteArray("{\"xp\":1}\0\xff", 10), QByteArray("{\"xp\":1}\0\xff", 10)},
        {settings_keys::lastUpdateCheck, date, date},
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
        SCOPED_TRACE(row.key.toStdString());
        const QVariant value = reread.value(row.key);
        EXPECT_EQ(value.typeId(), row.read.typeId());
        EXPECT_EQ(value, row.read);
    }
    EXPECT_FALSE(reread.value("missing").isValid());
    EXPECT_EQ(reread.boolean(settings_keys::retain, true), true) << "an integer is no Boolean";
    EXPECT_EQ(reread.integer("numberText", -1), -1) << "text is no integer";
    EXPECT_EQ(reread.texts(settings_keys::exclude), (QStringList{"org.b", "org.a|x", "ü"}));
    EXPECT_EQ(reread.texts(settings_keys::language), std::nullopt);
}

// A file with every key, as the program has always written it: each name reads its value, so a
// renamed key (which would lose what users have set) fails here.
TEST_F(SettingsTest, EveryKeyReadsAFileOfEarlierVersions) {
    const QString file = QString::fromStdString(m_home.file("every_key.conf"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(testsupport::dataPath("settings/every_key.conf")), file));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Settings settings(file);
    ASSERT_TRUE(settings.healthy());
    struct Row {
        QString key;
        QVariant read;
    };
    const Row rows[] = {
        {settings_keys::started, true},
        {settings_keys::paused, true},
        {settings_keys::apps, true},
        {settings_keys::exclude, QStringList{"org.gnome.Terminal", "org.keepassxc.KeePassXC"}},
        {settings_keys::retain, qint64(30)},
        {settings_keys::language, QString("de")},
        {settings_keys::menu, qint64(1)},
        {settings_keys::dailyUpdates, true},
        {settings_keys::lastUpdateCheck, QDateTime::fromMSecsSinceEpoch(1709643600123, Qt::UTC)},
        {settings_keys::dismissedBuild, qint64(57)},
        {trainingKey, QByteArray("{\"xp\":1}")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key.toStdString());
        EXPECT_EQ(settings.value(row.key), row.read);
    }
}

TEST_F(SettingsTest, TheFileIsPrivateAndMadeOnlyByAWrite) {
    const std::string file = Settings::standardFileName().toStdString();
    EXPECT_EQ(file, m_home.path() + "/config/Keyglide/Keyglide.conf");
    {
        Settings settings;
        EXPECT_FALSE(settings.boolean(settings_keys::started));
        EXPECT_FALSE(settings.contains(settings_keys::started));
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_home.path() + "/config/Keyglide")));
    Settings settings;
    settings.setValue(settings_keys::started, true);
    EXPECT_EQ(modeOf(m_home.path() + "/config/Keyglide"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    settings.setValue(settings_keys::paused, true);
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
            EXPECT_FALSE(settings.boolean(settings_keys::started));
            settings.setValue(settings_keys::paused, true);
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
    EXPECT_TRUE(settings.setValue(settings_keys::paused, true));
    EXPECT_TRUE(settings.healthy());
    EXPECT_EQ(modeOf(open.string()), 0700u);
    EXPECT_EQ(modeOf((open / "Keyglide.conf").string()), 0600u);
}

TEST_F(SettingsTest, EveryChangeIsAnnounced) {
    Settings settings;
    QStringList seen;
    QObject::connect(&settings, &Settings::changed, [&](const QString& key) { seen << key; });
    settings.setValue(settings_keys::paused, true);
    settings.setValue(settings_keys::paused, true);
    settings.removeKey(settings_keys::paused);
    settings.setData(glide::TrainingLog::key, "{}");
    settings.remove(glide::TrainingLog::key);
    EXPECT_EQ(seen, (QStringList{settings_keys::paused, settings_keys::paused, settings_keys::paused,
                                 trainingKey, trainingKey}));
    EXPECT_FALSE(settings.contains(settings_keys::paused));
}

TEST_F(SettingsTest, CoreValuesAreBytesUnderATextKey) {
    Settings settings;
    glide::Defaults& defaults = settings;
    EXPECT_EQ(defaults.data(glide::TrainingLog::key), std::nullopt);
    defaults.setData(glide::TrainingLog::key, std::string("{\"recent\":[]}\n", 14));
    EXPECT_EQ(defaults.data(glide::TrainingLog::key), std::string("{\"recent\":[]}\n"));
    EXPECT_EQ(settings.value(trainingKey).typeId(), QMetaType::QByteArray);
    settings.setValue(settings_keys::language, QString("fr"));
    EXPECT_EQ(defaults.data(settings_keys::language.latin1()), std::nullopt) << "text is not bytes";
    defaults.remove(glide::TrainingLog::key);
    EXPECT_EQ(defaults.data(glide::TrainingLog::key), std::nullopt);
}

TEST_F(SettingsTest, AnUnreadableFileIsReportedAndNotTakenForValues) {
    const std::string file = m_home.file("broken.conf");
    testsupport::writeFile(file, "started=true\n");
    Settings settings(QString::fromStdString(file));
    EXPECT_FALSE(settings.healthy());
    EXPECT_FALSE(settings.boolean(settings_keys::started));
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
        EXPECT_TRUE(settings.boolean(settings_keys::started));
        EXPECT_EQ(settings.integer(settings_keys::retain), 30);
        for (const char* key : {"bitArray", "hugeList", "infinity", "real", "yearTenThousand", "notADate",
                                "badBase64", "intOverflow", "mixedList"}) {
            SCOPED_TRACE(key);
            EXPECT_FALSE(settings.contains(key));
        }
        EXPECT_TRUE(settings.setValue(settings_keys::paused, true));
    }
    // The rewrite keeps what was read, and only that.
    Settings reread(file);
    EXPECT_EQ(reread.value(settings_keys::started), QVariant(true));
    EXPECT_EQ(reread.value(settings_keys::retain), QVariant(qint64(30)));
    EXPECT_EQ(reread.value(settings_keys::paused), QVariant(true));
    EXPECT_FALSE(reread.contains("infinity"));

    // A file larger than any settings could be is not read at all.
    const std::string big = m_home.file("big.conf");
    testsupport::writeFile(big, "{\"language\": [\"text\", \"" + std::string(8 * 1024 * 1024, 'x') + "\"]}");
    Settings huge(QString::fromStdString(big));
    EXPECT_FALSE(huge.healthy());
    EXPECT_FALSE(huge.contains(settings_keys::language));
}

// Dates within the four-digit years as written whose UTC time is not: the last half hour of 9999
// an hour behind UTC, the first of year 1 an hour ahead. What is read is written back as it was.
TEST_F(SettingsTest, DatesAtTheEndsOfTheYearsSurviveARewrite) {
    const QString file = QString::fromStdString(m_home.file("ends.conf"));
    ASSERT_TRUE(
        QFile::copy(QString::fromStdString(testsupport::dataPath("settings/dates_at_the_ends.conf")), file));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 30), Qt::OffsetFromUTC, -3600);
    const QDateTime first(QDate(1, 1, 1), QTime(0, 30), Qt::OffsetFromUTC, 3600);
    {
        Settings settings(file);
        EXPECT_EQ(settings.value(settings_keys::lastUpdateCheck), QVariant(last));
        EXPECT_EQ(settings.value("firstDay"), QVariant(first));
        EXPECT_TRUE(settings.setValue(settings_keys::paused, true));
    }
    // Read from a copy: this process keeps what it wrote to `file` in memory.
    const QString copy = QString::fromStdString(m_home.file("ends-copy.conf"));
    ASSERT_TRUE(QFile::copy(file, copy));
    Settings reread(copy);
    EXPECT_EQ(reread.value(settings_keys::lastUpdateCheck), QVariant(last));
    EXPECT_EQ(reread.value("firstDay"), QVariant(first));
    EXPECT_EQ(reread.value(settings_keys::retain), QVariant(qint64(30)));
    EXPECT_EQ(reread.value(settings_keys::paused), QVariant(true));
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
        {"the last hour of 9999 behind UTC",
         QDateTime(QDate(9999, 12, 31), QTime(23, 30), Qt::OffsetFromUTC, -3600), true},
        {"the first hour of year 1 ahead of UTC",
         QDateTime(QDate(1, 1, 1), QTime(0, 30), Qt::OffsetFromUTC, 3600), true},
        {"year 10000 written and in UTC", QDateTime(QDate(10000, 1, 1), QTime(2, 0), Qt::OffsetFromUTC, 3600),
         false},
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
