/*
 * Lets the user walk the directory tree in a dialog and pick a folder, and provides the directory
 * listing behind it. Each move, whether from the list or from a typed path, goes through one
 * routine that normalises the folder, reads its subfolders and refills both the list and the edit.
 * Button 1 accepts whatever folder the edit names, which need not be the one listed.
 */
#include "platform/ui/folder_chooser.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace plat {
namespace {

namespace fs = std::filesystem;

// The error-code overload makes a missing or unreadable path answer false instead of throwing.
bool IsFolder(const std::string &path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// The folder's absolute, normal form without a trailing separator (but "/").
std::string Normal(const std::string &path) {
  // A path whose tail does not exist can still be normalised; on an error the text is kept as
  // given.
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  std::string s = ec ? path : p.string();
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  return s;
}

struct ChooserState {
  std::string current;
  std::vector<std::string> names; // the list's items after ".."
};

// Keeps `state.names` in step with the list, because the command handler turns a list index back
// into a name through it.
void Show(Dialog &d, ChooserState &state, std::string folder) {
  state.current = Normal(folder);
  state.names = Subfolders(state.current);
  std::vector<std::string> items;
  if (state.current != "/")
    items.push_back("..");
  items.insert(items.end(), state.names.begin(), state.names.end());
  d.SetListItems(kFolderChooserList, std::move(items));
  d.SetText(kFolderChooserPath, state.current);
}

} // namespace

std::vector<std::string> FolderNames(const std::string &folder,
                                     bool subfolders) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty result, and an error midway ends the loop with
  // the names read so far. Each entry's type check has its own error code, so one bad entry is
  // skipped without stopping the walk.
  for (fs::directory_iterator
           it(folder, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    std::error_code kindError;
    const std::string name = it->path().filename().string();
    const bool wanted = subfolders ? it->is_directory(kindError)
                                   : it->is_regular_file(kindError);
    if (name.empty() || name[0] == '.' || !wanted)
      continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Subfolders(const std::string &folder) {
  return FolderNames(folder, true);
}

DialogLayout FolderChooserLayout(std::string_view prompt) {
  DialogLayout l;
  l.title = "Browse for Folder";
  l.width = 320;
  l.height = 260;
  l.controls = {
      {DialogControlKind::Text, -1, 10, 8, 300, 32, std::string(prompt), 0},
      {DialogControlKind::Edit, kFolderChooserPath, 10, 44, 300, 20, "", 1023},
      {DialogControlKind::List, kFolderChooserList, 10, 70, 300, 150, "", 0},
      {DialogControlKind::DefaultButton, 1, 150, 230, 75, 22, "OK", 0},
      {DialogControlKind::Button, 2, 235, 230, 75, 22, "Cancel", 0},
  };
  return l;
}

DialogHandlers FolderChooserHandlers(std::string start, std::string *chosen) {
  auto state = std::make_shared<ChooserState>();
  DialogHandlers h;
  h.init = [state, start](Dialog &d) {
    Show(d, *state, IsFolder(start) ? start : "/");
  };
  h.command = [state, chosen](Dialog &d, int id) {
    if (id == kFolderChooserList) {
      const int i = d.ListSelection(kFolderChooserList);
      const bool hasUp = state->current != "/";
      if (hasUp && i == 0) {
        Show(d, *state, fs::path(state->current).parent_path().string());
      } else {
        // Below the root, ".." takes row 0 and shifts the names by one: in "/home" row 2 is
        // names[1], while in "/" row 2 is names[2]. No selection (-1) gives a negative n and is
        // ignored.
        const int n = i - (hasUp ? 1 : 0);
        if (n >= 0 && n < static_cast<int>(state->names.size()))
          Show(d, *state,
               (fs::path(state->current) / state->names[static_cast<size_t>(n)])
                   .string());
      }
      return true;
    }
    if (id == 1) {
      const std::string typed = d.Text(kFolderChooserPath);
      if (IsFolder(typed)) {
        *chosen = Normal(typed);
        d.End(1);
      } else if (!typed.empty()) {
        // Not a folder: show what the typed path's nearest folder holds.
        fs::path p(typed);
        // Climbs until a folder is found: "/home/x/y" without an "x" ends at "/home". The root is
        // its own parent, so that comparison stops the loop there.
        while (p.has_parent_path() && p != p.parent_path() &&
               !IsFolder(p.string()))
          p = p.parent_path();
        if (IsFolder(p.string()))
          Show(d, *state, p.string());
      }
      return true;
    }
    if (id == 2) {
      d.End(2);
      return true;
    }
    return false;
  };
  return h;
}

} // namespace plat
