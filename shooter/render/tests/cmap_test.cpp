// The command map: the tab bar, page changes, the map's panning, selection
// and waypoint placing, the send-to list and the command column, what the
// client session asks of it, and the five pages (lists, receive options,
// plans and orders, weapon requests, the settings pages), with golden
// frames of every tab.
#include "shooter/render/cmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shooter/menus/settings.h"
#include "shooter/net/framing.h"
#include "shooter/net/message_table.h"
#include "shooter/net/messages.h"
#include "shooter/net/voice.h"
#include "shooter/render/commands.h"
#include "shooter/render/tests/cmap_fixture.h"
#include "shooter/system/tests/golden.h"

namespace ks2 {
namespace cmap_checks {
namespace {

// A message copied out of the send queue. The payload is a copy of its own, so it can still be
// checked after TakeSent has reset the queue.
struct Sent {
  int id;
  std::vector<uint8_t> payload;
};

// The one definition shared by the waypoints MakeWaypoint creates. It sits at file level because
// MakeWaypoint is installed as a plain function pointer and cannot reach the fixture's members.
ItemDef g_waypointDef{};
int g_waypointsMade = 0;
// The local player's waypoint list as far as the map reaches it.
DCB* MakeWaypoint(int32_t x, int32_t y, const char* name, DCB* sender) {
  // Counted before the search for a slot, so the tests count calls: a call that finds the table
  // full and returns null is counted too.
  ++g_waypointsMade;
  for (int i = 0; i < kTableSize[kWaypoints]; ++i) {
    DCB& d = world_Table(kWaypoints)[i];
    // A nonzero itemIndex marks a slot as taken. The first free slot is reused, so a waypoint
    // deleted earlier can give its place to the next one.
    if (d.itemIndex) continue;
    d = {};
    d.itemIndex = 1;
    d.itemDef = &g_waypointDef;
    d.x = x, d.y = y;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    // The attacker field carries the waypoint's owner here. The command column tells own and
    // foreign waypoints apart by it, and "Keep as my own" rewrites it.
    d.attacker = sender;
    d.mapIconKind = dcb_MapIconKind(d);
    // The count is the highest used slot plus one, not the number of waypoints. Filling slot 0
    // while slot 4 is in use leaves it at 5.
    world_Tables.count[kWaypoints] = std::max(world_Tables.count[kWaypoints], i + 1);
    return &d;
  }
  return nullptr;
}

// Adds to the map fixture what the tests need round it: a stand-alone waypoint maker behind
// cmap_AddWaypoint, an initialised client whose send queue can be read, and the map screen
// switched on. The globals it replaces are saved in SetUp and put back in TearDown.
class CmapTest : public ks2::testing::CmapFixture {
 protected:
  void SetUp() override {
    // The base goes first because it clears com_State and game_MapScreen. Run later, it would undo
    // the client set-up and the open map below.
    CmapFixture::SetUp();
    g_waypointDef = {};
    g_waypointDef.id = 6089;
    g_waypointDef.type = 4;
    g_waypointsMade = 0;
    saved_ = cmap_AddWaypoint;
    cmap_AddWaypoint = MakeWaypoint;
    services_ = com_Services;
    com_Services = com_DefaultServices();
    com_InitClient();
    SortMessageTable();
    // Empties the queue after the client is initialised, so that the first TakeSent of a test
    // returns just what the test itself caused.
    ResetSendQueue(com_Link().queue);
    settings_Values.von_enabled = 0;
    game_MapScreen = 1;
  }
  void TearDown() override {
    cmap_AddWaypoint = saved_;
    com_Services = services_;
    ResetSendQueue(com_Link().queue);
    settings_Values.von_enabled = 0;
    // The base fixture does not touch von_State, so voice flags and the recipient set by one test
    // would otherwise reach the next.
    von_State = VoiceState{};
    CmapFixture::TearDown();
  }
  // The client messages queued since the last call.
  static std::vector<Sent> TakeSent() {
    std::vector<Sent> out;
    // Copies in list order from the head. The copying has to be finished before the reset below,
    // which empties the list being walked. Tests also call this and drop the result, to discard
    // messages from their preparation.
    for (const QueuedMessage* m = com_Link().queue.sendList.head; m; m = m->next)
      out.push_back({m->id, std::vector<uint8_t>(m->payload, m->payload + m->length)});
    ResetSendQueue(com_Link().queue);
    return out;
  }
  // The local player (slot 0, team 1) and its fellows.
  DCB* Me() {
    // Person clears the slot first, so a repeated call gives a fresh local player at the default
    // position. Flags, loadout and plan text have to be set after this call.
    DCB* me = Person(0, "Ann", 1, true);
    player_Local.person = me;
    return me;
  }
  // The labels of the command column from the bottom up.
  static std::vector<std::string> Column() {
    std::vector<const OverlayHotspot*> found;
    for (const OverlayHotspot& h : ovl_State.hotspots)
      if (h.inUse && h.group == kGroupColumn) found.push_back(&h);
    // Surface y grows downwards, so sorting by falling y1 puts the lowest button first. The
    // expected lists read the same way: in "Delete", "Rename", "Set waypoint" the last one is the
    // topmost.
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->y1 > b->y1; });
    std::vector<std::string> labels;
    for (const OverlayHotspot* h : found) labels.push_back(h->label);
    return labels;
  }
  static int CountPage(int32_t user) {
    int n = 0;
    // The whole condition adds 0 or 1. For page buttons, user holds the row in cmap_State.players,
    // which differs from the person's slot once somebody is left out of the list.
    for (const OverlayHotspot& h : ovl_State.hotspots) n += h.inUse && h.group == kGroupPage && h.user == user;
    return n;
  }
  int32_t SurfaceX(int32_t x) {
    // The conversion works on a pair, so y is only a placeholder. The result depends on
    // game_Screen and must be taken again after UseWidth.
    int32_t y = 0;
    vscreen_VirtualToSurface(&game_Screen, &x, &y);
    return x;
  }
  DCB* (*saved_)(int32_t, int32_t, const char*, DCB*) = nullptr;
  ClientServices services_{};
};

TEST_F(CmapTest, TheTabBarSpreadsItsLabelsWithEqualGaps) {
  for (const int width : {640, 1024}) {
    UseWidth(width);
    Frame(0, 0);
    int32_t labels = 0;
    for (int k = 0; k < kCmapTabs; ++k) labels += cmap_Tabs[k].x2 - cmap_Tabs[k].x1;
    // With n tabs there are n - 1 full gaps between the labels and half a gap at either end, so
    // the free space is divided by n. A gap of 10 starts the first label 5 pixels in from the left
    // edge.
    const int32_t gap = (SurfaceX(984) - SurfaceX(40) - labels) / kCmapTabs;
    EXPECT_EQ(cmap_Tabs[0].x1, SurfaceX(40) + gap / 2) << width;
    for (int k = 1; k < kCmapTabs; ++k) {
      EXPECT_EQ(cmap_Tabs[k].x1 - cmap_Tabs[k - 1].x2, gap) << width << " tab " << k;
      EXPECT_EQ(cmap_Tabs[k].y2 - cmap_Tabs[k].y1, 16);
    }
    EXPECT_STREQ(cmap_Tabs[0].name, "Map");
    EXPECT_STREQ(cmap_Tabs[1].name, "VON");
    EXPECT_STREQ(cmap_Tabs[5].name, "Mission");
  }
}

TEST_F(CmapTest, SwitchingTabsEmptiesThePageAndAListTabMakesOneScrollBar) {
  Me();
  Frame(0, 0);
  EXPECT_GT(ovl_State.count, 0);
  for (const int tab : {1, 2, 3}) {
    cmap_SelectTab(tab);
    // Checked before any frame is drawn: cmap_SelectTab itself has to remove the old page's
    // hotspots and bars, not the next draw.
    EXPECT_EQ(ovl_State.count, 0) << tab;
    EXPECT_EQ(ovl_State.barCount, 0) << tab;
    Frame(0, 0);
    // The second frame shows that drawing an open page again keeps its scroll bar and does not add
    // another.
    Frame(0, 0);
    EXPECT_EQ(ovl_State.barCount, 1) << tab;
  }
  // A click on a tab label selects it.
  const CommandMapTab& weapons = cmap_Tabs[4];
  Frame(weapons.x1 + 2, weapons.y1 + 2);
  // The click is noted between the hover frame and the frame with the button down, the same order
  // as in the fixture's ClickAt and Press.
  cmap_NoteClick(kMouseLeftDown);
  Frame(weapons.x1 + 2, weapons.y1 + 2, 1);
  EXPECT_EQ(cmap_State.tab, 4);
  // Restarting keeps the chosen tab but drops its hotspots, so the page is rebuilt by the next
  // frame.
  cmap_RestartTab();
  EXPECT_EQ(cmap_State.tab, 4);
  EXPECT_EQ(ovl_State.count, 0);
}

TEST_F(CmapTest, RightDraggingPansTheMapUpToAThousandAndTwentyFourUnits) {
  Me();
  player_Local.mapZoom = kMapZoomMax;
  const struct {
    int32_t fromX, fromY, toX, toY, wantX, wantY;
  } cases[] = {{500, 400, 150, 400, kCmapPanLimit, 0},
               {150, 400, 500, 400, -kCmapPanLimit, 0},
               {300, 250, 300, 650, 0, kCmapPanLimit},
               {300, 650, 300, 250, 0, -kCmapPanLimit}};
  for (const auto& c : cases) {
    // Each case relies on this call clearing the pan: case three expects panX 0 although case two
    // has just left it at -kCmapPanLimit.
    cmap_MapEnter();
    int32_t ax = c.fromX, ay = c.fromY, bx = c.toX, by = c.toY;
    vscreen_VirtualToSurface(&game_Screen, &ax, &ay);
    vscreen_VirtualToSurface(&game_Screen, &bx, &by);
    // Each round drags the same way again. The way back to the start is made with the button up,
    // so it does not undo the pan, and repeating the drag shows that the limit holds.
    for (int round = 0; round < 3; ++round) {
      Frame(ax, ay, 2);
      EXPECT_EQ(cmap_State.cursor, 1);
      Frame(bx, by, 2);
      Frame(ax, ay, 0);
    }
    EXPECT_EQ(cmap_State.panX, c.wantX);
    EXPECT_EQ(cmap_State.panY, c.wantY);
    EXPECT_EQ(cmap_State.cursor, 2);
  }
  // A small drag moves the map with the mouse.
  player_Local.mapZoom = 0x10000;
  cmap_MapEnter();
  Frame(SurfaceX(300), 300, 2);
  Frame(SurfaceX(300) + 10, 300, 2);
  // Dragging right makes panX negative, as in the second case above. Only the sign is checked,
  // because the amount depends on the scale of zoom and surface.
  EXPECT_LT(cmap_State.panX, 0);
  EXPECT_EQ(cmap_State.panY, 0);
}

TEST_F(CmapTest, TheWaypointButtonPlacesOneNamedWaypointPerPress) {
  Me();
  Frame(0, 0);
  OverlayHotspot* w = Button("W");
  Press(w);
  EXPECT_EQ(cmap_State.options.placing, 1);
  EXPECT_EQ(w->state, 1);
  int32_t x = 300, y = 400;
  vscreen_VirtualToSurface(&game_Screen, &x, &y);
  Frame(x, y);
  EXPECT_EQ(cmap_State.cursor, 3);
  EXPECT_EQ(ovl_State.cursorWhite, 1);
  cmap_NoteClick(kMouseLeftDown);
  // One noted click followed by four frames with the button held: placing must answer to the
  // press, not to the button state, or four waypoints would appear.
  for (int held = 0; held < 4; ++held) Frame(x, y, 1);
  Frame(x, y);
  EXPECT_EQ(g_waypointsMade, 1);
  EXPECT_EQ(cmap_State.options.placing, 0);
  EXPECT_EQ(Button("W")->state, 0);
  DCB* made = cmap_State.selection;
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->name, "WP");
  // x and y are surface pixels since the conversion above, and the view has not moved since the
  // click, so the same conversion must give the waypoint's exact position.
  int32_t wx = x, wy = y;
  mapview_ScreenToWorld(&game_Screen, &wx, &wy);
  EXPECT_EQ(made->x, wx);
  EXPECT_EQ(made->y, wy);
  ASSERT_TRUE(chat_IsPromptOpen());
  EXPECT_STREQ(chat_GetCaption(), "Type in a name");
  for (const char c : std::string("Ridge")) chat_PromptKey(static_cast<uint8_t>(c), 0);
  // Code 13 is the Enter key. It ends the prompt and gives the typed text to the waypoint, which
  // was called "WP" until then.
  chat_PromptKey(13, 13);
  EXPECT_STREQ(made->name, "Ridge");
  // Placing is off: the next press picks instead of placing.
  cmap_NoteClick(kMouseLeftDown);
  Frame(x, y, 1);
  Frame(x, y);
  EXPECT_EQ(g_waypointsMade, 1);
  EXPECT_EQ(cmap_State.selection, made);
  // The waypoint's column: delete clears it.
  EXPECT_EQ(Column(), (std::vector<std::string>{"Delete", "Rename", "Set waypoint"}));
  Press(Button("Delete"));
  // An itemIndex of 0 is what marks the slot as free again; the pointer itself stays valid because
  // it points into the table.
  EXPECT_EQ(made->itemIndex, 0);
  EXPECT_EQ(cmap_State.selection, nullptr);
}

