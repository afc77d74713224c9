#pragma once

// The interface's texts in thirteen languages, from the table compiled into the program
// (resources/Languages.txt), and the choice of language.

#include <QByteArrayView>
#include <QComboBox>
#include <QFont>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace keyglide {

class Settings;

// The thirteen interface languages; the position is the column in the table and the index of the
// trainer's word lists.
extern const std::array<QString, 13> supportedLanguages;
// Each language named in itself, in the same order.
extern const std::array<QString, 13> languageNames;

// The settings the language preference ("language") is read from. The shell sets its one
// Settings here at start; without one (tests, a preview), the interface follows the system.
// Held weakly: a Settings that goes away stops being read.
void setLanguageSettings(Settings* settings);

// The system's preferred languages, most preferred first (LANGUAGE, LC_ALL, LC_MESSAGES, LANG):
// QLocale::system().uiLanguages(), which Qt reads once per process.
QStringList systemLanguages();
// Replaces the system's list for tests (Qt does not see changes of the environment once it has
// read it); nullopt goes back to the system's own.
void setSystemLanguagesForTesting(std::optional<QStringList> languages);

// The code of the language the interface shows now: the stored choice when it is supported,
// else the first supported system language, else "en". Read afresh on every call.
QString currentLanguage();

// The text of `key` in the current language; the key itself when the table has no line for it.
// Called on the main thread.
QString localized(const QString& key);

// A number with the noun it counts, in the current language: the table's text of `key` is a plural
// message ("{n, plural, one {{count} word} other {{count} words}}"); the language's plural rules
// choose the form for `count`, and `shown`, the number as the view writes it, takes the place of
// {count}. Give `count` the value that is shown (61.8 for "61,8"), since fractions choose their own
// form. The key itself when the table has no line for it, the number alone when its text is no
// plural message.
QString counted(const QString& key, double count, const QString& shown);

// The plural categories ("one", "few", …) that a plural message gives a form for, in its order;
// empty when the text is no plural message with {count} in every form.
QStringList pluralForms(const QString& message);
// The plural categories that the rules of `locale` tell apart.
QStringList pluralCategories(const QLocale& locale);

// The locale whose conventions the interface's numbers, dates and plural forms follow: the first
// system locale of the interface language that names a region (de-AT stays Austrian), else the
// language's home region (pt gives pt_PT, es gives es_ES, en gives en_US).
QLocale interfaceLocale();
QLocale interfaceLocale(const QString& language);

// Makes what Qt draws itself follow the interface language: the default locale (number formats of
// every view, spin boxes), Qt's own texts (standard buttons, dialogs, context menus) from its
// translations, and the application font's Han forms (withHanForms). The shell calls it at start
// and whenever the language changes, before the windows are built again.
void applyInterfaceLanguage();

// The CJK face whose Han characters take the forms of `language`: Noto Sans CJK SC for Chinese,
// JP for Japanese; empty for the others, whose Han characters follow the system's choice.
QString hanFamily(const QString& language);
// `font` with the CJK face of `language` after its own families (and no other CJK face), so that
// Han characters are drawn in that language's forms, whatever the system locale makes Qt choose.
QFont withHanForms(QFont font, const QString& language);

// Marks a key that is looked up later, from a table of keys (names of rows, tiles, badges), so
// that the tests find it beside the direct localized() calls and check that it has a line.
constexpr const char* textKey(const char* key) {
    return key;
}

// The table: each key and its texts in the order of supportedLanguages.
using TextTable = QHash<QString, QStringList>;

// Reads a table file: one line per key, fields separated by "|", empty lines skipped, nothing
// trimmed. nullopt when the bytes are not UTF-8, start with a byte-order mark, or a key is on two
// lines.
std::optional<TextTable> readTextTable(QByteArrayView bytes);

// The text of `key` in `language` (English for a code outside the list); the key itself when the
// table has no line for it. A line without a text for that language gives its English text, and a
// line without any text gives the key.
QString lookUp(const TextTable& table, const QString& key, const QString& language);

// The language picker: "🌐", the system entry ("Linux · " and the language the system gives),
// then the thirteen languages. Choosing writes the "language" setting at once; a change of the
// setting made elsewhere moves the selection.
class LanguageChoice : public QComboBox {
    Q_OBJECT
public:
    explicit LanguageChoice(Settings* settings, QWidget* parent = nullptr);
    // Rebuilds the entries (the system entry follows the system languages) and selects the stored one.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showPopup() override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<Settings> m_settings;
    bool m_refreshing = false;
};

} // namespace keyglide
