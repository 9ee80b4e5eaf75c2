/*
 * Checks how the settings table is loaded, repaired, changed and written to the settings store.
 * Most tests open the key, load the table, change something through the settings functions and
 * then read the store through a separate handle, so they compare what was written and not just
 * what is in memory. OpenSettingsKey comes before LoadSettings, and values planted for a load are
 * stored before both. Some tests also watch the file system, hold a write open on a second thread
 * or let a child process die.
 */
#include "wargame/shell/errors.h"
#include "wargame/shell/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "platform/core/paths.h"

#include "platform/core/settings_store.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/shell/trace.h"

namespace hf4 {
namespace {

class Settings : public testing::ShellTest {
 protected:
  plat::SettingsStore Store() {
    plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
    // A non-fatal check, because a fatal one cannot be used in a function that returns a value.
    EXPECT_TRUE(store.Open());
    return store;
  }
};

TEST_F(Settings, AFirstRunWritesEveryDefaultWithoutTheOptionsSheet) {
  int sheets = 0;
  SetSheetRunnerForTest([&](std::string_view, std::vector<plat::PropertyPage>&, int, AppWindow*) {
    ++sheets;
    return 0;
  });
  OpenSettingsKey();
  LoadSettings(false);
  // The runner refers to the local counter, so it is removed before the test can return.
  SetSheetRunnerForTest({});
  EXPECT_EQ(sheets, 0);
  ASSERT_NE(GetGameSettingsRecord(), nullptr);
  plat::SettingsStore store = Store();
  for (int id = 0; id < kSettingCount; ++id) {
    const SettingInfo& info = GetSettingInfo(id);
    if (info.type == kSettingText) {
      EXPECT_EQ(store.GetText(info.name), std::string(info.defaultText)) << info.name;
    } else {
      auto bytes = store.GetBinary(info.name, 4);
      ASSERT_TRUE(bytes) << info.name;
      // Numbers are stored as four bytes, lowest first: 800 would be 0x20, 0x03, 0, 0.
      EXPECT_EQ(int32_t((*bytes)[0] | (*bytes)[1] << 8 | (*bytes)[2] << 16 | (*bytes)[3] << 24), info.defaultValue)
          << info.name;
    }
  }
  EXPECT_EQ(GetSettingNumber(kSetScreenX), 800);
  EXPECT_EQ(GetSettingNumber(kSetScreenY), 600);
  EXPECT_STREQ(GetSettingText(kSetPlayerName), "Commander");
  EXPECT_EQ(GetSetting(44), 6);
}

TEST_F(Settings, AValueOfTheWrongSizeOrTypeIsResetToItsDefault) {
  {
    // The inner block ends this handle's life before the settings code opens the same store.
    plat::SettingsStore store = Store();
    const uint8_t two[2] = {5, 0};
    store.SetBinary("Scroll", two);          // a 2-byte integer
    store.SetDword("BarType", 3);            // a number of the wrong kind
    store.SetText("OutlineType", "4");       // a text for an integer
    store.SetBinary("ScreenX", std::vector<uint8_t>{'6', '4', '0'});  // bytes for a text
    const uint8_t four[4] = {4, 0, 0, 0};
    // Shows that repair goes value by value: its bad neighbours do not cost this one its stored 4.
    store.SetBinary("DiffLevel", four);      // a good value is kept
  }
  OpenSettingsKey();
  LoadSettings(false);
  EXPECT_EQ(GetSetting(6), 2);
  EXPECT_EQ(GetSetting(8), 7);
  EXPECT_EQ(GetSetting(7), 9);
  EXPECT_STREQ(GetSettingText(kSetScreenX), "800");
  EXPECT_EQ(GetSetting(29), 4);
  // The default also replaces the bad value in the store, now at its full four bytes, so the next
  // start finds nothing to repair.
  EXPECT_EQ(Store().GetBinary("Scroll", 4), (std::vector<uint8_t>{2, 0, 0, 0}));
}

// One start of the program: the stored values, whether Ctrl is held, and whether the display
// settings are expected to fall back to 800x600.
struct ResetCase {
  const char* what;
  const char* screenX;
  const char* screenY;
  int32_t staticFps;
  bool ctrl;
  bool reset;
  int32_t staticFpsAfter;
};

// An unknown display mode, Ctrl or the frame-rate value 6 each cause the reset. Only the 6 is
// itself replaced, by 11; a 10 survives a reset, and 0 and -3 do not cause one.
TEST_F(Settings, TheDisplayResetAndWhatLeadsToIt) {
  const ResetCase cases[] = {
      {"a mode the display offers", "1024", "768", 10, false, false, 10},
      {"a mode the display does not offer", "1234", "999", 10, false, true, 10},
      {"Ctrl held", "1024", "768", 10, true, true, 10},
      {"frame-rate value 6", "1024", "768", 6, false, true, 11},
      {"frame-rate value 0 is kept", "1024", "768", 0, false, false, 0},
      {"a negative frame-rate value is kept", "1024", "768", -3, false, false, -3},
  };
  for (const ResetCase& c : cases) {
    {
      plat::SettingsStore store = Store();
      // Every setting gets a stored default first, so that no missing or leftover value can
      // influence the row.
      for (int id = 0; id < kSettingCount; ++id) {
        const SettingInfo& info = GetSettingInfo(id);
        if (info.type == kSettingText) {
          store.SetText(info.name, info.defaultText);
        } else {
          const int32_t v = info.defaultValue;
          store.SetBinary(info.name, std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        }
      }
      store.SetText("ScreenX", c.screenX);
      store.SetText("ScreenY", c.screenY);
      const int32_t fps = c.staticFps;
      store.SetBinary("StaticFPS", std::vector<uint8_t>{uint8_t(fps), uint8_t(fps >> 8), uint8_t(fps >> 16), uint8_t(fps >> 24)});
      // 2 differs from the 0 that a reset gives, which makes this value a second sign of whether
      // one took place.
      store.SetBinary("GameSpeed", std::vector<uint8_t>{2, 0, 0, 0});
    }
    const std::string trace = temp_ / "trace";
    SetTraceTarget(trace);
    OpenSettingsKey();
    // Ctrl as start-up sees it: held on the keyboard before any window exists.
    plat::headless::Reset();
    // The Reset above drops the script of the row before, so Ctrl is not still held in a row that
    // does not ask for it.
    if (c.ctrl) plat::headless::UseScript(*plat::headless::ParseScript("0 key-down 17\n"));
    LoadSettings();
    SetTraceTarget("");
    // The trace file exists only if something was traced during the load, which is how the test
    // notices the reset.
    const bool sheet = std::filesystem::exists(trace);
    // A file left behind would make the next row look like a reset.
    std::filesystem::remove(trace);
    EXPECT_EQ(sheet, c.reset) << c.what;
    EXPECT_EQ(GetSetting(kSetStaticFPS), c.staticFpsAfter) << c.what;
    if (c.reset) {
      EXPECT_STREQ(GetSettingText(kSetScreenX), "800") << c.what;
      EXPECT_STREQ(GetSettingText(kSetScreenY), "600") << c.what;
      EXPECT_EQ(GetSetting(kSetGameSpeed), 0) << c.what;
      EXPECT_EQ(Store().GetText("ScreenX"), "800") << c.what;
    } else {
      EXPECT_STREQ(GetSettingText(kSetScreenX), c.screenX) << c.what;
      EXPECT_EQ(GetSetting(kSetGameSpeed), 2) << c.what;
    }
    CloseSettingsKey();
  }
}

TEST_F(Settings, SettingATextTwiceKeepsTheDefaultAndWritesAtOnce) {
  OpenSettingsKey();
  LoadSettings(false);
  const char* before = GetSettingText(kSetPlayerName);
  SetSetting(kSetPlayerName, "Anna");
  // The first change replaces the built-in default, this one a text that was itself set, so both
  // kinds of replacement are covered.
  SetSetting(kSetPlayerName, "Berta");
  EXPECT_STREQ(GetSettingText(kSetPlayerName), "Berta");
  EXPECT_EQ(Store().GetText("PlayerName"), "Berta");
  FreeSettingStrings();
  // Compares addresses, not letters: after the set texts are freed, the setting must point at the
  // very same default again.
  EXPECT_EQ(GetSettingText(kSetPlayerName), before);
  EXPECT_STREQ(before, "Commander");
  SetSettingNumber(kSetScreenX, 1024);
  EXPECT_EQ(GetSettingNumber(kSetScreenX), 1024);
}

// Every value of the table is in the store as the table holds it.
void ExpectStoreHoldsTheTable(const plat::SettingsStore& store, const char* what) {
  for (int id = 0; id < kSettingCount; ++id) {
    const SettingInfo& info = GetSettingInfo(id);
    if (info.type == kSettingText) {
      EXPECT_EQ(store.GetText(info.name), std::string(GetSettingText(id))) << what << ": " << info.name;
    } else {
      // Going through an unsigned value gives the stored bytes for negative numbers too: -3
      // becomes FD FF FF FF.
      const auto v = static_cast<uint32_t>(GetSetting(id));
      EXPECT_EQ(store.GetBinary(info.name, 4), (std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                                                                      uint8_t(v >> 24)}))
          << what << ": " << info.name;
    }
  }
}

TEST_F(Settings, EachActionReplacesTheFileOnceAndLeavesItCompleteAndCurrent) {
  OpenSettingsKey();
  LoadSettings(false);
  plat::SettingsStore store = Store();
  const std::string file = plat::NativePath(store.FilePath());
  const std::string folder = file.substr(0, file.rfind('/'));
  const std::string name = file.substr(file.rfind('/') + 1);
  // The kernel tells each file put in place in the folder.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  // Returns how often the settings file was replaced since the last call, as reading also removes
  // the events.
  auto replacements = [&] {
    int n = 0;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < got;) {
        // One read can deliver several events of different lengths, so the position moves on by
        // the header plus the name field. Comparing names leaves out temporary files written
        // beside the settings file.
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        // Written in place or moved in: each is one replacement of the file.
        if (e->len > 0 && name == e->name) ++n;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    return n;
  };
  struct Case {
    const char* what;
    std::function<void()> action;
    int replacements;
  };
  const Case cases[] = {
      {"one change", [] { SetSetting(kSetDrawKIA, 0); }, 1},
      {"the whole table", [] { SaveSettings(); }, 1},
      {"a game's options written back", [] { GetGameSettingsRecord()->SetPlayerSide(1, true); }, 1},
      {"nested changes with texts",
       [] {
         // The outermost call does the writing. Three changes, one of them in a nested group, and
         // a full save still replace the file just once.
         ChangeSettingsTogether([] {
           SetSetting(kSetPlayerName, "Anna");
           ChangeSettingsTogether([] { SetSettingNumber(kSetScreenX, 1024); });
           SetSetting(kSetGameSpeed, 2);
           SaveSettings();
         });
       },
       1},
      {"changes of nothing", [] { ChangeSettingsTogether([] {}); }, 0},
  };
  for (const Case& c : cases) {
    // Empties the queue so that the count after the action belongs to this row alone.
    replacements();
    c.action();
    EXPECT_EQ(replacements(), c.replacements) << c.what;
    ExpectStoreHoldsTheTable(store, c.what);
  }
  EXPECT_STREQ(GetSettingText(kSetPlayerName), "Anna");
  EXPECT_EQ(GetSetting(kSetPlayerSide), 1);
  ::close(watch);
}

TEST_F(Settings, ReadingSettingsDoesNotWaitForAWriteOfTheStore) {
  OpenSettingsKey();
  LoadSettings(false);
  // A write that takes its time (a slow disk): it waits in the store's write
  // until this test lets it go.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> writing;
  SetStoreWriteHookForTest([&] {
    // A promise can be fulfilled once, so just one store write may happen while the hook is set; a
    // second would throw.
    writing.set_value();
    released.wait();
  });
  std::thread writer([] { SetSetting(kSetPlaySounds, 0); });
  // Waits until the writer is inside the store's write, otherwise the read could finish before
  // there was anything to wait for.
  writing.get_future().wait();
  // Another thread's reading of a setting goes on meanwhile.
  auto read = std::async(std::launch::async, [] { return GetSetting(kSetPlayMusic); });
  // The time limit turns a blocked reader into a failed check instead of a test that hangs.
  const bool answered = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Must not be a fatal check: the writer still has to be released and joined, and destroying a
  // running thread object would end the program.
  EXPECT_TRUE(answered);
  release.set_value();
  writer.join();
  // The hook refers to the two local promises, so it goes once the writer has finished with it.
  SetStoreWriteHookForTest(nullptr);
  EXPECT_EQ(read.get(), 1);
  EXPECT_EQ(Store().GetBinary("PlaySounds", 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Store().GetBinary("PlayMusic", 4), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(Settings, AStoredTextIsAlwaysTerminated) {
  // Joined from pieces because a plain literal would end at the zero byte. What is read back stops
  // there, and the rest is ignored.
  Store().SetText("PlayerName", std::string("Wolf") + std::string(1, '\0') + "garbage");
  OpenSettingsKey();
  std::unique_ptr<char[]> text;
  ASSERT_TRUE(ReadRegistryString("PlayerName", &text));
  EXPECT_STREQ(text.get(), "Wolf");
  Store().SetText("PlayerName", "Karl");
  ASSERT_TRUE(ReadRegistryString("PlayerName", &text));
  EXPECT_EQ(std::strlen(text.get()), 4u);
  EXPECT_FALSE(ReadRegistryString("NoSuchValue", &text));
  // A failed read also clears the text the caller passed in, which still held "Karl".
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(LastRegistryError(), kRegReadFailed);
  EXPECT_STREQ(LastRegistryErrorText(), GetResString(30650));
}

TEST_F(Settings, AnUnknownIdIsFatal) {
  OpenSettingsKey();
  // Sends the trace to the error output, where EXPECT_EXIT looks for its pattern.
  SetTraceTarget("-");
  // 44 is an id that can be read, as the first test does, so 45 is the first one past the table.
  EXPECT_EXIT(GetSetting(45), ::testing::ExitedWithCode(kFailureExitCode), "box \\[Hedgefire Error\\] The settings of Hedgefire");
}

TEST_F(Settings, AFatalErrorAmongChangesMadeTogetherLosesNoneOfThem) {
  OpenSettingsKey();
  LoadSettings(false);
  SetTraceTarget("-");
  // The block runs in a child process that ends inside it, so the changes it made in memory are
  // lost with it. What the parent finds below can have come only through the stored file.
  EXPECT_EXIT(ChangeSettingsTogether([] {
                SetSetting(kSetDrawKIA, 0);
                SetSetting(kSetPlayerName, "Anna");
                FatalError("Stopped");
              }),
              ::testing::ExitedWithCode(kFailureExitCode), "Stopped");
  SetTraceTarget("");
  EXPECT_EQ(Store().GetBinary("DrawKIA", 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Store().GetText("PlayerName"), "Anna");
}

TEST_F(Settings, VideosAreOffInANetworkGame) {
  OpenSettingsKey();
  LoadSettings(false);
  EXPECT_TRUE(ShouldPlayVideos());
  // Set straight in the record, which shows that ShouldPlayVideos looks at the current game each
  // time it is asked.
  GetGameSettingsRecord()->networkGame = 1;
  EXPECT_FALSE(ShouldPlayVideos());
}

}  // namespace
}  // namespace hf4
