#include "texts.h"

#include "platform/settings.h"

#include <glide/language_preference.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QShowEvent>
#include <QStringDecoder>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTranslator>

#include <unicode/messagepattern.h>
#include <unicode/msgfmt.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <memory>
#include <string>
#include <vector>

namespace keyglide {

const std::array<QString, 13> supportedLanguages = {
    QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("fr"),
    QStringLiteral("zh"), QStringLiteral("el"), QStringLiteral("sv"), QStringLiteral("fi"),
    QStringLiteral("pl"), QStringLiteral("uk"), QStringLiteral("pt"), QStringLiteral("nl"),
    QStringLiteral("ja"),
};

const std::array<QString, 13> languageNames = {
    QStringLiteral("English"),    QStringLiteral("Deutsch"),   QStringLiteral("Español"),
    QStringLiteral("Français"),   QStringLiteral("简体中文"),  QStringLiteral("Ελληνικά"),
    QStringLiteral("Svenska"),    QStringLiteral("Suomi"),     QStringLiteral("Polski"),
    QStringLiteral("Українська"), QStringLiteral("Português"), QStringLiteral("Nederlands"),
    QStringLiteral("日本語"),
};

namespace {

// Both are set and read on the main thread, like every lookup.
QPointer<Settings>& languageSettings() {
    static QPointer<Settings> settings;
    return settings;
}

std::optional<QStringList>& systemLanguagesOverride() {
    static std::optional<QStringList> languages;
    return languages;
}

// The language resolved last, and what it was resolved from: every text of a view asks, and the
// answer changes only with the stored choice or the system's list.
struct ResolvedLanguage {
    std::optional<std::string> stored;
    uint64_t systemList = 0; // systemListChanges() when it was resolved
    QString language;
};

std::optional<ResolvedLanguage>& resolvedLanguage() {
    static std::optional<ResolvedLanguage> resolved;
    return resolved;
}

// Counts the replacements of the system's list.
uint64_t& systemListChanges() {
    static uint64_t changes = 0;
    return changes;
}

const std::vector<std::string>& supportedCodes() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> list;
        for (const QString& code : supportedLanguages) list.push_back(code.toStdString());
        return list;
    }();
    return codes;
}

std::vector<std::string> toStrings(const QStringList& list) {
    std::vector<std::string> strings;
    strings.reserve(static_cast<size_t>(list.size()));
    for (const QString& item : list) strings.push_back(item.toStdString());
    return strings;
}

// The position of a code in supportedLanguages; 0 (English) for any other.
qsizetype languageIndex(const QString& code) {
    for (size_t i = 0; i < supportedLanguages.size(); ++i) {
        if (supportedLanguages[i] == code) return static_cast<qsizetype>(i);
    }
    return 0;
}

std::optional<std::string> storedLanguage(const Settings* settings) {
    if (!settings) return std::nullopt;
    const QVariant value = settings->value(settings_keys::language);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString().toStdString();
}

QString resolve(const std::optional<std::string>& stored) {
    return QString::fromStdString(
        glide::LanguagePreference::resolve(stored, toStrings(systemLanguages()), supportedCodes()));
}

// The table is part of the program: a missing or damaged one is a defect of the build, so the
// program stops rather than show keys everywhere. The tests check the source file, so a build
// that passes them never gets here.
TextTable loadTable() {
    QFile file(QStringLiteral(":/Languages.txt"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("Languages.txt is missing from the program's resources");
    std::optional<TextTable> table = readTextTable(file.readAll());
    if (!table) qFatal("Languages.txt is damaged: not UTF-8 without byte-order mark, or a key on two lines");
    return std::move(*table);
}

const TextTable& textTable() {
    // Loaded on the first lookup; a function-local static is initialised once even when two
    // threads ask at the same time, and is read-only afterwards.
    static const TextTable table = loadTable();
    return table;
}

} // namespace

void setLanguageSettings(Settings* settings) {
    languageSettings() = settings;
}

QStringList systemLanguages() {
    if (const std::optional<QStringList>& languages = systemLanguagesOverride()) return *languages;
    // The environment the process started with decides it, so it is read once: asking Qt again
    // costs lookups of the environment and a parse of the locale's name each time.
    static const QStringList languages = QLocale::system().uiLanguages();
    return languages;
}

void setSystemLanguagesForTesting(std::optional<QStringList> languages) {
    systemLanguagesOverride() = std::move(languages);
    ++systemListChanges();
}

QString currentLanguage() {
    std::optional<std::string> stored = storedLanguage(languageSettings().data());
    std::optional<ResolvedLanguage>& resolved = resolvedLanguage();
    if (!resolved || resolved->stored != stored || resolved->systemList != systemListChanges())
        resolved = ResolvedLanguage{stored, systemListChanges(), resolve(stored)};
    return resolved->language;
}

std::optional<TextTable> readTextTable(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;

    TextTable table;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList fields = line.split(QLatin1Char('|'), Qt::KeepEmptyParts);
        const QString key = fields.takeFirst();
        if (table.contains(key)) return std::nullopt;
        table.insert(key, fields);
    }
    return table;
}

