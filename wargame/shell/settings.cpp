#include "wargame/shell/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/settings_store.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/options_sheet.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/media.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

// The table's values: the sound thread sets "PlaySounds" and "PlayMusic"
// and reads settings for every request, so this lock is held only while
// values change or are copied, never while the store's file is written.
std::recursive_mutex g_settingsMutex;
// One write of the store at a time, each taking the values current when it
// starts, so a later write never carries older values than an earlier one.
std::mutex g_storeWriteMutex;
// Open ChangeSettingsTogether calls of this thread: their changes wait for
// the outermost to end.
thread_local int t_batchDepth = 0;
std::function<void()> g_storeWriteHook;  // checks only

constexpr SettingInfo kTable[kSettingCount] = {
    {"ShowDSAlert", kSettingBool, 1, nullptr},  {"ShowQHelp", kSettingBool, 1, nullptr},
    {"PlaySounds", kSettingBool, 1, nullptr},   {"PlayMusic", kSettingBool, 1, nullptr},
    {"PlayVideos", kSettingBool, 1, nullptr},   {"GameSpeed", kSettingInt, 0, nullptr},
    {"Scroll", kSettingInt, 2, nullptr},        {"OutlineType", kSettingInt, 9, nullptr},
    {"BarType", kSettingInt, 7, nullptr},       {"ScreenX", kSettingText, 0, "800"},
    {"ScreenY", kSettingText, 0, "600"},        {"Save", kSettingBool, 0, nullptr},
    {"ShowTrees", kSettingBool, 1, nullptr},    {"DrawKIA", kSettingBool, 1, nullptr},
    {"Expanded", kSettingBool, 1, nullptr},     {"StaticFPS", kSettingInt, 10, nullptr},
    {"RussVox", kSettingBool, 1, nullptr},      {"GerVox", kSettingBool, 1, nullptr},
    {"InsetMap", kSettingBool, 1, nullptr},     {"InsetX", kSettingInt, 2000, nullptr},
    {"InsetY", kSettingInt, 2000, nullptr},     {"IType", kSettingInt, 2, nullptr},
    {"PlayerName", kSettingText, 0, "Commander"}, {"PlayerSide", kSettingInt, 0, nullptr},
    {"EndDeath", kSettingBool, 0, nullptr},     {"EndTimer", kSettingBool, 0, nullptr},
    {"TimerVal", kSettingInt, 18000, nullptr},  {"EndSDeath", kSettingBool, 1, nullptr},
    {"EndSDWarn", kSettingBool, 1, nullptr},    {"DiffLevel", kSettingInt, 1, nullptr},
    {"StrengthP", kSettingInt, 3, nullptr},     {"StrengthO", kSettingInt, 3, nullptr},
    {"ObeyP", kSettingBool, 0, nullptr},        {"ObeyO", kSettingBool, 0, nullptr},
    {"FearP", kSettingBool, 0, nullptr},        {"FearO", kSettingBool, 0, nullptr},
    {"SeeEnemyP", kSettingBool, 0, nullptr},    {"SeeEnemyO", kSettingBool, 0, nullptr},
    {"FullInfoP", kSettingBool, 1, nullptr},    {"FullInfoO", kSettingBool, 1, nullptr},
    {"InitiativeP", kSettingBool, 0, nullptr},  {"InitiativeO", kSettingBool, 0, nullptr},
    {"SoldierMon", kSettingBool, 0, nullptr},   {"EndBatMor", kSettingBool, 1, nullptr},
    {"NetLobbyConnectType", kSettingInt, 6, nullptr},
};

struct SettingValue {
  int32_t number = 0;
  std::unique_ptr<char[]> text;  // a heap copy; null: the default text
  bool stored = false;
  bool changed = false;  // to be written to the store
};
SettingValue g_values[kSettingCount];
bool g_valuesInitialised = false;

std::unique_ptr<plat::SettingsStore> g_key;  // open while the key path is held
int g_lastError = kRegOk;

