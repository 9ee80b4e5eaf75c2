/*
 * Runs the screen as a state: BriefingEnter looks up the sliders, applies the mission's loadout
 * and loads text, map and speech; BriefingTick moves the map, fades the music and feeds the spoken
 * parts one after another; BriefingLeave releases the map and sample. The mb_ handlers share
 * mb_Screen with the tick. A button that leaves only records an action and asks the menu to close,
 * and briefing_Finish turns that action into the next state once the menu has left. Map scrolling
 * works through a target that the sliders ease toward, so code that moves a slider directly must
 * move its target too.
 */
#include "shooter/menus/briefing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "shooter/menus/changegear.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuframe.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/menus/textbox.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "shooter/system/mem.h"
#include "shooter/system/music.h"
#include "shooter/system/sound.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"
#include "shooter/system/wave.h"
#include "shooter/world/game.h"
#include "shooter/world/mission.h"

namespace ks2 {

MissionSelection briefing_Selection{};
int32_t briefing_AudioGuard = 0;
int32_t briefing_DefaultLoadout[4] = {5, 10, 21, 1};
// The slider pointers stay null until BriefingEnter looks them up, and stay null if the menu lacks
// them, so the functions below test them before use.
BriefingScreen mb_Screen{};

namespace {

// Kept apart from briefing_DefaultLoadout because that array is overwritten per mission;
// BriefingEnter restores it from here, so one mission's gear doesn't carry over to the next.
constexpr int32_t kDefaultLoadout[4] = {5, 10, 21, 1};  // sidearm, primary, secondary, auxiliary gear
constexpr uint32_t kRouteColour = 0xFFFFE000;
// The briefing's team 0 is the green one: red, blue, green, yellow as loaded.
constexpr int kIconOfTeam[4] = {2, 1, 0, 3};
// Route points use this icon whatever their team.
constexpr int kYellowIcon = 3;
constexpr int kIconFrames = 8;

// The selection's mission code: its first six characters.
void MissionCode(char (&code)[7]) {
  // Six characters and the terminator fill the seven bytes exactly; a shorter file name gives a
  // shorter code, which briefing_FindAudioParts rejects.
  std::snprintf(code, sizeof code, "%.6s", briefing_Selection.fileName);
}

// Clears the header before reading, then picks the reader by where the selection lives. Returns
// false when the read fails, so callers must test it before using the fields.
bool ReadHeader(MissionHeader* header) {
  *header = MissionHeader{};
  const char* name = briefing_Selection.fileName;
  return (briefing_Selection.fromDisk ? mission_ReadHeaderFromDisk(name, header) : mission_ReadHeader(name, header)) != 0;
}

void SetButtonText(const char* name, const char* key) {
  MNU_SETBUTTONTEXT(MNU_FINDBUTTONS(name), MNU_GETSTRING(mnu_MenuTable, "MENU", key));
}

// Only event 4 counts. The state doesn't change here: BriefingTick waits for MNU_UPDATE to report
// that the menu has left, then briefing_Finish reads the stored action.
int32_t Leave(int32_t event, int32_t action) {
  if (event == 4) {
    mb_Screen.action = action;
    MNU_LEAVEMENU();
  }
  return 0;
}

// value4 and value5 are the right and bottom edges, not sizes, hence the subtraction of x and y.
int32_t Width(const MenuButton* b) { return b->value4 - b->x; }
int32_t Height(const MenuButton* b) { return b->value5 - b->y; }

// A slider's value one way or the other, the target with it.
int32_t Jump(MenuButton* slider, int32_t* target, int32_t by, int32_t event) {
  if (event != 4 || !slider) return 0;
  // Clamps to the slider's range, so a step of -10 from 4 stops at 0. The target must follow, or
  // Ease would pull the slider back on the next tick.
  slider->value2 = std::clamp(slider->value2 + by, 0, std::max(0, slider->value1));
  *target = slider->value2;
  return 0;
}

// One step of at most the easing step toward the target.
void Ease(MenuButton* slider, int32_t target) {
  if (!slider) return;
  // Runs once per tick for a slider, so from 0 toward 25 the value goes 10, 20, 25 and then stays,
  // as the remaining difference is 0.
  slider->value2 += std::clamp(target - slider->value2, -kBriefingEaseStep, kBriefingEaseStep);
}

// The caller makes sure the voice has ended or been stopped first, since the sample's memory goes
// away here.
void FreeSample() {
  if (mb_Screen.sample) VMM_FREEMEM(&mb_Screen.sample);
  mb_Screen.sample = nullptr;
}

// "Inside" includes the edges.
bool Inside(int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return px >= x1 && px <= x2 && py >= y1 && py <= y2;
}

void BriefingEnter() {
  mb_Screen.action = kBriefingNone;
  mb_Screen.fadeTicks = 0;
  mb_Screen.fadeDirection = 0;
  // Must come before briefing_LoadText, which loads the map and sets the ranges and positions of
  // these sliders.
  mb_Screen.hSlider = MNU_FINDBUTTONS("but_mb_mphsl");
  mb_Screen.vSlider = MNU_FINDBUTTONS("but_mb_mpvsl");
  std::copy(std::begin(kDefaultLoadout), std::end(kDefaultLoadout), briefing_DefaultLoadout);
  MissionHeader header;
  if (ReadHeader(&header)) {
    PlayerProfile* p = profile_Current();
    for (int i = 0; i < 4; ++i) {
      // A zero means the mission has no choice for that slot. A header of 0, 12, 0, 0 gives
      // defaults of 5, 12, 21, 1 and changes only the second slot in the profile.
      if (!header.loadout[i]) continue;
      briefing_DefaultLoadout[i] = header.loadout[i];
      if (p) p->loadout[i] = header.loadout[i];
    }
  }
  MNU_SETMENU(MNU_FINDMENUS("MissionBriefing"));
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
  briefing_LoadText();
  briefing_StartAudio();
}

int32_t BriefingTick() {
  Ease(mb_Screen.hSlider, mb_Screen.targetH);
  Ease(mb_Screen.vSlider, mb_Screen.targetV);
  // Finish comes before the quit test below, so quitting overrides whatever next state it chose.
  if (MNU_UPDATE() == kStageLeft) briefing_Finish();
  if (SysMgr.quit || mb_Screen.action == kBriefingExit) {
    state_SetNext(nullptr);
    return 1;
  }
  // The countdown runs even when the volume needs no change, so the first part waits until the
  // fade period is over.
  if (mb_Screen.fadeTicks > 0) {
    --mb_Screen.fadeTicks;
    if (mb_Screen.fadeDirection == 2 && mb_Screen.fadeVolume > mb_Screen.fadeTarget) {
      mb_Screen.fadeVolume += mb_Screen.fadeStep;
      music_SetVolume(mb_Screen.fadeVolume);
    }
  } else if (mb_Screen.playing) {
    const bool sounding = mb_Screen.voice && snd_IsVoicePlaying(mb_Screen.voice);
    // Starts one part per pass, and only when the previous one is silent, so its sample can be
    // freed. If loading fails the voice stays 0 and the next tick moves on to the following part.
    if (mb_Screen.partsLeft > 0 && !sounding) {
      FreeSample();
      mb_Screen.voice = 0;
      // Every part found plays, in number order, whatever gaps the numbering has.
      while (mb_Screen.nextSlot < kBriefingAudioSlots && !mb_Screen.audio[mb_Screen.nextSlot][0])
        ++mb_Screen.nextSlot;
      if (mb_Screen.nextSlot < kBriefingAudioSlots) {
        mb_Screen.sample = snd_LoadSample(mb_Screen.audio[mb_Screen.nextSlot]);
        if (mb_Screen.sample) mb_Screen.voice = snd_PlaySample(mb_Screen.sample, 0, 255, 0x10000);
      }
      ++mb_Screen.nextSlot;
      --mb_Screen.partsLeft;
    } else if (mb_Screen.partsLeft <= 0 && !sounding) {
      // The last part has ended: this frees its sample and turns the button back to offering
      // playback.
      briefing_StopAudio();
    }
  }
  return state_GetNext() != nullptr;
}

// Leaves briefing_AudioGuard set, so coming back from a gear screen doesn't start the speech
// again.
void BriefingLeave() {
  VBLIT_FREEIMAGE(&mb_Screen.map);
  briefing_StopAudio();
  // The menu music's own volume, which the options page sets.
  music_SetVolume(settings_Values.music_volume);
}

}  // namespace

StateRecord MissionBriefingState{"MissionBriefing", BriefingEnter, BriefingTick, menu_DrawFrame, BriefingLeave};

// The mission fields are written after mm_ReadyLocalGame so that they stand whatever it puts in
// game_Setup. The name is cut to 31 characters.
void briefing_ReadyMission() {
  mm_ReadyLocalGame();
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%.31s", briefing_Selection.fileName);
  game_Setup.missionFromDisk = briefing_Selection.fromDisk;
}

void briefing_LoadText() {
  char code[7];
  MissionCode(code);
  // Static storage outlives this call, so the text stays valid even if the button keeps the
  // pointer. It is as large as the header's field, so nothing is cut off.
  static char text[sizeof MissionHeader::briefing];
  const char* shown;
  if (briefing_Selection.fromDisk) {
    MissionHeader header;
    text[0] = '\0';
    if (ReadHeader(&header)) std::snprintf(text, sizeof text, "%s", header.briefing);
    shown = text;
  } else {
    shown = MNU_GETSTRING(mnu_BriefingTable, "MBBRIEF", code);
  }
  // Done before the text box is looked up, so the map loads even in a menu without one.
  briefing_LoadMap(code);
  MenuButton* box = MNU_FINDBUTTONS("but_mb_mbrct");
  MenuButton* slider = MNU_FINDBUTTONS("but_mb_brvsl");
  if (!box) return;
  MNU_SETBUTTONTEXT(box, shown);
  // The width less 10 must match the one mb_TextBrief draws with, or the lines would wrap
  // differently and the count would be off.
  const int32_t lines =
      box->font && box->text ? mnutext_CountLines(Width(box) - 10, 0, box->text, box->font->vfont) : 0;
  if (slider) {
    // The slider holds the first line shown. With 40 lines and 25 visible its range is 0 to 15, so
    // the last position ends on the last line.
    slider->value1 = lines >= kBriefingTextLines ? lines - kBriefingTextLines : 0;
    slider->value2 = 0;
  }
}

void briefing_LoadMap(const char* code) {
  VBLIT_FREEIMAGE(&mb_Screen.map);
  mb_Screen.spawnCount = 0;
  mb_Screen.startX = mb_Screen.startY = 0;
  // The selection's own file when it is this mission (a loose file may have
  // a longer name), else the code's.
  char path[72];
  if (std::strncmp(briefing_Selection.fileName, code, 6) == 0)
    std::snprintf(path, sizeof path, "%s", briefing_Selection.fileName);
  else
    std::snprintf(path, sizeof path, "%s.BMS", code);
  // The header is read afresh here for the terrain name; the spawn points are read only if that
  // succeeds, and a negative count becomes 0.
  const int fromDisk = briefing_Selection.fromDisk;
  MissionHeader header{};
  const int read = fromDisk ? mission_ReadHeaderFromDisk(path, &header) : mission_ReadHeader(path, &header);
  if (read)
    mb_Screen.spawnCount = std::max(0, mission_ReadSpawnPoints(path, mb_Screen.spawns, kBriefingSpawnMax,
                                                                &mb_Screen.startX, &mb_Screen.startY, fromDisk));
  MenuButton* picture = MNU_FINDBUTTONS("but_mb_mpimg");
  char name[24];
  std::snprintf(name, sizeof name, "%s.JPG", header.terrainName);
  // The order matters: each test guards the next, so a missing picture is never loaded and an
  // unloaded one never scaled.
  const bool loaded = read && picture && header.terrainName[0] && file_Exists(name) &&
                      VBLIT_LOADJPG(name, name, &mb_Screen.map) && VBLIT_SCALEIMAGE(&mb_Screen.map, 4, 3);
  MenuButton* h = mb_Screen.hSlider;
  MenuButton* v = mb_Screen.vSlider;
  // With no usable picture, ranges, positions and targets all go to 0, which keeps Ease from
  // moving the sliders. Spawn points already read stay and are still drawn.
  if (!loaded) {
    VBLIT_FREEIMAGE(&mb_Screen.map);
    for (MenuButton* s : {h, v})
      if (s) s->value1 = s->value2 = 0;
    mb_Screen.targetH = mb_Screen.targetV = 0;
    return;
  }
  // A picture smaller than the view leaves nothing to scroll.
  if (h) h->value1 = std::max(0, mb_Screen.map.width - Width(picture));
  if (v) v->value1 = std::max(0, mb_Screen.map.height - Height(picture));
  briefing_CentreMap(mb_Screen.startX, mb_Screen.startY, 0);
}

// Takes a point in picture coordinates and finds the view corner that puts it in the middle. In a
// view 301 wide, x 400 gives 400 - 150 = 250, clamped to the slider's range. A missing slider has
// range 0, so that axis stays at the corner.
void briefing_CentreMap(int32_t px, int32_t py, int targetsOnly) {
  const MenuButton* picture = MNU_FINDBUTTONS("but_mb_mpimg");
  if (!picture) return;
  MenuButton* hs = mb_Screen.hSlider;
  MenuButton* vs = mb_Screen.vSlider;
  const int32_t h = std::clamp(px - (Width(picture) - 1) / 2, 0, hs ? std::max(0, hs->value1) : 0);
  const int32_t v = std::clamp(py - (Height(picture) - 1) / 2, 0, vs ? std::max(0, vs->value1) : 0);
  mb_Screen.targetH = h;
  mb_Screen.targetV = v;
  // With targetsOnly the view glides there through Ease; otherwise it jumps at once, as when a map
  // is first loaded.
  if (targetsOnly) return;
  if (hs) hs->value2 = h;
  if (vs) vs->value2 = v;
}

// An action of kBriefingNone sets no next state, so the screen goes on running.
void briefing_Finish() {
  switch (mb_Screen.action) {
    case kBriefingBack: state_SetNext(briefing_Selection.returnScreen); break;
    case kBriefingStart:
      briefing_ReadyMission();
      state_SetNext(&PreMenuState);
      break;
    case kBriefingExit: state_SetNext(nullptr); break;
    case kBriefingChangeGear:
      cg_ReturnScreen = &MissionBriefingState;
      state_SetNext(&ChangeGearState);
      break;
    case kBriefingTeamGear: state_SetNext(&TeamGearState); break;
    default: break;
  }
}

void briefing_StartAudio() {
  if (briefing_AudioGuard) return;
  // Set before the search, so a mission without spoken parts counts as handled too and isn't
  // searched again on re-entry.
  briefing_AudioGuard = 1;
  const int32_t found = briefing_FindAudioParts();
  if (found < 1) return;
  mb_Screen.sample = nullptr;
  mb_Screen.voice = 0;
  mb_Screen.partsLeft = found;
  mb_Screen.nextSlot = 0;
  mb_Screen.fadeTicks = kBriefingFadeTicks;
  mb_Screen.fadeDirection = 2;
  // The fade starts from the menu music's own volume.
  mb_Screen.fadeVolume = settings_Values.music_volume;
  mb_Screen.fadeTarget = kBriefingFadeTarget;
  // Zero or negative, so the music is never raised. From 190 the step is (70 - 190) / 60 = -2,
  // reaching 70 after 60 ticks; a volume already at or below 70 gives 0.
  mb_Screen.fadeStep = std::min(0, kBriefingFadeTarget - mb_Screen.fadeVolume) / kBriefingFadeTicks;
  mb_Screen.playing = 1;
  SetButtonText("but_mb_rbbtn", "STOP_BRIEFING");
}

// Fills the slots by part number, not archive order. Two entries with the same number share a slot
// but both count, so the tick bounds its slot search as well as counting parts.
int32_t briefing_FindAudioParts() {
  std::memset(mb_Screen.audio, 0, sizeof mb_Screen.audio);
  const PffArchive* archive = file_GetCurrentArchive();
  if (!archive || !archive->entries) return 0;
  char code[7];
  MissionCode(code);
  int32_t found = 0;
  for (uint32_t i = 0; i < archive->entryCount; ++i) {
    const char* name = archive->entries[i].name;
    const char* dot = std::strchr(name, '.');
    if (!dot) continue;
    char extension[8] = {};
    // Upper-cased so that ".wav" matches too; the zeroed eighth byte keeps the copy terminated.
    for (int k = 0; k < 7 && dot[k]; ++k) extension[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(dot[k])));
    // The length test matters for the next line: six matching characters prove that name[6] can be
    // read, and if it is the terminator the digit test fails before name[7] is touched.
    if (std::strcmp(extension, ".WAV") != 0 || std::strncmp(name, code, 6) != 0 || std::strlen(code) != 6) continue;
    if (!std::isdigit(static_cast<unsigned char>(name[6])) || !std::isdigit(static_cast<unsigned char>(name[7])))
      continue;
    const int n = (name[6] - '0') * 10 + (name[7] - '0');
    // Part 01 goes to slot 0 and 19 to slot 18; 00 would give a negative index.
    if (n < 1 || n > 19) continue;
    std::snprintf(mb_Screen.audio[n - 1], sizeof mb_Screen.audio[n - 1], "%s", name);
    ++found;
  }
  return found;
}

