// The command map's five pages besides the map: VON, Players, Team,
// Weapons and Mission.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/menus/menures.h"
#include "shooter/net/client.h"
#include "shooter/net/messages.h"
#include "shooter/net/voice.h"
#include "shooter/render/cmap.h"
#include "shooter/render/hud.h"
#include "shooter/render/overlay.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/texttool.h"
#include "shooter/system/util.h"
#include "shooter/world/game.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {

// Zero-filled at start-up, so role and side begin as "no choice". The labels come from
// cmap_LoadPageLabels, the weapon slots from cmap_WeaponsEnter and the settings text from
// cmap_MissionEnter. The draw routines only read them, while the click handlers change role, side
// and the requested weapons.
CmapPages cmap_Pages{};

namespace {

DCB* Local() { return player_GetLocalDcb(); }

// Taking the array by reference keeps its size known. At most 31 characters and the terminator are
// stored, and a null text gives an empty label.
void CopyLabel(char (&out)[32], const char* text) { std::snprintf(out, sizeof out, "%.31s", text ? text : ""); }

// Takes virtual coordinates and converts its own copies, unlike Shadowed, which expects surface
// pixels such as a row's x1 and y1.
void Heading(VirtualScreen* s, int32_t x, int32_t y, const char* text, bool centred = false) {
  vscreen_VirtualToSurface(s, &x, &y);
  ovl_Text(s, x, y, text, kOverlayText, centred ? kVScreenAlignCentre : kVScreenAlignLeft);
}

// The copy in colour 0, one pixel right and down, has to go first so that the coloured text lies
// over it.
void Shadowed(VirtualScreen* s, int32_t x, int32_t y, const char* text, uint32_t colour) {
  ovl_Text(s, x + 1, y + 1, text, 0, kVScreenAlignLeft);
  ovl_Text(s, x, y, text, colour, kVScreenAlignLeft);
}

// A 16 x 16 picture button of the page (group 0) for list row `row`.
OverlayHotspot* RowButton(VirtualScreen* s, const char* label, int32_t x, int32_t y, OverlayImage* image,
                          OverlayClick click, int32_t row, int32_t state) {
  // A null return means that no hotspot was made, so a caller that touches the result must test
  // it, as cmap_VoiceDraw does.
  OverlayHotspot* h = ovl_AddHotspot(s, label, x, y, click);
  if (!h) return h;
  ovl_SetImage(h, image);
  // Assigned rather than or-ed, so flags set when the hotspot was added are dropped. The label
  // flag is given only for a text that is not empty.
  h->flags = kHotImage | kHotNoFrame | (label && label[0] ? kHotLabel : 0);
  ovl_SetSize(h, 16, 16);
  // The row index, not the object, is stored; RowObject turns it back into an object when the
  // button is clicked.
  h->user = row;
  h->state = state;
  return h;
}

// Resolves the current hotspot to the object its row holds at the time of the click. The range
// test keeps the index inside the kCmapRows entries, and the result is null for no hotspot, an
// outside index or an empty row.
DCB* RowObject() {
  const OverlayHotspot* h = ovl_State.current;
  if (!h || h->user < 0 || h->user >= kCmapRows) return nullptr;
  return cmap_State.players[h->user].dcb;
}

// Keeps the position outside the bar, so that the next frame's list starts there and a newly made
// bar can be set back to it.
void StorePlayerScroll() {
  if (ovl_State.currentBar) cmap_State.playerScroll = ovl_State.currentBar->position;
}
void StoreTeamScroll() {
  if (ovl_State.currentBar) cmap_State.teamScroll = ovl_State.currentBar->position;
}

// The player list of the VON and Players pages with its scroll bar.
void PlayerList(VirtualScreen* s) {
  CmapState& c = cmap_State;
  // The row buttons are remade each frame because the rows may have changed or scrolled. Callers
  // must therefore add their buttons after PlayerList, or they would be removed here.
  ovl_RemoveGroup(kGroupPage);
  // The bar is made only when there is none, so it lives on across frames; a new one takes up the
  // saved position.
  if (ovl_State.barCount == 0) {
    OverlayScrollBar* b = ovl_AddScrollBarAt(s, 608, 216, 672, StorePlayerScroll);
    ovl_SetScrollRange(b, 0, 64, 16);
    ovl_SetScrollPos(b, c.playerScroll);
  }
  // Lists players of either side, the local one included, skipping as many entries as the bar is
  // scrolled. Sixteen rows of 28 from y 240 end at 688.
  CmapListFilter f{c.players, s, 80, 240, 28, c.playerScroll, 1, 0, 1, 0};
  c.playerRows = cmap_BuildObjectList(f);
  Heading(s, 80, 204, cmap_Text("CMAP_HEADING_NAME"));
  cmap_DrawRows(s, c.players, std::min(c.playerRows, 16), c.playerScroll);
}

// The send-to list or the description, then the page's buttons and bars.
void PageEnd(VirtualScreen* s, int bars) {
  // The right-hand area shows one or the other, never both. Hotspots and bars are drawn last, over
  // the rows and texts already there.
  if (cmap_State.sendTo)
    cmap_DrawSendToList(s, bars);
  else
    cmap_DrawInfo(s, cmap_State.selection, 684, 200);
  ovl_DrawHotspots(s);
  ovl_DrawScrollBars(s);
}

// Makes the row's player the voice recipient and also the map selection. A non-zero repeat does
// nothing, here as in the other click handlers, so one click acts once.
void Recipient(int32_t repeat) {
  DCB* d = RowObject();
  if (repeat || !d) return;
  von_SelectPlayer(d->playerSlot);
  cmap_Select(d);
}
// Toggles by sending the opposite of the present mute state, so a repeated call would undo the
// first.
void Mute(int32_t repeat) {
  DCB* d = RowObject();
  if (repeat || !d) return;
  von_MutePlayer(d->playerSlot, !von_IsMuted(d->playerSlot));
}
// Option 2 is the same bit that cmap_PlayersDraw tests for waypoints in receiveOptions;
// ReceiveChat uses bit 1.
void ReceiveWaypoints(int32_t repeat) {
  DCB* d = RowObject();
  if (!repeat && d) com_SendReceiveToggle(cmap_OrganicIndex(d), 2);
}
void ReceiveChat(int32_t repeat) {
  DCB* d = RowObject();
  if (!repeat && d) com_SendReceiveToggle(cmap_OrganicIndex(d), 1);
}

// The hotspot's user value carries both kinds of choice: bit 16 marks a side, and the low bits are
// the index. So 18 sets side 2 and 3 sets role 3. The other half keeps its value, and the combined
// text is sent after each pick.
void ChoosePlan(int32_t repeat) {
  const OverlayHotspot* h = ovl_State.current;
  if (repeat || !h) return;
  if (h->user & 16)
    cmap_Pages.side = h->user & 15;
  else
    cmap_Pages.role = h->user;
  char text[64];
  cmap_PlanText(text, sizeof text);
  com_SendPlanText(text);
}

void GiveOrder(int32_t repeat) {
  const OverlayHotspot* h = ovl_State.current;
  if (!repeat && h && cmap_State.selection) ai_SetTeamOrder(cmap_State.selection, h->user);
}

// The low three bits of the user value are the slot and bit 8 means forward. So 10 steps slot 2 to
// the next weapon and 2 steps it to the previous one. Slots 5 to 7 are refused because requested
// has five entries. Only the local choice changes; RequestWeapons sends it.
void StepArrow(int32_t repeat) {
  const OverlayHotspot* h = ovl_State.current;
  if (repeat || !h) return;
  const int slot = h->user & 7;
  if (slot > 4) return;
  int32_t& value = cmap_Pages.requested[slot];
  value = cmap_StepWeapon(value, slot, (h->user & 8) ? 1 : -1);
}

void RequestWeapons(int32_t repeat) {
  if (repeat) return;
  uint8_t choices[5];
  // The requested records are in the behaviour record's slot order, so they are rearranged into
  // choice order before being sent.
  LoadoutToChoiceOrder(cmap_Pages.requested, choices);
  com_SendLoadout(choices);
}

// Record 0 is an empty slot and gives null, which callers use to leave out the name and icon.
const WeaponDetail* Weapon(int32_t record) { return record ? weapon_Detail(record) : nullptr; }

// The primary weapon and the plan of a team row.
std::string PlanOf(const DCB& d) {
  if (!d.ai) return cmap_Text("CMAP_PLANNONE");
  std::string plan;
  if (d.flags & kDcbPlayer) {
    // A player's plan is the text they sent. Its length is bounded by the array, so a plan that
    // fills it without a terminator is still read correctly.
    plan.assign(d.ai->planText, strnlen(d.ai->planText, sizeof d.ai->planText));
  } else {
    static const char* const keys[4] = {"S_NONE", "S_HPHF", "S_HPCM", "S_HP"};
    // Orders outside 1 to 3 fall back to 0, the S_NONE text, which keeps the index inside the four
    // keys.
    const int order = d.ai->teamOrder >= 1 && d.ai->teamOrder <= 3 ? d.ai->teamOrder : 0;
    plan = texttool_GetGameString("TeamOrders", keys[order]);
  }
  return plan.empty() ? cmap_Text("CMAP_PLANNONE") : plan;
}

// Appends a printf line; nothing is written past `end`.
void Append(char*& out, char* end, const char* format, ...) {
  // `out` is left on the terminator, so the next call continues the same text.
  if (out >= end) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(out, static_cast<size_t>(end - out), format, args);
  va_end(args);
  // vsnprintf returns the length the whole line needed, not what was stored. With 10 bytes left
  // and a 25-character line, 9 characters fit and `out` moves by 9, onto the terminator. Later
  // calls then have one byte and add nothing. A negative result leaves `out` where it was.
  if (n > 0) out += std::min<ptrdiff_t>(n, end - out - 1);
}

}  // namespace

