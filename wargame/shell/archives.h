// The ".azp" archives: a directory of named entries followed by their data.
// A ZFile reads the whole directory, keeps the archive open and positions it
// at an entry on request; the caller then reads the entry's bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wargame/shell/folders.h"

namespace hf4 {

struct ArchiveEntry {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
};

inline constexpr size_t kArchiveEntrySize = 264;
inline constexpr size_t kArchiveNameSize = 256;

class ZFile {
 public:
  // Opens the archive and reads its directory; a missing or damaged archive
  // ends the program (text 2062).
  ZFile(const FolderId& folder, std::string_view name);
  virtual ~ZFile();
  ZFile(const ZFile&) = delete;
  ZFile& operator=(const ZFile&) = delete;

  // The archive's file positioned at the named entry (names compared without
  // regard to case, the first match wins), or null when there is none.
  virtual DataFile* OpenEntry(std::string_view name, uint32_t* size);

  bool ok() const { return ok_; }
  const std::vector<ArchiveEntry>& entries() const { return entries_; }

 private:
  DataFilePtr file_;
  std::vector<ArchiveEntry> entries_;
  bool ok_ = false;
};

// Checks a directory read from an archive of `fileSize` bytes: every name
// terminated, every entry's data inside the file. Nullopt when damaged.
std::optional<std::vector<ArchiveEntry>> DecodeArchiveDirectory(std::span<const uint8_t> directory,
                                                                uint32_t count, uint64_t fileSize);

enum class Archive { FT, Guns, Tanks, Shadows, Effects, Wrecks, Count };
void OpenArchives();
void CloseArchives();
ZFile* GetArchive(Archive which);
// A whole entry of an opened archive; empty when the archive or the entry is
// missing, the entry is empty or its read falls short.
std::vector<uint8_t> ReadArchiveEntry(Archive which, std::string_view name);
// Puts an archive in place of the one OpenArchives opens (tests).
void SetArchiveForTest(Archive which, std::unique_ptr<ZFile> archive);

}  // namespace hf4
