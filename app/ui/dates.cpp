#include "dates.h"

#include "texts.h"

#include <glide/zone.h>

#include <QLocale>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace keyglide {

namespace {

const char* skeleton(DateForm form) {
    switch (form) {
    case DateForm::time:
        return "jm";
    case DateForm::monthDay:
        return "MMMd";
    case DateForm::date:
        return "yMMMd";
    }
    return "yMMMd";
}

// A formatter per locale and form, made once: the pattern generator is slow to create. Each one
// formats local wall time in GMT, so the offsets are the system's tz database's, the same as in
// the keys, and never those of ICU's own zone data.
class Formatters {
public:
    QString format(const std::string& locale, DateForm form, int64_t localMs) {
        std::lock_guard lock(m_mutex);
        auto& slot = m_formats[{locale, form}];
        if (!slot) slot = make(locale, form);
        icu::UnicodeString text;
        if (slot) slot->format(static_cast<UDate>(localMs), text);
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }

private:
    static std::unique_ptr<icu::SimpleDateFormat> make(const std::string& name, DateForm form) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(name.c_str());
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) return nullptr;
        const icu::UnicodeString pattern =
            generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton(form)), status);
        if (U_FAILURE(status)) return nullptr;
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_FAILURE(status)) return nullptr;
        format->setTimeZone(*icu::TimeZone::getGMT());
        return format;
    }

    std::mutex m_mutex;
    std::map<std::pair<std::string, DateForm>, std::unique_ptr<icu::SimpleDateFormat>> m_formats;
};

Formatters& formatters() {
    static Formatters shared;
    return shared;
}

} // namespace

std::string dateLocale() {
    return interfaceLocale().name().toStdString();
}

QString dateText(history::Date moment, DateForm form) {
    glide::followSystemZone();
    const int64_t ms = moment.time().time_since_epoch().count();
    return formatters().format(dateLocale(), form, ms + glide::utcOffset(ms) * 1000);
}

} // namespace keyglide