void cmap_LoadPageLabels() {
  // Entry 0 of both lists is the "-" button that stands for no choice. This must run before the
  // pages are drawn, since they take their labels from here.
  CmapPages& p = cmap_Pages;
  CopyLabel(p.roles[0], "-");
  CopyLabel(p.sides[0], "-");
  for (int k = 1; k <= 4; ++k) {
    // Roles and sides share one key series, with the sides ten higher: k = 3 reads CMAP_PLAN003
    // for the role and CMAP_PLAN013 for the side.
    CopyLabel(p.roles[k], cmap_Text(util_Format("CMAP_PLAN%03i", k).c_str()));
    CopyLabel(p.sides[k], cmap_Text(util_Format("CMAP_PLAN%03i", 10 + k).c_str()));
  }
  for (int k = 0; k < 3; ++k) CopyLabel(p.replay[k], cmap_Text(util_Format("CMAP_REPLAY%03i", k).c_str()));
  CopyLabel(p.yes, cmap_Text("CMAP_YESNO000"));
  CopyLabel(p.no, cmap_Text("CMAP_YESNO001"));
}

void cmap_PlanText(char* out, size_t size) {
  const CmapPages& p = cmap_Pages;
  // Index 0 counts as not chosen, so its "-" never reaches the text. Role 2 with side 3 gives both
  // labels joined by a comma, role 0 with side 3 only the side, and two zeros the "no plan" text.
  const int role = std::clamp(p.role, 0, 4), side = std::clamp(p.side, 0, 4);
  if (role && side)
    std::snprintf(out, size, "%s, %s", p.roles[role], p.sides[side]);
  else if (role || side)
    std::snprintf(out, size, "%s", role ? p.roles[role] : p.sides[side]);
  else
    std::snprintf(out, size, "%s", cmap_Text("CMAP_PLANNONE"));
}

