#include "stored_page.h"

#include "history/history.h"
#include "history/row_export.h"
#include "monitor/monitor.h"
#include "ui/accessible_combo.h"
#include "ui/dates.h"
#include "ui/format.h"
#include "ui/layout.h"
#include "ui/texts.h"
#include "ui/view_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTableWidget>

#include <set>

namespace keyglide {

namespace {

// A day as the interface writes dates; the day key itself when it names no date.
QString dayText(const std::string& day) {
    const QDate date = QDate::fromString(QString::fromStdString(day), Qt::ISODate);
    if (!date.isValid()) return QString::fromStdString(day);
    // Local noon of the day, which every day has.
    const QDateTime noon(date, QTime(12, 0));
    return dateText(
        std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(noon.toMSecsSinceEpoch())),
        DateForm::date);
}

} // namespace

QStringList storedColumns() {
    QStringList columns;
    for (size_t i = 1; i < std::size(history::exportColumns); ++i)
        columns << QString::fromLatin1(history::exportColumns[i]);
    columns.removeOne(QStringLiteral("start"));
    columns << QStringLiteral("marks");
    return columns;
}

QStringList storedCells(const std::string& key, const glide::Stats& stats) {
    const std::optional<history::BucketKey> parts = history::BucketKey::parse(key);
    QStringList cells;
    if (parts)
        cells << QString::number(parts->hour) << QString::number(parts->offsetSeconds)
              << QString::fromStdString(parts->app);
    else
        cells << QString() << QString() << QString::fromStdString(key);
    for (const int64_t value : {stats.words, stats.chars, stats.keys, stats.ms, stats.back, stats.forward,
                                stats.mods, stats.shortcuts, stats.symbols})
        cells << QString::number(value);
    QStringList marks;
    for (const int64_t mark : stats.marks) marks << QString::number(mark);
    cells << marks.join(QLatin1Char(' '));
    return cells;
}

QString deleteDayDetail(const QString& day, size_t hours) {
    return localized(QStringLiteral("deleteDayDetail"))
        .arg(day, counted(QStringLiteral("hourCount"), static_cast<double>(hours),
                          groupedText(static_cast<int64_t>(hours))));
}

QString deleteAppDetail(const QString& app, size_t hours, size_t days) {
    return localized(QStringLiteral("deleteAppDetail"))
        .arg(app,
             counted(QStringLiteral("hourCount"), static_cast<double>(hours),
                     groupedText(static_cast<int64_t>(hours))),
             counted(QStringLiteral("dayCount"), static_cast<double>(days),
                     groupedText(static_cast<int64_t>(days))));
}

