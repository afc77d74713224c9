#pragma once

#include <QString>

#include "platform/platform.h"

namespace keyglide {

// The text key that tells the user what an input error means and what to do; empty for none.
// Many causes share one text: what the user can do about them is the same.
QString inputErrorKey(InputError error);

} // namespace keyglide