TEST_F(CmapTest, ASendToRowSendsTheWaypointToItsOrganicAndTheButtonToAll) {
  // A network game is what adds "Send to a player" to the column. The same kind of waypoint in the
  // test before this one shows only the other three buttons.
  game_Setup.networkGame = 1;
  DCB* me = Me();
  // The slots have holes on purpose for the check below: Cid stands in row 2 but in slot 5, so a
  // message carrying the row instead of the slot would be noticed. Dan is on the other team and
  // must not be listed.
  Person(3, "Bea", 1, true);
  Person(5, "Cid", 1, true);
  Person(6, "Dan", 2, true);
  DCB* waypoint = MakeWaypoint(500 << 16, 500 << 16, "Hill", me);
  cmap_Select(waypoint);
  Frame(0, 0);
  EXPECT_EQ(Column(), (std::vector<std::string>{"Send to a player", "Delete", "Rename", "Set waypoint"}));
  Press(Button("Send to a player"));
  ASSERT_EQ(cmap_State.sendTo, 1);
  Frame(0, 0);
  EXPECT_EQ(ovl_State.barCount, 1);
  // The list: the local team, the local player first.
  EXPECT_STREQ(cmap_State.sendToRows[0].name, "Ann");
  EXPECT_STREQ(cmap_State.sendToRows[2].name, "Cid");
  EXPECT_EQ(cmap_State.sendToRows[3].dcb, nullptr);
  // Drops whatever was queued up to here, so the size check below sees the click's message alone.
  TakeSent();
  const CmapObjectRow& cid = cmap_State.sendToRows[2];
  Frame(cid.x1 + 2, cid.y1 + 2);
  cmap_NoteClick(kMouseLeftDown);
  Frame(cid.x1 + 2, cid.y1 + 2, 1);
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, 88);
  MsgWaypoint m;
  ASSERT_TRUE(DecodeMessage(sent[0].payload, m));
  EXPECT_EQ(m.recipient, 5);
  EXPECT_EQ(m.name, "Hill");
  EXPECT_EQ(cmap_State.sendTo, 0);
  EXPECT_EQ(ovl_State.barCount, 0);
  // Everyone.
  Frame(0, 0);
  Press(Button("Send to a player"));
  Frame(0, 0);
  TakeSent();
  Press(Button("Send to everyone"));
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(DecodeMessage(sent[0].payload, m));
  // A recipient of -1 stands for everyone, where the row sent a slot number.
  EXPECT_EQ(m.recipient, -1);
  EXPECT_EQ(cmap_State.sendTo, 0);
}