QString lookUp(const TextTable& table, const QString& key, const QString& language) {
    const auto line = table.constFind(key);
    if (line == table.cend()) return key;
    const QStringList& texts = *line;
    const qsizetype index = languageIndex(language);
    if (index < texts.size()) return texts[index];
    // A short line (the tests reject them) falls back to English rather than to nothing.
    return texts.isEmpty() ? key : texts.first();
}

QString localized(const QString& key) {
    // The language first, as on every call: a changed choice or system list shows at the next lookup.
    const QString language = currentLanguage();
    return lookUp(textTable(), key, language);
}

namespace {

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QLocale& locale) {
    return icu::Locale(locale.name().toLatin1().constData());
}

} // namespace

// The message of `text` for `locale`, made once: a format sets up its plural rules and number
// format at its first use, and the views ask for the same few messages every second. Null when
// ICU refuses the message.
const icu::MessageFormat* messageFormat(const QString& text, const QLocale& locale) {
    thread_local QHash<QString, std::shared_ptr<const icu::MessageFormat>> formats;
    const QString key = locale.name() + QLatin1Char('\n') + text;
    if (const auto known = formats.constFind(key); known != formats.cend()) return known->get();
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_shared<icu::MessageFormat>(toIcu(text), icuLocale(locale), status);
    if (U_FAILURE(status)) format.reset();
    if (formats.size() >= 256) formats.clear(); // languages switched back and forth
    return formats.insert(key, std::move(format))->get();
}

QString counted(const QString& key, double count, const QString& shown) {
    const QString message = localized(key);
    if (message == key) return key;
    const icu::MessageFormat* format = messageFormat(message, interfaceLocale());
    if (!format) return shown;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString names[] = {u"n", u"count"};
    const icu::Formattable values[] = {icu::Formattable(count), icu::Formattable(toIcu(shown))};
    icu::UnicodeString result;
    format->format(names, values, 2, result, status);
    if (U_FAILURE(status)) return shown;
    return fromIcu(result);
}

QStringList pluralForms(const QString& message) {
    UErrorCode status = U_ZERO_ERROR;
    icu::MessagePattern pattern(toIcu(message), nullptr, status);
    if (U_FAILURE(status)) return {};
    QStringList forms;
    bool plural = false;
    int formsWithCount = 0;
    // The one plural argument "n" at the top, each of its forms a text with {count} in it.
    for (int32_t i = 0; i < pattern.countParts(); ++i) {
        const icu::MessagePattern::Part& part = pattern.getPart(i);
        switch (part.getType()) {
        case UMSGPAT_PART_TYPE_ARG_START:
            if (part.getArgType() == UMSGPAT_ARG_TYPE_PLURAL && i == 1) plural = true;
            break;
        case UMSGPAT_PART_TYPE_ARG_NAME:
            if (pattern.getSubstring(part) == u"count")
                ++formsWithCount;
            else if (pattern.getSubstring(part) != u"n")
                return {};
            break;
        case UMSGPAT_PART_TYPE_ARG_SELECTOR:
            forms << fromIcu(pattern.getSubstring(part));
            break;
        default:
            break;
        }
    }
    if (!plural || forms.isEmpty() || formsWithCount != forms.size()) return {};
    return forms;
}

QStringList pluralCategories(const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icuLocale(locale), status));
    if (U_FAILURE(status)) return {};
    std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
    QStringList categories;
    if (U_FAILURE(status)) return categories;
    while (const icu::UnicodeString* keyword = keywords->snext(status)) categories << fromIcu(*keyword);
    return categories;
}

QLocale interfaceLocale(const QString& language) {
    const QLocale plain(language);
    for (const QString& entry : systemLanguages()) {
        const QLocale system(entry);
        if (system.language() == plain.language() && system.territory() != QLocale::AnyTerritory &&
            entry.size() > language.size())
            return system;
    }
    // The texts of "pt" are European Portuguese, so are its numbers (Qt's "pt" is Brazil's).
    if (language == QLatin1String("pt")) return QLocale(QLocale::Portuguese, QLocale::Portugal);
    return plain;
}