bool saveExport(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

QSize storedSize(QSize available, QMargins frame) {
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    return QSize(940, 720).boundedTo(room);
}

StoredPage::StoredPage(Monitor& m, QWidget* parent) : QDialog(parent), m_monitor(m) {
    setObjectName(QStringLiteral("storedPage"));
    setWindowTitle(localized(QStringLiteral("stored")));
    setAccessibleName(windowTitle());

    auto* title = new QLabel(localized(QStringLiteral("stored")), this);
    title->setFont(styledFont(title->font(), TextStyle::title));
    QLabel* note = wrappingLabel(localized(QStringLiteral("storedNote")), this);
    note->setObjectName(QStringLiteral("storedNote"));

    auto* dayLabel = new QLabel(localized(QStringLiteral("storedDay")), this);
    m_dayChoice = new QComboBox(this);
    m_dayChoice->setObjectName(QStringLiteral("day"));
    nameChoiceBox(m_dayChoice, dayLabel->text());
    m_dayChoice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    dayLabel->setBuddy(m_dayChoice);
    connect(m_dayChoice, &QComboBox::activated, this,
            [this](int index) { chooseDay(m_dayChoice->itemData(index).toString().toStdString()); });

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("storedRows"));
    m_table->setAccessibleName(localized(QStringLiteral("stored")));
    m_table->setColumnCount(static_cast<int>(storedColumns().size()));
    m_table->setHorizontalHeaderLabels(storedColumns());
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control; the arrows go from cell to cell.
    m_table->setTabKeyNavigation(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The heading and three rows: room enough on a small screen for the rest of the window.
    m_table->setMinimumHeight(m_table->fontMetrics().height() * 6);
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_noRows = new QLabel(localized(QStringLiteral("storedNone")), this);
    m_noRows->setObjectName(QStringLiteral("noRows"));

    auto* exportTitle = new QLabel(localized(QStringLiteral("export")), this);
    exportTitle->setFont(weightedFont(exportTitle->font(), QFont::DemiBold));
    m_allDays = new QCheckBox(localized(QStringLiteral("exportAll")), this);
    m_allDays->setObjectName(QStringLiteral("exportAll"));
    m_allDays->setChecked(true);
    auto* fromLabel = new QLabel(localized(QStringLiteral("exportFrom")), this);
    auto* toLabel = new QLabel(localized(QStringLiteral("exportTo")), this);
    m_from = new QDateEdit(this);
    m_to = new QDateEdit(this);
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setDate(QDate::currentDate());
        edit->setEnabled(false);
        // Room for the whole date beside the popup's arrow in any font: the box's own hint is
        // short of it where a fallback font draws the digits (Japanese).
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) +
                              2 * edit->fontMetrics().height() + 8);
    }
    m_from->setObjectName(QStringLiteral("exportFrom"));
    m_to->setObjectName(QStringLiteral("exportTo"));
    m_from->setAccessibleName(fromLabel->text());
    m_to->setAccessibleName(toLabel->text());
    fromLabel->setBuddy(m_from);
    toLabel->setBuddy(m_to);
    connect(m_allDays, &QCheckBox::toggled, this, [this](bool all) {
        m_from->setEnabled(!all);
        m_to->setEnabled(!all);
    });
    QPushButton* csv = textButton(QStringLiteral("exportCsv"), this);
    QPushButton* json = textButton(QStringLiteral("exportJson"), this);
    connect(csv, &QPushButton::clicked, this, [this] { exportAs(ExportFormat::csv); });
    connect(json, &QPushButton::clicked, this, [this] { exportAs(ExportFormat::json); });

    m_deleteDay = textButton(QStringLiteral("deleteDay"), this);
    destructive(m_deleteDay);
    connect(m_deleteDay, &QPushButton::clicked, this, &StoredPage::askDeleteDay);
    m_appChoice = new QComboBox(this);
    m_appChoice->setObjectName(QStringLiteral("deleteAppChoice"));
    nameChoiceBox(m_appChoice, localized(QStringLiteral("appColumn")));
    m_appChoice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_deleteApp = textButton(QStringLiteral("deleteApp"), this);
    destructive(m_deleteApp);
    connect(m_deleteApp, &QPushButton::clicked, this, &StoredPage::askDeleteApp);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("exportStatus"));
    m_status->setWordWrap(true);
    m_status->hide();

    Column{
        title,
        note,
        Row{dayLabel, m_dayChoice, Stretch{}}.spacing(8),
        {m_table, 1},
        m_noRows,
        divider(this),
        Row{exportTitle, Stretch{}},
        Row{m_allDays, Space{16}, fromLabel, m_from, toLabel, m_to, Stretch{}}.spacing(8),
        Row{csv, json, Stretch{}}.spacing(8),
        m_status,
        divider(this),
        Row{m_deleteDay, Stretch{}, m_appChoice, m_deleteApp}.spacing(8),
    }
        .spacing(14)
        .margins(24)
        .attachTo(this);
    // The usual size, fitted to the screen once shown.
    resize(storedSize(QSize(940, 720), QMargins()));
    refresh();
}

void StoredPage::showEvent(QShowEvent* event) {
    if (!m_sized) {
        // As the main window does: a frame not drawn yet is allowed for with a title bar's room.
        m_sized = true;
        if (const QScreen* shown = screen())
            resize(storedSize(shown->availableGeometry().size(), QMargins(8, 40, 8, 8)));
    }
    QDialog::showEvent(event);
}

void StoredPage::refresh() {
    history::History* store = m_monitor.history();
    // Whatever the monitor counted is saved first: the queue reads after it.
    m_monitor.flush();
    try {
        m_days = store ? store->storedDays() : std::vector<std::string>();
    } catch (const std::exception&) {
        m_days.clear();
    }
    std::reverse(m_days.begin(), m_days.end());
    if (std::find(m_days.begin(), m_days.end(), m_day) == m_days.end())
        m_day = m_days.empty() ? std::string() : m_days.front();
    m_dayChoice->clear();
    for (const std::string& day : m_days) m_dayChoice->addItem(dayText(day), QString::fromStdString(day));
    m_dayChoice->setCurrentIndex(m_dayChoice->findData(QString::fromStdString(m_day)));

    std::set<std::string> apps;
    for (const auto& [key, stats] : m_monitor.rows())
        if (const std::string_view app = history::BucketKey::appOf(key); !app.empty()) apps.emplace(app);
    const QString chosenApp = m_appChoice->currentData().toString();
    m_appChoice->clear();
    for (const std::string& app : apps)
        m_appChoice->addItem(QString::fromStdString(app), QString::fromStdString(app));
    if (const int index = m_appChoice->findData(chosenApp); index >= 0) m_appChoice->setCurrentIndex(index);
    m_appChoice->setVisible(!apps.empty());
    m_deleteApp->setVisible(!apps.empty());
    if (!m_days.empty()) {
        m_from->setDate(QDate::fromString(QString::fromStdString(m_days.back()), Qt::ISODate));
        m_to->setDate(QDate::fromString(QString::fromStdString(m_days.front()), Qt::ISODate));
    }
    chooseDay(m_day);
}

void StoredPage::chooseDay(const std::string& day) {
    m_day = day;
    m_dayChoice->setCurrentIndex(m_dayChoice->findData(QString::fromStdString(day)));
    m_rows.clear();
    if (history::History* store = m_monitor.history(); store && !day.empty()) {
        try {
            m_rows = store->stored(day, day);
        } catch (const std::exception&) {
            m_rows.clear();
        }
    }
    showRows();
}