TEST_F(CmapTest, TheCommandColumnFollowsTheKindOfSelection) {
  settings_Values.von_enabled = 1;
  DCB* me = Me();
  DCB* mate = Person(2, "Bea", 1, true);
  // The only difference between Bea and Eve that matters here: hasVoice is indexed by player slot,
  // and without it the talk button is missing.
  von_State.hasVoice[2] = 1;
  DCB* soldier = Person(3, "Gus", 1, false);
  DCB* foe = Person(4, "Dan", 2, true);
  DCB* other = Person(7, "Eve", 1, true);
  ItemDef flag{}, building{};
  flag.id = 4035, flag.type = 6;
  building.id = 5001, building.type = 5;
  DCB* flagItem = Thing(kItems, 0, &flag, "Flag", 0, 0);
  DCB* house = Thing(kItems, 1, &building, "House", 0, 0);
  DCB* mine = MakeWaypoint(0, 0, "Mine", me);
  DCB* theirs = MakeWaypoint(1 << 16, 0, "Theirs", other);
  const struct {
    DCB* object;
    int network;
    std::vector<std::string> labels;
  } cases[] = {
      {mate, 1, {"Player", "Talk to this player", "Set waypoint"}},
      {other, 1, {"Player", "Set waypoint"}},
      {soldier, 0, {"Set waypoint"}},
      {foe, 1, {"Player"}},
      {flagItem, 0, {"Set waypoint"}},
      {house, 0, {}},
      {mine, 0, {"Delete", "Rename", "Set waypoint"}},
      {theirs, 1, {"Send to a player", "Delete", "Rename", "Keep as my own", "Set waypoint"}},
      {nullptr, 0, {}},
  };
  for (const auto& c : cases) {
    // Has to be set before cmap_Select. The column is read with no frame in between, so it is
    // built during the selection from the state at that moment.
    game_Setup.networkGame = c.network;
    cmap_Select(c.object);
    EXPECT_EQ(Column(), c.labels) << (c.object ? c.object->name : "none");
  }
  // Not on the voice page.
  cmap_SelectTab(1);
  cmap_Select(mate);
  EXPECT_TRUE(Column().empty());
  // "Set waypoint" makes it the navigation's current entry, "Keep as my own"
  // takes the waypoint over.
  cmap_SelectTab(0);
  cmap_Select(soldier);
  Press(Button("Set waypoint"));
  EXPECT_EQ(player_Local.nav.current, soldier);
  // Outside a network game the foreign waypoint still offers "Keep as my own", while "Send to a
  // player" is gone. That is why the final column has three entries.
  game_Setup.networkGame = 0;
  cmap_Select(theirs);
  Press(Button("Keep as my own"));
  EXPECT_EQ(theirs->attacker, me);
  EXPECT_EQ(Column(), (std::vector<std::string>{"Delete", "Rename", "Set waypoint"}));
}

