// What the battle data model takes from the shell: random numbers, data
// folders, resource texts, warnings and the shutdown.
#pragma once

#include <string>
#include <string_view>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

// The file-open warning of the sprite files: the path of a data file that
// could not be opened, and how it was to be opened.
void ReportFileOpenFailure(std::string_view path, int mode);
// The resource text `id` (printf-style, one "%s") filled with `argument`.
std::string FormatResText(int id, std::string_view argument);
// The same, filled with a file's path as this system spells it: the program
// builds its paths in its own form, backslashes between the names, and the
// user reads "/" there as everywhere else on this system.
std::string FormatResPath(int id, std::string_view path);

}  // namespace hf4
