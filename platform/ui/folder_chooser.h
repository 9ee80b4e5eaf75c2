// The folder chooser: a prompt, a path field and the current folder's
// subfolders ("..", first, goes up), rooted at the file system's root.
// Choosing a subfolder enters it; OK accepts the path field when it names an
// existing folder and otherwise leaves the dialog open. Built on the dialog
// toolkit, so a caller can run it with its own framing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"

namespace plat {

inline constexpr int kFolderChooserPath = 100;
inline constexpr int kFolderChooserList = 101;

DialogLayout FolderChooserLayout(std::string_view prompt);
// Handlers that start in `start` (the root when it is no folder) and, on
// OK, put the chosen folder in *chosen and end with 1; Cancel ends with 2.
DialogHandlers FolderChooserHandlers(std::string start, std::string *chosen);

// The names of the subfolders of `folder`, sorted; hidden ones left out.
std::vector<std::string> Subfolders(const std::string &folder);
// The names of its subfolders, or else of its regular files, the same way.
std::vector<std::string> FolderNames(const std::string &folder,
                                     bool subfolders);

} // namespace plat