TEST_F(CmapTest, TheClientSeesTheVoiceTabOpenAndTheSelectionMade) {
  settings_Values.von_enabled = 1;
  Me();
  DCB* bea = Person(2, "Bea", 2, true);
  game_MapScreen = 0;
  // With the map screen off and the voice tab not open, choosing a voice target must leave the
  // map's selection alone. The second call below, with both in place, changes it.
  com_SelectVoiceTarget(bea);
  EXPECT_EQ(cmap_State.selection, nullptr);
  game_MapScreen = 1;
  cmap_OpenVoiceTab();
  EXPECT_EQ(cmap_VoiceTabOpen(), 1);
  com_SelectVoiceTarget(bea);
  EXPECT_EQ(cmap_State.selection, bea);
  EXPECT_EQ(cmap_IsSelected(bea), 1);
  EXPECT_EQ(von_State.recipient, 2);
}

TEST_F(CmapTest, TheMapPicksTheNearestObjectAndDescribesIt) {
  DCB* me = Me();
  ItemDef building{};
  building.id = 5001, building.type = 5;
  DCB* house = Thing(kItems, 0, &building, "Barn", me->x + (20 << 16), me->y);
  std::vector<HudText> drawn;
  ovl_Trace = &drawn;
  // This frame fills mapview_State.icons. The barn's surface position is then looked up by its
  // pointer; -1 means that no icon was found for it.
  Frame(0, 0);
  int32_t hx = -1, hy = -1;
  for (int i = 0; i < mapview_State.iconCount; ++i)
    if (mapview_State.icons[i].dcb == house) hx = mapview_State.icons[i].x, hy = mapview_State.icons[i].y;
  ASSERT_GE(hx, 0);
  cmap_NoteClick(kMouseLeftDown);
  Frame(hx + 1, hy, 1);
  Frame(hx + 1, hy, 0);
  EXPECT_EQ(cmap_State.selection, house);
  // Clears what the earlier frames traced, so the texts checked below come from a single frame
  // drawn with the barn already selected.
  drawn.clear();
  Frame(hx + 1, hy, 0);
  std::vector<std::string> texts;
  for (const HudText& t : drawn) texts.push_back(t.text);
  const auto has = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
  EXPECT_TRUE(has("Building"));
  EXPECT_TRUE(has("Barn"));
  EXPECT_TRUE(has(map_GridReference(house->x, house->y)));
  ovl_Trace = nullptr;
}

