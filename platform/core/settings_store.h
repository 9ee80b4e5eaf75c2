// The settings store that stands in for the system registry: one key path
// ("Software\\Larkmoor\\Hedgefire\\4.00") holds named, typed values.
//
// Each key path is one text file, <config>/<app>/<key path>.settings (the
// key path's parts as folders, "4.00" the file name's stem), where
// <config> is $HFKS_CONFIG_DIR, else $XDG_CONFIG_HOME, else ~/.config (or
// the folder given to SetConfigFolderForTests). Every read loads the file
// and every write replaces it atomically, so a crash leaves the previous
// file, and values outlive the store object. Value names are matched
// without regard to case, as the registry does. The file format is
// described in docs/settings-store.md.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

enum class SettingType { Dword, Binary, Text };

struct SettingValue {
  SettingType type = SettingType::Binary;
  // Dword: 4 bytes, little-endian. Text: the characters, no terminator.
  std::vector<uint8_t> bytes;
};

// The folder under which each application keeps its settings; an empty
// folder drops the override (for tests).
std::string ConfigFolder();
void SetConfigFolderForTests(std::string_view folder);

class SettingsStore {
 public:
  // `app` names the application's folder under the configuration folder.
  SettingsStore(std::string_view app, std::string_view keyPath);

  // Makes the key's folder and checks that an existing file can be read;
  // false (LastErrorText tells why) when the key cannot be used at all.
  bool Open();

  // nullopt when the value is missing or the file cannot be read.
  std::optional<SettingValue> Get(std::string_view name) const;
  // Typed reads: a value of another type, or of another size, is missing.
  std::optional<uint32_t> GetDword(std::string_view name) const;
  std::optional<std::vector<uint8_t>> GetBinary(std::string_view name) const;
  std::optional<std::vector<uint8_t>> GetBinary(std::string_view name, size_t size) const;
  std::optional<std::string> GetText(std::string_view name) const;

  // Each write replaces the file at once; false when that failed.
  bool Set(std::string_view name, const SettingValue& value);
  bool SetDword(std::string_view name, uint32_t value);
  bool SetBinary(std::string_view name, std::span<const uint8_t> bytes);
  // A text ends at its first NUL, as registry texts do.
  bool SetText(std::string_view name, std::string_view text);
  // Several values in one replacement of the file: all of them are written
  // or, on false, none.
  bool SetAll(std::span<const std::pair<std::string, SettingValue>> values);

  // The file holding this key path.
  const std::string& FilePath() const { return path_; }

 private:
  std::string keyPath_;
  std::string folder_;
  std::string path_;
};

}  // namespace plat
