#pragma once

// The running program on the session bus: app.keyglide.Keyglide at /app/keyglide/Keyglide, interface
// app.keyglide.Keyglide1, for panels (waybar, polybar, i3blocks), `keyglide status` and scripts.
// Only counts and the status word: nothing that was typed.

#include <QDBusAbstractAdaptor>
#include <QObject>
#include <QString>

namespace keyglide {

class Monitor;
class Settings;

class BusObject : public QObject {
    Q_OBJECT
public:
    static const char* service;
    static const char* path;
    static const char* interface;

    // `settings` (may be null) gives the "menu" setting and the language of the label.
    explicit BusObject(Monitor& monitor, Settings* settings = nullptr, QObject* parent = nullptr);
    ~BusObject() override;
    // Registers the object and takes the name; false when the bus is missing or the name is taken.
    bool publish();

    Monitor& monitor() const { return m_monitor; }
    // The figure as the tray shows it ("57 WPM", today's words), or the localized status where the
    // tray shows its symbol alone; what `keyglide status` prints and GNOME's top bar shows.
    QString label() const;

signals:
    void showRequested();

private:
    void update();

    Monitor& m_monitor;
    Settings* m_settings;
    bool m_published = false;
    QString m_status, m_label;
    qint64 m_live = -1, m_words = 0, m_activeMs = 0;
};

class BusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.keyglide.Keyglide1")
    // The monitor's status word: tracking, idle, paused, protected, unseen (the desktop cannot tell
    // the focused application), setup, error or interrupted.
    Q_PROPERTY(QString Status READ status)
    // BusObject::label(), in the language the program shows.
    Q_PROPERTY(QString Label READ label)
    // Words per minute of the last minute; -1 while there is none.
    Q_PROPERTY(qlonglong Live READ live)
    Q_PROPERTY(qlonglong TodayWords READ todayWords)
    Q_PROPERTY(qlonglong TodayActiveMs READ todayActiveMs)
    // Launched with -allowSynthetic: software typing (xdotool, ydotool) counts.
    Q_PROPERTY(bool SyntheticInput READ syntheticInput)
public:
    explicit BusAdaptor(BusObject* object);

    QString status() const;
    QString label() const;
    qlonglong live() const;
    qlonglong todayWords() const;
    qlonglong todayActiveMs() const;
    bool syntheticInput() const;

public slots:
    void Show();
    void SetPaused(bool paused);

private:
    BusObject* m_object;
};

} // namespace keyglide
