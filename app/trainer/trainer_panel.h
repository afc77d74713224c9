#pragma once

#include "trainer_state.h"

#include <QFrame>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace keyglide {

class FigureLabel;
class SymbolLabel;

// The text key of a badge: its identifier.
QString badgeKey(const std::string& badge);

// The calendar date of a day number (noon of that day in UTC) in the locale's medium form.
QString scoreDate(int64_t day, const QLocale& locale = QLocale());

// "52 WPM · 97% · +180 XP": the right end of a score's row.
QString scoreFigures(const glide::TrainingLog::Score& score);

// A titled group whose rows show or hide with a click on the title.
class Disclosure : public QWidget {
    Q_OBJECT
public:
    explicit Disclosure(const QString& objectName, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setExpanded(bool expanded);
    bool expanded() const;
    QVBoxLayout* rows() const { return m_rows; }
    QToolButton* header() const { return m_header; }

private:
    QToolButton* m_header;
    QWidget* m_body;
    QVBoxLayout* m_rows;
    bool m_expanded = false;
};

// The side panel: level and XP, the streak, the XP bar, the badges, the recent scores and the
// clear button with its confirmation.
class TrainerPanel : public QFrame {
    Q_OBJECT
public:
    explicit TrainerPanel(QWidget* parent = nullptr);

    void refresh(const TrainerState& state);

    QPushButton* clearButton() const { return m_clear; }
    // The confirmation while it is shown, else null.
    QMessageBox* confirmation() const { return m_confirmation; }
    Disclosure* badges() const { return m_badges; }
    Disclosure* scores() const { return m_scores; }

signals:
    void clearRequested();
    void clearConfirmed();
    void clearDismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void showConfirmation(bool shown);

    SymbolLabel* m_level;
    SymbolLabel* m_streak;
    QLabel* m_done;
    QProgressBar* m_xp;
    QLabel* m_xpCaption;
    Disclosure* m_badges;
    Disclosure* m_scores;
    QPushButton* m_clear;
    QMessageBox* m_confirmation = nullptr;

    // What the rows show now, so that they are rebuilt only when it changes.
    std::vector<std::string> m_shownBadges;
    std::vector<glide::TrainingLog::Score> m_shownScores;
    bool m_built = false;
    bool m_dailyDone = false;
};

} // namespace keyglide
