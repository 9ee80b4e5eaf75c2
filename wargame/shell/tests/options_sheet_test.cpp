// The options sheet's pages with fake hooks and a scripted runner, the
// network messages around the sheet, and the credits roll on a fake page.
#include "wargame/shell/options_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/video/bmp.h"
#include "tools/lib/hf4_credits.h"
#include "tools/lib/image_writers.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/tests/fake_dialog.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/shell/window.h"

namespace hf4 {
namespace {

using testing::FakeDialog;

// Exercises the options sheet without a real window. A scripted runner takes the place of the
// modal sheet: it builds a fake dialog per page, runs the set-up handlers, lets the test alter
// controls, and applies the pages only when the script answers 1. Services and hooks are replaced
// by recorders, so the tests compare stored settings, hook calls and network messages with exact
// lists. The credits tests reuse the same runner but press buttons and fire ticks on the About
// page while the sheet is open. Page numbers index both the page list and the fake dialogs.
enum : int { kPageGamePlay = 0, kPageGeneral = 1, kPageAbout = 2 };

// Members such as `inBattle_` and `act_` are read when the sheet runs, not when SetUp installs the
// lambdas, so a test can change them between two calls of ShowOptionsSheet.
class OptionsSheet : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    OpenSettingsKey();
    LoadDefaultsForMissing();
    // Three fixed modes replace the machine's own, so the display list and its positions are the
    // same everywhere. They must be set before the enumeration that reads them.
    SetReportedModesForTest(std::vector<ReportedMode>{{800, 600, 16, 60}, {1024, 768, 16, 60}, {1280, 1024, 16, 60}});
    ASSERT_EQ(EnumerateDisplayModes(), 1);
    OptionsSheetServices s;
    s.inBattle = [this] { return inBattle_; };
    s.isClient = [this] { return client_; };
    s.currentMode = [] { return 5; };
    s.blockingPopup = [this] { return blocking_; };
    s.setSharedStateFlags = [this](int value, int send) {
      calls_.push_back("flags " + std::to_string(value) + " " + std::to_string(send));
    };
    s.sendFrontEndMode = [this](int mode) { calls_.push_back("mode " + std::to_string(mode)); };
    s.clientSendDisplayOptions = [this] { calls_.push_back("display options"); };
    s.repaintBattle = [this] { calls_.push_back("repaint"); };
    s.optionHook = [this](const char* hook, int value) {
      // Only the voice bank's value is recorded; other hooks leave just their name, so their
      // expected entries carry no number.
      hooks_.push_back(std::string(hook) + (std::string_view(hook) == "VoiceBank" ? " " + std::to_string(value) : ""));
    };
    SetOptionsSheetServicesForTest(s);
    SetSheetRunnerForTest([this](std::string_view caption, std::vector<plat::PropertyPage>& pages, int start, AppWindow*) {
      caption_ = std::string(caption);
      start_ = start;
      std::vector<FakeDialog> dialogs;
      // The dialogs are all built before the first set-up handler runs, so the references handed
      // to handlers are not invalidated by the vector growing.
      for (const plat::PropertyPage& p : pages) dialogs.emplace_back(p.layout);
      for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].handlers.init) pages[i].handlers.init(dialogs[i]);
      // This copy is taken after set-up and before the script, so `shown_` tells what the sheet
      // displayed on opening, not what the test changed afterwards.
      shown_ = dialogs;
      // Without a script the result is 0, which skips the apply handlers, like a sheet closed
      // without OK.
      const int result = act_ ? act_(pages, dialogs) : 0;
      if (result == 1)
        for (size_t i = 0; i < pages.size(); ++i)
          if (pages[i].apply) pages[i].apply(dialogs[i]);
      // Release runs whatever the result was, and after apply, so pages can still use their
      // resources while applying.
      for (plat::PropertyPage& p : pages)
        if (p.release) p.release();
      return result;
    });
  }
  void TearDown() override {
    // The runner and the services capture this fixture, so they are removed before it is
    // destroyed.
    SetSheetRunnerForTest({});
    SetOptionsSheetServicesForTest({});
    SetGraphicsFolderForTest("");
    // One test leaves this flag set; if it stayed on, ShowOptionsSheet would do nothing in the
    // tests that follow.
    SetOpenDialogOpen(false);
    CloseSettingsKey();
    ShellTest::TearDown();
  }
  // Every setting's value, to see which ones a run changed.
  static std::vector<std::string> Values() {
    std::vector<std::string> v;
    for (int id = 0; id < kSettingCount; ++id)
      v.push_back(GetSettingInfo(id).type == kSettingText ? GetSettingText(id) : std::to_string(GetSetting(id)));
    return v;
  }
  // Runs the sheet: `change` alters the pages' controls, then OK.
  std::vector<int> ApplyWith(const std::function<void(std::vector<FakeDialog>&)>& change) {
    hooks_.clear();
    const std::vector<std::string> before = Values();
    act_ = [&](std::vector<plat::PropertyPage>&, std::vector<FakeDialog>& d) {
      change(d);
      return 1;
    };
    ShowOptionsSheet(0);
    // The script refers to `change`, which lives only as long as this call, so it must not stay
    // behind for a later run.
    act_ = nullptr;
    const std::vector<std::string> after = Values();
    std::vector<int> changed;
    for (int id = 0; id < kSettingCount; ++id)
      if (before[static_cast<size_t>(id)] != after[static_cast<size_t>(id)]) changed.push_back(id);
    return changed;
  }

  std::function<int(std::vector<plat::PropertyPage>&, std::vector<FakeDialog>&)> act_;
  std::vector<FakeDialog> shown_;
  std::vector<std::string> calls_, hooks_;
  std::string caption_;
  int start_ = -1;
  bool inBattle_ = false, client_ = false, blocking_ = false;
};

