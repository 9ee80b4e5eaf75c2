/*
 * Runs the screen that lists single missions and passes the chosen one to the briefing screen.
 * Entering rebuilds the rows, then restores the scroll position and selection of the last visit.
 * Each tick runs the menu until a button handler stores an action and leaves it; the tick then
 * turns that action into the next state. The handlers and list functions share qm_Screen, but
 * while the menu is up the live scroll position is the slider's value2, copied to qm_Screen.scroll
 * only on leaving. A handler that changes the selection or scroll must call
 * quickmission_RefreshList for the buttons to follow.
 */
#include "shooter/menus/quickmission.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/paths.h"
#include "shooter/menus/briefing.h"
#include "shooter/menus/campaign.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuframe.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/menus/textbox.h"
#include "shooter/system/file.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/vblit.h"
#include "shooter/world/mission.h"

namespace ks2 {

QuickMissionScreen qm_Screen{{}, 0, -1, 0, kQuickNone, {}};

namespace {

MenuButton* Slider() { return MNU_FINDBUTTONS("but_qm_vsl"); }
// Without a slider the list simply starts at row 0.
int32_t ScrollValue() {
  const MenuButton* s = Slider();
  return s ? s->value2 : 0;
}

// One bit of the mask is enough to hide a mission: flags of 0x00800000 hide it, while 0x01000000,
// a bit outside the mask, does not.
bool Hidden(const MissionHeader& header) { return (header.flags & kQuickMissionHidden) != 0; }

// Rows past the table's 128 are dropped silently. Loose files are added first, so archive missions
// are the ones to lose out.
void AddRow(const char* name, int32_t fromDisk) {
  if (qm_Screen.count >= kQuickMissionRows) return;
  QuickMissionRow& row = qm_Screen.rows[qm_Screen.count++];
  std::snprintf(row.fileName, sizeof row.fileName, "%.32s", name);
  row.fromDisk = fromDisk;
}

void FreePreview() {
  VBLIT_FREEIMAGE(&qm_Screen.preview.image);
  qm_Screen.preview = MenuImage{};
}

// The selection outlives the list it was made in, so it can point past a shorter new one: 5 with
// three rows gives null.
const QuickMissionRow* SelectedRow() {
  return qm_Screen.selected >= 0 && qm_Screen.selected < qm_Screen.count ? &qm_Screen.rows[qm_Screen.selected]
                                                                          : nullptr;
}

// The row's six-character code.
void CodeOf(const QuickMissionRow& row, char (&code)[7]) { std::snprintf(code, sizeof code, "%.6s", row.fileName); }

// Shared by the three buttons that end the screen. The action is stored before the menu is left
// because the tick reads it once MNU_UPDATE reports kStageLeft.
int32_t Leave(int32_t event, int32_t action) {
  if (event == 4) {
    qm_Screen.action = action;
    MNU_LEAVEMENU();
  }
  return 0;
}

void QuickMissionEnter() {
  // quickmission_BuildList appends, so rows and count must be emptied before it runs.
  std::memset(qm_Screen.rows, 0, sizeof qm_Screen.rows);
  qm_Screen.count = 0;
  campaign_Flag = 0;
  qm_Screen.action = kQuickNone;
  quickmission_BuildList();
  FreePreview();
  MNU_SETMENU(MNU_FINDMENUS("QuickMission"));
  MNU_PLAYSOUND(mnu_SoundTransition, 0);
  if (qm_Screen.selected < 0) {
    qm_Screen.selected = 0;
    briefing_AudioGuard = 0;
  }
  // The list may have shrunk since the last visit: with 12 rows the last first row is 4, so a
  // saved 9 becomes 4.
  if (MenuButton* s = Slider()) s->value2 = std::clamp(qm_Screen.scroll, 0, std::max(0, s->value1));
  quickmission_LoadPreview();
  quickmission_RefreshList();
}

// Returns nonzero when this state is over, either with a next state set or, for leaving the game,
// with none.
int32_t QuickMissionTick() {
  if (MNU_UPDATE() == kStageLeft) {
    switch (qm_Screen.action) {
      case kQuickBack: state_SetNext(&MainMenuState); break;
      case kQuickBriefing:
        if (const QuickMissionRow* row = SelectedRow()) {
          std::snprintf(briefing_Selection.fileName, sizeof briefing_Selection.fileName, "%s", row->fileName);
          briefing_Selection.fromDisk = row->fromDisk;
          // The briefing gets this record as the screen to return to.
          briefing_Selection.returnScreen = &QuickMissionState;
          state_SetNext(&MissionBriefingState);
        } else {
          state_SetNext(&QuickMissionState);  // nothing to brief: the list again
        }
        break;
      case kQuickExit: state_SetNext(nullptr); return 1;
      default: break;
    }
  } else if (SysMgr.quit) {
    state_SetNext(nullptr);
    return 1;
  }
  return state_GetNext() != nullptr;
}

void QuickMissionLeave() {
  qm_Screen.scroll = ScrollValue();
  // The button must let go of the preview before its pixels are freed; another image, such as the
  // stock map, is left in place.
  if (MenuButton* map = MNU_FINDBUTTONS("but_qm_map"); map && map->image == &qm_Screen.preview) map->image = nullptr;
  FreePreview();
}

}  // namespace

StateRecord QuickMissionState{"QuickMission", QuickMissionEnter, QuickMissionTick, menu_DrawFrame, QuickMissionLeave};

int32_t quickmission_BuildList() {
  std::vector<plat::FolderEntry> loose = plat::ListFolder("*.bms");
  std::sort(loose.begin(), loose.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const plat::FolderEntry& f : loose) {
    if (f.folder) continue;
    MissionHeader header{};
    // A header that cannot be read is replaced by a blank one, so partly filled flags cannot hide
    // the mission.
    if (!mission_ReadHeaderFromDisk(f.name.c_str(), &header)) header = MissionHeader{};
    if (!Hidden(header)) AddRow(f.name.c_str(), 1);
  }
  if (const PffArchive* archive = file_GetCurrentArchive(); archive && archive->entries) {
    for (uint32_t i = 0; i < archive->entryCount; ++i) {
      const char* name = archive->entries[i].name;
      if (!menu_IsMissionName(name) || !menu_StartsWithNoCase(name, "D06")) continue;
      MissionHeader header{};
      if (!mission_ReadHeader(name, &header)) header = MissionHeader{};
      if (!Hidden(header)) AddRow(name, 0);
    }
  }
  // value1 is the largest first row that still fills the page: 20 rows give 12, and eight or fewer
  // give 0, so nothing scrolls.
  if (MenuButton* s = Slider()) s->value1 = qm_Screen.count <= kQuickMissionPage ? 0 : qm_Screen.count - kQuickMissionPage;
  return qm_Screen.count;
}

// Swaps the mission file's extension for ".TGA", so "D06A.BMS" looks for "D06A.TGA". With no
// selected row, no such file or a failed load, the button shows "ImageMap1" instead.
void quickmission_LoadPreview() {
  MenuButton* map = MNU_FINDBUTTONS("but_qm_map");
  if (!map) return;
  if (map->image == &qm_Screen.preview) map->image = nullptr;
  FreePreview();
  const QuickMissionRow* row = SelectedRow();
  if (row) {
    std::string name = row->fileName;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    name += ".TGA";
    if (file_Exists(name.c_str()) && VBLIT_LOADTGA(name.c_str(), name.c_str(), &qm_Screen.preview.image)) {
      std::snprintf(qm_Screen.preview.name, sizeof qm_Screen.preview.name, "%.31s", name.c_str());
      std::snprintf(qm_Screen.preview.fileName, sizeof qm_Screen.preview.fileName, "%.31s", name.c_str());
      qm_Screen.preview.frames = 1;
      qm_Screen.preview.flags = kMenuImageOpaque;
      map->image = &qm_Screen.preview;
      return;
    }
  }
  menu_ShowImage(map, "ImageMap1");
}

void quickmission_RefreshList() {
  const int32_t s = ScrollValue();
  for (int i = 1; i <= kQuickMissionPage; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "but_qm_%d", i);
    MenuButton* b = MNU_FINDBUTTONS(name);
    if (!b) continue;
    // Button numbers start at 1: at scroll 5, button 3 shows row 7.
    const int32_t index = s + i - 1;
    b->selected = 0;
    // Rows past the end of a short list are hidden.
    if (index >= qm_Screen.count) {
      b->state = kButtonHidden;
      MNU_SETBUTTONTEXT(b, "");
      continue;
    }
    // Only the hiding done for a short list is undone; other states, such as disabled, stay as
    // they are.
    if (b->state == kButtonHidden) b->state = kButtonNormal;
    const QuickMissionRow& row = qm_Screen.rows[index];
    if (row.fromDisk) {
      MNU_SETBUTTONTEXT(b, row.fileName);
    } else {
      char code[7];
      CodeOf(row, code);
      MNU_SETBUTTONTEXT(b, MNU_GETSTRING(mnu_BriefingTable, "TITLE", code));
    }
    // Set afresh for each button, so a selection scrolled out of view highlights nothing.
    b->selected = index == qm_Screen.selected;
  }
  MenuButton* brief = MNU_FINDBUTTONS("but_qm_brtxt");
  if (!brief) return;
  const QuickMissionRow* row = SelectedRow();
  if (!row) {
    MNU_SETBUTTONTEXT(brief, "");
  } else if (row->fromDisk) {
    // The header is read from disk on each refresh, scrolling included, because rows keep only the
    // file name.
    MissionHeader header{};
    MNU_SETBUTTONTEXT(brief, mission_ReadHeaderFromDisk(row->fileName, &header) ? header.briefing : "");
  } else {
    char code[7];
    CodeOf(*row, code);
    MNU_SETBUTTONTEXT(brief, MNU_GETSTRING(mnu_BriefingTable, "QMBRIEF", code));
  }
}

