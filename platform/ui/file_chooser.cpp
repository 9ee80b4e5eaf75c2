/*
 * Lays out a dialog that picks one file from a single folder and supplies the handlers that drive
 * it. At opening, init reads the folder into a shared state and fills the list from it. A list
 * choice copies its name into the edit, and button 1 checks the edit against that same snapshot
 * before writing the path and ending the dialog.
 */
#include "platform/ui/file_chooser.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/ui/folder_chooser.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

struct FileChooserState {
  std::string folder;
  std::vector<std::string> names;
};

// A typed name is taken only as one of the listed files: nothing typed can
// lead out of the folder.
bool Listed(const FileChooserState &state, const std::string &name) {
  return std::find(state.names.begin(), state.names.end(), name) !=
         state.names.end();
}

} // namespace

std::vector<std::string> FolderFiles(const std::string &folder) {
  return FolderNames(folder, false);
}

DialogLayout FileChooserLayout(std::string_view title) {
  DialogLayout l;
  l.title = std::string(title);
  l.width = 320;
  l.height = 260;
  l.controls = {
      {DialogControlKind::List, kFileChooserList, 10, 10, 300, 180, "", 0},
      {DialogControlKind::Text, -1, 10, 200, 70, 20, "File name:", 0},
      {DialogControlKind::Edit, kFileChooserName, 80, 198, 230, 20, "", 259},
      {DialogControlKind::DefaultButton, 1, 150, 230, 75, 22, "Open", 0},
      {DialogControlKind::Button, 2, 235, 230, 75, 22, "Cancel", 0},
  };
  return l;
}

// Both handlers share one state, so the list shown and the names accepted stay the same. `chosen`
// may be null, otherwise it must stay valid until the dialog ends.
DialogHandlers FileChooserHandlers(std::string folder, std::string *chosen) {
  auto state = std::make_shared<FileChooserState>();
  state->folder = std::move(folder);
  DialogHandlers h;
  h.init = [state](Dialog &d) {
    state->names = FolderFiles(state->folder);
    d.SetListItems(kFileChooserList, state->names);
    d.Focus(kFileChooserName);
  };
  h.command = [state, chosen](Dialog &d, int id) {
    if (id == kFileChooserList) {
      const int i = d.ListSelection(kFileChooserList);
      // With nothing selected the index is -1 and the edit keeps its text.
      if (i >= 0 && i < static_cast<int>(state->names.size()))
        d.SetText(kFileChooserName, state->names[static_cast<size_t>(i)]);
      return true;
    }
    if (id == 1) {
      const std::string typed = d.Text(kFileChooserName);
      if (Listed(*state, typed)) {
        if (chosen != nullptr)
          *chosen = (fs::path(state->folder) / typed).string();
        d.End(1);
      }
      // True even for a refused name, since false would let the button end the dialog.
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
