#pragma once

#include <QDBusConnection>

#include "platform/desktop/layout_source.h"

namespace keyglide {

// The active layout of Plasma's keyboard daemon: org.kde.keyboard's /Layouts answers getLayout()
// with the index into its layout list (the compositor's keymap, in the same order) and sends
// layoutChanged(uint) on a switch and layoutListChanged() when the list changes.
class KdeLayoutSource : public LayoutSource {
    Q_OBJECT
public:
    explicit KdeLayoutSource(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);

    // The service was on the bus and answered.
    bool available() const override { return m_available; }

    // Whether org.kde.keyboard is on `bus` at all.
    static bool present(const QDBusConnection& bus = QDBusConnection::sessionBus());

private Q_SLOTS:
    void layoutChanged(uint index);
    void refresh();

private:
    QDBusConnection m_bus;
    bool m_available = false;
};

} // namespace keyglide