// --- Pages.

TEST_F(CmapTest, TheVoicePageListsBothTeamsAndThePlayersPageSparesTheLocalRow) {
  settings_Values.von_enabled = 1;
  Me();
  Person(1, "Bea", 2, true);
  Person(2, "Gus", 1, false);  // not a player: not listed
  Person(3, "Cid", 1, true);
  von_State.hasVoice[1] = 1;
  cmap_SelectTab(1);
  Frame(0, 0);
  // Four persons but three rows: Gus is skipped, which moves Cid from slot 3 to row 2. The
  // CountPage calls below take rows.
  ASSERT_EQ(cmap_State.playerRows, 3);
  EXPECT_STREQ(cmap_State.players[0].name, "Ann");
  EXPECT_STREQ(cmap_State.players[1].name, "Bea");
  EXPECT_STREQ(cmap_State.players[2].name, "Cid");
  EXPECT_EQ(CountPage(0), 0);
  EXPECT_EQ(CountPage(1), 3);  // talk, mute, listening: Bea has voice
  EXPECT_EQ(CountPage(2), 0);  // Cid has none
  // A click on Bea's talk button makes her the recipient and the selection.
  for (OverlayHotspot& h : ovl_State.hotspots)
    if (h.inUse && h.group == kGroupPage && h.user == 1 && h.image == &ovl_Pictures.talk) {
      // Press draws three frames, which can change the hotspots being walked, so the loop ends
      // right after it.
      Press(&h);
      break;
    }
  EXPECT_EQ(von_State.recipient, 1);
  EXPECT_EQ(cmap_State.selection, cmap_State.players[1].dcb);
  cmap_SelectTab(2);
  Frame(0, 0);
  EXPECT_EQ(CountPage(0), 0);
  EXPECT_EQ(CountPage(1), 2);
  EXPECT_EQ(CountPage(2), 2);
  // The waypoint receive button sends message 89 and flips the bit.
  TakeSent();
  for (OverlayHotspot& h : ovl_State.hotspots)
    if (h.inUse && h.group == kGroupPage && h.user == 2 && h.image == &ovl_Pictures.way2) {
      EXPECT_STREQ(h.label, "No Recv");
      Press(&h);
      break;
    }
  const std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, 89);
  // The first byte is Cid's slot 3, not the row 2 used to find the button. The second is the new
  // option value, with the waypoint bit set.
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{3, 2}));
  EXPECT_EQ(com_State.receiveOptions[3], 2);
}

