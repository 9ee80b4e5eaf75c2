/*
 * Turns program names, which may use either slash and a letter case that differs from the disk,
 * into native paths, and does file and folder work on them. NativePath is the gateway: calls that
 * take a name to the disk resolve it there first, so case matching lives in one place.
 * GetAttributes answers the existence, folder and size queries, and copies and whole-file writes
 * go through detail::WriteNativeAtomic. Most failures pass errno to detail::Failed before
 * returning, so errno must be read before another system call can change it.
 */
#include "platform/core/paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/core/posix_util.h"

namespace plat {
namespace {

using detail::Failed;

// Folds ASCII letters only and ignores the locale; the bytes of other UTF-8 letters must match
// exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// unique_ptr does not call its deleter for null, so a failed opendir needs no special care.
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// "*" any run, "?" one character, without regard to case. A pattern ending
// in ".*" also matches names without a dot, as "*.*" matches every name.
bool MatchHere(std::string_view pat, std::string_view name) {
  // One remembered star is enough, since a later star takes over from an earlier one. For "*ab"
  // against "aab", the first "a" matches, "b" then fails on the second "a", and the scan goes back
  // to let the star take one character; "ab" matches the rest.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // A star in the pattern is kept out of the literal comparison, so a "*" in a file name cannot
    // use it up as a plain character.
    if (p < pat.size() && (pat[p] == '?' || (pat[p] != '*' && Lower(pat[p]) == Lower(name[n])))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // Restarts just after the star, with the star covering one more character of the name than
      // before.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

bool Match(std::string_view pat, std::string_view name) {
  if (MatchHere(pat, name)) return true;
  // "readme.*" fails on "README" at the dot, so it is tried again as "readme", which matches. A
  // name that has a dot gets no second try.
  return pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
         MatchHere(pat.substr(0, pat.size() - 2), name);
}

std::string Join(const std::string& folder, std::string_view part) {
  // An empty folder stands for the current one, so the part stays relative and gains no leading
  // slash.
  if (folder.empty()) return std::string(part);
  if (folder.back() == '/') return folder + std::string(part);
  return folder + "/" + std::string(part);
}

// Writable by this user judged by permission bits alone: a process running
// as root passes every access() check, but a medium folder must still read
// as unwritable to it.
bool WritableByBits(const struct stat& st) {
  uid_t uid = ::geteuid();
  if (uid == 0) return (st.st_mode & 0222) != 0;
  // The first class that applies decides, as in the kernel's own check: an owner with mode 0464
  // cannot write although the group can.
  if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
  if (st.st_gid == ::getegid()) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

bool OnReadOnlyFilesystem(const std::string& native) {
  struct statvfs vfs {};
  // A failed query counts as not read-only.
  return ::statvfs(native.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

bool CopyContents(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = detail::ReadAll(from, buffer, sizeof buffer);
    if (n < 0) return false;
    // The copy ends on a read of 0 bytes, not on a short one.
    if (n == 0) return true;
    if (detail::WriteAll(to, buffer, static_cast<size_t>(n)) < 0) return false;
  }
}

}  // namespace

// Builds the path one component at a time, each looked up inside the folder resolved so far. If
// the disk holds "data/maps" without the file, "DATA\Maps\x.TXT" becomes "data/maps/x.TXT".
std::string NativePath(std::string_view name) {
  std::string path;
  size_t i = 0;
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) path.assign(1, '/');
  bool resolving = true;
  while (i < name.size()) {
    size_t end = name.find_first_of("\\/", i);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    std::string exact = Join(path, part);
    // ".." is appended rather than cancelled against the part before it, so the system resolves it
    // correctly even after a symbolic link.
    if (part == ".." || !resolving) {
      path = exact;
      continue;
    }
    struct stat st {};
    // lstat accepts a dangling link as present, so its own name is kept. An exact spelling wins
    // over entries that differ in case, and saves reading the folder.
    if (::lstat(exact.c_str(), &st) == 0) {
      path = exact;
      continue;
    }
    // Not spelt as on disk: look for the one entry that matches without
    // regard to case; once a component is missing the rest keep their
    // spelling (the name of something about to be created).
    std::string found;
    DirHandle dir(::opendir(path.empty() ? "." : path.c_str()));
    if (dir) {
      while (dirent* e = ::readdir(dir.get())) {
        // If several entries differ only in case, the first that readdir returns is taken.
        if (SameNoCase(e->d_name, part)) {
          found = e->d_name;
          break;
        }
      }
    }
    if (found.empty()) {
      resolving = false;
      path = exact;
    } else {
      path = Join(path, found);
    }
  }
  // Names such as "." lose their only part above and become "." here; an empty name stays empty.
  // Past this point path is not empty for a non-empty name, which the back() below relies on.
  if (path.empty() && !name.empty()) path.assign(1, '.');
  // A trailing separator names a folder; keep it.
  if (!name.empty() && (name.back() == '\\' || name.back() == '/') && path.back() != '/') path += '/';
  return path;
}

// Works on the text alone: backslashes become slashes and runs collapse, so "maps\\/a" shows as
// "maps/a". Case and missing files play no part.
std::string DisplayPath(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (char c : name) {
    if (c == '\\') c = '/';
    if (c == '/' && !shown.empty() && shown.back() == '/') continue;
    shown += c;
  }
  return shown;
}

// Accepts name as a single component, so the result cannot leave folder by way of a separator,
// ".." or a drive prefix. The folder itself is not checked.
std::optional<std::string> JoinGuarded(std::string_view folder, std::string_view name) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // The explicit length 3 keeps the NUL in the search set; without it the set would end after the
  // backslash. An embedded NUL would cut the path short in system calls.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return std::nullopt;
  bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
  // Refuses "C:x" but lets "1:x" through, as only a letter makes a drive prefix.
  if (name.size() >= 2 && letter && name[1] == ':') return std::nullopt;
  std::string out(folder);
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += name;
  return out;
}

FileAttributes GetAttributes(std::string_view name) {
  FileAttributes a;
  std::string native = NativePath(name);
  struct stat st {};
  // stat follows links, so a link reports its target and a dangling one counts as missing.
  if (::stat(native.c_str(), &st) != 0) {
    Failed(errno);
    return a;
  }
  a.exists = true;
  a.folder = S_ISDIR(st.st_mode);
  a.readOnly = !WritableByBits(st) || OnReadOnlyFilesystem(native);
  a.size = a.folder ? 0 : static_cast<uint64_t>(st.st_size);
  a.modifiedUnix = static_cast<int64_t>(st.st_mtime);
  return a;
}

bool Exists(std::string_view name) { return GetAttributes(name).exists; }

bool IsFolder(std::string_view name) { return GetAttributes(name).folder; }

std::optional<uint64_t> FileSize(std::string_view name) {
  FileAttributes a = GetAttributes(name);
  if (!a.exists) return std::nullopt;
  if (a.folder) {
    Failed(EISDIR);
    return std::nullopt;
  }
  return a.size;
}

bool SetReadOnly(std::string_view name, bool readOnly) {
  std::string native = NativePath(name);
  struct stat st {};
  // The mask drops the file type bits and keeps the permission and special bits for chmod.
  if (::stat(native.c_str(), &st) != 0) return Failed(errno);
  mode_t mode = st.st_mode & 07777;
  // Setting clears write for everyone, but clearing gives it back to the owner alone: 0664 becomes
  // 0444 and then 0644.
  mode = readOnly ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  return ::chmod(native.c_str(), mode) == 0 || Failed(errno);
}

bool CopyFile(std::string_view from, std::string_view to, bool overwrite) {
  // Opened before the target is touched, so a missing source leaves an existing target as it was.
  detail::Fd source = detail::OpenRegularFd(NativePath(from), O_RDONLY);
  if (!source.valid()) return false;
  std::string target = NativePath(to);
  if (!overwrite && ::access(target.c_str(), F_OK) == 0) return Failed(EEXIST);
  // The copy is an ordinary writable file even when the target was
  // read-only or the source came from a read-only medium.
  return detail::WriteNativeAtomic(target, [&](int fd) { return CopyContents(source.get(), fd); },
                                   /*keepMode=*/false);
}

bool DeleteFile(std::string_view name) {
  std::string native = NativePath(name);
  struct stat st {};
  // lstat does not follow links, so a link to a folder is removed as a link and not refused as a
  // folder.
  if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Failed(EISDIR);
  return ::unlink(native.c_str()) == 0 || Failed(errno);
}

bool RenameFile(std::string_view from, std::string_view to) {
  std::string source = NativePath(from);
  std::string target = NativePath(to);
  struct stat src {}, dst {};
  if (::lstat(source.c_str(), &src) != 0) return Failed(errno);
  if (::lstat(target.c_str(), &dst) == 0) {
    // Renaming never replaces another file; a target that resolved to the
    // source itself is a change of case, made with the caller's spelling.
    if (src.st_dev != dst.st_dev || src.st_ino != dst.st_ino) return Failed(EEXIST);
    // Renaming "readme.txt" to "README.TXT" resolves the target back to "readme.txt", and a rename
    // to that would change nothing. The resolved folder is kept and the last part is taken from
    // the caller.
    size_t cut = to.find_last_of("\\/");
    std::string_view spelling = cut == std::string_view::npos ? to : to.substr(cut + 1);
    size_t slash = target.find_last_of('/');
    target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + std::string(spelling);
  }
  return ::rename(source.c_str(), target.c_str()) == 0 || Failed(errno);
}

bool CreateFolder(std::string_view name) {
  std::string native = NativePath(name);
  if (::mkdir(native.c_str(), 0777) == 0) return true;
  // Saved because the stat below can overwrite errno. A folder that already exists counts as
  // success; a file of that name does not.
  int err = errno;
  struct stat st {};
  if (err == EEXIST && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  return Failed(err);
}

bool CreateFolders(std::string_view name) {
  std::string native = NativePath(name);
  // Tries the growing prefixes, for "a/b/c" first "a", then "a/b", then the whole. Starting at 1
  // keeps the leading slash of an absolute path from giving an empty prefix.
  for (size_t i = 1; i <= native.size(); ++i) {
    if (i < native.size() && native[i] != '/') continue;
    std::string prefix = native.substr(0, i);
    struct stat st {};
    if (::stat(prefix.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Failed(ENOTDIR);
      continue;
    }
    // EEXIST is accepted because another process may create the folder between the stat and this
    // call.
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return Failed(errno);
  }
  return true;
}

bool DeleteFolder(std::string_view name) {
  return ::rmdir(NativePath(name).c_str()) == 0 || Failed(errno);
}

std::vector<FolderEntry> ListFolder(std::string_view pattern) {
  std::vector<FolderEntry> out;
  size_t slash = pattern.find_last_of("\\/");
  // Wildcards work in the last part only: "maps\*.dat" splits into the folder "maps\" and the mask
  // "*.dat". A pattern ending in a separator has no mask and lists nothing.
  std::string_view folderName = slash == std::string_view::npos ? std::string_view() : pattern.substr(0, slash + 1);
  std::string_view mask = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  if (mask.empty()) return out;
  std::string folder = folderName.empty() ? std::string(".") : NativePath(folderName);
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) {
    Failed(errno);
    return out;
  }
  while (dirent* e = ::readdir(dir.get())) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == ".." || !Match(mask, entry)) continue;
    struct stat st {};
    if (::stat(Join(folder, entry).c_str(), &st) != 0) continue;  // a dangling link
    FolderEntry f;
    f.name = std::string(entry);
    f.folder = S_ISDIR(st.st_mode);
    f.size = f.folder ? 0 : static_cast<uint64_t>(st.st_size);
    out.push_back(std::move(f));
  }
  // Directory order is the filesystem's; a fixed order keeps lists stable.
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) {
    std::string la = a.name, lb = b.name;
    for (auto& c : la) c = Lower(c);
    for (auto& c : lb) c = Lower(c);
    // Names equal but for case fall back to the exact bytes, so "A" sorts before "a" and the order
    // does not depend on the folder.
    return la != lb ? la < lb : a.name < b.name;
  });
  return out;
}