// Stops the voice before freeing the sample it plays. Safe to call when nothing is playing, as
// mb_Replay does before a fresh start.
void briefing_StopAudio() {
  if (mb_Screen.voice) snd_StopVoice(mb_Screen.voice);
  FreeSample();
  mb_Screen.voice = 0;
  mb_Screen.partsLeft = 0;
  mb_Screen.nextSlot = 0;
  mb_Screen.playing = 0;
  SetButtonText("but_mb_rbbtn", "PLAY_BRIEFING");
}

int32_t mb_Back(MenuButton*, int32_t e) { return Leave(e, kBriefingBack); }
int32_t mb_StartMission(MenuButton*, int32_t e) { return Leave(e, kBriefingStart); }
int32_t mb_ExitGame(MenuButton*, int32_t e) { return Leave(e, kBriefingExit); }
int32_t mb_ChangeGear(MenuButton*, int32_t e) { return Leave(e, kBriefingChangeGear); }
int32_t mb_TeamGear(MenuButton*, int32_t e) { return Leave(e, kBriefingTeamGear); }

int32_t mb_Replay(MenuButton*, int32_t e) {
  if (e != 4) return 0;
  if (mb_Screen.playing) {
    briefing_StopAudio();
  } else {
    // Without clearing the guard briefing_StartAudio would return at once.
    briefing_AudioGuard = 0;
    briefing_StopAudio();
    briefing_StartAudio();
  }
  return 0;
}