int32_t cmap_StepWeapon(int32_t value, int slot, int step) {
  if (slot < 0 || slot > 4) return value;
  int32_t v = value;
  // One full turn at most, so the search ends even when no weapon fits the slot.
  for (int n = 0; n < kWeaponDetailCount; ++n) {
    // The remainder of a negative number is negative in C++, hence the added count and second
    // remainder: stepping back from 0 gives -1, then count - 1, the last record.
    v = ((v + step) % kWeaponDetailCount + kWeaponDetailCount) % kWeaponDetailCount;
    const int32_t category = weapon_Details[v].category;
    // Each mask has one bit per accepted category. Slot 2's mask 48 has bits 4 and 5 set, so it
    // takes categories 4 and 5, while slot 0's mask 8 takes only 3. The range test keeps the shift
    // count valid.
    if (category > 0 && category < 31 && (kCmapSlotMasks[slot] >> category & 1)) return v;
  }
  return value;
}

// --- VON.

void cmap_VoiceDraw(VirtualScreen* s) {
  const CmapState& c = cmap_State;
  PlayerList(s);
  Heading(s, 260, 196, "Voice Chat", true);
  Heading(s, 260, 212, "Recipient", true);
  Heading(s, 360, 196, "Player", true);
  Heading(s, 360, 212, "Muted", true);
  Heading(s, 460, 196, "Player", true);
  Heading(s, 460, 212, "Listening", true);
  const DCB* me = Local();
  OverlayPictures& p = ovl_Pictures;
  for (int i = 0; i < std::min(c.playerRows, 16); ++i) {
    const CmapObjectRow& row = c.players[i];
    // No buttons for the local player or for players without voice; their names still stand in the
    // list.
    if (!row.dcb || row.dcb == me || !von_PlayerHasVoice(row.dcb->playerSlot)) continue;
    const int32_t slot = row.dcb->playerSlot, y = row.y1 - 2;
    // The row is already in surface pixels, so the virtual distance is scaled to the surface
    // width: 180 stays 180 at width 1024 and becomes 112 at 640.
    RowButton(s, "", row.x1 + s->width * 180 / 1024, y, &p.talk, Recipient, i, von_IsSelected(slot) ? 1 : 0);
    RowButton(s, "", row.x1 + s->width * 280 / 1024, y, &p.mute, Mute, i, von_IsMuted(slot) ? 0 : 1);
    // This one only shows whether the player can be reached: it has no click handler and is marked
    // inert.
    if (OverlayHotspot* h =
            RowButton(s, "", row.x1 + s->width * 380 / 1024, y, &p.listen, nullptr, i, von_CanReach(slot) ? 1 : 0))
      h->flags |= kHotInert;
  }
  PageEnd(s, 2);
}

