// The options sheet and the About page's credits roll.
//
// The credits roll is driven by the page's own dialog loop (a 30 ms tick of
// the dialog), so drawing, stopping and freeing the picture all happen on the
// window thread.
#include "wargame/shell/options_sheet.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/video/bmp.h"
#include "platform/video/surface.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

// Settings the sheet sets that have no name of their own elsewhere.
enum : int { kSetScroll = 6, kSetOutlineType = 7, kSetBarType = 8, kSetRussVox = 16, kSetGerVox = 17 };

// Layouts and controls.
enum : int {
  kGeneralPage = 10032, kGamePlayPage = 10036, kAboutPage = 10037,
  // Game Play
  kHideTrees = 1078, kHideFallen = 1079, kCompactView = 1080, kInsetMap = 1081, kSoldierMonitor = 1082,
  kBarTypeCombo = 1040, kOutlineCombo = 1042,
  // General
  kDisplayModeCombo = 1056, kGameSpeedCombo = 1025, kScrollCombo = 1036,
  kPlayMusic = 1075, kPlayVideos = 1076, kPlaySounds = 1077,
  kRussVoxOn = 1071, kRussVoxOff = 1074, kGerVoxOn = 1072, kGerVoxOff = 1073,
  // About
  kFirstCredits = 1087, kSecondCredits = 1088, kCreditsArea = 1089,
};

// Texts.
enum : uint32_t { kModeText = 30258, kSpeedTexts = 30260, kOutlineTexts = 30263, kBarTexts = 30273 };

constexpr int kCreditsMaxWidth = 420, kCreditsMaxHeight = 4000;
constexpr int kCreditsColumns = 415;
constexpr uint32_t kCreditsPeriodMs = 30;

OptionsSheetServices g_services;

bool InBattle() { return g_services.inBattle ? g_services.inBattle() : IsBattleActive(); }

void Hook(const char* name, int value = 0) {
  if (g_services.optionHook) {
    g_services.optionHook(name, value);
    return;
  }
  const std::string_view n = name;
  if (n == "ShowTrees") ApplyShowTreesOption();
  else if (n == "DrawKIA") ApplyDrawKIAOption();
  else if (n == "ViewLayout") ApplyViewLayoutOption();
  else if (n == "InsetMap") ApplyInsetMapOption();
  else if (n == "PlaySounds") ApplyPlaySoundsOption();
  else if (n == "PlayMusic") ApplyPlayMusicOption();
  else if (n == "VoiceBank") ApplyVoiceBankOption(value);
  else if (n == "LayoutTeamRoster") LayoutTeamRoster();
  else if (n == "RedrawSelectedTeamPanel") RedrawSelectedTeamPanel();
  else if (n == "EraseTeamHighlight") EraseTeamHighlight();
  else if (n == "UpdateTimeScale") UpdateTimeScale();
}

// The sheet's state for one showing.
struct SheetState {
  bool bringToFront = false;
  bool firstPageInitialised = false;
  int modeAtSetUp = -1;
  bool displayModeChanged = false;
};
SheetState g_sheet;

// The credits roll.
struct Credits {
  int choice = 0;
  std::optional<plat::BmpImage> picture;
  plat::Dialog* page = nullptr;  // the About page while the sheet is open
  int row = 0;
  bool running = false;
};
Credits g_credits;

// Every page's first set-up centres the sheet and registers it as the open
// dialog; the first one brings it to the front when asked.
void FirstInitialisation(plat::Dialog& d) {
  CenterDialog(d);
  SetDialogForeground(d);
  g_sheet.firstPageInitialised = true;
}

std::vector<std::string> Texts(uint32_t first, int count, int step) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.emplace_back(GetResString(static_cast<uint32_t>(static_cast<int>(first) + i * step)));
  return texts;
}

// A combo box shows the setting as its selection; a value outside the list
// shows none.
void ShowChoice(plat::Dialog& d, int id, std::vector<std::string> items, int setting) {
  const int value = GetSetting(setting);
  const int count = static_cast<int>(items.size());
  d.SetListItems(id, std::move(items));
  d.SetListSelection(id, value >= 0 && value < count ? value : -1);
}

