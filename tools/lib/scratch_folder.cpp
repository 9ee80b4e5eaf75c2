/*
 * Points the process's settings and temporary folders into a fresh folder through two environment
 * variables, and undoes this when the object dies. The constructor saves the old values and the
 * process id; the destructor restores the variables from them before RemoveTree deletes the
 * folder. An empty path_ marks an object with nothing to undo.
 */
#include "tools/lib/scratch_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace demo {

namespace fs = std::filesystem;

bool RemoveTree(const std::string& folder) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) return true;
  // A folder without its write bits refuses the removal of what it holds;
  // one without its search bit hides it. Links are left as they are.
  if (fs::is_directory(fs::symlink_status(folder, ec))) {
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    // The iterator reports a folder before it descends, so the bits are added in time for the next
    // step to open it.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // An error while adding bits must not count as a failed removal.
  ec.clear();
  fs::remove_all(folder, ec);
  return !ec && !fs::exists(fs::symlink_status(folder, ec));
}

namespace {

void Restore(const char* name, bool set, const std::string& value) {
  if (set)
    ::setenv(name, value.c_str(), 1);
  else
    ::unsetenv(name);
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
  if (ec || !::mkdtemp(pattern.data())) return;
  const std::string config = pattern + "/config", temp = pattern + "/tmp";
  if (!fs::create_directory(config, ec) || !fs::create_directory(temp, ec)) {
    RemoveTree(pattern);
    return;
  }
  path_ = pattern;
  owner_ = static_cast<int>(::getpid());
  // The flag tells an unset variable, which must be unset again, from one set to an empty value.
  if (const char* v = std::getenv("HFKS_CONFIG_DIR")) config_ = {true, v};
  if (const char* v = std::getenv("TMPDIR")) temp_ = {true, v};
  ::setenv("HFKS_CONFIG_DIR", config.c_str(), 1);
  ::setenv("TMPDIR", temp.c_str(), 1);
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty() || static_cast<int>(::getpid()) != owner_) return;
  Restore("HFKS_CONFIG_DIR", config_.set, config_.value);
  Restore("TMPDIR", temp_.set, temp_.value);
  RemoveTree(path_);
}

}  // namespace demo