TEST_F(CmapTest, WeaponArrowsWrapByClassAndTheRequestSendsChoiceOrder) {
  // Primary (class 3): the first and the last such records of the table.
  EXPECT_EQ(cmap_StepWeapon(0, 0, 1), 9);
  // Stepping back from record 0 wraps to the end of the table and finds 29. The next check goes
  // forward from 29 and wraps to 9.
  EXPECT_EQ(cmap_StepWeapon(0, 0, -1), 29);
  EXPECT_EQ(cmap_StepWeapon(29, 0, 1), 9);
  // Auxiliary gear takes classes 4 and 5.
  EXPECT_EQ(cmap_StepWeapon(23, 2, 1), 24);
  EXPECT_EQ(cmap_StepWeapon(13, 2, -1), 1);
  // Grenade: the two grenade records, wrapping round the table.
  EXPECT_EQ(cmap_StepWeapon(26, 4, 1), 37);
  EXPECT_EQ(cmap_StepWeapon(37, 4, 1), 26);
  // No record of the class: the value stays.
  for (WeaponDetail& w : weapon_Details)
    if (w.category == 6) w.category = 0;
  // Neither 7 nor 0 has to be a grenade record: when the search comes round without a match, the
  // value passed in is returned.
  EXPECT_EQ(cmap_StepWeapon(7, 4, 1), 7);
  EXPECT_EQ(cmap_StepWeapon(0, 4, -1), 0);
  // The loop above changed the global weapon table. It has to be restored before the page below
  // steps through it.
  weapons_Init();

  DCB* me = Me();
  const uint8_t kit[5] = {9, 0, 24, 3, 26};  // primary, secondary, gear, sidearm, grenade
  std::memcpy(me->ai->loadout, kit, 5);
  // This bit allows weapon requests. Without it the page draws no weapon controls, as the end of
  // the test shows.
  me->flags |= 0x1000000;
  cmap_SelectTab(4);
  Frame(0, 0);
  EXPECT_EQ(cmap_Pages.shown[0], 9);
  EXPECT_EQ(cmap_Pages.requested[1], 0);
  // Two arrows a slot, 96 units apart, the empty secondary slot included.
  for (int slot = 0; slot < 5; ++slot) {
    // Virtual coordinates: slot 0 has its arrows at y 252 and slot 4 at 252 + 384 = 636.
    int32_t x = 400, y = 252 + 96 * slot;
    vscreen_VirtualToSurface(&game_Screen, &x, &y);
    int arrows = 0;
    for (const OverlayHotspot& h : ovl_State.hotspots)
      if (h.inUse && h.group == kGroupWeapons && h.image && (h.user & 7) == slot) {
        ++arrows;
        EXPECT_EQ(h.y1, y) << slot;
      }
    EXPECT_EQ(arrows, 2) << slot;
  }
  // Next on the secondary: the first class-4 record.
  for (OverlayHotspot& h : ovl_State.hotspots)
    if (h.inUse && h.group == kGroupWeapons && h.user == (1 | 8)) {
      Press(&h);
      break;
    }
  EXPECT_EQ(cmap_Pages.requested[1], 1);
  TakeSent();
  Press(Button("Request these weapons"));
  const std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, 85);
  // The sidearm comes before the primary here, unlike in the loadout: after the leading 0 follow
  // sidearm 3, primary 9, secondary 1, gear 24 and grenade 26.
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0, 3, 9, 1, 24, 26}));
  // Not allowed any more: the controls go.
  me->flags &= ~0x1000000u;
  Frame(0, 0);
  EXPECT_EQ(ovl_CountGroup(kGroupWeapons), 0);
}

TEST_F(CmapTest, ThePlanButtonsSendTheRoleAndSideText) {
  DCB* me = Me();
  cmap_SelectTab(3);
  cmap_Select(me);
  Frame(0, 0);
  ASSERT_EQ(ovl_CountGroup(kGroupPlan), 10);
  const struct {
    const char* press;
    // The steps build on each other. "Runner" joins the "Left" already set, "Back" replaces the
    // side but keeps the role, and the null entry presses the button with user 0, which takes the
    // role away and leaves "Back".
    const char* sent;
  } steps[] = {{"Left", "Left"}, {"Runner", "Runner, Left"}, {"Back", "Runner, Back"}, {nullptr, "Back"}};
  for (const auto& s : steps) {
    TakeSent();
    OverlayHotspot* button = nullptr;
    for (OverlayHotspot& h : ovl_State.hotspots)
      if (h.inUse && h.group == kGroupPlan && (s.press ? std::strcmp(h.label, s.press) == 0 : h.user == 0)) button = &h;
    Press(button);
    const std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 81);
    MsgPlan m;
    ASSERT_TRUE(DecodeMessage(sent[0].payload, m));
    EXPECT_EQ(m.text, s.sent);
  }
  for (OverlayHotspot& h : ovl_State.hotspots)
    if (h.inUse && h.group == kGroupPlan && h.user == 16) {
      TakeSent();
      Press(&h);
      MsgPlan m;
      const std::vector<Sent> sent = TakeSent();
      ASSERT_EQ(sent.size(), 1u);
      ASSERT_TRUE(DecodeMessage(sent[0].payload, m));
      EXPECT_EQ(m.text, "No plan");
      break;
    }
}

TEST_F(CmapTest, TeammateOrdersReachOnlyComputerSoldiersOfTeamOne) {
  for (const int16_t team : {1, 2}) {
    // Removes the persons of the team 1 round. Person also clears each one's AI record, so
    // teamOrder starts from 0 again for team 2.
    std::memset(&world_Tables, 0, sizeof world_Tables);
    DCB* me = Person(0, "Ann", team, true);
    player_Local.person = me;
    DCB* soldier = Person(3, "Gus", team, false);
    DCB* mate = Person(4, "Bea", team, true);
    cmap_SelectTab(3);
    for (DCB* target : {soldier, mate}) {
      cmap_Select(target);
      Frame(0, 0);
      ASSERT_EQ(ovl_CountGroup(kGroupPlan), 4);
      Press(Button("Hold and fire"));
      // The four buttons are there for every target in this test, even those that take no order.
      // Only the computer soldier on team 1 has its teamOrder changed.
      const bool takes = team == 1 && target == soldier;
      EXPECT_EQ(target->ai->teamOrder, takes ? 1 : 0) << team << " " << target->name;
    }
    cmap_SelectTab(0);
  }
}