// --- Players.

void cmap_PlayersDraw(VirtualScreen* s) {
  const CmapState& c = cmap_State;
  PlayerList(s);
  Heading(s, 280, 196, "Receive", true);
  Heading(s, 280, 212, "Waypoints", true);
  Heading(s, 400, 196, "Mute", true);
  Heading(s, 400, 212, "Text Chat", true);
  const DCB* me = Local();
  OverlayPictures& p = ovl_Pictures;
  for (int i = 0; i < std::min(c.playerRows, 16); ++i) {
    const CmapObjectRow& row = c.players[i];
    if (!row.dcb || row.dcb == me) continue;
    const int32_t organic = cmap_OrganicIndex(row.dcb);
    // An object with no organic index has no entry in receiveOptions, so both of its options are
    // shown as off.
    const uint8_t bits = organic >= 0 ? com_State.receiveOptions[organic] : 0;
    const int32_t y = row.y1 - 2;
    // The state is 0 when the waypoint bit is set, the reverse of the chat button below, which
    // uses 1 for a set bit.
    RowButton(s, (bits & 2) ? "Recv" : "No Recv", row.x1 + s->width * 200 / 1024, y, &p.way2, ReceiveWaypoints, i,
              (bits & 2) ? 0 : 1);
    RowButton(s, (bits & 1) ? "Recv" : "No Recv", row.x1 + s->width * 320 / 1024, y, &p.check, ReceiveChat, i,
              (bits & 1) ? 1 : 0);
  }
  PageEnd(s, 2);
}

// --- Team.

