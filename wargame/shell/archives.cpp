/*
 * Loads named entries out of archive files that stay open between OpenArchives and CloseArchives.
 * Constructing a ZFile reads the entry count and the directory, and DecodeArchiveDirectory turns
 * those bytes into the entry list that OpenEntry searches. ReadArchiveEntry then picks an archive
 * from the global table, has it positioned at the entry and copies the bytes out. An archive has a
 * single file position shared by its callers, so an entry must be read before the next OpenEntry
 * on that archive.
 */
#include "wargame/shell/archives.h"

#include <array>
#include <memory>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/errors.h"

namespace hf4 {

namespace {

std::array<std::unique_ptr<ZFile>, size_t(Archive::Count)> g_archives;

// Folds ASCII letters only; other bytes, accented letters included, must match exactly.
bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if ((ca >= 'A' && ca <= 'Z' ? ca + 32 : ca) != (cb >= 'A' && cb <= 'Z' ? cb + 32 : cb)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<ArchiveEntry>> DecodeArchiveDirectory(std::span<const uint8_t> directory,
                                                                uint32_t count, uint64_t fileSize) {
  // The product is taken in 64 bits because a large count times 264 would wrap in 32. Two entries
  // need exactly 528 bytes.
  if (uint64_t(count) * kArchiveEntrySize != directory.size()) return std::nullopt;
  std::vector<ArchiveEntry> entries;
  entries.reserve(count);
  plat::ByteReader in(directory);
  for (uint32_t i = 0; i < count; ++i) {
    auto nameField = in.Span(kArchiveNameSize);
    size_t length = 0;
    while (length < nameField.size() && nameField[length] != 0) ++length;
    if (length == nameField.size()) return std::nullopt;  // no terminator
    ArchiveEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(nameField.data()), length);
    entry.offset = in.u32();
    entry.size = in.u32();
    // Widening the offset keeps the sum from wrapping: 0xFFFFFFFF plus 1 would become 0 in 32 bits
    // and pass. An entry may end exactly at the file's end.
    if (in.failed() || uint64_t(entry.offset) + entry.size > fileSize) return std::nullopt;
    entries.push_back(std::move(entry));
  }
  return entries;
}

ZFile::ZFile(const FolderId& folder, std::string_view name) {
  if (DataFile_Create(folder, name, DataFile::kRead, &file_) == kFileOk && DataFile_Open(file_.get()) == kFileOk) {
    int fileSize = 0;
    uint8_t countBytes[4];
    if (DataFile_GetSize(file_.get(), &fileSize) == kFileOk &&
        DataFile_Read(file_.get(), countBytes, sizeof countBytes) == kFileOk) {
      const uint32_t count = plat::ByteReader(countBytes, sizeof countBytes).u32();
      // The directory must fit the file before anything is allocated for it.
      const uint64_t directorySize = uint64_t(count) * kArchiveEntrySize;
      if (directorySize <= uint64_t(fileSize) - sizeof countBytes) {
        std::vector<uint8_t> directory(directorySize);
        // A count of zero skips the read and gives a valid archive with no entries.
        if (directorySize == 0 || DataFile_Read(file_.get(), directory.data(), directory.size()) == kFileOk) {
          if (auto entries = DecodeArchiveDirectory(directory, count, uint64_t(fileSize))) {
            entries_ = std::move(*entries);
            ok_ = true;
            return;
          }
        }
      }
    }
  }
  if (file_) DataFile_Free(file_);
  FatalError(GetResString(2062));
}

ZFile::~ZFile() {
  if (file_) DataFile_Free(file_);
}

// The returned file still belongs to the ZFile, so callers must not free it.
DataFile* ZFile::OpenEntry(std::string_view name, uint32_t* size) {
  if (!file_) return nullptr;
  for (const ArchiveEntry& entry : entries_) {
    if (!SameNameNoCase(entry.name, name)) continue;
    DataFile_Seek(file_.get(), entry.offset);
    if (size) *size = entry.size;
    return file_.get();
  }
  return nullptr;
}

void OpenArchives() {
  struct Source {
    ProgramFolder folder;
    const char* name;
  };
  // Rows follow the order of the Archive enum, since the loop uses one index for both. A new enum
  // value before Count needs its row at the same place, or the loop reads past this table.
  static constexpr Source kSources[] = {
      {ProgramFolder::LocalEffects, "FT.azp"}, {ProgramFolder::Graphics, "Guns.azp"},
      {ProgramFolder::Graphics, "Tanks.azp"},  {ProgramFolder::Graphics, "Shadows.azp"},
      {ProgramFolder::LocalEffects, "Effects.azp"}, {ProgramFolder::Graphics, "Wrecks.azp"},
  };
  for (size_t i = 0; i < g_archives.size(); ++i) {
    const FolderId* folder = GetProgramFolder(kSources[i].folder);
    const FolderId invalid;
    g_archives[i] = std::make_unique<ZFile>(folder ? *folder : invalid, kSources[i].name);
  }
}

void CloseArchives() {
  for (auto& archive : g_archives) archive.reset();
}

// Null before OpenArchives and after CloseArchives, unless a test has set one.
ZFile* GetArchive(Archive which) { return g_archives[size_t(which)].get(); }

void SetArchiveForTest(Archive which, std::unique_ptr<ZFile> archive) {
  g_archives[size_t(which)] = std::move(archive);
}

std::vector<uint8_t> ReadArchiveEntry(Archive which, std::string_view name) {
  ZFile* archive = GetArchive(which);
  if (archive == nullptr || name.empty()) return {};
  uint32_t size = 0;
  DataFile* file = archive->OpenEntry(name, &size);
  if (file == nullptr || size == 0) return {};
  std::vector<uint8_t> bytes(size);
  if (DataFile_Read(file, bytes.data(), bytes.size()) != kFileOk) return {};
  return bytes;
}

}  // namespace hf4