void InitialiseValues() {
  if (g_valuesInitialised) return;
  for (int i = 0; i < kSettingCount; ++i) g_values[i].number = kTable[i].defaultValue;
  g_valuesInitialised = true;
}

// The entry of `id`, or null after the fatal error for an unknown id.
SettingValue* Find(int id) {
  InitialiseValues();
  if (id < 0 || id >= kSettingCount) {
    FatalError(GetResString(30239));
    return nullptr;
  }
  return &g_values[id];
}

bool KeyReady() {
  if (!g_key) {
    g_lastError = kRegNoKeyPath;
    return false;
  }
  return true;
}

void CopyText(SettingValue& entry, const char* text) {
  const size_t length = std::strlen(text);
  entry.text = std::make_unique<char[]>(length + 1);
  std::memcpy(entry.text.get(), text, length + 1);
}

// Reads one entry by its type into `entry`; false when it could not be read.
// Inside ChangeSettingsTogether a change not yet written is newer than the
// store: it is kept.
bool ReadEntry(int id, SettingValue& entry) {
  if (entry.changed && t_batchDepth > 0) return true;
  const SettingInfo& info = kTable[id];
  if (info.type == kSettingText) {
    std::unique_ptr<char[]> text;
    if (!ReadRegistryString(info.name, &text)) return false;
    entry.text = std::move(text);
  } else {
    int32_t value = 0;
    if (!ReadRegistryDword(info.name, &value)) return false;
    entry.number = value;
  }
  entry.changed = false;  // as the store has it
  return true;
}

// The entry as the store keeps it: a text, or a number as 4 bytes lowest first.
plat::SettingValue StoreValue(int id) {
  if (kTable[id].type == kSettingText) {
    const std::string_view text = GetSettingText(id);
    return {plat::SettingType::Text, std::vector<uint8_t>(text.begin(), text.end())};
  }
  plat::ByteWriter bytes;
  bytes.i32(g_values[id].number);
  return {plat::SettingType::Binary, bytes.Take()};
}

// Writes every changed entry in one replacement of the store's file; false
// when that failed (the entries stay changed for a later write).
bool WriteChanged() {
  std::lock_guard writing(g_storeWriteMutex);
  std::vector<std::pair<std::string, plat::SettingValue>> values;
  std::vector<int> ids;
  {
    std::lock_guard lock(g_settingsMutex);
    for (int id = 0; id < kSettingCount; ++id) {
      if (!g_values[id].changed) continue;
      values.emplace_back(kTable[id].name, StoreValue(id));
      ids.push_back(id);
      g_values[id].changed = false;
    }
  }
  if (values.empty()) return true;
  if (g_storeWriteHook) g_storeWriteHook();
  const bool written = KeyReady() && g_key->SetAll(values);
  if (written) {
    g_lastError = kRegOk;
    return true;
  }
  if (g_key) g_lastError = kRegWriteFailed;
  std::lock_guard lock(g_settingsMutex);
  for (int id : ids) g_values[id].changed = true;
  return false;
}

// Outside ChangeSettingsTogether a change reaches the store at once.
void WriteChangedUnlessBatched() {
  if (t_batchDepth == 0 && !WriteChanged()) FatalError(GetResString(30239));
}

bool ValidType(int type) { return type == kSettingBool || type == kSettingInt || type == kSettingText; }

}  // namespace

int OpenSettingsKey() {
  g_key = std::make_unique<plat::SettingsStore>(kSettingsApp, kSettingsKeyPath);
  if (!g_key->Open()) {
    g_lastError = kRegOpenFailed;
    FatalError(GetResString(30239));
  }
  return 1;
}

int CloseSettingsKey() {
  g_key.reset();
  return 1;
}

bool IsSettingsKeyOpen() { return g_key != nullptr; }

