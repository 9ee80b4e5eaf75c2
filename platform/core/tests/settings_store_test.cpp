/*
 * Runs the settings store against real files: values go in through one store and are read back
 * through it or a second one, or the file's text is compared directly. The fixture points the
 * configuration folder at a temporary one, so stores with the same application name and key path
 * share one file there. An interrupted write is imitated by a hook that stops the next rename, and
 * damage by writing the file around the store. One test lifts the override to check how the
 * environment chooses the folder.
 */
#include "platform/core/settings_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"

namespace {

using plat::SettingsStore;
using plat::SettingType;
using Bytes = std::vector<uint8_t>;
using namespace std::literals;

// The backslashes part the key into folders below the application's own; the last part, 4.00,
// names the file and gains the ending .settings.
constexpr const char* kKey = "Software\\Larkmoor\\Hedgefire\\4.00";

class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest() { plat::SetConfigFolderForTests(tmp_.path()); }
  ~SettingsStoreTest() override { plat::SetConfigFolderForTests(""); }
  std::string FileText(const SettingsStore& store) {
    auto bytes = plat::ReadWholeFile(store.FilePath());
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
  }
  // Built before the constructor's body uses its path and destroyed after the destructor's body,
  // so the override is gone before the folder is.
  plat::testing::TempFolder tmp_;
};

TEST_F(SettingsStoreTest, TypedValuesSurviveARestartInAReadableFile) {
  // Holds what a line-based quoted format must escape: backslashes, quotes, a newline and a tab,
  // plus the lone byte 0xE9, which is not valid UTF-8.
  const std::string awkward = "C:\\Games \"HF\"\n\t\xE9nd";
  {
    SettingsStore store("hedgefire", kKey);
    ASSERT_TRUE(store.Open()) << plat::LastErrorText();
    ASSERT_TRUE(store.SetDword("GameSpeed", 0xDEADBEEF));
    ASSERT_TRUE(store.SetBinary("ShowDSAlert", Bytes{1, 0, 0, 0}));
    ASSERT_TRUE(store.SetText("PlayerName", "Commander"));
    ASSERT_TRUE(store.SetText("InstalledFrom", awkward));
    ASSERT_TRUE(store.SetBinary("Empty", Bytes{}));
    ASSERT_TRUE(store.SetText("PLAYERNAME", std::string_view("Major\0junk", 10)));  // same value (name keeps its first spelling), cut at NUL
  }
  // The first store is destroyed by now, so what this one returns has to come from the file.
  SettingsStore store("hedgefire", kKey);
  EXPECT_EQ(store.FilePath(), tmp_ / "hedgefire/Software/Larkmoor/Hedgefire/4.00.settings");
  EXPECT_EQ(store.GetDword("gamespeed"), 0xDEADBEEFu);
  EXPECT_EQ(store.GetBinary("ShowDSAlert", 4), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(store.GetText("PlayerName"), "Major");
  EXPECT_EQ(store.GetText("InstalledFrom"), awkward);
  EXPECT_EQ(store.GetBinary("Empty"), Bytes{});
  EXPECT_FALSE(store.Get("Missing"));
  auto raw = store.Get("GameSpeed");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, SettingType::Dword);
  // Raw bytes are kept low byte first, so 0xDEADBEEF starts with 0xEF; the file's text shows the
  // same number high digit first.
  EXPECT_EQ(raw->bytes, (Bytes{0xEF, 0xBE, 0xAD, 0xDE}));

  std::string text = FileText(store);
  EXPECT_NE(text.find("\"GameSpeed\"=dword:deadbeef\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"ShowDSAlert\"=hex:01,00,00,00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"PlayerName\"=\"Major\"\n"), std::string::npos) << text;
}

