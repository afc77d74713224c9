#pragma once

#include <QPalette>
#include <QString>

namespace keyglide {

// The share cards of a report and a trainer snapshot in both formats, as
// share-card-KIND-LANGUAGE-FORMAT.png, in the current language; and the share editor open over
// them in `light` and `dark`, as share-editor-LANGUAGE-PALETTE-FORMAT.png.
void saveSharingScreens(const QString& language, const QPalette& light, const QPalette& dark,
                        const QString& out);

} // namespace keyglide
