#pragma once

namespace keyglide {

// `keyglide export --format csv|json [--from DATE] [--to DATE]`: the stored rows of the days from
// DATE to DATE (YYYY-MM-DD, both included; without them every day) on standard output, in the
// columns the help page describes. It reads the database, also while the program runs (what the
// program counted in its last seconds and has not saved yet is not in it). 0 when written; 1 when
// the history cannot be read or the output not written; 2 for wrong arguments.
int exportCommand(int argc, char** argv);

// `keyglide import FILE`: adds the rows of a JSON export to the history, count by count for the
// hours already there. A file with anything wrong in it is refused as a whole, its first bad line
// named. While Keyglide runs it is refused too: the running program is the history's one writer,
// and would write its own rows back over the imported ones. Nothing is changed when it fails.
// 0 when imported; 1 when refused or failed; 2 for wrong arguments.
int importCommand(int argc, char** argv);

} // namespace keyglide