void cmap_TeamDraw(VirtualScreen* s) {
  CmapState& c = cmap_State;
  ovl_RemoveGroup(kGroupPage);
  if (ovl_State.barCount == 0) {
    OverlayScrollBar* b = ovl_AddScrollBarAt(s, 608, 216, 616, StoreTeamScroll);
    ovl_SetScrollRange(b, 0, 64, 14);
    ovl_SetScrollPos(b, c.teamScroll);
  }
  // Unlike the player list, this takes only the local side and is not limited to players, so
  // computer-controlled team-mates can be given orders.
  CmapListFilter f{c.players, s, 80, 240, 28, c.teamScroll, 0, 1, 1, 0};
  c.playerRows = cmap_BuildObjectList(f);
  Heading(s, 80, 204, cmap_Text("CMAP_HEADING_NAME"));
  Heading(s, 288, 204, cmap_Text("CMAP_HEADING_WEAPON"), true);
  Heading(s, 464, 204, cmap_Text("CMAP_HEADING_PLAN"), true);
  // Fourteen rows of 28 from y 240 end at 632, just above the plan or order heading at 640.
  const int shown = std::min(c.playerRows, 14);
  cmap_DrawRows(s, c.players, shown, c.teamScroll);
  bool listed = false;
  for (int i = 0; i < shown; ++i) {
    const CmapObjectRow& row = c.players[i];
    if (!row.dcb) continue;
    // Notes whether the selection is among the rows walked here; the order buttons below are added
    // only then.
    listed |= row.dcb == c.selection;
    const uint32_t colour = row.dcb == c.selection ? kOverlayBright : kOverlayText;
    if (const WeaponDetail* w = row.dcb->ai ? Weapon(row.dcb->ai->loadout[0]) : nullptr)
      Shadowed(s, row.x1 + s->width * 208 / 1024, row.y1, w->name, colour);
    Shadowed(s, row.x1 + s->width * 384 / 1024, row.y1, PlanOf(*row.dcb).c_str(), colour);
  }
  const DCB* me = Local();
  if (c.selection && c.selection == me) {
    Heading(s, 80, 640, cmap_Text("CMAP_SETPLAN"));
    // The buttons are kept across frames and made only while the group is empty. The order buttons
    // use the same group, so it has to be emptied before one set can replace the other.
    if (ovl_CountGroup(kGroupPlan) == 0) {
      // The first column is the 32-wide "-" button; the others are 124 wide and 136 apart, which
      // leaves gaps of 12 throughout.
      const int32_t xs[5] = {56, 100, 236, 372, 508};
      for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 5; ++k) {
          const char* label = row ? cmap_Pages.sides[k] : cmap_Pages.roles[k];
          if (OverlayHotspot* h = ovl_AddHotspotAt(s, label, xs[k], row ? 696 : 664, ChoosePlan)) {
            h->flags |= kHotCentred;
            ovl_SetSizeAt(h, s, k ? 124 : 32, 0);
            h->group = kGroupPlan;
            h->user = row ? 16 + k : k;
          }
        }
    }
  } else if (c.selection && listed) {
    Heading(s, 80, 640, cmap_Text("CMAP_SETTEAMMATE"));
    if (ovl_CountGroup(kGroupPlan) == 0) {
      // The order number travels in the hotspot's user value to GiveOrder and matches the key
      // order in PlanOf, so the two tables must change together.
      const struct {
        const char* key;
        int32_t x, y, order;
      } orders[] = {{"CMAP_BTN_NOORDER", 56, 664, 0},
                    {"CMAP_BTN_HPHF", 344, 664, 1},
                    {"CMAP_BTN_HPCM", 56, 696, 2},
                    {"CMAP_BTN_HP", 344, 696, 3}};
      for (const auto& o : orders)
        if (OverlayHotspot* h = ovl_AddHotspotAt(s, cmap_Text(o.key), o.x, o.y, GiveOrder)) {
          ovl_SetSizeAt(h, s, 280, 0);
          h->group = kGroupPlan;
          h->user = o.order;
        }
    }
  }
  PageEnd(s, 2);
}

