// A folder of the process's own for programs that write demo data sets
// outside the tests (the benchmarks): while it lives, the settings store and
// the system's temporary folder point inside it, so a run never changes the
// settings of the user who starts it (where the installed wargame looks for
// its install medium, say) and leaves nothing behind in the temporary
// folder.
#pragma once

#include <string>

namespace demo {

// Removes a folder with all it holds. Every folder under it gets its write
// bits back first: a sealed install medium has none, which stops a plain
// remove of an ordinary user. True when nothing is left.
bool RemoveTree(const std::string& folder);

class ScratchFolder {
 public:
  // A fresh folder `prefix`XXXXXX under the current temporary folder, with
  // HFKS_CONFIG_DIR set to its "config" folder and TMPDIR to its "tmp"
  // folder. Path() is empty (and nothing changed) when it cannot be made.
  explicit ScratchFolder(const std::string& prefix);
  // Puts both variables back as they were and removes the folder; in a
  // forked child, which does not own it, it does nothing.
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  struct Saved {
    bool set = false;
    std::string value;
  };
  std::string path_;
  int owner_ = 0;
  Saved config_, temp_;
};

}  // namespace demo
