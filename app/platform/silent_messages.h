#pragma once

#include <QString>
#include <QStringList>

namespace keyglide {

// Qt's own messages (warnings from plugins, the platform theme, D-Bus) go nowhere: the program
// prints and logs nothing. Release builds install it at start. A fatal message is never
// swallowed: it is printed on standard error, and when it is Qt's failure to open any window
// system, as one line saying what is missing (reportQtFailures()), after which the program ends
// with status 1.
void silenceQtMessages();
// The same for fatal messages, while the others go on to Qt's own handler (debug builds).
void reportQtFailures();

// The one line for Qt's fatal "no Qt platform plugin could be initialized", from the messages
// Qt gave before it (`earlier`, oldest first): which platform plugin is missing and the Debian
// package that brings it, or why the one that was found could not start; in a Wayland session
// (`waylandSession`) without Qt's Wayland plugin, also that plugin. Empty when `fatal` is another
// error.
QString platformFailureLine(const QStringList& earlier, const QString& fatal, bool waylandSession);

} // namespace keyglide
