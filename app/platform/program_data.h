#pragma once

// Files the program ships beside itself and hands to other programs: the KWin script that KWin
// runs, the GNOME Shell extension that is copied into the user's extensions.

#include <QString>

namespace keyglide {

// The absolute path of `relative` (a file or a folder) in the program's data: installed beside the
// program (../share/keyglide/), or, for a program run from its build tree, in what the build made
// (share/keyglide/ in the build tree) or the source tree's resources/. Only a path that root or this user
// owns: another user's file could be anything. Empty when there is none.
QString programDataPath(const QString& relative);

} // namespace keyglide