int ReadRegistryDword(std::string_view name, int32_t* out) {
  if (name.empty() || !out) return g_lastError = kRegBadArgument, 0;
  if (!KeyReady()) return 0;
  auto value = g_key->Get(name);
  if (!value) return g_lastError = kRegReadFailed, 0;
  // Only a binary value of exactly 4 bytes counts; anything else reads as missing.
  if (value->type != plat::SettingType::Binary || value->bytes.size() != 4) return g_lastError = kRegWrongType, 0;
  plat::ByteReader in(value->bytes);
  *out = in.i32();
  g_lastError = kRegOk;
  return 1;
}

int WriteRegistryDword(std::string_view name, int32_t value) {
  if (name.empty()) return g_lastError = kRegBadArgument, 0;
  if (!KeyReady()) return 0;
  plat::ByteWriter bytes;
  bytes.i32(value);
  if (!g_key->SetBinary(name, bytes.bytes())) return g_lastError = kRegWriteFailed, 0;
  g_lastError = kRegOk;
  return 1;
}

int ReadRegistryString(std::string_view name, std::unique_ptr<char[]>* out) {
  if (!out) return g_lastError = kRegBadArgument, 0;
  out->reset();
  if (name.empty()) return g_lastError = kRegBadArgument, 0;
  if (!KeyReady()) return 0;
  auto value = g_key->Get(name);
  if (!value) return g_lastError = kRegReadFailed, 0;
  if (value->type != plat::SettingType::Text) return g_lastError = kRegWrongType, 0;
  // The stored text may lack its terminator: take it up to the first NUL and
  // always terminate the copy.
  const auto& bytes = value->bytes;
  size_t length = 0;
  while (length < bytes.size() && bytes[length] != 0) ++length;
  auto text = std::make_unique<char[]>(length + 1);
  if (length) std::memcpy(text.get(), bytes.data(), length);
  text[length] = '\0';
  *out = std::move(text);
  g_lastError = kRegOk;
  return 1;
}

int WriteRegistryString(std::string_view name, std::string_view text) {
  if (name.empty()) return g_lastError = kRegBadArgument, 0;
  if (!KeyReady()) return 0;
  if (!g_key->SetText(name, text)) return g_lastError = kRegWriteFailed, 0;
  g_lastError = kRegOk;
  return 1;
}

int LastRegistryError() { return g_lastError; }

const char* LastRegistryErrorText() {
  if (g_lastError == kRegOk) return nullptr;
  if (g_lastError >= 1 && g_lastError <= 8) return GetResString(30649 + g_lastError);
  return GetResString(30658);
}

int ReadAllSettings() {
  InitialiseValues();
  int all = 1;
  for (int id = 0; id < kSettingCount; ++id) {
    g_values[id].stored = ReadEntry(id, g_values[id]);
    if (!g_values[id].stored) all = 0;
  }
  return all;
}

void LoadDefaultsForMissing() {
  InitialiseValues();
  for (int id = 0; id < kSettingCount; ++id) {
    if (!ValidType(kTable[id].type)) FatalError(GetResString(2052));
    if (!ReadEntry(id, g_values[id])) {
      g_values[id].number = kTable[id].defaultValue;
      g_values[id].text.reset();
    }
    g_values[id].stored = true;
  }
  SaveSettings();
}

void SaveSettings() {
  InitialiseValues();
  for (int id = 0; id < kSettingCount; ++id)
    if (g_values[id].stored && !ValidType(kTable[id].type)) FatalError(GetResString(2053));
  {
    std::lock_guard lock(g_settingsMutex);
    for (int id = 0; id < kSettingCount; ++id)
      if (g_values[id].stored && ValidType(kTable[id].type)) g_values[id].changed = true;
  }
  // At once even inside ChangeSettingsTogether: the shutdown of a fatal
  // error met there loses nothing.
  if (!WriteChanged()) FatalError(GetResString(30239));
}