TEST_F(OptionsSheet, GamePlayShowsItsBoxesAndAppliesOnlyWhatChanged) {
  SetSetting(kSetShowTrees, 1);
  SetSetting(kSetDrawKIA, 0);
  SetSetting(kSetExpanded, 1);
  SetSetting(kSetInsetMap, 0);
  SetSetting(kSetSoldierMon, 0);
  // An untouched sheet closed with OK must store nothing, even though the apply handlers run.
  EXPECT_TRUE(ApplyWith([](std::vector<FakeDialog>&) {}).empty());
  EXPECT_EQ(caption_, "Hedgefire Options");
  EXPECT_EQ(start_, 0);
  const FakeDialog& page = shown_[kPageGamePlay];
  // 1078-1080 show the inverse of their settings, 1081 the setting itself.
  EXPECT_FALSE(page.Checked(1078));
  EXPECT_TRUE(page.Checked(1079));
  EXPECT_FALSE(page.Checked(1080));
  EXPECT_FALSE(page.Checked(1081));
  // These two hooks are called even when no setting changed, so they also appear in the expected
  // lists below.
  EXPECT_EQ(hooks_, (std::vector<std::string>{"EraseTeamHighlight", "UpdateTimeScale"}));
  struct Case {
    int box;
    int setting;
    const char* hook;
  };
  for (const Case& c : {Case{1078, kSetShowTrees, "ShowTrees"}, Case{1079, kSetDrawKIA, "DrawKIA"},
                        Case{1080, kSetExpanded, "ViewLayout"}, Case{1081, kSetInsetMap, "InsetMap"}}) {
    const int was = GetSetting(c.setting);
    const std::vector<int> changed = ApplyWith([&](std::vector<FakeDialog>& d) {
      // Flipping the box works for direct and inverted boxes alike, since either way the setting
      // has to change to its opposite.
      d[kPageGamePlay].SetChecked(c.box, !d[kPageGamePlay].Checked(c.box));
    });
    EXPECT_EQ(changed, std::vector<int>{c.setting}) << c.box;
    EXPECT_EQ(GetSetting(c.setting), was ? 0 : 1) << c.box;
    // The hook of the changed box comes first, ahead of the two unconditional ones, and no other
    // box's hook may appear.
    EXPECT_EQ(hooks_, (std::vector<std::string>{c.hook, "EraseTeamHighlight", "UpdateTimeScale"})) << c.box;
  }
  // The soldier monitor on lays out the roster and redraws the team panel.
  EXPECT_EQ(ApplyWith([](std::vector<FakeDialog>& d) { d[kPageGamePlay].SetChecked(1082, true); }),
            std::vector<int>{kSetSoldierMon});
  // In this run the roster and panel hooks take the place of EraseTeamHighlight, while
  // UpdateTimeScale still comes last.
  EXPECT_EQ(hooks_, (std::vector<std::string>{"LayoutTeamRoster", "RedrawSelectedTeamPanel", "UpdateTimeScale"}));
}

