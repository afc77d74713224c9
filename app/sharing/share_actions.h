#pragma once

// What the share editor decides, as plain functions: the preview's scale and frame, where a card
// is saved and what the saving says, copying the caption.

#include "ui/snapshot.h"

#include <QSize>
#include <QString>

#include <optional>

class QClipboard;

namespace keyglide {

// The card's preview is the card scaled about its centre: 0.62 when square, 0.42 when portrait,
// in a frame of 335 × 335 or 335 × 404 points.
qreal previewScale(bool tall);
QSize previewFrame(bool tall);

// The file name the save dialog proposes, and where: "Keyglide.png" in the user's pictures folder
// (the home folder when there is none).
QString defaultFileName();
QString proposedSavePath();
// The save dialog's file-type filter.
QString pngFilter();

// Renders the card and writes it to `path` atomically, replacing a file that is there. The text
// key of the message to show: "saved", or "saveFailed" for any failure of rendering, encoding or
// writing. Nothing for an empty path (the dialog was cancelled): the last message stays.
// After a failed write, `reason` gets the key of what to do about it: "saveDenied" (no permission
// there), "saveNoRoom" (the disk is full) or "saveElsewhere" (any other failure).
std::optional<QString> saveCard(const Snapshot& result, bool tall, const QString& path,
                                QString* reason = nullptr);

// Puts `caption` on the clipboard as plain text, after clearing it. "copied" when the clipboard
// took it; nothing when it did not (the last message stays).
std::optional<QString> copyCaption(QClipboard* clipboard, const QString& caption);

// The citation of the reference speed is shown for results that are compared with it.
bool showsCitation(const Snapshot& result);

} // namespace keyglide
