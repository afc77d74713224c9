#pragma once

// The content of one share card: a result already turned into display texts and numbers by the
// view that offers it (a day or range of the reports, one trainer test). Cards and the share
// editor only read it.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <utility>

namespace keyglide {

// The typing speed every result with a speed is compared with, in words per minute.
inline constexpr int64_t referenceSpeed = 52;

struct Snapshot {
    // A fresh random (version 4) id for every snapshot built, so that equal contents built at
    // different moments are told apart; copies keep it.
    QUuid id = QUuid::createUuid();
    QString title;                              // context: the day or range, or the trainer's mode
    QString headline;                           // the main figure, formatted
    QString label;                              // what the headline counts
    QList<std::pair<QString, QString>> metrics; // (value, name), formatted; producers give three
    // The caption says a figure with what it counts in the language's grammar ("8 217 słów", where
    // the card shows "8 217" over "słowa"): the headline so, and each metric by position. Empty
    // (or missing): the figure, a blank and its name.
    QString headlineCaption;
    QStringList metricCaptions;
    QList<int64_t> bars;          // the chart's series, 0 or more; may be empty
    std::optional<int64_t> speed; // words per minute compared with the reference
    bool trainer = false;         // from a trainer test rather than the reports

    // "+12 WPM · <reference> 52 WPM" against the reference speed; empty without a speed.
    QString comparison() const;
    // The default caption: brand and title, headline, metrics, comparison and note (with a
    // speed), the site and the hashtag, one per line.
    QString shareText() const;
};

} // namespace keyglide