TEST_F(SettingsStoreTest, AValueOfTheWrongTypeOrSizeReadsAsMissing) {
  SettingsStore store("hedgefire", kKey);
  ASSERT_TRUE(store.SetBinary("Scroll", Bytes{2, 0}));  // a 2-byte value where 4 are expected
  ASSERT_TRUE(store.SetDword("BarType", 7));
  ASSERT_TRUE(store.SetText("ScreenX", "800"));
  // The second argument is the exact size wanted: two stored bytes do not satisfy a request for
  // four.
  EXPECT_FALSE(store.GetBinary("Scroll", 4));
  EXPECT_FALSE(store.GetDword("Scroll"));
  EXPECT_EQ(store.GetBinary("Scroll")->size(), 2u);  // still there for a caller that checks
  // A dword also has four bytes, so here it is the type alone that makes the read fail.
  EXPECT_FALSE(store.GetBinary("BarType", 4));
  EXPECT_FALSE(store.GetText("BarType"));
  EXPECT_FALSE(store.GetDword("ScreenX"));
  EXPECT_FALSE(store.Set("Bad", {SettingType::Dword, Bytes{1, 2}}));
}

TEST_F(SettingsStoreTest, ACrashBeforeTheRenameLeavesThePreviousFile) {
  SettingsStore store("hedgefire", kKey);
  ASSERT_TRUE(store.SetDword("GameSpeed", 1));
  ASSERT_TRUE(store.SetText("PlayerName", "Old"));
  std::string before = FileText(store);

  plat::SimulateCrashBeforeNextRename();
  EXPECT_FALSE(store.SetText("PlayerName", "New"));
  EXPECT_EQ(FileText(store), before);
  auto folder = tmp_ / "hedgefire/Software/Larkmoor/Hedgefire";
  EXPECT_EQ(plat::ListFolder(folder + "/*").size(), 2u);  // the file and a stray temporary file

  // A second store stands in for the program's next start and must ignore the stray temporary
  // file.
  SettingsStore restarted("hedgefire", kKey);
  EXPECT_EQ(restarted.GetText("PlayerName"), "Old");
  EXPECT_EQ(restarted.GetDword("GameSpeed"), 1u);
  ASSERT_TRUE(restarted.SetText("PlayerName", "New"));
  // The older store sees what the newer one wrote, so it does not answer from values remembered
  // earlier.
  EXPECT_EQ(store.GetText("PlayerName"), "New");
}

TEST_F(SettingsStoreTest, SeveralValuesAreWrittenInOneReplacementOrNotAtAll) {
  SettingsStore store("hedgefire", kKey);
  ASSERT_TRUE(store.SetText("PlayerName", "Old"));
  using Values = std::vector<std::pair<std::string, plat::SettingValue>>;
  // The first name differs from the stored one only in case, and its bytes go on after a NUL, so
  // the write must replace PlayerName and keep just "New".
  const Values batch{{"playername", {SettingType::Text, Bytes{'N', 'e', 'w', 0, 'x'}}},
                     {"GameSpeed", {SettingType::Binary, Bytes{2, 0, 0, 0}}},
                     {"Scroll", {SettingType::Dword, Bytes{3, 0, 0, 0}}}};
  const std::string before = FileText(store);
  // A crash before the one rename leaves every value as it was.
  plat::SimulateCrashBeforeNextRename();
  EXPECT_FALSE(store.SetAll(batch));
  EXPECT_EQ(FileText(store), before);
  // So does a value the store refuses, wherever it stands.
  Values refused = batch;
  // The bad value comes last, so writing the values one by one would already have changed the file
  // before the refusal.
  refused.push_back({"Bad", {SettingType::Dword, Bytes{1, 2}}});
  EXPECT_FALSE(store.SetAll(refused));
  EXPECT_EQ(FileText(store), before);

  ASSERT_TRUE(store.SetAll(batch));
  // PlayerName keeps its place and spelling and the new names follow in batch order. The bytes 3,
  // 0, 0, 0 come out as 00000003 for a dword, while a binary value keeps its byte order.
  EXPECT_EQ(FileText(store), "; Settings of Software\\Larkmoor\\Hedgefire\\4.00, kept by the program.\n"
                             "\"PlayerName\"=\"New\"\n\"GameSpeed\"=hex:02,00,00,00\n\"Scroll\"=dword:00000003\n");
}