TEST_F(OptionsSheet, ACombosSettingOutsideItsListShowsNoChoiceAndSurvivesApply) {
  SetSetting(8, 12);  // "BarType"
  SetSetting(7, 3);   // "OutlineType"
  EXPECT_TRUE(ApplyWith([](std::vector<FakeDialog>&) {}).empty());
  // The list has ten entries, positions 0 to 9, so the stored 12 has no match and the selection is
  // -1. Apply must not write that -1 back, which the check for 12 below proves.
  EXPECT_EQ(shown_[kPageGamePlay].ListSelection(1040), -1);
  EXPECT_EQ(shown_[kPageGamePlay].ListSelection(1042), 3);
  EXPECT_EQ(shown_[kPageGamePlay].items.at(1040).size(), 10u);
  EXPECT_EQ(shown_[kPageGamePlay].items.at(1040)[0], GetResString(30273));
  EXPECT_EQ(shown_[kPageGamePlay].items.at(1042)[9], GetResString(30272));
  EXPECT_EQ(GetSetting(8), 12);
  // A choice made stores it.
  EXPECT_EQ(ApplyWith([](std::vector<FakeDialog>& d) { d[kPageGamePlay].SetListSelection(1040, 4); }),
            std::vector<int>{8});
  EXPECT_EQ(GetSetting(8), 4);
}

TEST_F(OptionsSheet, GeneralStoresTheDisplayModeSpeedsSoundAndVoicesWhenChanged) {
  SetSettingNumber(kSetScreenX, 800);
  SetSettingNumber(kSetScreenY, 600);
  SetSetting(kSetGameSpeed, 2);
  SetSetting(6, 0);  // "Scroll"
  EXPECT_TRUE(ApplyWith([](std::vector<FakeDialog>&) {}).empty());
  const FakeDialog& page = shown_[kPageGeneral];
  // The list keeps the order of the reported modes, so position 0 is 800 x 600, the size stored
  // above.
  EXPECT_EQ(page.items.at(1056), (std::vector<std::string>{"800 x 600, 16 bits per pixel", "1024 x 768, 16 bits per pixel",
                                                           "1280 x 1024, 16 bits per pixel"}));
  EXPECT_EQ(page.ListSelection(1056), 0);
  const std::vector<std::string> speeds = {GetResString(30260), GetResString(30261), GetResString(30262)};
  EXPECT_EQ(page.items.at(1025), speeds);
  // The second list holds the same three texts in reverse. Setting 6 at 0 therefore selects
  // position 0, which reads as `speeds[2]`.
  EXPECT_EQ(page.items.at(1036), (std::vector<std::string>{speeds[2], speeds[1], speeds[0]}));
  EXPECT_EQ(page.ListSelection(1025), 2);
  EXPECT_EQ(page.ListSelection(1036), 0);
  EXPECT_EQ(hooks_, (std::vector<std::string>{"EraseTeamHighlight", "UpdateTimeScale"}));

  // Another display mode stores its size.
  EXPECT_EQ(ApplyWith([](std::vector<FakeDialog>& d) { d[kPageGeneral].SetListSelection(1056, 2); }),
            (std::vector<int>{kSetScreenX, kSetScreenY}));
  EXPECT_EQ(GetSettingNumber(kSetScreenX), 1280);
  EXPECT_EQ(GetSettingNumber(kSetScreenY), 1024);
  EXPECT_TRUE(ApplyWith([](std::vector<FakeDialog>&) {}).empty());
  EXPECT_EQ(shown_[kPageGeneral].ListSelection(1056), 2) << "the stored mode is chosen at set-up";

  // Speeds store their list positions.
  EXPECT_EQ(ApplyWith([](std::vector<FakeDialog>& d) {
              d[kPageGeneral].SetListSelection(1025, 1);
              d[kPageGeneral].SetListSelection(1036, 2);
            }),
            (std::vector<int>{kSetGameSpeed, 6}));
  EXPECT_EQ(GetSetting(kSetGameSpeed), 1);
  EXPECT_EQ(GetSetting(6), 2);

  // Sound, music and voices call their hooks only when they changed.
  SetSetting(kSetPlaySounds, 1);
  SetSetting(kSetPlayMusic, 1);
  SetSetting(16, 1);  // "RussVox"
  SetSetting(17, 1);  // "GerVox"
  EXPECT_EQ(ApplyWith([](std::vector<FakeDialog>& d) {
              d[kPageGeneral].SetChecked(1077, false);
              d[kPageGeneral].SetChecked(1072, false);
              d[kPageGeneral].SetChecked(1073, true);
              d[kPageGeneral].SetChecked(1076, false);
            }),
            (std::vector<int>{kSetPlaySounds, kSetPlayVideos, 17}));
  // The video setting changes without a hook of its own, and the two Game Play hooks come first
  // because that page is applied first.
  EXPECT_EQ(hooks_, (std::vector<std::string>{"EraseTeamHighlight", "UpdateTimeScale", "PlaySounds", "VoiceBank 1"}));
  // These boxes show the state at opening, before the edits of this run.
  EXPECT_TRUE(shown_[kPageGeneral].Checked(1071));
  EXPECT_FALSE(shown_[kPageGeneral].Checked(1074));
}

