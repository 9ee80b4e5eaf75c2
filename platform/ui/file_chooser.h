// The file chooser for opening one existing file of one folder: the
// folder's files in a list and a name field. Choosing a file puts its name
// in the field; OK accepts the field only when it names an existing file
// of that folder (no other folder can be reached from it) and otherwise
// leaves the dialog open. Built on the dialog toolkit, so a caller can run
// it with its own framing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"

namespace plat {

inline constexpr int kFileChooserName = 100;
inline constexpr int kFileChooserList = 101;

DialogLayout FileChooserLayout(std::string_view title);
// Handlers listing `folder`; on OK the chosen file's path (folder, '/',
// name) goes to *chosen and the dialog ends with 1; Cancel ends with 2.
DialogHandlers FileChooserHandlers(std::string folder, std::string *chosen);

// The names of the regular files of `folder`, sorted; hidden ones left out.
std::vector<std::string> FolderFiles(const std::string &folder);

} // namespace plat