TEST_F(CmapTest, EachGameTypeHasItsSettingsPage) {
  ServerSettings info{};
  std::snprintf(info.gameName, sizeof info.gameName, "Night");
  std::snprintf(info.missionFile, sizeof info.missionFile, "D02M01.bms");
  std::snprintf(info.serverName, sizeof info.serverName, "Base");
  info.timeLimit = 30, info.kothLimit = 5, info.maxPlayers = 16, info.replay = 2, info.maxTeamLives = 3;
  info.maxKills = 25, info.timeout = 60, info.startDelay = 10, info.destroyBuild = 1, info.deathMessages = 0;
  // Alternating values: Tracers, Choose Teams, External View and Friendly Tags read Yes, the other
  // three No. A shift by one place would turn all of them round.
  const uint8_t flags[7] = {1, 0, 1, 0, 1, 0, 1};
  std::memcpy(info.flags, flags, 7);
  const std::string head = " Server: Night\r Game: D02M01.bms\r Host: Base\r";
  const std::string all =
      " Time Limit: 30\r Max players: 16\r Replay: Cycle\r Max lives: 3\r Max kills: 25\r Time Out: 60\r"
      " Start Delay: 10\r Destroy Buildings: Yes\r Death Messages: No\r Tracers: Yes\r IFF: No\r Choose Teams: Yes\r"
      " Break X: No\r External View: Yes\r Friendly Fire: No\r Friendly Tags: Yes\r";
  const std::string pages[9] = {
      " Cooperative\r" + head +
          " Replay: Cycle\r Time Out: 60\r Start Delay: 10\r Tracers: Yes\r IFF: No\r Break X: No\r"
          " External View: Yes\r Friendly Fire: No\r Friendly Tags: Yes\r",
      " Deathmatch\r" + head +
          " Time Limit: 30\r Max players: 16\r Replay: Cycle\r Max kills: 25\r Time Out: 60\r Start Delay: 10\r"
          " Destroy Buildings: Yes\r Death Messages: No\r Tracers: Yes\r External View: Yes\r",
      " Team Deathmatch\r" + head + all,
      " King of the Hill\r" + head +
          " Time Limit: 30\r KOTH Time: 5\r Max players: 16\r Replay: Cycle\r Max lives: 3\r Time Out: 60\r"
          " Start Delay: 10\r Destroy Buildings: Yes\r Death Messages: No\r Tracers: Yes\r External View: Yes\r",
      " Team King of the Hill\r" + head +
          " Time Limit: 30\r KOTH Time: 5\r Max players: 16\r Replay: Cycle\r Max lives: 3\r Time Out: 60\r"
          " Start Delay: 10\r Destroy Buildings: Yes\r Death Messages: No\r Tracers: Yes\r IFF: No\r"
          " Choose Teams: Yes\r Break X: No\r External View: Yes\r Friendly Fire: No\r Friendly Tags: Yes\r",
      " Capture the Flag\r" + head + all,
      " Search and Destroy\r" + head + all,
      " Attack Defend\r" + head + all,
      " Flag Ball\r" + head + all,
  };
  game_Setup.networkGame = 1;
  char text[2048];
  for (int type = 0; type < 9; ++type) {
    char* end = cmap_SettingsPage(type, info, text, text + sizeof text);
    EXPECT_EQ(std::string(text), pages[type]) << type;
    // The return value points at the terminating zero, so a caller can go on writing from there.
    EXPECT_EQ(end, text + pages[type].size());
  }
  // Types 0 to 8 have a page. For 9 nothing is written but the terminator, and the start of the
  // buffer is returned.
  EXPECT_EQ(cmap_SettingsPage(9, info, text, text + sizeof text), text);
  EXPECT_STREQ(text, "");
  // Cooperative play outside a network game.
  game_Setup.networkGame = 0;
  cmap_SettingsPage(0, info, text, text + sizeof text);
  EXPECT_STREQ(text, "\rn/a\r");
  // A short buffer is never overrun; a replay value the host cannot set shows no label.
  game_Setup.networkGame = 1;
  info.replay = 77;
  char small[40];
  cmap_SettingsPage(2, info, small, small + sizeof small);
  // The 40-byte buffer ends up with 39 characters and the terminator: the text is cut off, not
  // dropped.
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
  cmap_SettingsPage(2, info, text, text + sizeof text);
  EXPECT_NE(std::string(text).find(" Replay: \r"), std::string::npos);
  // The Mission tab: the settings title, then the page; the briefing key
  // shows while the briefing table lacks it.
  game_Setup.networkGame = 0;
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "D02M01.bms");
  std::vector<HudText> drawn;
  ovl_Trace = &drawn;
  cmap_SelectTab(5);
  EXPECT_STREQ(cmap_Pages.settings, "Game settings\r\rn/a\r");
  Frame(0, 0);
  EXPECT_EQ(ovl_State.barCount, 2);
  std::vector<std::string> texts;
  for (const HudText& t : drawn) texts.push_back(t.text);
  // A key missing from the table is drawn between question marks. The key is the mission file's
  // name without its extension: "D02M01.bms" gives "D02M01".
  EXPECT_NE(std::find(texts.begin(), texts.end(), "??D02M01??"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "n/a"), texts.end());
  ovl_Trace = nullptr;
}