void StoredPage::showRows() {
    // In the order of the hours (keys sort "10" before "8"), then of the applications.
    std::vector<std::pair<std::pair<int64_t, std::string>, const glide::Rows::value_type*>> ordered;
    for (const auto& row : m_rows) {
        const std::optional<history::BucketKey> parts = history::BucketKey::parse(row.first);
        ordered.push_back(
            {{parts ? parts->startSeconds : 0, parts ? parts->app : std::string(row.first)}, &row});
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_table->setRowCount(static_cast<int>(ordered.size()));
    int r = 0;
    for (const auto& [order, row] : ordered) {
        const QStringList cells = storedCells(row->first, row->second);
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(c == 2 ? Qt::AlignLeft | Qt::AlignVCenter
                                          : Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
        ++r;
    }
    m_table->scrollToTop();
    m_table->setVisible(!m_rows.empty());
    m_noRows->setVisible(m_rows.empty());
    m_deleteDay->setEnabled(!m_day.empty() && !m_monitor.failed());
    m_deleteApp->setEnabled(m_appChoice->count() > 0 && !m_monitor.failed());
}

QByteArray StoredPage::exportBytes(ExportFormat format, std::optional<std::pair<QDate, QDate>> range) const {
    history::History* store = m_monitor.history();
    if (!store)
        return format == ExportFormat::csv ? QByteArray::fromStdString(history::csvOf({}))
                                           : QByteArray::fromStdString(history::jsonOf({}));
    m_monitor.flush();
    const std::string first =
        range ? range->first.toString(Qt::ISODate).toStdString() : std::string("0000-00-00");
    const std::string last =
        range ? range->second.toString(Qt::ISODate).toStdString() : std::string("9999-99-99");
    const glide::Rows rows = store->stored(first, last);
    return QByteArray::fromStdString(format == ExportFormat::csv ? history::csvOf(rows)
                                                                 : history::jsonOf(rows));
}

void StoredPage::exportAs(ExportFormat format) {
    const QString suffix = format == ExportFormat::csv ? QStringLiteral("csv") : QStringLiteral("json");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(
        this,
        localized(format == ExportFormat::csv ? QStringLiteral("exportCsv") : QStringLiteral("exportJson")),
        folder + QStringLiteral("/keyglide-history.") + suffix,
        suffix.toUpper() + QStringLiteral(" (*.") + suffix + QStringLiteral(")"));
    if (path.isEmpty()) return;
    std::optional<std::pair<QDate, QDate>> range;
    if (!m_allDays->isChecked())
        range = std::pair(std::min(m_from->date(), m_to->date()), std::max(m_from->date(), m_to->date()));
    QString error;
    QByteArray bytes;
    try {
        bytes = exportBytes(format, range);
    } catch (const std::exception& failure) {
        error = QString::fromLocal8Bit(failure.what());
    }
    m_status->show();
    if (error.isEmpty() && saveExport(path, bytes, &error))
        m_status->setText(localized(QStringLiteral("exported")).arg(path));
    else
        m_status->setText(localized(QStringLiteral("exportFailed")).arg(error));
}

void StoredPage::askDeleteDay() {
    if (m_day.empty()) return;
    const std::string day = m_day;
    const QString shown = dayText(day);
    ask(localized(QStringLiteral("deleteDayTitle")).arg(shown), deleteDayDetail(shown, m_rows.size()),
        [this, day] { m_monitor.removeDay(day); });
}

void StoredPage::askDeleteApp() {
    const std::string app = m_appChoice->currentData().toString().toStdString();
    if (app.empty()) return;
    size_t hours = 0;
    std::set<std::string_view> days;
    for (const auto& [key, stats] : m_monitor.rows())
        if (history::BucketKey::appOf(key) == app) {
            ++hours;
            days.insert(history::BucketKey::dayOf(key));
        }
    const QString shown = QString::fromStdString(app);
    ask(localized(QStringLiteral("deleteAppTitle")).arg(shown), deleteAppDetail(shown, hours, days.size()),
        [this, app] { m_monitor.removeApp(app); });
}

void StoredPage::ask(const QString& title, const QString& detail, std::function<void()> confirmed) {
    if (m_dialog) return;
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("confirmation"));
    box->setAccessibleName(title);
    box->setInformativeText(detail);
    box->setAccessibleDescription(detail);
    QPushButton* confirm =
        box->addButton(localized(QStringLiteral("deleteConfirm")), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    confirm->setAccessibleName(confirm->text());
    destructive(confirm);
    QPushButton* cancel = box->addButton(localized(QStringLiteral("cancel")), QMessageBox::RejectRole);
    cancel->setAccessibleName(cancel->text());
    // Return does the harmless thing; Escape cancels.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, confirm, confirmed = std::move(confirmed)] {
        const bool yes = box->clickedButton() == confirm;
        m_dialog = nullptr;
        if (yes) {
            confirmed();
            refresh();
        }
    });
    m_dialog = box;
    box->open();
}

} // namespace keyglide