// Stores a combo box's choice; without a selection the setting stays.
void StoreChoice(plat::Dialog& d, int id, int setting) {
  const int chosen = d.ListSelection(id);
  if (chosen >= 0 && chosen != GetSetting(setting)) SetSetting(setting, chosen);
}

// Stores a check box or radio button's state when it differs from the
// setting; true when it did.
bool StoreIfChanged(int setting, bool value) {
  if ((GetSetting(setting) != 0) == value) return false;
  SetSetting(setting, value ? 1 : 0);
  return true;
}

// A page named by its layout's title.
plat::PropertyPage NewPage(plat::DialogLayout layout) {
  plat::PropertyPage page;
  page.title = layout.title;
  page.layout = std::move(layout);
  return page;
}

// "Game Play": the battle view's options.
plat::PropertyPage GamePlayPage(plat::DialogLayout layout) {
  plat::PropertyPage page = NewPage(std::move(layout));
  page.handlers.init = [](plat::Dialog& d) {
    FirstInitialisation(d);
    d.SetChecked(kHideTrees, GetSetting(kSetShowTrees) == 0);
    d.SetChecked(kHideFallen, GetSetting(kSetDrawKIA) == 0);
    d.SetChecked(kCompactView, GetSetting(kSetExpanded) == 0);
    d.SetChecked(kInsetMap, GetSetting(kSetInsetMap) != 0);
    d.SetChecked(kSoldierMonitor, GetSetting(kSetSoldierMon) != 0);
    ShowChoice(d, kBarTypeCombo, Texts(kBarTexts, 10, 1), kSetBarType);
    ShowChoice(d, kOutlineCombo, Texts(kOutlineTexts, 10, 1), kSetOutlineType);
  };
  page.handlers.command = [](plat::Dialog&, int) { return true; };
  page.apply = [](plat::Dialog& d) {
    if (StoreIfChanged(kSetShowTrees, !d.Checked(kHideTrees))) Hook("ShowTrees");
    if (StoreIfChanged(kSetDrawKIA, !d.Checked(kHideFallen))) Hook("DrawKIA");
    if (StoreIfChanged(kSetExpanded, !d.Checked(kCompactView))) Hook("ViewLayout");
    if (StoreIfChanged(kSetInsetMap, d.Checked(kInsetMap))) Hook("InsetMap");
    StoreChoice(d, kOutlineCombo, kSetOutlineType);
    StoreChoice(d, kBarTypeCombo, kSetBarType);
    StoreIfChanged(kSetSoldierMon, d.Checked(kSoldierMonitor));
    if (GetSetting(kSetSoldierMon) != 0) {
      Hook("LayoutTeamRoster");
      Hook("RedrawSelectedTeamPanel");
    } else {
      Hook("EraseTeamHighlight");
    }
  };
  return page;
}

// Text 30258 with a mode's numbers, when it takes exactly three; else the
// numbers follow the text.
std::string ModeText(const DisplayMode& mode) {
  const char* format = GetResString(kModeText);
  char buffer[600];
  if (ConversionsAre(format, "ddd"))
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(mode.width), static_cast<int>(mode.height),
                  static_cast<int>(mode.bitDepth));
  else
    std::snprintf(buffer, sizeof buffer, "%s %u %u %u", format, mode.width, mode.height, mode.bitDepth);
  return buffer;
}