// --- Weapons.

void cmap_WeaponsEnter() {
  // Both sets start from the loadout held on entry, or empty without a local player or its
  // behaviour record. The arrows then change only the requested set, so the shown one stays as it
  // was on entry.
  const DCB* me = Local();
  for (int k = 0; k < 5; ++k) {
    const int32_t value = me && me->ai ? static_cast<int8_t>(me->ai->loadout[k]) : 0;
    cmap_Pages.shown[k] = cmap_Pages.requested[k] = value;
  }
}

void cmap_WeaponsDraw(VirtualScreen* s) {
  static const char* const labels[5] = {"CMAP_WEAPON_PRIMARY", "CMAP_WEAPON_SECONDARY1", "CMAP_WEAPON_SECONDARY2",
                                        "CMAP_WEAPON_SIDEARM", "CMAP_WEAPON_GRENADE"};
  const CmapPages& p = cmap_Pages;
  const DCB* me = Local();
  // Requests are open while the start delay still runs, or whenever the local player's object has
  // this flag.
  const bool allowed = (me && (me->flags & 0x1000000)) || com_GetStartDelay() > 0;
  ovl_RemoveGroup(kGroupPage);
  // Takes virtual coordinates; the 32 is added after conversion and so is in surface pixels.
  auto icon = [&](int32_t x, int32_t y, int32_t record) {
    vscreen_VirtualToSurface(s, &x, &y);
    hud_DrawGunIconOfType(s, x + 32, y, record);
  };
  for (int k = 0; k < 5; ++k) {
    const int32_t y = 212 + 96 * k;
    // The conversion overwrites its arguments. A copy of y is converted, because the icon call
    // still needs the virtual value.
    int32_t x = 64, ty = y;
    vscreen_VirtualToSurface(s, &x, &ty);
    if (const WeaponDetail* w = Weapon(p.shown[k])) {
      ovl_Text(s, x, ty, util_Format("%s: %s", cmap_Text(labels[k]), w->name).c_str(), 0xFFFFFF, kVScreenAlignLeft);
      icon(64, y + 20, p.shown[k]);
    } else {
      ovl_Text(s, x, ty, util_Format("%s:", cmap_Text(labels[k])).c_str(), 0xFFFFFF, kVScreenAlignLeft);
    }
  }
  if (allowed) {
    // Decided once, before the arrows are added. Counting again after the loop would find them and
    // the request button would never be made.
    const bool build = ovl_CountGroup(kGroupWeapons) == 0;
    for (int i = 0; i < 5; ++i) {
      // The requested icon at c - 20 is level with the shown one at y + 20: both are 232 for the
      // first slot and 328 for the second.
      const int32_t c = 252 + 96 * i;
      if (build) {
        OverlayImage* arrows[2] = {&ovl_Pictures.up, &ovl_Pictures.down};
        for (int a = 0; a < 2; ++a)
          if (OverlayHotspot* h = ovl_AddHotspotAt(s, "", a ? 428 : 400, c, StepArrow)) {
            ovl_SetImage(h, arrows[a]);
            h->flags = kHotImage | kHotNoFrame;
            ovl_SetSize(h, arrows[a]->width, arrows[a]->frameHeight);
            h->group = kGroupWeapons;
            h->user = i | (a ? 8 : 0);
          }
      }
      if (const WeaponDetail* w = Weapon(p.requested[i])) {
        icon(400, c - 20, p.requested[i]);
        Heading(s, 464, c - 40, w->name);
      }
    }
    if (build)
      if (OverlayHotspot* h = ovl_AddHotspotAt(s, cmap_Text("CMAP_BTN_REQUESTWEAP"), 336, 696, RequestWeapons)) {
        h->flags |= kHotCentred;
        ovl_SetSizeAt(h, s, 300, 0);
        h->group = kGroupWeapons;
      }
  } else {
    // Takes the arrows and the request button away once requests close; they are built anew if
    // requests open again.
    ovl_RemoveGroup(kGroupWeapons);
  }
  ovl_DrawHotspots(s);
  ovl_DrawScrollBars(s);
}

