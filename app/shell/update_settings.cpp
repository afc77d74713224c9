#include "update_settings.h"

#include "ui/texts.h"
#include "updates/updates.h"

#include "platform/settings.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace keyglide {
namespace {

// The outcomes the model reports, shown through the text table.
[[maybe_unused]] constexpr const char* statusKeys[] = {textKey("currentVersion"), textKey("checkFailed"),
                                                       textKey("checkAgain")};

} // namespace

UpdateMessage updateMessage(const std::optional<glide::Release>& latest, const QString& status) {
    if (latest) return UpdateMessage::link;
    return status.isEmpty() ? UpdateMessage::none : UpdateMessage::status;
}

QString downloadText(const glide::Release& release) {
    return localized(QStringLiteral("getVersion")) + u' ' + QString::fromStdString(release.version);
}

QString installedText() {
    return QStringLiteral("Keyglide ") + Updates::installedVersion();
}

UpdateSettings::UpdateSettings(Updates& updates, Settings* settings, QWidget* parent)
    : QWidget(parent), m_updates(updates), m_settings(settings), m_automatic(new QCheckBox(this)),
      m_link(new QLabel(this)), m_status(new QLabel(this)), m_version(new QLabel(installedText(), this)),
      m_busy(new QProgressBar(this)), m_checkNow(new QPushButton(this)) {
    setObjectName(QStringLiteral("updateSettings"));
    m_automatic->setObjectName(QStringLiteral("dailyUpdates"));
    m_link->setObjectName(QStringLiteral("getVersion"));
    m_status->setObjectName(QStringLiteral("updateStatus"));
    m_version->setObjectName(QStringLiteral("installedVersion"));
    m_busy->setObjectName(QStringLiteral("checking"));
    m_checkNow->setObjectName(QStringLiteral("checkNow"));

    QFont bold = m_version->font();
    bold.setBold(true);
    m_version->setFont(bold);
    m_version->setAccessibleName(m_version->text());

    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_link->setFocusPolicy(Qt::StrongFocus);
    m_status->setWordWrap(true);

    // A small indicator that moves while it has no end.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(48, 12);

    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(m_version);
    versionRow->addStretch(1);
    versionRow->addWidget(m_busy);
    versionRow->addWidget(m_checkNow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_automatic);
    column->addWidget(m_link);
    column->addWidget(m_status);
    column->addLayout(versionRow);

    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        if (m_settings && m_settings->boolean(settings_keys::dailyUpdates) != on)
            m_settings->setValue(settings_keys::dailyUpdates, on);
    });
    connect(m_link, &QLabel::linkActivated, this,
            [this] { QDesktopServices::openUrl(m_updates.downloadUrl()); });
    connect(m_checkNow, &QPushButton::clicked, this, [this] {
        // Started from the event loop, not from inside the click.
        QTimer::singleShot(0, &m_updates, [updates = &m_updates] { updates->check(true); });
    });
    connect(&m_updates, &Updates::changed, this, &UpdateSettings::refresh);
    if (m_settings) {
        connect(m_settings, &Settings::changed, this, [this](const QString& key) {
            if (key == settings_keys::dailyUpdates || key == settings_keys::language) refresh();
        });
    }

    applyColors();
    refresh();
}

void UpdateSettings::refresh() {
    const QString daily = localized(QStringLiteral("dailyUpdates"));
    m_automatic->setText(daily);
    m_automatic->setAccessibleName(daily);
    {
        const QSignalBlocker quiet(m_automatic);
        m_automatic->setChecked(m_settings && m_settings->boolean(settings_keys::dailyUpdates));
    }

    const UpdateMessage message = updateMessage(m_updates.latest(), m_updates.status());
    if (message == UpdateMessage::link) {
        const QString text = downloadText(*m_updates.latest());
        m_link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                            .arg(m_updates.downloadUrl().toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                 text.toHtmlEscaped()));
        m_link->setAccessibleName(text);
    }
    if (message == UpdateMessage::status) {
        QString text = localized(m_updates.status());
        // A failed check says what the user can do next.
        if (m_updates.status() == QLatin1String("checkFailed"))
            text += u' ' + localized(QStringLiteral("checkAgain"));
        m_status->setText(text);
        m_status->setAccessibleName(m_status->text());
    }
    m_link->setVisible(message == UpdateMessage::link);
    m_status->setVisible(message == UpdateMessage::status);

    const QString check = localized(QStringLiteral("checkNow"));
    m_checkNow->setText(check);
    m_checkNow->setAccessibleName(check);
    m_checkNow->setEnabled(!m_updates.checking());
    m_busy->setAccessibleName(check);
    m_busy->setVisible(m_updates.checking());
}

void UpdateSettings::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

void UpdateSettings::applyColors() {
    // The outcome in secondary text: the text colour part way to the window's.
    const QColor text = palette().color(QPalette::WindowText);
    const QColor window = palette().color(QPalette::Window);
    const float share = 0.62f;
    QPalette dimmed = m_status->palette();
    dimmed.setColor(QPalette::WindowText,
                    QColor::fromRgbF(text.redF() * share + window.redF() * (1 - share),
                                     text.greenF() * share + window.greenF() * (1 - share),
                                     text.blueF() * share + window.blueF() * (1 - share)));
    m_status->setPalette(dimmed);
}

} // namespace keyglide