// "General": speed, scrolling, display mode, sound, music, videos, voices.
plat::PropertyPage GeneralPage(plat::DialogLayout layout) {
  plat::PropertyPage page = NewPage(std::move(layout));
  page.handlers.init = [](plat::Dialog& d) {
    FirstInitialisation(d);
    const std::vector<DisplayMode>& modes = GetDisplayModeList();
    std::vector<std::string> items;
    const int width = GetSettingNumber(kSetScreenX), height = GetSettingNumber(kSetScreenY);
    g_sheet.modeAtSetUp = -1;
    for (size_t i = 0; i < modes.size(); ++i) {
      items.push_back(ModeText(modes[i]));
      if (g_sheet.modeAtSetUp < 0 && static_cast<int>(modes[i].width) == width &&
          static_cast<int>(modes[i].height) == height)
        g_sheet.modeAtSetUp = static_cast<int>(i);
    }
    const bool any = !items.empty();
    d.SetListItems(kDisplayModeCombo, std::move(items));
    d.SetListSelection(kDisplayModeCombo, g_sheet.modeAtSetUp >= 0 ? g_sheet.modeAtSetUp : any ? 0 : -1);
    ShowChoice(d, kGameSpeedCombo, Texts(kSpeedTexts, 3, 1), kSetGameSpeed);
    ShowChoice(d, kScrollCombo, Texts(kSpeedTexts + 2, 3, -1), kSetScroll);
    d.SetChecked(kPlayMusic, GetSetting(kSetPlayMusic) != 0);
    d.SetChecked(kPlayVideos, GetSetting(kSetPlayVideos) != 0);
    d.SetChecked(kPlaySounds, GetSetting(kSetPlaySounds) != 0);
    const bool russ = GetSetting(kSetRussVox) != 0, ger = GetSetting(kSetGerVox) != 0;
    d.SetChecked(kRussVoxOn, russ);
    d.SetChecked(kRussVoxOff, !russ);
    d.SetChecked(kGerVoxOn, ger);
    d.SetChecked(kGerVoxOff, !ger);
  };
  page.handlers.command = [](plat::Dialog&, int) { return true; };
  page.apply = [](plat::Dialog& d) {
    StoreChoice(d, kGameSpeedCombo, kSetGameSpeed);
    StoreChoice(d, kScrollCombo, kSetScroll);
    Hook("UpdateTimeScale");
    const int chosen = d.ListSelection(kDisplayModeCombo);
    const std::vector<DisplayMode>& modes = GetDisplayModeList();
    if (chosen >= 0 && chosen != g_sheet.modeAtSetUp && chosen < static_cast<int>(modes.size())) {
      // The new size takes effect at the next battle or start.
      g_sheet.displayModeChanged = true;
      SetSettingNumber(kSetScreenX, static_cast<int>(modes[static_cast<size_t>(chosen)].width));
      SetSettingNumber(kSetScreenY, static_cast<int>(modes[static_cast<size_t>(chosen)].height));
    }
    if (StoreIfChanged(kSetPlaySounds, d.Checked(kPlaySounds))) Hook("PlaySounds");
    if (StoreIfChanged(kSetPlayMusic, d.Checked(kPlayMusic))) Hook("PlayMusic");
    StoreIfChanged(kSetPlayVideos, d.Checked(kPlayVideos));
    if (StoreIfChanged(kSetRussVox, d.Checked(kRussVoxOn))) Hook("VoiceBank", 0);
    if (StoreIfChanged(kSetGerVox, d.Checked(kGerVoxOn))) Hook("VoiceBank", 1);
  };
  return page;
}

void CreditsTick(plat::Dialog& page);

// "About": the credits roll.
plat::PropertyPage AboutPage(plat::DialogLayout layout) {
  plat::PropertyPage page = NewPage(std::move(layout));
  page.handlers.init = [](plat::Dialog& d) {
    FirstInitialisation(d);
    g_credits.page = &d;
    StopCredits(nullptr);
    g_credits.row = 0;
  };
  page.handlers.command = [](plat::Dialog& d, int) {
    int choice = 0;
    if (d.Checked(kFirstCredits)) choice = 1;
    if (d.Checked(kSecondCredits)) choice = 2;
    if (choice == 0) return true;
    StopCredits(&d);
    StartCredits(d, choice);
    d.SetChecked(choice == 1 ? kFirstCredits : kSecondCredits, true);
    return true;
  };
  page.handlers.tick = CreditsTick;
  page.leave = [](plat::Dialog& d) { StopCredits(&d); };
  page.apply = [](plat::Dialog& d) { StopCredits(&d); };
  page.release = [] {
    StopCredits(nullptr);
    g_credits.page = nullptr;
  };
  return page;
}

