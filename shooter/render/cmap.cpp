/*
 * Runs the full-screen command map: a row of tabs, the page of the current one, and a side column
 * with details and commands for the selected object. Each frame cmap_DrawOn first lets Update
 * handle the mouse, then lays out the tabs and draws, so clicks are tested against the rectangles
 * and rows of the frame before. The pages share cmap_State, which holds the tab, selection, pan,
 * drag and send-to mode. A new selection goes through cmap_Select, which also rebuilds the command
 * buttons; tabs change through EnterTab, which empties the page.
 */
#include "shooter/render/cmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shooter/menus/font.h"
#include "shooter/net/client.h"
#include "shooter/net/voice.h"
#include "shooter/render/chat.h"
#include "shooter/render/hud.h"
#include "shooter/render/mapview.h"
#include "shooter/render/overlay.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/input.h"
#include "shooter/system/texttool.h"
#include "shooter/system/util.h"
#include "shooter/world/game.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/world.h"

namespace ks2 {

CmapState cmap_State{};

namespace {

// These two fill the unused slots of cmap_Tabs, whose routines are called without a null test.
void Nothing() {}
void NothingOn(VirtualScreen*) {}

// The map area of the Map page, virtual.
constexpr int32_t kMapX1 = 48, kMapY1 = 200, kMapX2 = 640, kMapY2 = 656;

// The result of waypoint_Add is not used, so the new waypoint is looked up by place and name. The
// search runs from the end, so the highest slot wins among equal ones; null means that none was
// stored.
DCB* FindWaypoint(int32_t x, int32_t y, const char* name, DCB* sender) {
  waypoint_Add(x, y, name, sender);
  for (int i = world_Tables.count[kWaypoints] - 1; i >= 0; --i) {
    DCB& d = world_Table(kWaypoints)[i];
    if (d.itemIndex && d.x == x && d.y == y && std::strncmp(d.name, name, sizeof d.name) == 0) return &d;
  }
  return nullptr;
}

DCB* Local() { return player_GetLocalDcb(); }
// An object that is null or has no item definition counts as id 0 and type 0, so the comparisons
// with item numbers below need no null test of their own.
int32_t ItemId(const DCB* d) { return d && d->itemDef ? d->itemDef->id : 0; }
int32_t ItemType(const DCB* d) { return d && d->itemDef ? d->itemDef->type : 0; }
bool IsWaypoint(const DCB* d) { return ItemId(d) == 6089; }
bool IsPerson(const DCB* d) { return cmap_OrganicIndex(d) >= 0; }
// Wider than IsWaypoint: type 7 and item 6005 can be dragged too, but only item 6089 can be
// renamed, deleted or taken over.
bool Movable(const DCB* d) { return ItemType(d) == 7 || ItemId(d) == 6005 || ItemId(d) == 6089; }

// The rectangle is virtual and is converted here, while x and y must already be surface
// coordinates, as the mouse position is. The edges count as inside.
bool Inside(const VirtualScreen* s, int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  vscreen_VirtualToSurface(s, &x1, &y1);
  vscreen_VirtualToSurface(s, &x2, &y2);
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

bool TabShown(const CommandMapTab& t) {
  if ((t.flags & kTabNetworkOnly) && !game_Setup.networkGame) return false;
  if ((t.flags & kTabSingleOnly) && game_Setup.networkGame) return false;
  return true;
}

// The order is fixed by the numbers in a hotspot's `user` field, set in cmap_MapDraw: 0 to 5 for
// the text toggles, 6 to 8 for the kOption constants below. Entry 8 lives in player_Local, so
// cmap_Init does not reset it. An index outside 0 to 8, such as the centre button's -1, gives
// null.
int32_t* OptionOf(int32_t index) {
  CmapOptions& o = cmap_State.options;
  int32_t* options[] = {&o.gridlines, &o.names, &o.people, &o.waypoints, &o.vehicles, &o.buildings,
                        &o.contours,  &o.placing, &player_Local.mapElevation};
  return index >= 0 && index < 9 ? options[index] : nullptr;
}
constexpr int32_t kOptionContours = 6, kOptionPlacing = 7, kOptionElevation = 8;

void ToggleOption(int32_t repeat) {
  OverlayHotspot* h = ovl_State.current;
  // Repeated calls are ignored, as they would flip the option back and forth. The hotspot's state
  // is a copy of the option and is set along with it.
  if (repeat || !h) return;
  if (int32_t* option = OptionOf(h->user)) {
    *option = !*option;
    h->state = *option;
  }
}

void Centre(int32_t repeat) {
  if (!repeat) cmap_MapEnter();
}

// Unlike the other buttons, the zoom buttons act on repeated calls too.
void ZoomIn(int32_t) { player_StepMapZoom(1); }
void ZoomOut(int32_t) { player_StepMapZoom(-1); }

// The name entry of a waypoint: a non-empty text names the selection.
void NameWaypoint(const char* text) {
  // The selection is read when the prompt ends, not when it opened, and it may have changed or be
  // null by then, hence the second IsWaypoint test. A null text from Escape keeps the old name.
  DCB* d = cmap_State.selection;
  if (!text || !text[0] || !IsWaypoint(d)) return;
  std::snprintf(d->name, sizeof d->name, "%s", text);
}
void AskWaypointName() { chat_OpenPrompt("Type in a name", "", NameWaypoint, 16); }

// cmap_DrawSendToList has removed the command column, so selecting the same object again is what
// brings its buttons back.
void ReselectAfterSend() {
  cmap_State.sendTo = 0;
  ovl_ClearScrollBars();
  cmap_Select(cmap_State.selection);
}

void SendToAll(int32_t repeat) {
  if (repeat) return;
  // -1 takes the place of the table index that Update passes when a single person's row is
  // clicked.
  com_SendWaypoint(-1, cmap_State.selection);
  ReselectAfterSend();
}

// The command column's buttons.
void SetWay(int32_t repeat) {
  if (!repeat && cmap_State.selection) player_SetNavCurrent(cmap_State.selection);
}
void SetVoice(int32_t repeat) {
  if (!repeat && cmap_State.selection) von_SelectPlayer(cmap_State.selection->playerSlot);
}
void SendTo(int32_t repeat) {
  // Only the mode is set here; from the next drawing of the Map page on, cmap_DrawSendToList takes
  // the place of the object's description.
  if (!repeat) cmap_State.sendTo = 1;
}
void DeleteWaypoint(int32_t repeat) {
  DCB* d = cmap_State.selection;
  if (repeat || !IsWaypoint(d)) return;
  *d = DCB{};
  // The slot has just been zeroed, and an itemIndex of 0 marks it as unused. The selection must
  // let go of it, or the column would keep commands for an empty slot.
  cmap_Select(nullptr);
}
void RenameWaypoint(int32_t repeat) {
  if (!repeat && IsWaypoint(cmap_State.selection)) AskWaypointName();
}
void MakePermanent(int32_t repeat) {
  DCB* d = cmap_State.selection;
  if (repeat || !IsWaypoint(d)) return;
  // The `attacker` field of a waypoint holds its owner, which OwnerOf reads. Once it is the local
  // person, the rebuilt column no longer offers this button.
  d->attacker = Local();
  cmap_Select(d);
}

// Placed in virtual units. The group lets cmap_Select and cmap_DrawSendToList remove the column's
// buttons together; the result is null when no hotspot could be added.
OverlayHotspot* ColumnButton(VirtualScreen* s, const char* key, int32_t y, OverlayClick click) {
  OverlayHotspot* h = ovl_AddHotspotAt(s, cmap_Text(key), 688, y, click);
  if (!h) return h;
  ovl_SetSizeAt(h, s, 280, 0);
  h->flags |= kHotCentred;
  h->group = kGroupColumn;
  return h;
}

void Line(VirtualScreen* s, int32_t x, int32_t y, const char* text) {
  vscreen_VirtualToSurface(s, &x, &y);
  ovl_Text(s, x, y, text, kOverlayText, kVScreenAlignLeft);
}

// Takes surface coordinates, unlike Line, which converts virtual ones. The shadow in colour 0 is
// drawn first so that the text covers it.
void Shadowed(VirtualScreen* s, int32_t x, int32_t y, const char* text, uint32_t colour, int32_t align) {
  ovl_Text(s, x + 1, y + 1, text, 0, align);
  ovl_Text(s, x, y, text, colour, align);
}

const char* TeamText(int32_t team) {
  static const char* const keys[5] = {"STRCLI19", "STRCLI05", "STRCLI06", "STRCLI17", "STRCLI18"};
  return team >= 0 && team < 5 ? texttool_GetGameString("Client", keys[team]) : "";
}

const DCB* OwnerOf(const DCB* waypoint) { return waypoint->attacker; }

}  // namespace

// The positions matter: cmap_IsVoiceTab tests for index 1, and Update reads object rows for tabs 1
// to 3. The four zeros are the tab's rectangle, which LayoutTabs fills, and the empty last entry
// ends the loops that run until a name is empty.
CommandMapTab cmap_Tabs[kCmapTabs + 1] = {
    {"!Map", 0, 0, 0, 0, cmap_MapEnter, cmap_MapDraw, Nothing, cmap_MapUpdate, 0},
    {"VON", 0, 0, 0, 0, Nothing, cmap_VoiceDraw, Nothing, NothingOn, 0},
    {"!Players", 0, 0, 0, 0, Nothing, cmap_PlayersDraw, Nothing, NothingOn, 0},
    {"!Team", 0, 0, 0, 0, Nothing, cmap_TeamDraw, Nothing, NothingOn, 0},
    {"!Weapons", 0, 0, 0, 0, cmap_WeaponsEnter, cmap_WeaponsDraw, Nothing, NothingOn, kTabKeepColumn},
    {"!Mission", 0, 0, 0, 0, cmap_MissionEnter, cmap_MissionDraw, Nothing, NothingOn, kTabKeepColumn},
    {},
};

// cmap_MapUpdate places waypoints through this pointer, so another routine can be put in its
// place; it may return null.
DCB* (*cmap_AddWaypoint)(int32_t x, int32_t y, const char* name, DCB* sender) = FindWaypoint;

const char* cmap_Text(const char* key) { return texttool_GetGameString("Cmap", key); }

// A person is recognised by its address within the organics table, not by its item; any other
// object, and null, gives -1.
int32_t cmap_OrganicIndex(const DCB* d) {
  const DCB* first = world_Table(kOrganics);
  return d && d >= first && d < first + kTableSize[kOrganics] ? static_cast<int32_t>(d - first) : -1;
}

// Answers only in a frame with a click, so callers need no click test of their own. A right button
// held down counts as well. Rows without an object can be returned, so callers also test `dcb`.
const CmapObjectRow* ovl_FindRow(const CmapObjectRow* rows, int count, int32_t x, int32_t y) {
  if (!ovl_State.click) return nullptr;
  for (int i = 0; i < count; ++i)
    if (x >= rows[i].x1 && x <= rows[i].x2 && y >= rows[i].y1 && y <= rows[i].y2) return &rows[i];
  return nullptr;
}

// --- Life cycle.

void cmap_Init() {
  ovl_LoadPictures();
  OverlayPictures& p = ovl_Pictures;
  // The two lists run in parallel: each file name belongs to the image at the same position.
  const char* const pictures[] = {"ks2_mute.pcx", "ks2_talk.pcx", "ks2_lstn.pcx", "ks2_chek.pcx", "ks2_cent.pcx",
                                  "ks2_way.pcx",  "ks2_way2.pcx", "ks2_cntr.pcx", "ks2_dpth.pcx"};
  OverlayImage* images[] = {&p.mute, &p.talk, &p.listen, &p.check, &p.centre, &p.way, &p.way2, &p.contour, &p.depth};
  for (size_t k = 0; k < std::size(pictures); ++k) ovl_LoadImage(images[k], pictures[k]);
  CmapState& c = cmap_State;
  // With -1 there is no old tab to leave, and cmap_SelectTab(0) sees a change and enters the Map
  // page; a tab already at 0 would make that call do nothing.
  c.tab = -1;
  c.selection = nullptr;
  c.options = {1, 1, 1, 1, 1, 1, 0, 0};
  cmap_SelectTab(0);
  // The VON tab keeps its built-in label.
  static const char* const keys[kCmapTabs] = {"CMAP_MENU000", nullptr,        "CMAP_MENU001",
                                              "CMAP_MENU002", "CMAP_MENU003", "CMAP_MENU004"};
  // A label must not come out empty, since an empty name ends the loops over cmap_Tabs and would
  // hide the tabs after it.
  for (int k = 0; k < kCmapTabs; ++k)
    if (keys[k]) std::snprintf(cmap_Tabs[k].name, sizeof cmap_Tabs[k].name, "%.31s", cmap_Text(keys[k]));
  cmap_LoadPageLabels();
}

// Leaves the current tab but keeps its number and does not enter it again; cmap_RestartTab does
// that. The selected and dragged objects are let go, so no pointer to them outlives the reset.
void cmap_Reset() {
  CmapState& c = cmap_State;
  c.panX = c.panY = 0;
  c.playerScroll = c.teamScroll = c.sendToScroll = c.settingsScroll = 0;
  if (c.tab >= 0 && c.tab < kCmapTabs) cmap_Tabs[c.tab].leave();
  ovl_ClearHotspots();
  ovl_ClearScrollBars();
  c.sendTo = 0;
  c.selection = nullptr;
  c.dragged = nullptr;
  c.dragging = c.held = 0;
}

void cmap_NoteClick(int kind) {
  // Keeps a press until the next Update, which otherwise sees only the buttons down at that moment
  // and would miss a click released between two frames.
  if (kind == kMouseLeftDown) ovl_State.click |= kOverlayLeftClick;
}

namespace {
// The current tab left, the page emptied, the tab entered.
void EnterTab(int index) {
  CmapState& c = cmap_State;
  // The old tab is left while its number is still current and the new one entered after the page
  // is empty, so hotspots made on entry survive. The command column is cleared too, but the
  // selection stays, so callers who want the column back call cmap_Select.
  if (c.tab >= 0 && c.tab < kCmapTabs) cmap_Tabs[c.tab].leave();
  c.tab = index;
  ovl_ClearHotspots();
  ovl_ClearScrollBars();
  c.sendTo = 0;
  if (index >= 0 && index < kCmapTabs) cmap_Tabs[index].enter();
}
}  // namespace

void cmap_SelectTab(int index) {
  if (index != cmap_State.tab) EnterTab(index);
}

// Leaves and enters the same tab again, which cmap_SelectTab would skip.
void cmap_RestartTab() { EnterTab(cmap_State.tab); }

int cmap_IsVoiceTab() { return cmap_State.tab == 1; }
int cmap_VoiceTabOpen() { return game_MapScreen && cmap_IsVoiceTab(); }
int cmap_IsSelected(DCB* object) { return object && cmap_State.selection == object; }
// The voice recipient chosen elsewhere is lit on the VON page, which reads
// the recipient every frame; nothing is kept here.
void cmap_MarkSendTo(DCB*) {}

void cmap_OpenVoiceTab() { cmap_SelectTab(1); }

void cmap_Select(DCB* object) {
  // The selection is set before the buttons are rebuilt, and the old groups go first so that
  // buttons do not pile up. A null object leaves the column empty.
  cmap_State.selection = object;
  ovl_RemoveGroup(kGroupColumn);
  ovl_RemoveGroup(kGroupPlan);
  cmap_BuildCommandColumn(&game_Screen, object);
}

// --- The frame.

namespace {

void LayoutTabs(const VirtualScreen* s) {
  int32_t x = 40, y = 128, right = 984, dummy = 0;
  vscreen_VirtualToSurface(s, &x, &y);
  vscreen_VirtualToSurface(s, &right, &dummy);
  const int32_t height = 16;
  int shown = 0;
  for (int k = 0; cmap_Tabs[k].name[0]; ++k) {
    CommandMapTab& t = cmap_Tabs[k];
    if (!TabShown(t)) continue;
    // The tabs are first packed from the left, measured with the same last argument that
    // cmap_DrawOn draws them with. Hidden tabs keep old rectangles, so TabShown has to be asked
    // before a rectangle is used.
    t.x1 = x, t.y1 = y, t.x2 = x + ovl_TextWidth(t.name, true), t.y2 = y + height;
    x = t.x2;
    ++shown;
  }
  // Without a shown tab the division below would be by zero.
  if (!shown) return;
  const int32_t gap = (right - x) / shown;
  int n = 0;
  for (int k = 0; cmap_Tabs[k].name[0]; ++k) {
    CommandMapTab& t = cmap_Tabs[k];
    if (!TabShown(t)) continue;
    // The space left over is shared out, half a gap before the first tab. With 300 left and 5 tabs
    // the gap is 60, and the tabs move by 30, 90, 150, 210 and 270.
    const int32_t move = gap / 2 + n * gap;
    t.x1 += move, t.x2 += move;
    ++n;
  }
}

void DrawMessageBoxes(VirtualScreen* s) {
  const HudMessageList* lists[2] = {&hud_ChatList, &hud_SystemList};
  const int32_t xs[2] = {44, 632};
  for (int l = 0; l < 2; ++l) {
    const int count = std::min(3, std::clamp(lists[l]->displayCount, 0, kHudMessageLines));
    for (int k = 0; k < count; ++k) {
      const HudMessageLine& line = lists[l]->display[k];
      const uint32_t colour = line.colour == -1 ? hud_Colours.orange : static_cast<uint32_t>(line.colour);
      // Entry 0 is the newest line and sits lowest: the three lines stand at 64, 44 and 24.
      int32_t x = xs[l], y = 64 - 20 * k;
      vscreen_VirtualToSurface(s, &x, &y);
      const std::string text(line.text, strnlen(line.text, kHudMessageText));
      ovl_Text(s, x, y, text.c_str(), colour, kVScreenAlignLeft);
    }
  }
}

void Update(VirtualScreen* s) {
  CmapState& c = cmap_State;
  OverlayState& o = ovl_State;
  const int32_t mx = mouse_State.x, my = mouse_State.y;
  // A held button sets its bit in every frame, which is what makes dragging work; pages that need
  // the start of a press keep their own flag, such as `held`.
  o.click |= mouse_State.buttons & (kOverlayLeftClick | kOverlayRightHeld);
  c.cursor = 0;
  if (c.tab >= 0 && c.tab < kCmapTabs) cmap_Tabs[c.tab].update(s);
  if (o.click)
    for (int k = 0; cmap_Tabs[k].name[0]; ++k) {
      const CommandMapTab& t = cmap_Tabs[k];
      if (!TabShown(t) || mx < t.x1 || mx > t.x2 || my < t.y1 || my > t.y2) continue;
      cmap_SelectTab(k);
      // Entering a tab has cleared the command column, so it is rebuilt for the kept selection,
      // except on tabs flagged to do without.
      if (!(t.flags & kTabKeepColumn)) cmap_Select(c.selection);
      break;
    }
  if (c.tab >= 1 && c.tab <= 3)
    if (const CmapObjectRow* row = ovl_FindRow(c.players, std::min(c.playerRows, kCmapRows), mx, my);
        row && row->dcb) {
      cmap_Select(row->dcb);
      // Only on the VON tab does a click on a row choose the voice recipient as well as the
      // selection.
      if (c.tab == 1) von_SelectPlayer(row->dcb->playerSlot);
    }
  if (c.sendTo)
    if (const CmapObjectRow* row = ovl_FindRow(c.sendToRows, 24, mx, my); row && row->dcb) {
      com_SendWaypoint(cmap_OrganicIndex(row->dcb), c.selection);
      ReselectAfterSend();
    }
  ovl_TrackMouse(mx, my);
  // Cleared last, so that the steps above work from the same click bits and the next frame starts
  // with none but those noted in between.
  o.click = 0;
}

}  // namespace

void cmap_Draw() { cmap_DrawOn(&game_Screen); }

void cmap_DrawOn(VirtualScreen* s) {
  CmapState& c = cmap_State;
  Update(s);
  // Comes after Update, which may have changed the tab, and before the labels are drawn at the new
  // places.
  LayoutTabs(s);
  ovl_DrawPanel(s, 0, 0, 1024, 768, 0, 0);
  ovl_DrawPanel(s, 32, 124, 992, 168, 1, 1);
  ovl_DrawPanel(s, 32, 184, 656, 736, 1, 1);
  ovl_DrawPanel(s, 672, 184, 992, 736, 1, 1);
  ovl_DrawPanel(s, 12, 12, 588, 100, 1, 1);
  ovl_DrawPanel(s, 600, 12, 1012, 100, 1, 1);
  for (int k = 0; cmap_Tabs[k].name[0]; ++k) {
    const CommandMapTab& t = cmap_Tabs[k];
    if (TabShown(t)) ovl_Text(s, t.x1, t.y1, t.name, k == c.tab ? kOverlayBright : kOverlayTabOff, kVScreenAlignLeft, true);
  }
  DrawMessageBoxes(s);
  if (c.tab >= 0 && c.tab < kCmapTabs) cmap_Tabs[c.tab].draw(s);
  const OverlayCursor* cursors[4] = {&ovl_Pictures.arrow, &ovl_Pictures.hand, &ovl_Pictures.cross,
                                     &ovl_Pictures.waypoint};
  ovl_State.cursorWhite = c.options.placing != 0;
  // Drawn after the page so that it lies on top. The clamp keeps the number within the four
  // pictures.
  ovl_DrawCursor(s, mouse_State.x, mouse_State.y, cursors[std::clamp(c.cursor, 0, 3)]);
  if (const int32_t delay = com_GetStartDelay(); delay > 0) {
    int32_t x = 512, y = 0;
    vscreen_VirtualToSurface(s, &x, &y);
    // Minutes and two-digit seconds: a delay of 95 gives 1:35.
    const std::string text = util_Format("%s %i:%02i", texttool_GetGameString("Overlays", "STROVER59"), delay / 60,
                                         delay % 60);
    ovl_Text(s, x, y, text.c_str(), 0xFF0000, kVScreenAlignCentre, true);
  }
  if (chat_IsPromptOpen()) hud_DrawChatPrompt(s, 50, kVirtualHeight - 160);
  if (com_State.clocks.paused) hud_DrawPauseBox(s);
}

// --- The Map page.

void cmap_MapEnter() { cmap_State.panX = cmap_State.panY = 0; }

void cmap_MapUpdate(VirtualScreen* s) {
  CmapState& c = cmap_State;
  const OverlayState& o = ovl_State;
  const int32_t mx = mouse_State.x, my = mouse_State.y;
  if (!Inside(s, mx, my, kMapX1, kMapY1, kMapX2, kMapY2)) {
    // Leaving the map area ends both gestures, so coming back with a button down starts afresh
    // instead of jumping by the distance moved outside.
    c.dragging = c.held = 0;
    return;
  }
  if (o.click & kOverlayRightHeld) {
    // The first frame of a right-button drag only records the position, as lastX and lastY are not
    // yet its own.
    if (c.dragging) {
      int32_t ax = c.lastX, ay = c.lastY, bx = mx, by = my;
      mapview_ScreenToWorld(s, &ax, &ay);
      mapview_ScreenToWorld(s, &bx, &by);
      // The pan changes by the old world point minus the new one, so the map follows the pointer:
      // from world x 500 to 560 the pan falls by 60. The sum is made in 64 bits and clamped before
      // it is narrowed.
      c.panX = static_cast<int32_t>(std::clamp<int64_t>(int64_t{c.panX} + ax - bx, -kCmapPanLimit, kCmapPanLimit));
      c.panY = static_cast<int32_t>(std::clamp<int64_t>(int64_t{c.panY} + ay - by, -kCmapPanLimit, kCmapPanLimit));
    }
    c.dragging = 1;
    c.cursor = 1;
  } else {
    c.dragging = 0;
    c.cursor = 2;
  }
  if (o.click & kOverlayLeftClick) {
    // A click on the map leaves the send-to mode. The list lies to the right of the map area, so
    // clicks on its rows do not come through here.
    c.sendTo = 0;
    ovl_ClearScrollBars();
    int32_t wx = mx, wy = my;
    mapview_ScreenToWorld(s, &wx, &wy);
    if (c.options.placing) {
      // One press places one waypoint, however long the button stays down, and then the tool
      // switches itself off.
      if (!c.held) {
        DCB* waypoint = cmap_AddWaypoint(wx, wy, "WP", Local());
        // Selected before the name is asked, as NameWaypoint names the selection. If no waypoint
        // was stored, the selection becomes null and the typed name is dropped.
        cmap_Select(waypoint);
        AskWaypointName();
        c.options.placing = 0;
        // The option was changed without its button, so the button's own copy of the state has to
        // be cleared here.
        for (OverlayHotspot& h : ovl_State.hotspots)
          if (h.inUse && h.group == kGroupPage && h.click == ToggleOption && h.user == kOptionPlacing) h.state = 0;
      }
    } else if (!c.held) {
      DCB* picked = mapview_PickNearest(mx, my);
      cmap_Select(picked);
      // Anything picked is selected, but persons, buildings and vehicles of other item types stay
      // where they are.
      c.dragged = Movable(picked) ? picked : nullptr;
    } else if (c.dragged) {
      int32_t lx = c.lastX, ly = c.lastY;
      mapview_ScreenToWorld(s, &lx, &ly);
      // The object moves by the pointer's step, not to the pointer, so it keeps its offset from
      // it: a step from world x 1000 to 1040 adds 40.
      c.dragged->x += wx - lx;
      c.dragged->y += wy - ly;
    }
    // Recorded after use, so the next frame measures from here. Both gestures share these fields,
    // and the last line of the routine does the same for the right button.
    c.lastX = mx, c.lastY = my;
    c.held = 1;
  } else {
    c.held = 0;
    c.dragged = nullptr;
  }
  if (c.options.placing) c.cursor = 3;
  if (o.click & kOverlayRightHeld) c.lastX = mx, c.lastY = my;
}

void cmap_MapDraw(VirtualScreen* s) {
  CmapState& c = cmap_State;
  const CmapOptions& o = c.options;
  cmap_SetHighlight(c.selection);
  const DCB* me = Local();
  MapViewRequest r{};
  r.screen = s;
  // The view follows the local person and the pan is an offset from it, so centring only has to
  // zero the pan. Without a person the offset counts from the world's origin.
  r.centreX = static_cast<int32_t>(int64_t{me ? me->x : 0} + c.panX);
  r.centreY = static_cast<int32_t>(int64_t{me ? me->y : 0} + c.panY);
  r.zoom = player_MapZoom();
  r.x1 = kMapX1, r.y1 = kMapY1, r.x2 = kMapX2, r.y2 = kMapY2;
  r.grid = o.gridlines;
  r.largeIcons = 1;
  r.show = kMapShowTaken | kMapBlinkHighlight | kMapOutline | kMapShowFlags | (o.vehicles ? kMapShowVehicles : 0) |
           (o.buildings ? kMapShowBuildings : 0) | (o.waypoints ? kMapShowMarkers : 0) |
           (o.people ? kMapShowPersons : 0) | (o.names ? kMapShowNames : 0) | (o.contours ? kMapContours : 0);
  mapview_Draw(r);
  // The buttons stay from frame to frame and are made only when the page has none, as after
  // EnterTab or cmap_Reset. For this test to hold, a new hotspot must start out in kGroupPage.
  if (ovl_CountGroup(kGroupPage) == 0) {
    struct Toggle {
      const char* key;
      int32_t x, y, option;
    };
    static const Toggle toggles[] = {{"CMAP_BTN_GRIDLINES", 48, 668, 0}, {"CMAP_BTN_NAMES", 48, 700, 1},
                                     {"CMAP_BTN_PEOPLE", 208, 668, 2},   {"CMAP_BTN_WAYPOINTS", 208, 700, 3},
                                     {"CMAP_BTN_VEHICLES", 368, 668, 4}, {"CMAP_BTN_BUILDINGS", 368, 700, 5}};
    for (const Toggle& t : toggles)
      if (OverlayHotspot* h = ovl_AddHotspotAt(s, cmap_Text(t.key), t.x, t.y, ToggleOption)) {
        h->flags |= kHotCentred | kHotToggle;
        ovl_SetSizeAt(h, s, 152, 0);
        h->user = t.option;
        // Shows the option's present value, as options outlast the buttons. Indices 0 to 5 are
        // within OptionOf's range, so no null test is needed, unlike for the picture buttons
        // below.
        h->state = *OptionOf(t.option);
      }
    struct Picture {
      const char* label;
      int32_t x, y;
      OverlayImage* image;
      OverlayClick click;
      int32_t option;
    };
    OverlayPictures& p = ovl_Pictures;
    const Picture pictures[] = {{"W", 528, 668, &p.way, ToggleOption, kOptionPlacing},
                                {"D", 528, 700, &p.depth, ToggleOption, kOptionElevation},
                                {"><", 568, 668, &p.centre, Centre, -1},
                                {"{{{", 568, 700, &p.contour, ToggleOption, kOptionContours}};
    for (const Picture& b : pictures)
      if (OverlayHotspot* h = ovl_AddHotspotAt(s, b.label, b.x, b.y, b.click)) {
        ovl_SetImage(h, b.image);
        // Assigned, not added as for the text buttons, so the flags a new hotspot comes with are
        // dropped.
        h->flags = kHotImage | kHotNoFrame;
        ovl_SetSize(h, 16, 16);
        h->user = b.option;
        if (const int32_t* option = OptionOf(b.option)) h->state = *option;
      }
    const struct {
      const char* label;
      int32_t y;
      OverlayClick click;
    } zooms[] = {{"+", 668, ZoomIn}, {"-", 700, ZoomOut}};
    for (const auto& z : zooms)
      if (OverlayHotspot* h = ovl_AddHotspotAt(s, z.label, 608, z.y, z.click)) {
        h->flags |= kHotCentred;
        ovl_SetSizeAt(h, s, 32, 0);
      }
  }
  ovl_DrawHotspots(s);
  ovl_DrawScrollBars(s);
  if (c.sendTo)
    cmap_DrawSendToList(s, 1);
  else
    cmap_DrawInfo(s, c.selection, 684, 200);
}

// --- Lists, the send-to list, the command column and descriptions.

int cmap_BuildObjectList(const CmapListFilter& f) {
  const DCB* me = Local();
  int filled = 0, skipped = 0;
  int32_t y = f.y;
  for (DCB& d : world_Used(kOrganics)) {
    if (filled >= kCmapRows) break;
    if (!d.itemIndex || !d.ai || (d.flags & kDcbOutOfWorld)) continue;
    if (f.playersOnly && !(d.flags & kDcbPlayer)) continue;
    // Without a local person there is no team to compare with, and this filter turns everybody
    // away.
    if (f.sameTeam && (!me || d.team != me->team)) continue;
    if (&d == me && !f.includeLocal) continue;
    if (f.voiceOnly && !von_PlayerHasVoice(d.playerSlot)) continue;
    // Counted after the filters, so scrolling goes by listed entries: if 5 persons pass and skip
    // is 3, the last two fill rows 0 and 1.
    if (skipped < f.skip) {
      ++skipped;
      continue;
    }
    CmapObjectRow& row = f.rows[filled++];
    // The name field may be full and without a NUL, hence the bounded length.
    const size_t n = strnlen(d.name, sizeof d.name);
    std::snprintf(row.name, sizeof row.name, "%.*s", static_cast<int>(n), d.name);
    if (!row.name[0]) std::snprintf(row.name, sizeof row.name, "%.31s", cmap_Text("CMAP_ITEM_UNKNOWN"));
    int32_t x1 = f.x, y1 = y, x2 = f.x, y2 = y + f.rowHeight;
    vscreen_VirtualToSurface(f.screen, &x1, &y1);
    vscreen_VirtualToSurface(f.screen, &x2, &y2);
    // The row is as wide as its name plus 2, so a click beside the name does not hit it.
    row.x1 = x1, row.y1 = y1, row.x2 = x1 + 2 + ovl_TextWidth(row.name), row.y2 = y2;
    row.dcb = &d;
    y += f.rowHeight;
  }
  // `rows` must hold kCmapRows entries. The rest are emptied so that no object from an earlier
  // frame stays clickable there.
  for (int k = filled; k < kCmapRows; ++k) {
    CmapObjectRow& row = f.rows[k];
    int32_t x1 = f.x, y1 = y;
    vscreen_VirtualToSurface(f.screen, &x1, &y1);
    row = CmapObjectRow{};
    row.x1 = row.x2 = x1, row.y1 = row.y2 = y1;
    y += f.rowHeight;
  }
  return filled;
}

void cmap_DrawRows(VirtualScreen* s, const CmapObjectRow* rows, int count, int32_t scroll) {
  for (int i = 0; i < count; ++i) {
    const CmapObjectRow& row = rows[i];
    if (!row.dcb) continue;
    const bool selected = row.dcb == cmap_State.selection;
    const uint32_t colour = selected ? kOverlayBright : kOverlayText;
    // The number counts through the whole list, not the visible part: with a scroll of 24 the
    // first row shows 25.
    Shadowed(s, row.x1 - 12, row.y1, util_Format("%ld", static_cast<long>(scroll + i + 1)).c_str(), colour,
             kVScreenAlignRight);
    Shadowed(s, row.x1, row.y1, row.name, colour, kVScreenAlignLeft);
    if (selected) {
      ovl_Text(s, row.x1, row.y1, "[", 0xFF0000, kVScreenAlignRight);
      ovl_Text(s, row.x2, row.y1, "]", 0xFF0000, kVScreenAlignLeft);
    }
  }
}

void cmap_DrawSendToList(VirtualScreen* s, int bars) {
  CmapState& c = cmap_State;
  // Done in every frame, with the button added again at the end. cmap_MapDraw draws its hotspots
  // before calling this, so the button appears from the following frame on.
  ovl_RemoveGroup(kGroupColumn);
  // Bars also outlast the frame, so one is added only while fewer than `bars` exist. It starts at
  // the saved scroll position and writes its changes back there.
  if (ovl_State.barCount < bars) {
    OverlayScrollBar* b = ovl_AddScrollBarAt(s, 944, 216, 616, [] {
      if (ovl_State.currentBar) cmap_State.sendToScroll = ovl_State.currentBar->position;
    });
    ovl_SetScrollRange(b, 0, 64, 24);
    ovl_SetScrollPos(b, c.sendToScroll);
  }
  CmapListFilter f{c.sendToRows, s, 720, 208, 20, c.sendToScroll, 1, 1, 1, 0};
  cmap_BuildObjectList(f);
  for (int i = 0; i < 24; ++i) {
    const CmapObjectRow& row = c.sendToRows[i];
    if (!row.dcb) continue;
    Shadowed(s, row.x1 - 12, row.y1, util_Format("%ld", static_cast<long>(c.sendToScroll + i + 1)).c_str(),
             kOverlayText, kVScreenAlignRight);
    Shadowed(s, row.x1, row.y1, row.name, kOverlayText, kVScreenAlignLeft);
  }
  ColumnButton(s, "CMAP_BTN_SENDTOALL", 696, SendToAll);
}

void cmap_BuildCommandColumn(VirtualScreen* s, DCB* d) {
  // The VON tab has no command column, and nothing selected means no commands.
  if (cmap_State.tab == 1 || !d) return;
  const DCB* me = Local();
  // Built from the bottom up in steps of 32, so the first button added is the lowest. A waypoint
  // owned by someone else in a network game gets send-to at 696, then 664, 632, 600 and set-way at
  // 568.
  int32_t y = 696;
  auto add = [&](const char* key, OverlayClick click) {
    ColumnButton(s, key, y, click);
    y -= 32;
  };
  const int32_t id = ItemId(d);
  if (IsPerson(d)) {
    if (d->flags & kDcbPlayer) {
      add("CMAP_BTN_BOZO", nullptr);
      if (von_PlayerHasVoice(d->playerSlot)) add("CMAP_BTN_SETVOICE", SetVoice);
    }
    if (me && d->team == me->team) add("CMAP_BTN_SETWAY", SetWay);
  } else if (ItemType(d) == 7 || id == 6005) {
    add("CMAP_BTN_SETWAY", SetWay);
  } else if (id == 6089) {
    if (game_Setup.networkGame) add("CMAP_BTN_SENDTO", SendTo);
    add("CMAP_BTN_DELETE", DeleteWaypoint);
    add("CMAP_BTN_RENAME", RenameWaypoint);
    if (OwnerOf(d) != me) add("CMAP_BTN_MAKEPERM", MakePermanent);
    add("CMAP_BTN_SETWAY", SetWay);
  } else if (id == 4035 || id == 4036) {
    add("CMAP_BTN_SETWAY", SetWay);
  }
}

void cmap_DrawInfo(VirtualScreen* s, DCB* d, int32_t x, int32_t y) {
  // A selected slot that has since been emptied draws nothing.
  if (!d || !d->itemIndex) return;
  const DCB* me = Local();
  const std::string name(d->name, strnlen(d->name, sizeof d->name));
  // Both helpers move `y` on by 24, so the order of the calls is the order on the screen and a
  // skipped entry leaves no gap.
  auto heading = [&](const char* text) {
    Line(s, x + 20, y, text);
    y += 24;
  };
  auto value = [&](const char* text) {
    Line(s, x + 40, y, text);
    y += 24;
  };
  const int32_t id = ItemId(d), type = ItemType(d);
  if (IsPerson(d)) {
    heading(cmap_Text("CMAP_HEADING_SELECTED"));
    value(name.c_str());
    value(TeamText(d->team));
    // For persons of other teams the description ends with name and team; place, plan and weapons
    // are for one's own side.
    if (me && d->team == me->team) {
      value(map_GridReference(d->x, d->y));
      heading(cmap_Text("CMAP_HEADING_PLAN"));
      const char* plan = d->ai ? d->ai->planText : "";
      // At most 32 characters of the plan are shown. The temporary string lives until `value`
      // returns, so its pointer is still good while the text is drawn.
      value(d->ai && strnlen(plan, sizeof d->ai->planText) ? std::string(plan, strnlen(plan, 32)).c_str()
                                                            : cmap_Text("CMAP_PLANNONE"));
      heading(cmap_Text("CMAP_HEADING_WEAPONS"));
      if (d->ai)
        for (uint8_t record : d->ai->loadout)
          if (const WeaponDetail* w = record ? weapon_Detail(record) : nullptr) value(w->name);
    }
  } else if (type == 7 || id == 6005 || id == 6089) {
    heading(cmap_Text("CMAP_ITEM_WAYPOINT"));
    value(name.c_str());
    value(map_GridReference(d->x, d->y));
    if (id == 6089) {
      const DCB* owner = OwnerOf(d);
      // One's own waypoints show no owner; one without an owner is shown as unknown.
      if (owner != me) {
        heading(cmap_Text("CMAP_HEADING_OWNER"));
        value(owner ? std::string(owner->name, strnlen(owner->name, sizeof owner->name)).c_str()
                    : cmap_Text("CMAP_ITEM_UNKNOWN"));
      }
    }
  } else if (type == 5 || type == 1) {
    heading(cmap_Text(type == 5 ? "CMAP_ITEM_BUILDING" : "CMAP_ITEM_VEHICLE"));
    value(name.c_str());
    value(map_GridReference(d->x, d->y));
  }
}

}  // namespace ks2