// --- Mission.

void cmap_MissionEnter() {
  CmapPages& p = cmap_Pages;
  char* out = p.settings;
  char* end = p.settings + sizeof p.settings;
  // The heading leaves `out` at its end, and cmap_SettingsPage carries on from there. The text is
  // made on entry, so later changes to the settings appear only when the page is entered again.
  Append(out, end, "%s\r", cmap_Text("CMAP_SETTINGS"));
  cmap_SettingsPage(game_Setup.gameType, com_State.settings, out, end);
  // cmap_MissionDraw makes its two bars only when it finds none, so bars left by another page must
  // go first.
  ovl_ClearScrollBars();
}

namespace {
void StoreBriefingScroll() {
  if (ovl_State.currentBar) cmap_State.briefingScroll = ovl_State.currentBar->position;
}
void StoreSettingsScroll() {
  if (ovl_State.currentBar) cmap_State.settingsScroll = ovl_State.currentBar->position;
}
}  // namespace

void cmap_MissionDraw(VirtualScreen* s) {
  CmapState& c = cmap_State;
  char code[7];
  // The briefing is looked up by at most the first six characters of the mission file name.
  std::snprintf(code, sizeof code, "%.6s", game_Setup.missionFile);
  const char* briefing = MNU_GETSTRING(mnu_BriefingTable, "MBBRIEF", code);
  ovl_RemoveGroup(kGroupPage);
  if (ovl_State.barCount == 0) {
    ovl_RemoveGroup(kGroupColumn);
    // The briefing bar is added first because the range update below takes bars[0] as the briefing
    // and bars[1] as the settings.
    OverlayScrollBar* a = ovl_AddScrollBarAt(s, 608, 216, 704, StoreBriefingScroll);
    ovl_SetScrollRange(a, 0, 20, 16);
    ovl_SetScrollPos(a, c.briefingScroll);
    OverlayScrollBar* b = ovl_AddScrollBarAt(s, 944, 216, 704, StoreSettingsScroll);
    ovl_SetScrollRange(b, 0, 20, 16);
    ovl_SetScrollPos(b, c.settingsScroll);
  }
  OverlayTextBox box{s, briefing, game_SmallFont, 64, 216, 608, 704, kOverlayText, c.briefingScroll, 0};
  const int32_t briefingLines = ovl_DrawWrappedText(box);
  box = {s, cmap_Pages.settings, game_SmallFont, 704, 216, 960, 704, kOverlayText, c.settingsScroll, 1};
  const int32_t settingsLines = ovl_DrawWrappedText(box);
  // The line counts are known only after the text has been wrapped, so the ranges of 20 given at
  // creation are replaced here on every frame.
  if (ovl_State.barCount >= 2) {
    ovl_SetScrollRange(&ovl_State.bars[0], 0, briefingLines + 1, 18);
    ovl_SetScrollRange(&ovl_State.bars[1], 0, settingsLines + 1, 18);
  }
  ovl_DrawHotspots(s);
  ovl_DrawScrollBars(s);
}

