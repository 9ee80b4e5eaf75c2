// The settings table: the 45 named options that outlive a run, each a
// boolean, an integer or a text with a built-in default, kept as one value
// each under the program's key in the settings store. Changes made through
// SetSetting are written at once, or together at the end of the
// ChangeSettingsTogether call they are made in; the whole table is written
// again at shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace hf4 {

inline constexpr const char* kSettingsKeyPath = "Software\\Larkmoor\\Hedgefire\\4.00";
inline constexpr int kSettingCount = 45;
// The application folder the settings store keeps the key under.
inline constexpr const char* kSettingsApp = "Hedgefire";

enum SettingType : int { kSettingBool = 0, kSettingInt = 1, kSettingText = 2 };

// Setting ids by name.
enum SettingId : int {
  kSetShowDSAlert = 0, kSetPlaySounds = 2, kSetPlayMusic = 3, kSetPlayVideos = 4, kSetGameSpeed = 5,
  kSetScreenX = 9, kSetScreenY = 10, kSetSave = 11, kSetShowTrees = 12, kSetDrawKIA = 13,
  kSetExpanded = 14, kSetStaticFPS = 15, kSetInsetMap = 18, kSetIType = 21, kSetPlayerName = 22,
  kSetPlayerSide = 23, kSetEndDeath = 24, kSetEndTimer = 25, kSetTimerVal = 26, kSetEndSDeath = 27,
  kSetEndSDWarn = 28, kSetDiffLevel = 29, kSetStrengthP = 30, kSetStrengthO = 31, kSetObeyP = 32,
  kSetObeyO = 33, kSetFearP = 34, kSetFearO = 35, kSetSeeEnemyP = 36, kSetSeeEnemyO = 37,
  kSetFullInfoP = 38, kSetFullInfoO = 39, kSetInitiativeP = 40, kSetInitiativeO = 41,
  kSetSoldierMon = 42, kSetEndBatMor = 43, kSetNetLobbyConnectType = 44,
};

// Registry-layer error codes (LastRegistryError).
enum RegistryError : int {
  kRegOk = 0, kRegReadFailed = 1, kRegWriteFailed = 2, kRegOpenFailed = 3, kRegNoKeyPath = 5,
  kRegBadArgument = 6, kRegWrongType = 7, kRegOutOfMemory = 8,
};

int OpenSettingsKey();
int CloseSettingsKey();
bool IsSettingsKeyOpen();
int ReadRegistryDword(std::string_view name, int32_t* out);
int WriteRegistryDword(std::string_view name, int32_t value);
// A new terminated copy of a stored text; `out` is cleared first and on failure.
int ReadRegistryString(std::string_view name, std::unique_ptr<char[]>* out);
int WriteRegistryString(std::string_view name, std::string_view text);
int LastRegistryError();
// Null for no error, else the text of the last error.
const char* LastRegistryErrorText();

int ReadAllSettings();
void LoadDefaultsForMissing();
void SaveSettings();
void FreeSettingStrings();
void LoadSettings();
// The same with the state of the Ctrl key given.
void LoadSettings(bool ctrlHeld);

// Boolean or integer value (for a text entry: 0).
int32_t GetSetting(int id);
// Text value (null for a non-text entry).
const char* GetSettingText(int id);
int GetSettingNumber(int id);
int SetSetting(int id, int32_t value);
int SetSetting(int id, const char* text);
int SetSettingNumber(int id, int number);
// Runs `changes` (one action's SetSetting calls) and writes every value they
// changed in one replacement of the store's file. Calls nest: the outermost
// writes. SaveSettings, and another thread's changes, are written at once.
void ChangeSettingsTogether(const std::function<void()>& changes);
int GetGameSpeedSetting();
int GetInstallType();
bool ShouldPlayVideos();

// The table as declared (name, type, default), for the options sheet and tests.
struct SettingInfo {
  const char* name;
  int type;
  int32_t defaultValue;
  const char* defaultText;
};
const SettingInfo& GetSettingInfo(int id);
// Whether the entry was read from the store or is to be written back.
bool IsSettingStored(int id);
// Checks only: runs in each write of the store while the write holds it.
void SetStoreWriteHookForTest(std::function<void()> hook);

}  // namespace hf4