// Draws on event 7: the frame first, then the text on top, starting at the line the slider holds.
int32_t mb_TextBrief(MenuButton* b, int32_t e) {
  if (e != 7 || b->state == kButtonHidden) return 0;
  mm_Rect(b, e);
  if (!b->text || !b->font) return 0;
  const MenuBox r = menu_ButtonBox(b);
  const MenuButton* slider = MNU_FINDBUTTONS("but_mb_brvsl");
  mnutext_DrawBox(r.x1 + 5, r.y1 + 5, Width(b) - 10, Height(b) - 5, b->text, b->font, menu_StateColour(b, b->state),
                  slider ? slider->value2 : 0);
  return 0;
}

int32_t mb_BriefUp(MenuButton*, int32_t e) {
  MenuButton* s = MNU_FINDBUTTONS("but_mb_brvsl");
  if (e == 4 && s && s->value2 > 0) --s->value2;
  return 0;
}

int32_t mb_BriefDown(MenuButton*, int32_t e) {
  MenuButton* s = MNU_FINDBUTTONS("but_mb_brvsl");
  // value1 is the last allowed first line, set by briefing_LoadText, so text that fits the box
  // doesn't scroll.
  if (e == 4 && s && s->value2 < s->value1) ++s->value2;
  return 0;
}