char* cmap_SettingsPage(int32_t type, const ServerSettings& info, char* out, char* end) {
  // With no room at all nothing is written. Otherwise the text is terminated at once, so that the
  // early returns below still leave a valid, empty string.
  if (out >= end) return out;
  *out = '\0';
  static const char* const titles[9] = {" Cooperative",         " Deathmatch",         " Team Deathmatch",
                                        " King of the Hill",    " Team King of the Hill", " Capture the Flag",
                                        " Search and Destroy", " Attack Defend",       " Flag Ball"};
  if (type < 0 || type > 8) return out;
  if (type == 0 && !game_Setup.networkGame) {
    Append(out, end, "\rn/a\r");
    return out;
  }
  enum Field { TL, KOTH, MAXP, REPLAY, LIVES, KILLS, TOUT, DELAY, DESTROY, DEATH, TRACERS, IFF, CHOOSE, BREAKX, EXTERNAL, FF, FTAGS };
  static const std::vector<Field> lines[9] = {
      {REPLAY, TOUT, DELAY, TRACERS, IFF, BREAKX, EXTERNAL, FF, FTAGS},
      {TL, MAXP, REPLAY, KILLS, TOUT, DELAY, DESTROY, DEATH, TRACERS, EXTERNAL},
      {TL, MAXP, REPLAY, LIVES, KILLS, TOUT, DELAY, DESTROY, DEATH, TRACERS, IFF, CHOOSE, BREAKX, EXTERNAL, FF, FTAGS},
      {TL, KOTH, MAXP, REPLAY, LIVES, TOUT, DELAY, DESTROY, DEATH, TRACERS, EXTERNAL},
      {TL, KOTH, MAXP, REPLAY, LIVES, TOUT, DELAY, DESTROY, DEATH, TRACERS, IFF, CHOOSE, BREAKX, EXTERNAL, FF, FTAGS},
  };
  // Only the first five lists are filled. Types 5 to 8 use the team deathmatch list, so type 6
  // prints its own title over the fields of type 2.
  const std::vector<Field>& fields = lines[type >= 5 ? 2 : type];
  const CmapPages& p = cmap_Pages;
  // Returns a pointer into cmap_Pages, so the labels must have been loaded before this runs.
  auto yesNo = [&](int32_t value) { return value ? p.yes : p.no; };
  // The three names are fixed arrays that may lack a terminator; bounded copies make them fit for
  // %s.
  const std::string game(info.gameName, strnlen(info.gameName, sizeof info.gameName));
  const std::string mission(info.missionFile, strnlen(info.missionFile, sizeof info.missionFile));
  const std::string host(info.serverName, strnlen(info.serverName, sizeof info.serverName));
  Append(out, end, "%s\r Server: %s\r Game: %s\r Host: %s\r", titles[type], game.c_str(), mission.c_str(),
         host.c_str());
  // The chosen list decides both which settings appear and their order; a setting missing from it
  // is simply not printed.
  for (Field f : fields) {
    switch (f) {
      case TL: Append(out, end, " Time Limit: %ld\r", long{info.timeLimit}); break;
      case KOTH: Append(out, end, " KOTH Time: %ld\r", long{info.kothLimit}); break;
      case MAXP: Append(out, end, " Max players: %ld\r", long{info.maxPlayers}); break;
      // A replay value outside the three the host offers shows no label.
      case REPLAY:
        Append(out, end, " Replay: %s\r", info.replay >= 0 && info.replay <= 2 ? p.replay[info.replay] : "");
        break;
      case LIVES: Append(out, end, " Max lives: %ld\r", long{info.maxTeamLives}); break;
      case KILLS: Append(out, end, " Max kills: %ld\r", long{info.maxKills}); break;
      case TOUT: Append(out, end, " Time Out: %ld\r", long{info.timeout}); break;
      case DELAY: Append(out, end, " Start Delay: %ld\r", long{info.startDelay}); break;
      case DESTROY: Append(out, end, " Destroy Buildings: %s\r", yesNo(info.destroyBuild)); break;
      case DEATH: Append(out, end, " Death Messages: %s\r", yesNo(info.deathMessages)); break;
      case TRACERS: Append(out, end, " Tracers: %s\r", yesNo(info.flags[0])); break;
      case IFF: Append(out, end, " IFF: %s\r", yesNo(info.flags[1])); break;
      case CHOOSE: Append(out, end, " Choose Teams: %s\r", yesNo(info.flags[2])); break;
      case BREAKX: Append(out, end, " Break X: %s\r", yesNo(info.flags[3])); break;
      case EXTERNAL: Append(out, end, " External View: %s\r", yesNo(info.flags[4])); break;
      case FF: Append(out, end, " Friendly Fire: %s\r", yesNo(info.flags[5])); break;
      case FTAGS: Append(out, end, " Friendly Tags: %s\r", yesNo(info.flags[6])); break;
    }
  }
  return out;
}

}  // namespace ks2
