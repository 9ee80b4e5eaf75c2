// Loading, checking and searching Texttool string tables.
#include "shooter/system/texttool.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/ui/message_box.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"

namespace ks2 {

TexttoolTable* texttool_ErrorTable = nullptr;
TexttoolTable* texttool_GameTable = nullptr;
TexttoolTable* texttool_WeaponTable = nullptr;
TexttoolTable* texttool_MissionTable = nullptr;
int texttool_ShowKeys = 0;

namespace {

constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

size_t AlignUp(size_t v) { return (v + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1); }

int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = std::tolower(static_cast<unsigned char>(*a));
    const int y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y || x == 0) return x - y;
  }
}

// Where everything of a table is, as offsets into the file, once checked.
struct Layout {
  std::vector<uint32_t> texts;  // per entry
  struct Section {
    uint32_t name, keys, keyCount, firstEntry;
  };
  std::vector<Section> sections;
};

// The end of the zero-terminated text at `at` for every position, so names
// walked one after another cost nothing per name.
class Terminators {
 public:
  explicit Terminators(const std::vector<uint8_t>& bytes) : next_(bytes.size() + 1, kNone) {
    uint32_t zero = kNone;
    for (size_t i = bytes.size(); i-- > 0;) {
      if (bytes[i] == 0) zero = static_cast<uint32_t>(i);
      next_[i] = zero;
    }
  }
  // The position just after the text's terminator, or kNone when the text
  // runs off the end of the file.
  uint32_t After(uint64_t at) const {
    if (at >= next_.size() || next_[at] == kNone) return kNone;
    return next_[at] + 1;
  }
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

 private:
  std::vector<uint32_t> next_;
};

bool Check(const std::vector<uint8_t>& bytes, Layout* layout) {
  const uint64_t size = bytes.size();
  plat::ByteReader r(bytes);
  r.Skip(4);
  const uint32_t indexOffset = r.u32();
  r.Skip(4);
  const uint32_t count = r.u32();
  if (!r.ok()) return false;
  const uint64_t textArea = 16 + uint64_t{count} * 16;
  if (textArea > size) return false;
  const Terminators ends(bytes);
  layout->texts.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    r.Seek(16 + size_t{i} * 16);
    const uint64_t text = textArea + r.u32();
    // A text ends before the section index, which follows the texts: an
    // index in the header, the entries or the texts would read sections
    // from their bytes.
    const uint32_t after = ends.After(text);
    if (after == Terminators::kNone || after > indexOffset) return false;
    layout->texts[i] = static_cast<uint32_t>(text);
  }

  if (!r.Seek(indexOffset)) return false;
  const uint32_t sectionCount = r.u32();
  const uint64_t listBase = uint64_t{indexOffset} + 4;
  const uint64_t namesAt = listBase + uint64_t{sectionCount} * 8;
  if (!r.ok() || namesAt > size) return false;
  uint64_t entries = 0;
  uint64_t name = namesAt;
  for (uint32_t s = 0; s < sectionCount; ++s) {
    const uint32_t listOffset = r.u32();
    const uint32_t keyCount = r.u32();
    if (ends.After(name) == Terminators::kNone) return false;
    // Every key is an entry of the table; more keys than entries cannot be.
    if (entries + keyCount > count) return false;
    uint64_t key = listBase + listOffset;
    if (key > size) return false;
    for (uint32_t k = 0; k < keyCount; ++k) {
      const uint32_t after = ends.After(key);
      if (after == Terminators::kNone) return false;
      key = after;
    }
    layout->sections.push_back({static_cast<uint32_t>(name), static_cast<uint32_t>(listBase + listOffset),
                                keyCount, static_cast<uint32_t>(entries)});
    entries += keyCount;
    name = ends.After(name);
  }
  // Every entry is the text of one key: with fewer keys (a section or a key
  // count lost) the keys after the loss would find their neighbours' texts.
  return r.ok() && entries == count;
}

}  // namespace