// Event 3 recentres on the mouse, event 7 draws. Drawing goes in layers: picture, route lines, the
// other spawn icons, then route icons with their numbers on top.
int32_t mb_Map(MenuButton* b, int32_t e) {
  const MenuBox r = menu_ButtonBox(b);
  const int32_t h = mb_Screen.hSlider ? mb_Screen.hSlider->value2 : 0;
  const int32_t v = mb_Screen.vSlider ? mb_Screen.vSlider->value2 : 0;
  if (e == 3) {
    // Turns the mouse position into picture coordinates: 60 pixels inside the view with h at 200
    // is x 260. Only the targets change, so the map glides there.
    briefing_CentreMap(mouse_State.x - r.x1 + h, mouse_State.y - r.y1 + v, 1);
    return 0;
  }
  if (e != 7) return 0;
  const int32_t w = Width(b), hgt = Height(b);
  mm_Rect(b, e);
  const BMImage& map = mb_Screen.map;
  if (map.image) {
    // Only the picture's own extent: a small picture leaves the rest of the view empty.
    const int32_t cw = std::min(w - 1, map.width - h), ch = std::min(hgt - 1, map.height - v);
    if (cw > 0 && ch > 0) VBLIT_BLITSUBIMAGE(r.x1 + 1, r.y1 + 1, h, v, cw, ch, &map);
  }
  const auto screenX = [&](int32_t ex) { return r.x1 + ex - h; };
  const auto screenY = [&](int32_t ey) { return r.y1 + ey - v; };
  // Spawn numbers 1 to 3 form the route; the rest are drawn as separate icons in their team's
  // colour.
  const auto isRoute = [](const int32_t* s) { return s[0] >= 1 && s[0] <= 3; };
  const int32_t (*previous)[4] = nullptr;
  for (int i = 0; i < mb_Screen.spawnCount; ++i) {
    const int32_t(&s)[4] = mb_Screen.spawns[i];
    if (!isRoute(s)) continue;
    // Joins route points in stored order, skipping other spawns between them. Clipping to the box
    // lets a line run toward a point outside the view.
    if (previous)
      MNU_DRAWLINECLIP(screenX((*previous)[1]), screenY((*previous)[2]), screenX(s[1]), screenY(s[2]), r.x1, r.y1,
                       r.x2, r.y2, kRouteColour);
    previous = &mb_Screen.spawns[i];
  }
  for (int i = 0; i < mb_Screen.spawnCount; ++i) {
    const int32_t(&s)[4] = mb_Screen.spawns[i];
    // Keeps the table index within the four teams and the frame s[0] - 1 within 0 to 7.
    if (isRoute(s) || s[3] < 0 || s[3] > 3 || s[0] < 1 || s[0] > kIconFrames) continue;
    // The icon's corner lies 4 pixels up and left of the point. With h 100 and w 300 the corner
    // may be at most 392, so an icon 8 pixels wide still fits.
    if (Inside(s[1] - 4, s[2] - 4, h, v, h + w - 8, v + hgt - 8))
      VBLIT_BLITFRAME8(screenX(s[1]) - 4, screenY(s[2]) - 4, s[0] - 1, kIconFrames, &mnu_TeamIcons[kIconOfTeam[s[3]]]);
  }
  const MenuFont* font = MNU_FINDFONT("LCD10S");
  int number = 0;
  for (int i = 0; i < mb_Screen.spawnCount; ++i) {
    const int32_t(&s)[4] = mb_Screen.spawns[i];
    if (!isRoute(s)) continue;
    // Counted before the visibility test, so a point keeps its number however the map is scrolled.
    ++number;
    // The wider margin of 16 on the right leaves room for the digits beside the icon; without the
    // font only the icon is drawn.
    if (Inside(s[1] - 4, s[2] - 4, h, v, h + w - 16, v + hgt - 4) && font && font->vfont) {
      char digits[12];
      std::snprintf(digits, sizeof digits, "%d", number);
      VFONT_BLITTEXT(font->vfont, digits, screenX(s[1]) + 4, screenY(s[2]) - 5,
                     font->colour1 ? font->colour1->colour : 0);
    }
    if (Inside(s[1] - 4, s[2] - 4, h, v, h + w - 4, v + hgt - 4))
      VBLIT_BLITFRAME8(screenX(s[1]) - 4, screenY(s[2]) - 4, s[0] - 1, kIconFrames, &mnu_TeamIcons[kYellowIcon]);
  }
  dirty_AddRect(r.x1, r.y1, r.x2, r.y2);
  return 0;
}