TEST_F(SettingsStoreTest, DamagedLinesAreIgnoredAndTheRestIsKept) {
  SettingsStore store("hedgefire", kKey);
  // An output stream creates a file but no folders, so the write below relies on Open having
  // prepared them.
  ASSERT_TRUE(store.Open());
  // The middle part is a std::string literal because it contains NUL bytes; as a plain literal it
  // would end at the first one. A dword needs exactly eight digits, so both "2a" and the
  // nine-digit "0000002a0" are damage.
  std::string hostile =
      "; comment\r\n"
      "[Software\\Larkmoor]\n"
      "\"Good1\"=dword:0000002a\r\n"
      "\"Short\"=dword:2a\n"
      "\"Long\"=dword:0000002a0\n"
      "\"Unclosed=\"text\n"
      "\"BadEscape\"=\"a\\qb\"\n"
      "\"Nul\"=\"a\\x00b\"\n"
      "\"OddHex\"=hex:0,1\n"
      "\"Trailing\"=hex:01,\n"
      "\"Junk\"=\"ok\" junk\n"
      "NoQuotes=dword:00000001\n"
      "\"Type\"=qword:0000000000000001\n"
      "\"Good2\" = hex:ff,00  \n" +
      "\"Bin\0ary\"=\"x\"\n\xff\xfe\x00\x01\n"s +
      "\"Good3\"=\"tab\\there \\\"q\\\" \\\\ \\x41\"\n"
      "\"Good1\"=dword:0000002b";  // a repeat wins; no final newline
  std::ofstream(store.FilePath(), std::ios::binary) << hostile;

  EXPECT_EQ(store.GetDword("Good1"), 0x2bu);
  EXPECT_EQ(store.GetBinary("Good2"), (Bytes{0xff, 0x00}));
  EXPECT_EQ(store.GetText("Good3"), "tab\there \"q\" \\ A");
  for (auto name : {"Short", "Long", "Unclosed", "BadEscape", "Nul", "OddHex", "Trailing", "Junk", "NoQuotes", "Type"})
    EXPECT_FALSE(store.Get(name)) << name;
  // The string_view literal keeps all seven characters of the name; a plain C string would look up
  // "Bin".
  EXPECT_FALSE(store.Get("Bin\0ary"sv));

  // The next write keeps every good value and drops the damage.
  ASSERT_TRUE(store.SetDword("New", 5));
  SettingsStore again("hedgefire", kKey);
  EXPECT_EQ(again.GetDword("Good1"), 0x2bu);
  EXPECT_EQ(again.GetText("Good3"), "tab\there \"q\" \\ A");
  EXPECT_EQ(FileText(again).find("Short"), std::string::npos);
}

TEST_F(SettingsStoreTest, TheFolderComesFromTheOverrideOrTheEnvironment) {
  EXPECT_EQ(plat::ConfigFolder(), tmp_.path());
  plat::SetConfigFolderForTests("");
  const char* oldHfks = std::getenv("HFKS_CONFIG_DIR");
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied before the variables change, since setenv may invalidate what getenv returned. The old
  // pointers are afterwards only tested for null, to tell an unset variable from an empty one.
  std::string savedHfks = oldHfks ? oldHfks : "", savedXdg = oldXdg ? oldXdg : "";
  ::setenv("HFKS_CONFIG_DIR", "/hfks/cfg", 1);
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(plat::ConfigFolder(), "/hfks/cfg");
  ::unsetenv("HFKS_CONFIG_DIR");
  EXPECT_EQ(plat::ConfigFolder(), "/xdg");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  ::setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root", 1);
  EXPECT_EQ(plat::ConfigFolder(), std::string(std::getenv("HOME")) + "/.config");
  oldHfks ? ::setenv("HFKS_CONFIG_DIR", savedHfks.c_str(), 1) : ::unsetenv("HFKS_CONFIG_DIR");
  oldXdg ? ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  // Puts the stores below under the temporary folder again instead of the user's own.
  plat::SetConfigFolderForTests(tmp_.path());

  // A key path can only name a file below the application's folder.
  for (auto key : {"Software\\..\\..\\x", "", "Software\\", "C:\\x", "a/b"})
    EXPECT_FALSE(SettingsStore("hedgefire", key).Open()) << key;
  EXPECT_FALSE(SettingsStore("..", "x").Open());
}

}  // namespace