QLocale interfaceLocale() {
    return interfaceLocale(currentLanguage());
}

namespace {

// Qt's own texts in the interface language, for the languages its translations cover; the others
// keep Qt's English.
QTranslator& qtTexts() {
    static QTranslator translator;
    return translator;
}

} // namespace

QString hanFamily(const QString& language) {
    if (language == QLatin1String("zh")) return QStringLiteral("Noto Sans CJK SC");
    if (language == QLatin1String("ja")) return QStringLiteral("Noto Sans CJK JP");
    return {};
}

QFont withHanForms(QFont font, const QString& language) {
    QStringList families = font.families();
    if (families.isEmpty()) families << font.family();
    // The faces an earlier call put there: one language's forms at a time.
    families.removeIf([](const QString& family) {
        return family.startsWith(QLatin1String("Noto Sans CJK ")) ||
               family.startsWith(QLatin1String("Noto Sans Mono CJK "));
    });
    const QString han = hanFamily(language);
    if (!han.isEmpty()) families << han;
    font.setFamilies(families);
    return font;
}

void applyInterfaceLanguage() {
    const QLocale locale = interfaceLocale();
    QLocale::setDefault(locale);
    if (!QCoreApplication::instance()) return;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(withHanForms(QApplication::font(), currentLanguage()));
    QCoreApplication::removeTranslator(&qtTexts());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString prefix = QStringLiteral("qtbase_");
    // Brazilian Portuguese is the one Portuguese Qt has, and its buttons and menus read well in
    // Portugal too.
    if (qtTexts().load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
        (locale.language() == QLocale::Portuguese &&
         qtTexts().load(prefix + QStringLiteral("pt_BR"), folder)))
        QCoreApplication::installTranslator(&qtTexts());
}

namespace {

const QString globe = QStringLiteral("🌐");
const QString systemPrefix = QStringLiteral("Linux · ");

// The label drawn before the chosen entry.
QString globePrefix() {
    return globe + QStringLiteral("  ");
}

} // namespace

LanguageChoice::LanguageChoice(Settings* settings, QWidget* parent)
    : QComboBox(parent), m_settings(settings) {
    setAccessibleName(globe);
    setToolTip(globe);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    refresh();
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0 || !m_settings) return;
        m_settings->setValue(settings_keys::language, itemData(index).toString());
    });
    if (m_settings) {
        connect(m_settings, &Settings::changed, this, [this](const QString& key) {
            if (key == settings_keys::language) refresh();
        });
    }
}

void LanguageChoice::refresh() {
    QStringList texts{systemPrefix +
                      languageNames[static_cast<size_t>(languageIndex(resolve(std::nullopt)))]};
    QStringList values{QString()};
    for (size_t i = 0; i < supportedLanguages.size(); ++i) {
        texts << languageNames[i];
        values << supportedLanguages[i];
    }
    // A stored value that is no supported code leaves the interface on the system's language, so
    // the system entry shows; the value itself stays as it is.
    const std::optional<std::string> stored = storedLanguage(m_settings.data());
    qsizetype selected = stored ? values.indexOf(QString::fromStdString(*stored)) : 0;
    if (selected < 0) selected = 0;

    m_refreshing = true;
    // Only what differs changes, so a refresh caused by this picker's own write leaves it alone.
    if (count() != texts.size()) {
        clear();
        for (qsizetype i = 0; i < texts.size(); ++i) addItem(texts[i], values[i]);
    } else {
        for (int i = 0; i < count(); ++i) {
            if (itemText(i) != texts[i]) setItemText(i, texts[i]);
        }
    }
    if (currentIndex() != selected) setCurrentIndex(static_cast<int>(selected));
    m_refreshing = false;
}

void LanguageChoice::showPopup() {
    refresh();
    QComboBox::showPopup();
}

void LanguageChoice::showEvent(QShowEvent* event) {
    refresh();
    QComboBox::showEvent(event);
}

void LanguageChoice::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = globePrefix() + option.currentText;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QSize LanguageChoice::sizeHint() const {
    return QComboBox::sizeHint() + QSize(fontMetrics().horizontalAdvance(globePrefix()), 0);
}

QSize LanguageChoice::minimumSizeHint() const {
    return QComboBox::minimumSizeHint() + QSize(fontMetrics().horizontalAdvance(globePrefix()), 0);
}

} // namespace keyglide
