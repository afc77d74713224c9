#pragma once

// A choice box is announced by its label. Qt's own interface for a QComboBox on Linux names it by
// its current text ("90"), expecting the reader to find the label elsewhere; a box named here
// ("days") gets that name, and its current text as its value.

#include <QString>

class QComboBox;

namespace keyglide {

// Names the box (before anything asks for its accessible interface: at its making).
void nameChoiceBox(QComboBox* box, const QString& label);

} // namespace keyglide