// Checks the messages sent before and after the sheet, in order. No script is set, so the runner
// returns 0 and nothing is applied; the messages are sent all the same.
TEST_F(OptionsSheet, AroundTheSheetThePeerIsToldAndTheBattleRepainted) {
  struct Case {
    bool inBattle, client, blocking;
    std::vector<std::string> calls;
  };
  // Outside a battle, mode 0 is announced first and the current mode, 5 from the fake service, at
  // the end. In a battle two flag messages enclose the rest, and a blocking popup suppresses only
  // the repaint. A client also sends its display options, just before the closing message.
  const Case cases[] = {
      {false, false, false, {"mode 0", "mode 5"}},
      {false, true, false, {"mode 0", "display options", "mode 5"}},
      {true, false, false, {"flags 4 0", "repaint", "flags 251 0"}},
      {true, false, true, {"flags 4 0", "flags 251 0"}},
      {true, true, false, {"flags 4 0", "repaint", "display options", "flags 251 0"}},
  };
  for (const Case& c : cases) {
    inBattle_ = c.inBattle;
    client_ = c.client;
    blocking_ = c.blocking;
    calls_.clear();
    ShowOptionsSheet(1);
    EXPECT_EQ(calls_, c.calls) << c.inBattle << c.client << c.blocking;
    EXPECT_EQ(start_, 1);
  }
  // Another dialog is open: nothing happens.
  SetOpenDialogOpen(true);
  calls_.clear();
  // No page has index -1, so finding it unchanged shows that the runner was never called.
  start_ = -1;
  ShowOptionsSheet(0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(start_, -1);
}

// The About page, pressed and ticked by hand.
class Credits : public OptionsSheet {
 protected:
  void SetUp() override {
    OptionsSheet::SetUp();
    // The pictures are looked up in the temporary folder, so a test decides which ones exist by
    // writing them.
    SetGraphicsFolderForTest(temp_.path());
  }
  void Write(const char* name, const std::vector<uint8_t>& bytes) { testing::WriteFile(temp_ / name, bytes); }
  // Runs the sheet with `steps` done on the About page, then OK.
  void OnAboutPage(const std::function<void(plat::PropertyPage&, FakeDialog&)>& steps) {
    act_ = [&](std::vector<plat::PropertyPage>& pages, std::vector<FakeDialog>& d) {
      steps(pages[kPageAbout], d[kPageAbout]);
      return 1;
    };
    ShowOptionsSheet(0);
    act_ = nullptr;
  }
  static void Press(plat::PropertyPage& page, FakeDialog& d, int button) {
    // The box is toggled before the handler is called, because the handler acts on the new state.
    // Pressing a checked button therefore unchecks it.
    d.SetChecked(button, !d.Checked(button));
    page.handlers.command(d, button);
  }
  // The top byte is masked off so that only the colour is compared.
  static uint32_t AreaAt(FakeDialog& d, int x, int y) { return d.PictureView(1089).Get(x, y) & 0xFFFFFF; }
};

TEST_F(Credits, OneRowATickAndTheOtherButtonRestartsWithTheOtherPicture) {
  Write("ACredits.bmp", demo::Hf4FirstCreditsBmp());
  Write("MCredits.bmp", demo::Hf4SecondCreditsBmp());
  const auto first = plat::DecodeBmp(demo::Hf4FirstCreditsBmp());
  const auto second = plat::DecodeBmp(demo::Hf4SecondCreditsBmp());
  ASSERT_TRUE(first && second);
  OnAboutPage([&](plat::PropertyPage& page, FakeDialog& d) {
    const int h = d.PictureView(1089).height;
    EXPECT_EQ(d.PictureView(1089).width, 417);
    Press(page, d, 1087);
    EXPECT_TRUE(CreditsRunning());
    // Starting the roll also sets the page's timer interval; the test never waits for it and calls
    // the tick handler itself.
    EXPECT_EQ(d.tick, 30u);
    EXPECT_TRUE(d.Checked(1087));
    for (int t = 0; t < 200; ++t) page.handlers.tick(d);
    // A tick copies from the current row and then moves on by one. After 200 ticks the next row is
    // 200, while the area still shows the picture from row 199.
    EXPECT_EQ(CreditsRow(), 200);
    // The area shows rows 199.. of the picture from (2, 1), one to one.
    for (int y : {0, h / 2, h - 2})
      for (int x : {0, 200, 414})
        EXPECT_EQ(AreaAt(d, 2 + x, 1 + y), first->pixels[size_t((199 + y) * first->width + x)] & 0xFFFFFF) << x << "," << y;
    Press(page, d, 1088);
    EXPECT_FALSE(d.Checked(1087));
    EXPECT_TRUE(d.Checked(1088));
    // The restart happens on the press itself, before any tick; the first tick then copies from
    // row 0 of the second picture.
    EXPECT_EQ(CreditsRow(), 0);
    page.handlers.tick(d);
    EXPECT_EQ(AreaAt(d, 2, 1), second->pixels[0] & 0xFFFFFF);
    EXPECT_EQ(AreaAt(d, 2 + 150, 1 + h / 2), second->pixels[size_t(h / 2 * second->width + 150)] & 0xFFFFFF);
  });
  // Apply and release stopped the roll.
  EXPECT_FALSE(CreditsRunning());
}

TEST_F(Credits, TheEndOfThePictureStopsWithoutReadingPastIt) {
  // A narrow picture three rows taller than the area: the copies never read
  // past its bottom or right edge, and the area keeps what it showed there.
  const int areaH = 170, h = areaH + 3, w = 100;
  std::vector<uint8_t> rgb(size_t(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The colour of a pixel encodes its place, red for the row and green for the column, so a
      // sample tells exactly where it was copied from. Rows up to 172 and columns up to 99 fit in
      // a byte.
      rgb[size_t((y * w + x) * 3)] = uint8_t(y);
      rgb[size_t((y * w + x) * 3 + 1)] = uint8_t(x);
      rgb[size_t((y * w + x) * 3 + 2)] = 7;
    }
  Write("ACredits.bmp", demo::BmpFile(w, h, 24, false, rgb));
  OnAboutPage([&](plat::PropertyPage& page, FakeDialog& d) {
    ASSERT_EQ(d.PictureView(1089).height, areaH);
    // Column 300 lies well right of the 100 columns of the picture, so this is the area's own
    // colour, sampled before the roll starts.
    const uint32_t face = AreaAt(d, 300, 5);
    Press(page, d, 1087);
    int ticks = 0;
    while (CreditsRunning() && ticks < 100) {
      page.handlers.tick(d);
      ++ticks;
    }
    // Rows 0..5 were shown: the roll stops once height < bottom + row - 2.
    EXPECT_EQ(ticks, 7);
    EXPECT_FALSE(d.Checked(1087));
    EXPECT_FALSE(d.Checked(1088));
    // Reaching the end clears the timer interval as well as both buttons.
    EXPECT_EQ(d.tick, 0u);
    // The last copy started at row 5: its rows 5..172 are in the picture.
    EXPECT_EQ(AreaAt(d, 2 + 10, 1), uint32_t(5 << 16 | 10 << 8 | 7));
    // Row 172 is the last of the picture, and it lands on the area's row 168.
    EXPECT_EQ(AreaAt(d, 2 + 10, 1 + 167), uint32_t(172 << 16 | 10 << 8 | 7));
    // Column 2 + 100 is the first one past the picture's right edge, so it must still have the
    // colour sampled at the start.
    EXPECT_EQ(AreaAt(d, 2 + w, 1 + 50), face) << "right of the picture the area keeps its face";
  });
}

TEST_F(Credits, APictureTooLargeOrMissingShowsNothingAndLeavingStops) {
  Write("ACredits.bmp", demo::BmpFile(421, 10, 24, false, std::vector<uint8_t>(421 * 10 * 3, 9)));
  Write("MCredits.bmp", demo::Hf4SecondCreditsBmp());
  OnAboutPage([&](plat::PropertyPage& page, FakeDialog& d) {
    // The refused picture leaves its button checked, which is why the next press only unchecks it
    // and starts nothing.
    Press(page, d, 1087);
    EXPECT_FALSE(CreditsRunning()) << "421 columns is too wide";
    Press(page, d, 1087);  // unchecks: no choice, nothing happens
    Press(page, d, 1088);
    EXPECT_TRUE(CreditsRunning());
    // The page's leave handler stops the roll and unchecks the button while the sheet itself stays
    // open.
    page.leave(d);
    EXPECT_FALSE(CreditsRunning());
    EXPECT_FALSE(d.Checked(1088));
  });
  // This folder was never created, so the picture cannot be loaded. The sheet is opened anew with
  // fresh dialogs, so the button starts unchecked and the press really asks for the picture.
  SetGraphicsFolderForTest(temp_ / "none");
  OnAboutPage([&](plat::PropertyPage& page, FakeDialog& d) {
    Press(page, d, 1088);
    EXPECT_FALSE(CreditsRunning());
  });
}

}  // namespace
}  // namespace hf4
