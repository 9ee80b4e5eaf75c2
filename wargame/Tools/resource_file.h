// The wargame's resource files: the resource library "HFResourceDLL" (texts
// by id, accelerator tables, dialog layouts) and the program's own resources
// (palette, cursors, icon). Both share one container layout, described in
// docs/resource-files.md; every offset and size is checked against the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"

namespace hf4 {

constexpr uint32_t ResourceType(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kResString = ResourceType('S', 'T', 'R', ' ');
inline constexpr uint32_t kResAccelerators = ResourceType('A', 'C', 'C', 'L');
inline constexpr uint32_t kResDialog = ResourceType('D', 'L', 'G', ' ');
inline constexpr uint32_t kResPalette = ResourceType('c', 'l', 'u', 't');
inline constexpr uint32_t kResCursor = ResourceType('C', 'U', 'R', 'S');
inline constexpr uint32_t kResIcon = ResourceType('I', 'C', 'O', 'N');

inline constexpr char kResourceMagic[8] = {'H', 'F', '4', 'R', 'S', 'R', 'C', '\0'};
inline constexpr uint32_t kResourceVersion = 1;

class ResourceFile {
 public:
  // Reads and checks a whole file; false (with `error` set) when it cannot be
  // read or its directory does not fit the file.
  bool Load(const std::string& path);
  bool Parse(std::vector<uint8_t> bytes);
  const std::string& error() const { return error_; }
  int lastErrno() const { return errno_; }

  // The bytes of one resource, or nullopt when the file has none of that
  // type and id.
  std::optional<std::span<const uint8_t>> Find(uint32_t type, uint32_t id) const;
  // The ids the file holds resources of `type` under, in file order.
  std::vector<uint32_t> Ids(uint32_t type) const;

 private:
  struct Entry {
    uint32_t type, id, offset, size;
  };
  std::vector<uint8_t> bytes_;
  std::vector<Entry> entries_;
  std::string error_;
  int errno_ = 0;
};

// One accelerator: a key with modifiers that produces a menu command.
struct Accelerator {
  enum : uint16_t { kShift = 0x04, kCtrl = 0x08, kAlt = 0x10 };
  uint16_t modifiers = 0;
  uint16_t key = 0;  // virtual key
  uint16_t command = 0;
};
// Decodes an accelerator table; nullopt when it is damaged.
std::optional<std::vector<Accelerator>> DecodeAccelerators(std::span<const uint8_t> bytes);

// Decodes a dialog layout into the dialog toolkit's record; nullopt when it
// is damaged (short, trailing bytes, an unknown kind, a control outside the
// dialog).
std::optional<plat::DialogLayout> DecodeDialogLayout(std::span<const uint8_t> bytes);

}  // namespace hf4