int32_t qm_Back(MenuButton*, int32_t e) { return Leave(e, kQuickBack); }
int32_t qm_MissionBriefing(MenuButton*, int32_t e) { return Leave(e, kQuickBriefing); }
int32_t qm_ExitGame(MenuButton*, int32_t e) { return Leave(e, kQuickExit); }

// Event 4 selects the row and event 7 draws the button. Here value4 is the button's place within
// the page, added to the scroll position.
int32_t qm_SelMis(MenuButton* b, int32_t e) {
  if (e == 4) {
    const int32_t row = ScrollValue() + b->value4;
    if (row < 0 || row >= qm_Screen.count) return 0;
    qm_Screen.selected = row;
    briefing_AudioGuard = 0;
    quickmission_LoadPreview();
    quickmission_RefreshList();
    return 0;
  }
  if (e != 7 || b->state == kButtonHidden) return 0;
  const MenuBox r = menu_ButtonBox(b);
  if (b->image && (b->image->flags & kMenuImageOpaque)) {
    if (!b->image->image.image) mnu_LoadImage(b->image);
    // A selected row uses frame 2; otherwise the frame is the state less one, so states 0 and 1
    // both give frame 0.
    VBLIT_BLITFRAME(r.x1, r.y1, 4, b->selected ? 2 : std::max(0, b->state - 1), &b->image->image);
  }
  if (!b->text || !b->font) return 0;
  // Disabled outranks selected, and a selected row takes the hot colour.
  const int32_t look = b->state == kButtonDisabled ? kButtonDisabled : b->selected ? kButtonHot : b->state;
  mnutext_DrawBox(r.x1 + 5, r.y1 + 5, b->width - 5, b->height - 5, b->text, b->font, menu_StateColour(b, look), 0);
  return 0;
}