int32_t mb_MapUp(MenuButton*, int32_t e) { return Jump(mb_Screen.vSlider, &mb_Screen.targetV, -kBriefingEaseStep, e); }
int32_t mb_MapDown(MenuButton*, int32_t e) { return Jump(mb_Screen.vSlider, &mb_Screen.targetV, kBriefingEaseStep, e); }
int32_t mb_MapLeft(MenuButton*, int32_t e) { return Jump(mb_Screen.hSlider, &mb_Screen.targetH, -kBriefingEaseStep, e); }
int32_t mb_MapRight(MenuButton*, int32_t e) { return Jump(mb_Screen.hSlider, &mb_Screen.targetH, kBriefingEaseStep, e); }

int32_t mb_MapCenter(MenuButton*, int32_t e) {
  if (e == 4) briefing_CentreMap(mb_Screen.startX, mb_Screen.startY, 1);
  return 0;
}

int32_t mb_MapHSlide(MenuButton* b, int32_t e) {
  // Takes over the slider's own position as the target; otherwise Ease would drag it back to the
  // old one.
  if (e == 10) mb_Screen.targetH = b->value2;
  return 0;
}

int32_t mb_MapVSlide(MenuButton* b, int32_t e) {
  if (e == 10) mb_Screen.targetV = b->value2;
  return 0;
}

}  // namespace ks2
