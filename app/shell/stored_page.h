#pragma once

// "What is stored": the stored rows of a chosen day exactly as the database holds them (the hour,
// the zone's offset, the application id and every counter), under a sentence that says what they
// are; from there the history is exported as CSV or JSON, and a day or one application's rows are
// deleted, each behind one confirmation that names what goes.

#include "history/calendar.h"

#include <QDate>
#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QMessageBox;
class QPushButton;
class QTableWidget;

namespace keyglide {

class Monitor;

// The table's columns: the export's, without the day (the day is the one chosen).
QStringList storedColumns();
// One row of the table, as text: the key's hour, offset and app, then every counter and mark.
QStringList storedCells(const std::string& key, const glide::Stats& stats);

// What a deletion takes, in the words of its confirmation: the day's or the application's stored
// hours.
QString deleteDayDetail(const QString& day, size_t hours);
QString deleteAppDetail(const QString& app, size_t hours, size_t days);

enum class ExportFormat { csv, json };
// Writes `bytes` to `path` through QSaveFile: the file is replaced whole or not at all. False
// with `error` set when it cannot be written.
bool saveExport(const QString& path, const QByteArray& bytes, QString* error);

// The window's size on a screen whose free area is `available`, leaving `frame` for the window
// manager's frame: the usual 940 × 720 where it fits, else all the room there is (the table then
// shows fewer rows; the rest of the window keeps its size).
QSize storedSize(QSize available, QMargins frame);

// A window of its own that the keyboard goes through as through a dialog: Escape closes it, and
// Return presses the button that has the focus.
class StoredPage : public QDialog {
    Q_OBJECT
public:
    explicit StoredPage(Monitor& m, QWidget* parent = nullptr);

    // Reads the days and the chosen day's rows from the database again (after the monitor's
    // saves so far), and sets every child from them.
    void refresh();
    // The day shown ("YYYY-MM-DD"); the newest stored one at first, empty when there is none.
    const std::string& day() const { return m_day; }
    void chooseDay(const std::string& day);
    // The rows shown: the chosen day's as the database holds them.
    const glide::Rows& rows() const { return m_rows; }
    QTableWidget* table() const { return m_table; }

    // The export of the rows of every day, or of the days from `first` to `last`, from the database.
    QByteArray exportBytes(ExportFormat format, std::optional<std::pair<QDate, QDate>> range) const;
    // Asks for a file (the save dialog) and writes the export the page's range chooses into it.
    void exportAs(ExportFormat format);

    // The confirmations: deleting the day shown, or every row of the application chosen.
    void askDeleteDay();
    void askDeleteApp();
    QMessageBox* dialog() const { return m_dialog; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ask(const QString& title, const QString& detail, std::function<void()> confirmed);
    void showRows();

    Monitor& m_monitor;
    std::vector<std::string> m_days;
    std::string m_day;
    glide::Rows m_rows;
    QMessageBox* m_dialog = nullptr;
    bool m_sized = false;

    QComboBox* m_dayChoice;
    QTableWidget* m_table;
    QLabel* m_noRows;
    QCheckBox* m_allDays;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QPushButton* m_deleteDay;
    QComboBox* m_appChoice;
    QPushButton* m_deleteApp;
    QLabel* m_status;
};

} // namespace keyglide
