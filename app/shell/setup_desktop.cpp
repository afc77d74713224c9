#include "setup_desktop.h"

#include "ui/texts.h"
#include "ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace keyglide {

QString accessKey(InputBackend input) {
    return input == InputBackend::x11 ? QString::fromLatin1(textKey("accessX11"))
                                      : QString::fromLatin1(textKey("access"));
}

QString topBarTextKey(TopBarOffer offer, bool wayland) {
    switch (offer) {
    case TopBarOffer::none:
        return {};
    case TopBarOffer::add:
        return QString::fromLatin1(textKey("topBarWhy"));
    case TopBarOffer::nextLogin:
        // On X11 the Shell can start again in place; on Wayland it is the session.
        return wayland ? QString::fromLatin1(textKey("topBarLogin"))
                       : QString::fromLatin1(textKey("topBarRestart"));
    case TopBarOffer::failed:
        return QString::fromLatin1(textKey("topBarFailed"));
    }
    return {};
}

bool topBarButtonShown(TopBarOffer offer) {
    return offer == TopBarOffer::add || offer == TopBarOffer::failed;
}

TopBarBox::TopBarBox(GnomeTopBar* topBar, QWidget* parent) : QWidget(parent), m_topBar(topBar) {
    setObjectName(QStringLiteral("topBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_text = wrappingLabel(QString(), this);
    m_text->setObjectName(QStringLiteral("topBarText"));
    column->addWidget(m_text);
    auto* row = new QHBoxLayout;
    m_button = new QPushButton(localized(QStringLiteral("topBarAdd")), this);
    m_button->setObjectName(QStringLiteral("topBarAdd"));
    m_button->setAccessibleName(m_button->text());
    row->addWidget(m_button);
    row->addStretch(1);
    column->addLayout(row);
    if (m_topBar) {
        connect(m_button, &QPushButton::clicked, m_topBar, &GnomeTopBar::add);
        connect(m_topBar, &GnomeTopBar::changed, this, &TopBarBox::refresh);
    }
    refresh();
}

void TopBarBox::refresh() {
    const TopBarOffer offer = m_topBar ? m_topBar->offer() : TopBarOffer::none;
    const QString key = topBarTextKey(offer, m_topBar && m_topBar->wayland());
    if (!key.isEmpty()) setLabelText(m_text, localized(key));
    m_button->setVisible(topBarButtonShown(offer));
    // Shown with its page (a widget without one would open a window of its own).
    if (parentWidget()) setVisible(!key.isEmpty());
}

} // namespace keyglide