std::optional<uint64_t> FreeSpace(std::string_view name) {
  struct statvfs vfs {};
  if (::statvfs(NativePath(name).c_str(), &vfs) != 0) {
    Failed(errno);
    return std::nullopt;
  }
  // f_bavail leaves out blocks reserved for root. The cast comes before the product, so it is
  // computed in 64 bits: 1000 blocks of 4096 give 4096000 bytes.
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

DriveType GetDriveType(std::string_view folder) {
  std::string native = NativePath(folder);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DriveType::Unknown;
  // A folder without a single write bit counts as read-only media even on a writable disk: mode
  // 0555 gives CdRom, 0755 gives Fixed.
  if (OnReadOnlyFilesystem(native) || (st.st_mode & 0222) == 0) return DriveType::CdRom;
  return DriveType::Fixed;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(std::string_view name) {
  detail::Fd fd = detail::OpenRegularFd(NativePath(name), O_RDONLY);
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    Failed(errno);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  // The size is a hint only: the file may change while it is read.
  bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[64 * 1024];
  for (;;) {
    ssize_t n = detail::ReadAll(fd.get(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    // Only a read of 0 ends the loop, so a file that grew past the size hint is still read to its
    // end.
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

bool WriteFileAtomic(std::string_view name, std::span<const uint8_t> bytes) {
  return detail::WriteNativeAtomic(NativePath(name), [&](int fd) {
    // Compared with 0 rather than the size, so an empty span is a valid write that leaves an empty
    // file.
    return detail::WriteAll(fd, bytes.data(), bytes.size()) >= 0;
  });
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) {
    Failed(errno);
    return {};
  }
  return buffer;
}

bool SetCurrentFolder(std::string_view name) {
  return ::chdir(NativePath(name).c_str()) == 0 || Failed(errno);
}

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) {
    Failed(errno);
    return CurrentFolder();
  }
  // readlink does not terminate its result, so the returned length sets the string's end.
  std::string exe(buffer, static_cast<size_t>(n));
  size_t slash = exe.find_last_of('/');
  // "/usr/bin/app" gives "/usr/bin". For "/app" the slash is at 0 and the cut would be empty, so
  // the root is returned by name.
  return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace plat
