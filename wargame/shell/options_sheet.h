// The options sheet "Hedgefire Options": pages "Game Play", "General" and
// "About" (layouts 10036, 10032, 10037 of the resource library), and the
// About page's credits roll.
#pragma once

#include <functional>

namespace plat {
class Dialog;
}

namespace hf4 {

// Opens the sheet at page 0 ("Game Play") or 1 ("General", brought to the
// front); nothing happens while another dialog is open. Around it the peer
// is told the program is in a dialog.
void ShowOptionsSheet(int startPage);

// What the sheet calls beyond the settings table: the option hooks of the
// battle view and the sound thread, and the network and battle state around
// the sheet. Tests put fakes in; an empty member calls the program's own.
struct OptionsSheetServices {
  std::function<bool()> inBattle;
  std::function<bool()> isClient;
  std::function<int()> currentMode;
  std::function<bool()> blockingPopup;
  std::function<void(int value, int send)> setSharedStateFlags;
  std::function<void(int mode)> sendFrontEndMode;
  std::function<void()> clientSendDisplayOptions;
  std::function<void()> repaintBattle;
  // The option hooks by name ("ShowTrees", "DrawKIA", "ViewLayout",
  // "InsetMap", "PlaySounds", "PlayMusic", "VoiceBank", "LayoutTeamRoster",
  // "RedrawSelectedTeamPanel", "EraseTeamHighlight", "UpdateTimeScale");
  // `value` is the voice bank's flag, else 0.
  std::function<void(const char* hook, int value)> optionHook;
};
void SetOptionsSheetServicesForTest(OptionsSheetServices services);

// The credits roll of the About page: `choice` 1 "ACredits.bmp", 2
// "MCredits.bmp" of the graphics folder, scrolled up one row per 30 ms tick
// of the page's dialog loop into picture area 1089. A missing or damaged
// picture, or one larger than 420 x 4000, shows nothing.
void StartCredits(plat::Dialog& page, int choice);
// Stops the roll and frees its picture; with a page, unchecks its buttons
// 1087 and 1088.
void StopCredits(plat::Dialog* page);
// The roll's state, for tests: whether it runs, and the row it shows next.
bool CreditsRunning();
int CreditsRow();

}  // namespace hf4