void ChangeSettingsTogether(const std::function<void()>& changes) {
  struct Depth {
    Depth() { ++t_batchDepth; }
    ~Depth() { --t_batchDepth; }
  };
  {
    Depth depth;
    changes();
  }
  WriteChangedUnlessBatched();
}

void FreeSettingStrings() {
  for (SettingValue& value : g_values) value.text.reset();
}

void LoadSettings() { LoadSettings(IsKeyHeld(kVkControl)); }

void LoadSettings(bool ctrlHeld) {
  if (!ReadAllSettings()) LoadDefaultsForMissing();
  bool reset = false;
  // A frame-rate value of 6 marks a display to be chosen again; values of 0
  // or less are simply kept, like every other value.
  const int32_t staticFps = GetSetting(kSetStaticFPS);
  if (staticFps > 0 && 60 / staticFps == 10) {
    SetSetting(kSetStaticFPS, 11);
    reset = true;
  }
  if (!reset) {
    const int width = GetSettingNumber(kSetScreenX);
    const int height = GetSettingNumber(kSetScreenY);
    if (!IsDisplayModeAvailable(width, height) || ctrlHeld) reset = true;
  }
  if (!reset) {
    CreateGameSettingsRecord();
    return;
  }
  int width = 0, height = 0;
  if (!FindLargestModeUpTo800x600(&width, &height)) FatalError(GetResString(2054));
  ChangeSettingsTogether([&] {
    SetSetting(kSetGameSpeed, 0);
    SetSettingNumber(kSetScreenX, width);
    SetSettingNumber(kSetScreenY, height);
    LoadDefaultsForMissing();
  });
  CreateGameSettingsRecord();
  PrepareSoundDevice();
  ShowOptionsSheet(1);
  SaveSettings();
}

int32_t GetSetting(int id) {
  std::lock_guard lock(g_settingsMutex);
  SettingValue* entry = Find(id);
  if (!entry || kTable[id].type == kSettingText) return 0;
  return entry->number;
}

const char* GetSettingText(int id) {
  SettingValue* entry = Find(id);
  if (!entry || kTable[id].type != kSettingText) return nullptr;
  return entry->text ? entry->text.get() : kTable[id].defaultText;
}

int GetSettingNumber(int id) {
  const char* text = GetSettingText(id);
  return text ? std::atoi(text) : 0;
}

int SetSetting(int id, int32_t value) {
  SettingValue* entry = Find(id);
  if (!entry) return 0;
  if (kTable[id].type == kSettingText) {
    FatalError(GetResString(2053));
    return 0;
  }
  {
    // The sound thread changes settings too; the fatal path runs unlocked,
    // as it stops that thread.
    std::lock_guard lock(g_settingsMutex);
    entry->number = value;
    entry->stored = true;
    entry->changed = true;
  }
  WriteChangedUnlessBatched();
  return 1;
}

int SetSetting(int id, const char* text) {
  SettingValue* entry = Find(id);
  if (!entry) return 0;
  if (kTable[id].type != kSettingText || !text) {
    FatalError(GetResString(2053));
    return 0;
  }
  {
    std::lock_guard lock(g_settingsMutex);
    CopyText(*entry, text);
    entry->stored = true;
    entry->changed = true;
  }
  WriteChangedUnlessBatched();
  return 1;
}

int SetSettingNumber(int id, int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", number);
  return SetSetting(id, text);
}

int GetGameSpeedSetting() { return GetSetting(kSetGameSpeed); }
int GetInstallType() { return GetSetting(kSetIType); }

bool ShouldPlayVideos() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  if (game && game->networkGame) return false;
  return GetSetting(kSetPlayVideos) != 0;
}

const SettingInfo& GetSettingInfo(int id) { return kTable[id >= 0 && id < kSettingCount ? id : 0]; }
void SetStoreWriteHookForTest(std::function<void()> hook) { g_storeWriteHook = std::move(hook); }

bool IsSettingStored(int id) { return id >= 0 && id < kSettingCount && g_values[id].stored; }

}  // namespace hf4
