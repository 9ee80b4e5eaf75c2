// The command map: the in-mission full-screen interface drawn instead of
// the 3D view while the map screen is open. A tab bar over six pages: the
// top-down map with selectable objects and waypoints (Map), voice chat
// (VON), per-player receive options (Players), the local side's plans and
// orders (Team), weapon requests (Weapons) and the briefing with the
// server's settings (Mission). Built with the overlay toolkit (overlay.h)
// and the map view (mapview.h); what the player does here reaches the other
// players as client messages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ks2 {

struct VirtualScreen;
struct DCB;
struct ServerSettings;

struct CommandMapTab {
  char name[32];
  int32_t x1, y1, x2, y2;  // the label's rectangle, surface pixels
  void (*enter)();
  void (*draw)(VirtualScreen* screen);
  void (*leave)();
  void (*update)(VirtualScreen* screen);
  int32_t flags;
};
inline constexpr int32_t kTabNetworkOnly = 1, kTabSingleOnly = 2, kTabKeepColumn = 4;
inline constexpr int kCmapTabs = 6;
// The six pages and an empty row that ends the table.
extern CommandMapTab cmap_Tabs[kCmapTabs + 1];

struct CmapObjectRow {
  char name[32];
  int32_t x1, y1, x2, y2;  // surface pixels
  DCB* dcb;
};
inline constexpr int kCmapRows = 32;

struct CmapOptions {
  int32_t gridlines, names, people, waypoints, vehicles, buildings, contours, placing;
};

struct CmapState {
  int32_t tab;  // -1 none
  DCB* selection;
  CmapOptions options;
  int32_t panX, panY;  // 16.16, each within +-1024 units
  int32_t dragging;    // the map follows the right button
  int32_t held;        // the left button was down last frame
  int32_t lastX, lastY;
  DCB* dragged;
  int32_t sendTo;
  int32_t playerScroll, teamScroll, sendToScroll, briefingScroll, settingsScroll;
  int32_t playerRows;
  int32_t cursor;  // 0 arrow, 1 hand, 2 cross, 3 waypoint
  CmapObjectRow players[kCmapRows];
  CmapObjectRow sendToRows[kCmapRows];
};
extern CmapState cmap_State;

inline constexpr int32_t kCmapPanLimit = 0x4000000;

// Hotspot groups.
inline constexpr int32_t kGroupPage = 0, kGroupWeapons = 1, kGroupColumn = 2, kGroupPlan = 3;

struct CmapListFilter {
  CmapObjectRow* rows;
  VirtualScreen* screen;
  int32_t x, y;  // virtual
  int32_t rowHeight;
  int32_t skip;
  int playersOnly, sameTeam, includeLocal, voiceOnly;
};

// Start-up: pictures, cursors, textures, labels and the map option defaults.
void cmap_Init();
// Mission start.
void cmap_Reset();
// One frame of the command map into the mission screen (not presented).
void cmap_Draw();
void cmap_DrawOn(VirtualScreen* screen);
void cmap_NoteClick(int kind);
void cmap_SelectTab(int index);
void cmap_RestartTab();
int cmap_IsVoiceTab();
void cmap_OpenVoiceTab();
void cmap_Select(DCB* object);
// What the client session asks of the command map.
int cmap_VoiceTabOpen();
int cmap_IsSelected(DCB* object);
void cmap_MarkSendTo(DCB* object);

int cmap_BuildObjectList(const CmapListFilter& filter);
void cmap_DrawRows(VirtualScreen* screen, const CmapObjectRow* rows, int count, int32_t scroll);
void cmap_DrawSendToList(VirtualScreen* screen, int bars);
void cmap_BuildCommandColumn(VirtualScreen* screen, DCB* object);
void cmap_DrawInfo(VirtualScreen* screen, DCB* object, int32_t x, int32_t y);
// A "Cmap" text of the game string table.
const char* cmap_Text(const char* key);
// The organic-table index of a person, -1 for anything else.
int32_t cmap_OrganicIndex(const DCB* object);

// The map page's routines.
void cmap_MapEnter();
void cmap_MapDraw(VirtualScreen* screen);
void cmap_MapUpdate(VirtualScreen* screen);

// The pages (cmap_pages.cpp).
struct CmapPages {
  char roles[5][32];
  char sides[5][32];
  int32_t role, side;
  char replay[3][32];
  char yes[32], no[32];
  int32_t shown[5], requested[5];  // weapon detail records in the behaviour record's slot order; 0 empty
  char settings[2048];
};
extern CmapPages cmap_Pages;
inline constexpr int32_t kCmapSlotMasks[5] = {8, 16, 48, 4, 64};

void cmap_LoadPageLabels();
void cmap_VoiceDraw(VirtualScreen* screen);
void cmap_PlayersDraw(VirtualScreen* screen);
void cmap_TeamDraw(VirtualScreen* screen);
void cmap_WeaponsEnter();
void cmap_WeaponsDraw(VirtualScreen* screen);
void cmap_MissionEnter();
void cmap_MissionDraw(VirtualScreen* screen);
// The plan text of the stored role and side.
void cmap_PlanText(char* out, size_t size);
// The next (step 1) or previous (-1) weapon of a slot's classes, or the
// value itself after a full turn without one.
int32_t cmap_StepWeapon(int32_t value, int slot, int step);
// The settings page of a game type from the server's settings, written at
// `out` (never past `end`, always terminated); the end of the text.
char* cmap_SettingsPage(int32_t gameType, const ServerSettings& info, char* out, char* end);

// How a waypoint is made for the local player (the local player's waypoint
// list); tests put their own in place.
extern DCB* (*cmap_AddWaypoint)(int32_t x, int32_t y, const char* name, DCB* sender);

}  // namespace ks2