TexttoolTable* texttool_LoadOwned(const char* name, uint32_t owner) {
  void* loaded = file_LoadFileEx(name);
  if (!loaded) return nullptr;
  const auto* first = static_cast<const uint8_t*>(loaded);
  std::vector<uint8_t> bytes(first, first + file_GetLastSize());
  mem_FreeMem(loaded);
  Layout layout;
  if (!Check(bytes, &layout)) {
    // Reported like a file that cannot be opened; the table's texts read
    // as empty, as for a missing table.
    if (file_GetErrorBoxes()) {
      char text[300];
      std::snprintf(text, sizeof text, "Damaged string table %s", name);
      plat::ShowMessageBox({"texttool_Load", text, plat::MessageIcon::Error});
    }
    return nullptr;
  }

  const size_t entriesAt = AlignUp(sizeof(TexttoolTable));
  const size_t sectionsAt = AlignUp(entriesAt + sizeof(TexttoolEntry) * layout.texts.size());
  const size_t bytesAt = sectionsAt + sizeof(TexttoolSection) * layout.sections.size();
  auto* block = static_cast<uint8_t*>(mem_GetMemEx(bytesAt + bytes.size(), 16, 0, "PFF LOADED FILE"));
  if (!block) return nullptr;
  mem_SetOwner(block, owner);
  const char* text = reinterpret_cast<const char*>(block + bytesAt);
  if (!bytes.empty()) std::memcpy(block + bytesAt, bytes.data(), bytes.size());
  auto* table = reinterpret_cast<TexttoolTable*>(block);
  table->entryCount = static_cast<uint32_t>(layout.texts.size());
  table->sectionCount = static_cast<uint32_t>(layout.sections.size());
  table->entries = reinterpret_cast<TexttoolEntry*>(block + entriesAt);
  table->sections = reinterpret_cast<TexttoolSection*>(block + sectionsAt);
  for (size_t i = 0; i < layout.texts.size(); ++i) table->entries[i].text = text + layout.texts[i];
  for (size_t s = 0; s < layout.sections.size(); ++s) {
    const Layout::Section& from = layout.sections[s];
    table->sections[s] = {text + from.name, text + from.keys, from.keyCount, from.firstEntry};
  }
  return table;
}

TexttoolTable* texttool_Load(const char* name) { return texttool_LoadOwned(name, kNoOwner); }

const TexttoolEntry* texttool_GetEntry(const TexttoolTable* table, uint32_t index) {
  if (!table || index >= table->entryCount) return nullptr;
  return &table->entries[index];
}

const TexttoolEntry* texttool_FindString(const TexttoolTable* table, const char* section, const char* key) {
  if (!table || !section || !key) return nullptr;
  for (uint32_t s = 0; s < table->sectionCount; ++s) {
    const TexttoolSection& sec = table->sections[s];
    if (CompareNoCase(sec.name, section) != 0) continue;
    const char* name = sec.keys;
    for (uint32_t k = 0; k < sec.keyCount; ++k, name += std::strlen(name) + 1) {
      if (CompareNoCase(name, key) == 0) return texttool_GetEntry(table, sec.firstEntry + k);
    }
    return nullptr;  // only the first section of a name is searched
  }
  return nullptr;
}

namespace {
const char* TextOf(const TexttoolTable* table, const char* section, const char* key) {
  if (texttool_ShowKeys) return "&";
  const TexttoolEntry* entry = texttool_FindString(table, section, key);
  return entry && entry->text ? entry->text : "";
}
}  // namespace

const char* texttool_GetGameString(const char* section, const char* key) {
  return TextOf(texttool_GameTable, section, key);
}
const char* texttool_GetWeaponString(const char* section, const char* key) {
  return TextOf(texttool_WeaponTable, section, key);
}
const char* texttool_GetMissionString(const char* section, const char* key) {
  return TextOf(texttool_MissionTable, section, key);
}

}  // namespace ks2