// The picture's rows from the current one, 415 columns wide, go to the area
// at (2, 1), stretched to its width less 2 and height less 1. Only the part
// inside the picture is copied (the rest of the area keeps what it showed:
// the last copy reaches one row past the picture, and a picture narrower
// than 415 ends short of the right edge), and the roll stops once the
// picture has scrolled through.
void CreditsTick(plat::Dialog& page) {
  if (!g_credits.running || !g_credits.picture) return;
  const plat::PixelView area = page.PictureView(kCreditsArea);
  const int right = area.width, bottom = area.height;
  plat::BmpImage& picture = *g_credits.picture;
  if (area.empty() || picture.height < bottom + g_credits.row - 2) {
    StopCredits(&page);
    return;
  }
  const plat::Rect source = plat::Rect::XYWH(0, g_credits.row, kCreditsColumns, bottom - 1);
  const plat::Rect target = plat::Rect::XYWH(2, 1, right - 2, bottom - 1);
  // The stretch keeps only the target pixels whose source lies inside the
  // picture.
  plat::BlitPixels(area, target, picture.View(), source);
  ++g_credits.row;
}

}  // namespace

void SetOptionsSheetServicesForTest(OptionsSheetServices services) { g_services = std::move(services); }

void StartCredits(plat::Dialog& page, int choice) {
  g_credits.row = 0;
  g_credits.choice = choice;
  if (choice != 1 && choice != 2) return;
  const std::string path = GraphicsFilePath(choice == 1 ? "ACredits.bmp" : "MCredits.bmp");
  if (path.empty()) return;
  std::string why;
  std::optional<plat::BmpImage> picture = plat::LoadBmp(path, &why);
  if (!picture) {
    TraceStep("credits: " + why);
    return;
  }
  if (picture->width > kCreditsMaxWidth || picture->height > kCreditsMaxHeight) return;
  g_credits.picture = std::move(picture);
  g_credits.running = true;
  page.SetTick(kCreditsPeriodMs);
}

void StopCredits(plat::Dialog* page) {
  if (g_credits.running) {
    g_credits.running = false;
    g_credits.picture.reset();
    if (g_credits.page) g_credits.page->SetTick(0);
  }
  if (page) {
    page->SetTick(0);
    page->SetChecked(kFirstCredits, false);
    page->SetChecked(kSecondCredits, false);
  }
}

bool CreditsRunning() { return g_credits.running; }
int CreditsRow() { return g_credits.row; }

void ShowOptionsSheet(int startPage) {
  TraceStep("options sheet " + std::to_string(startPage));
  if (IsOpenDialogOpen()) return;
  const bool inBattle = InBattle();
  auto flags = [](int value, int send) {
    if (g_services.setSharedStateFlags) g_services.setSharedStateFlags(value, send);
    else net_SetSharedStateFlags(value, send);
  };
  auto sendMode = [](int mode) {
    if (g_services.sendFrontEndMode) g_services.sendFrontEndMode(mode);
    else net_SendFrontEndMode(mode);
  };
  if (inBattle) flags(4, 0);
  else sendMode(0);

  const std::optional<plat::DialogLayout> gamePlay = LoadDialogLayout(kGamePlayPage);
  const std::optional<plat::DialogLayout> general = LoadDialogLayout(kGeneralPage);
  const std::optional<plat::DialogLayout> about = LoadDialogLayout(kAboutPage);
  g_sheet = SheetState{};
  g_sheet.bringToFront = startPage == 1;
  if (gamePlay && general && about) {
    std::vector<plat::PropertyPage> pages;
    pages.push_back(GamePlayPage(*gamePlay));
    pages.push_back(GeneralPage(*general));
    pages.push_back(AboutPage(*about));
    RunModalSheet("Hedgefire Options", std::move(pages), startPage, GetAppWindow());
  } else {
    TraceStep("options sheet: no usable layout");
  }
  StopCredits(nullptr);
  g_credits.page = nullptr;

  const bool blocking = g_services.blockingPopup ? g_services.blockingPopup() : IsBlockingPopupShown();
  if (inBattle && !blocking) {
    if (g_services.repaintBattle) g_services.repaintBattle();
    else RepaintBattleScreen();
  }
  g_sheet = SheetState{};
  const bool client = g_services.isClient ? g_services.isClient() : net_IsClient();
  if (client) {
    if (g_services.clientSendDisplayOptions) g_services.clientSendDisplayOptions();
    else net_ClientSendDisplayOptions();
  }
  if (inBattle) flags(251, 0);
  else sendMode(g_services.currentMode ? g_services.currentMode() : GetCurrentMode());
}

}  // namespace hf4