int32_t qm_ScrollUp(MenuButton*, int32_t e) {
  MenuButton* s = Slider();
  if (e != 4 || !s) return 0;
  if (s->value2 > 0) --s->value2;
  quickmission_RefreshList();
  return 0;
}

int32_t qm_ScrollDown(MenuButton*, int32_t e) {
  MenuButton* s = Slider();
  if (e != 4 || !s) return 0;
  // value1 is the upper stop, so the last page never runs past the list.
  if (s->value2 < s->value1) ++s->value2;
  quickmission_RefreshList();
  return 0;
}

int32_t qm_Slide(MenuButton*, int32_t e) {
  // Nothing is passed on, since the refresh reads the slider itself.
  if (e == 10) quickmission_RefreshList();
  return 0;
}

int32_t qm_Brief(MenuButton* b, int32_t e) {
  if (e != 7 || b->state == kButtonHidden) return 0;
  mm_Rect(b, e);
  if (!b->text || !b->font) return 0;
  const MenuBox r = menu_ButtonBox(b);
  // Here value4 and value5 are the right and bottom edges, not a row place: x 100 and value4 400
  // give a text width of 292.
  mnutext_DrawBox(r.x1 + 5, r.y1 + 5, b->value4 - b->x - 8, b->value5 - b->y - 5, b->text, b->font,
                  menu_StateColour(b, b->state), 0);
  return 0;
}

}  // namespace ks2