// --- Golden frames of every tab over a small scene.

TEST_F(CmapTest, EveryTabAsGoldenFrames) {
  for (const int width : {640, 1024}) {
    UseWidth(width);
    // Without this the waypoint of the first width would still hold slot 0, and the second width
    // would draw two.
    std::memset(&world_Tables, 0, sizeof world_Tables);
    DCB* me = Me();
    const uint8_t kit[5] = {9, 22, 24, 3, 26};
    std::memcpy(me->ai->loadout, kit, 5);
    std::snprintf(me->ai->planText, sizeof me->ai->planText, "Recon, Left");
    me->flags |= 0x1000000;  // weapon requests allowed
    Person(1, "Bea", 2, true, me->x + (30 << 16), me->y + (10 << 16));
    Person(2, "Gus", 1, false, me->x - (15 << 16), me->y - (25 << 16));
    MakeWaypoint(me->x + (10 << 16), me->y - (40 << 16), "Hill", me);
    game_Setup.networkGame = 0;
    std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "D02M01.bms");
    hud_AddChatLine("Bea: on my way", -1);
    hud_AddSystemLine("Waypoint received", -1);
    cmap_Select(me);
    for (int tab = 0; tab < kCmapTabs; ++tab) {
      cmap_SelectTab(tab);
      // The mouse rests at the surface's centre, since the height is three quarters of the width:
      // (320, 240) at 640 and (512, 384) at 1024.
      Frame(width / 2, width * 3 / 8);
      Frame(width / 2, width * 3 / 8);
      ks2::testing::ExpectGolden(Surface().View(),
                                 "cmap_tab" + std::to_string(tab) + "_" + std::to_string(width));
    }
    // The next width adds the same two lines again; left in place, they would show up twice in its
    // frames.
    hud_ClearMessageLists();
    cmap_SelectTab(0);
  }
}

// The map opened with its key, an object picked, a waypoint placed and
// named, the map shut again: what a player does in a mission.
TEST_F(CmapTest, AScriptedMissionPlacesAndNamesAWaypoint) {
  DCB* me = Me();
  ItemDef building{};
  building.id = 5001, building.type = 5;
  DCB* house = Thing(kItems, 0, &building, "Barn", me->x - (30 << 16), me->y + (20 << 16));
  // SetUp has opened the map already. It is shut here because the command toggles it: the first
  // call must open it and the last one shut it.
  game_MapScreen = 0;
  cmap_Reset();
  CommandTable_Arrange();
  const int32_t bigMap = CommandTable_Find("BigMap");
  ASSERT_GE(bigMap, 0);
  input_ExecuteCommand(bigMap, 0, 0, 0, 0);
  ASSERT_EQ(game_MapScreen, 1);
  cmap_SelectTab(0);
  Frame(0, 0);
  int32_t hx = -1, hy = -1;
  for (int i = 0; i < mapview_State.iconCount; ++i)
    if (mapview_State.icons[i].dcb == house) hx = mapview_State.icons[i].x, hy = mapview_State.icons[i].y;
  ASSERT_GE(hx, 0);
  // Clicks enter through the input system here, not through cmap_NoteClick, so the way from a
  // mouse event to the map is tested as well.
  input_MouseEvent(kMouseLeftDown, 0);
  Frame(hx, hy, 1);
  Frame(hx, hy, 0);
  EXPECT_EQ(cmap_State.selection, house);
  const OverlayHotspot* w = Button("W");
  Frame((w->x1 + w->x2) / 2, (w->y1 + w->y2) / 2);
  input_MouseEvent(kMouseLeftDown, 0);
  Frame((w->x1 + w->x2) / 2, (w->y1 + w->y2) / 2, 1);
  Frame(hx + 40, hy + 40, 0);
  input_MouseEvent(kMouseLeftDown, 0);
  Frame(hx + 40, hy + 40, 1);
  Frame(hx + 40, hy + 40, 0);
  ASSERT_EQ(g_waypointsMade, 1);
  for (const char c : std::string("Gate")) chat_PromptKey(static_cast<uint8_t>(c), 0);
  chat_PromptKey(13, 13);
  EXPECT_STREQ(cmap_State.selection->name, "Gate");
  input_ExecuteCommand(bigMap, 0, 0, 0, 0);
  EXPECT_EQ(game_MapScreen, 0);
}

}  // namespace
}  // namespace cmap_checks
}  // namespace ks2
