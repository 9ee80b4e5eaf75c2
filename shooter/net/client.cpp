// The client session: state and reset, the transport's opening, the join
// exchange, the per-step client frame, the senders and queries, and the
// dispatcher of server messages.
#include "shooter/net/client.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/core/bytes.h"
#include "shooter/net/messages.h"
#include "shooter/net/transport.h"
#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/system/diag.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "shooter/system/math.h"
#include "shooter/system/mem.h"
#include "shooter/system/texttool.h"
#include "shooter/system/util.h"
#include "shooter/world/anim.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/world.h"

namespace ks2 {

ClientState com_State{};
ClientServices com_Services = com_DefaultServices();
// Zero-based campaign mission, taken from the digits in the mission file name by com_RequestGame.
int32_t com_CampaignMission = 0;
// The type last passed to com_OpenTransport: 0 IPX, 1 and 4 TCP/IP, 2 modem, 3 serial line; -1
// before the first call.
int32_t com_ConnectionType = -1;

namespace {

constexpr int kEscapeKey = 0x1b;
constexpr int kDefaultPort = 3568;
// The HUD's colours for the lists: -1 the list's own colour.
constexpr int32_t kSystemColour = -1;
// OnChat uses this for channels 1, 4 and 5, the next colour for channel 2 and the one after it for
// channel 3.
constexpr int32_t kAllChatColour = 0x00ff00;
constexpr int32_t kTeamChatColour = 0x1040ff;
constexpr int32_t kThirdChatColour = 0xffff00;
constexpr int32_t kFireMissionColour = 0xff8000;
constexpr int32_t kOddChannelColour = 255;
// This limit and the next four bound counts and indexes that arrive in messages; the handlers
// refuse anything beyond them before using the value.
constexpr int kObjectSoundSlots = 12;
constexpr int kMaxStandingPlayers = 17;
constexpr int kMaxRankedPlayers = 70;
constexpr int kMaxTeams = 4;
constexpr int kMaxRoutePoints = 16;
// At most this many bases go to navigationAddBase; further ones are passed over without an error.
constexpr int kBaseList = 32;

const ClientServices& S() { return com_Services; }
ClientState& C() { return com_State; }
bool IsHost() { return game_Setup.isHost != 0; }

// A refused message: logged when the error log is on, otherwise nothing.
void Refuse(int id, const char* why) {
  char text[128];
  std::snprintf(text, sizeof text, "com_ParseIncomingMessage: message %i refused: %s", id, why);
  log_Error(text);
}

// A text from the server cut to its field and terminated.
void CopyText(char* out, size_t field, const std::string& text) {
  // Leaves room for the terminator and zeroes the rest of the field, so no bytes of a longer
  // earlier text remain. The field must hold at least one byte.
  const size_t n = text.size() < field - 1 ? text.size() : field - 1;
  std::memcpy(out, text.data(), n);
  std::memset(out + n, 0, field - n);
}

// Bounded by the table's capacity and not by its current count, because messages may fill slots
// beyond the count. The slot returned may be empty; Existing sorts that out.
DCB* Organic(int32_t index) {
  return index >= 0 && index < kTableSize[kOrganics] ? world_Table(kOrganics) + index : nullptr;
}
DCB* Item(int32_t index) { return index >= 0 && index < kTableSize[kItems] ? world_Table(kItems) + index : nullptr; }
// An itemIndex of 0 marks an empty slot. Null passes through, so this can wrap Organic or Item
// directly.
DCB* Existing(DCB* dcb) { return dcb && dcb->itemIndex != 0 ? dcb : nullptr; }

ItemDef* DefOf(int32_t itemId, int32_t* index) {
  // Index 0 counts as not found, because an itemIndex of 0 means an empty slot.
  const int32_t i = itemdef_FindById(itemId);
  *index = i;
  return i > 0 && i < itemdef_Count() ? &itemdef_Table()[i] : nullptr;
}

// The count is the highest filled slot plus one and only grows here: slot 9 with a count of 5
// raises it to 10.
void Grow(WorldTable table, int32_t slot) {
  if (world_Tables.count[table] < slot + 1) world_Tables.count[table] = slot + 1;
}

// Searches from the last table down for the first one that starts at or below the number, which
// relies on kTableFirst being in ascending order.
WorldTable TableOf(const DCB* dcb) {
  const int32_t n = dcb_Number(dcb);
  for (int t = kTableCount - 1; t >= 0; --t)
    if (n >= kTableFirst[t]) return static_cast<WorldTable>(t);
  return kOrganics;
}

// A loadout byte names a weapon detail record; 0 is no choice.
bool LoadoutFits(const uint8_t* choices) {
  for (int i = 0; i < 5; ++i)
    if (choices[i] != 0 && !S().weaponDetail(choices[i])) return false;
  return true;
}

// Empties a slot the server overwrites: its behaviour record goes back to
// the pool and a person's animation player is released.
void Clear(DCB* slot) {
  // Both releases go through pointers held in the slot, so they must happen before the slot is
  // wiped.
  if (slot->ai) *slot->ai = AiState{};
  if (slot->animator && world_Services.animatorClear) world_Services.animatorClear(slot);
  *slot = DCB{};
}

// Fills an emptied slot with an item type as mission objects are: the type,
// its handlers and models, its hit points and a behaviour record when the
// type has one (a person always has one) and an animation player for a person.
void Fill(DCB* slot, int32_t index, ItemDef* def) {
  // Expects a slot that was emptied first: `ai` and `animator` are assigned only for types that
  // need them and would otherwise keep old pointers. Callers set position, team and flags
  // afterwards, and test `ai` before using it.
  slot->itemIndex = index;
  slot->itemDef = def;
  slot->aiHandler = def->aiHandler;
  slot->moveHandler = def->moveHandler;
  slot->model = def->model;
  slot->huskModel = def->huskModel;
  slot->hitPoints = static_cast<int16_t>(def->hitPoints[0]);
  if ((def->attribBits & kAttribAiData) || def->type == 3) slot->ai = ai_Alloc(slot);
  if (def->type == 3 && world_Services.animatorNew) slot->animator = world_Services.animatorNew(def);
  slot->mapIconKind = dcb_MapIconKind(*slot);
}

// Nothing leaves here; the bytes wait in the queue until com_FlushClient.
void Queue(int id, const std::vector<uint8_t>& bytes) {
  QueueClientMessage(id, bytes.data(), static_cast<int>(bytes.size()));
}

template <class M>
void Send(int id, const M& message) {
  Queue(id, EncodeMessage(message));
}

// Message 23 names an organic slot that an update referred to but that is empty here; messages 9,
// 14 and 15 lead to it.
void SendMissing(int32_t number) {
  MsgDcb m;
  m.dcb = static_cast<int16_t>(number);
  Send(23, m);
}

// Returns an empty text in place of null, so the result can go straight into a std::string or a
// line function.
const char* GameText(const char* section, const char* key) {
  const char* text = texttool_GetGameString(section, key);
  return text ? text : "";
}

// --- Message handlers. Each decodes with the catalogue's codec (a short
// payload is dropped there), checks every field it uses and only then
// changes anything.

void OnTableBlock(std::span<const uint8_t> p) {
  plat::ByteReader r(p);
  // The first four bytes are the block's index and the rest is its content. The r.ok() test comes
  // first, so subspan(4) is not reached on a shorter payload.
  const int32_t block = r.i32();
  if (!r.ok() || ApplyMessageTableBlock(com_MessageTable, block, p.subspan(4)) < 0) Refuse(1, "bad block");
}

// A name of message 3 or 66 must end within its field and be empty or a
// plain file name: it becomes a file name in the file layer.
bool PlainField(std::span<const uint8_t> field) {
  // The terminator is looked for within the field before the bytes are treated as a C string.
  const void* end = std::memchr(field.data(), 0, field.size());
  if (!end) return false;
  const char* name = reinterpret_cast<const char*>(field.data());
  return name[0] == 0 || file_IsPlainName(name);
}

void OnMissionHeader(std::span<const uint8_t> p) {
  if (p.size() < static_cast<size_t>(kMissionHeaderSize)) return Refuse(3, "short");
  static constexpr size_t kNames[] = {68, 84, 100, 184, 200};
  for (size_t at : kNames)
    if (!PlainField(p.subspan(at, 16))) return Refuse(3, "file name");
  // Parsed into a local copy, so a header that is refused leaves the current mission data as it
  // was.
  MissionHeader header;
  if (!mission_ParseHeader(p.data(), p.size(), &header)) return Refuse(3, "not a mission header");
  mission_Data.header = header;
  S().setColorScheme(header.colourScheme);
}

void SetVoice(const DCB* person, int voice) {
  if (person->flags & kDcbPlayer) S().voiceSetSlot(person->playerSlot, voice);
}

void OnOrganic(std::span<const uint8_t> p) {
  MsgOrganic m;
  if (!DecodeMessage(p, m)) return Refuse(7, "short");
  DCB* slot = Organic(m.organic);
  int32_t index = 0;
  ItemDef* def = DefOf(m.itemId, &index);
  if (!slot) return Refuse(7, "organic index");
  if (!def) return Refuse(7, "item id");
  if (!LoadoutFits(m.loadout)) return Refuse(7, "loadout");
  // An occupied slot is kept and the message dropped. Replacing an object is the work of message
  // 24, which removes the old one first.
  if (slot->itemIndex != 0) {
    S().addSystemLine("ERROR! Tried to erase a DCB!!", -1);
    log_Error("ERROR! Tried to erase a DCB!!");
    return;
  }
  Clear(slot);
  Fill(slot, index, def);
  slot->serial = m.serial;
  CopyText(slot->name, sizeof slot->name, m.name);
  // The cast keeps the low 16 bits, so the upper half of the flags starts clear.
  slot->flags = static_cast<uint16_t>(m.flags);
  slot->x = m.x, slot->y = m.y, slot->z = m.z;
  slot->heading = static_cast<uint32_t>(m.heading);
  slot->team = m.team;
  slot->skin = m.skin;
  slot->playerSlot = m.playerSlot;
  if (slot->ai) {
    // The message and the behaviour record hold the five choices in different orders.
    LoadoutToAiOrder(m.loadout, slot->ai->loadout);
    slot->action = m.action;
    slot->ai->mode = m.action;
  }
  // Must follow the flags and playerSlot, because SetVoice reads both.
  SetVoice(slot, m.voice);
  Grow(kOrganics, m.organic);
}

void OnItem(std::span<const uint8_t> p) {
  MsgItem m;
  if (!DecodeMessage(p, m)) return Refuse(8, "short");
  DCB* slot = Item(m.index);
  int32_t index = 0;
  ItemDef* def = DefOf(m.itemId, &index);
  if (!slot) return Refuse(8, "item index");
  if (!def) return Refuse(8, "item id");
  // Unlike message 7, this one overwrites a slot in use, after all lookups have succeeded.
  Clear(slot);
  Fill(slot, index, def);
  // The behaviour flags and mode are taken over only along with a name; an unnamed item keeps what
  // Fill gave it.
  if (!m.name.empty()) {
    CopyText(slot->name, sizeof slot->name, m.name);
    if (slot->ai) slot->ai->flags = static_cast<uint32_t>(m.ai1), slot->ai->mode = m.ai2;
  }
  slot->flags = static_cast<uint32_t>(m.flags);
  slot->x = m.x, slot->y = m.y, slot->z = m.z;
  slot->partsGone = static_cast<uint32_t>(m.partsGone);
  slot->heading = FromAngle16(m.heading16);
  slot->pitch = FromAngle16(m.pitch16);
  slot->team = m.team;
  if (def->id == 4075) slot->aux[0] = m.aux0;
  slot->spawnNumber = m.spawnNumber;
  Grow(kItems, m.index);
}

void OnRound(std::span<const uint8_t> p) {
  MsgRound m;
  if (!DecodeMessage(p, m)) return Refuse(9, "short");
  // The height in the message is relative to the ground, so without terrain the round cannot be
  // placed.
  if (!S().terrainLoaded()) return;
  DCB* shooter = Organic(m.organic);
  if (!shooter) return Refuse(9, "shooter index");
  if (S().clipSize(m.ammo) < 0) return Refuse(9, "ammunition type");
  // An empty shooter slot does not stop the round: it flies without a shooter, and the slot is
  // reported with message 23.
  if (!Existing(shooter)) {
    SendMissing(m.organic);
    shooter = nullptr;
  }
  // The ground is sampled with the low eight bits of x and y cleared, as com_FireRound does before
  // packing, so both ends measure the height from the same point.
  const int32_t ground = S().groundHeight(m.x & ~0xff, m.y & ~0xff);
  const Position at = UnpackHeight(m.x, m.y, ground, true);
  S().addRound(Shot{at.x, at.y, at.z, FromAngle16(m.heading16), FromAngle16(m.pitch16)}, shooter, m.ammo);
}

void OnStartInfo(std::span<const uint8_t> p) {
  MsgStartInfo m;
  if (!DecodeMessage(p, m)) return Refuse(11, "short");
  DCB* me = S().localPerson();
  if (!me) return Refuse(11, "no local person");
  // The whole route is checked before the person is moved, so a refused message changes nothing.
  if (m.routeCount < 0 || m.routeCount > kMaxRoutePoints) return Refuse(11, "route count");
  for (int i = 0; i < m.routeCount; ++i)
    if (m.routeMarkers[i] < 0 || m.routeMarkers[i] >= world_Tables.count[kMarkers])
      return Refuse(11, "route marker");
  // Positions come in half units: 3 becomes 98304, which is 1.5 units of 65536.
  me->x = m.x * (1 << 15), me->y = m.y * (1 << 15), me->z = m.z * (1 << 15);
  me->heading = FromAngle16(m.heading16);
  me->pitch = 0;
  me->flags &= ~kDcbOutOfWorld;
  S().navigationClear();
  // Game type 0 lists just the route sent by the server; every other type builds its list from the
  // objects in the local world.
  if (game_Setup.gameType == 0) {
    for (int i = 0; i < m.routeCount; ++i) {
      char key[24], name[16];
      // Name number 7 gives the key "STRWPNAME007".
      std::snprintf(key, sizeof key, "STRWPNAME%03i", m.routeNames[i]);
      const char* text = texttool_GetWeaponString("WPNames", key);
      std::snprintf(name, sizeof name, "%s", text ? text : "");
      S().navigationAdd(world_Table(kMarkers) + m.routeMarkers[i], name);
    }
    return;
  }
  // Other game types: the objectives, flags, bases and keyed markers of the
  // local world.
  static constexpr int32_t kItemsListed[] = {4035, 4036, 4128, 4043, 4044, 4137, 4136};
  static constexpr int32_t kBaseIds[] = {4043, 4044, 4137, 4136};  // teams 1-4
  static constexpr int32_t kMarkersListed[] = {6026, 6027, 6028, 6092, 6093};
  for (DCB& d : world_Used(kDecorations))
    if (d.itemDef && (d.itemDef->attribBits & kAttribSearchDestroy)) S().navigationAdd(&d, d.name);
  int bases = 0;
  for (DCB& d : world_Used(kItems)) {
    if (!d.itemDef) continue;
    for (int32_t id : kItemsListed)
      if (d.itemDef->id == id) S().navigationAdd(&d, d.name);
    // The place in kBaseIds is the team number less one, so a person of team 2 gets the items with
    // id 4044. Those items were already added to the general list above; this is a second list of
    // the player's own bases.
    for (int t = 0; t < 4; ++t)
      if (d.itemDef->id == kBaseIds[t] && me->team == t + 1 && bases < kBaseList) S().navigationAddBase(&d), ++bases;
  }
  for (DCB& d : world_Used(kMarkers)) {
    if (!d.itemDef) continue;
    for (int32_t id : kMarkersListed)
      if (d.itemDef->id == id) S().navigationAdd(&d, d.name);
  }
  for (DCB& d : world_Used(kDecorations))
    if (d.itemDef && d.itemDef->id == 3099) S().navigationAdd(&d, d.name);
}

// Messages 12 and 38: count records from the first index on.
template <class M>
void OnRecords(int id, WorldTable table, std::span<const uint8_t> p) {
  M m;
  if (!DecodeMessage(p, m)) return Refuse(id, "short");
  // Ten is the size of the local arrays. Comparing first + count with the table's size also keeps
  // the last record inside it.
  if (m.count < 1 || m.count > 10 || m.first < 0 || m.first + m.count > kTableSize[table])
    return Refuse(id, "first index or count");
  int32_t indexes[10];
  ItemDef* defs[10];
  // A first pass looks up every item type, so one unknown id refuses the message before a slot has
  // been cleared.
  for (int i = 0; i < m.count; ++i) {
    defs[i] = nullptr;
    indexes[i] = 0;
    if (m.records[i].itemId != 0 && !(defs[i] = DefOf(m.records[i].itemId, &indexes[i])))
      return Refuse(id, "item id");
  }
  for (int i = 0; i < m.count; ++i) {
    DCB* slot = world_Table(table) + m.first + i;
    Clear(slot);
    // A record with item id 0 just empties its slot.
    if (!defs[i]) continue;
    Fill(slot, indexes[i], defs[i]);
    const auto& r = m.records[i];
    slot->x = r.x, slot->y = r.y, slot->z = r.z;
    slot->spawnNumber = r.spawnNumber;
    // The two record types carry different fields, so the branch must be chosen at compile time;
    // the other one would not compile.
    if constexpr (std::is_same_v<M, MsgDecorations>) {
      slot->heading = FromAngle16(r.heading16);
      slot->partsGone = static_cast<uint32_t>(r.partsGone);
      slot->team = r.team;
      slot->flags = r.flags;
      const int32_t item = defs[i]->id;
      if (item == 1017 || item == 1018 || item == 1059 || item == 1060) slot->aux[0] = r.aux0;
    } else {
      // Markers send the upper 16 bits of the heading; the lower half becomes 0.
      slot->heading = static_cast<uint32_t>(r.headingTop) << 16;
      slot->speed = r.speed;
    }
  }
  // Takes the last index filled: first 20 with 10 records passes 29 and makes the count at least
  // 30.
  Grow(table, m.first + m.count - 1);
}

// State messages carry the low eight flag bits; the higher ones stay as they are here. Flags
// 0x1234 with a low byte of 0x56 become 0x1256.
void ReplaceLowFlags(DCB* d, uint8_t low) { d->flags = (d->flags & ~0xffu) | low; }

void OnAiOrganic(std::span<const uint8_t> p) {
  MsgAiOrganic m;
  if (!DecodeMessage(p, m)) return Refuse(14, "short");
  // The top bit of the 16-bit number is not part of the index: 0x8005 means organic 5.
  const int32_t index = m.organic & 0x7fff;
  DCB* d = Organic(index);
  if (!d) return Refuse(14, "organic index");
  if (!Existing(d)) return SendMissing(index);
  ReplaceLowFlags(d, m.flags);
  d->x = m.x, d->y = m.y, d->z = m.z;
  d->heading = FromAngle16(m.heading16);
  d->speed = m.speed;
}

void OnOtherPlayer(std::span<const uint8_t> p) {
  MsgOtherPlayer m;
  if (!DecodeMessage(p, m)) return Refuse(15, "short");
  if (!S().terrainLoaded()) return;
  DCB* d = Organic(m.organic);
  if (!Existing(d)) return SendMissing(m.organic);
  const Position at = UnpackHeight(m.x, m.y, S().groundHeight(m.x & ~0xff, m.y & ~0xff), true);
  ReplaceLowFlags(d, m.flags);
  d->x = at.x, d->y = at.y, d->z = at.z;
  d->heading = FromAngle8(m.heading8);
  d->pitch = FromAngle8(m.pitch8);
  // One byte serves two purposes: with flag 0x40 it is stored as the speed, otherwise as the
  // action.
  if (m.flags & 0x40)
    d->speed = m.action;
  else
    d->action = m.action;
  // The weapon number is in the low six bits; the other two are dropped.
  d->weapon = m.weapon & 0x3f;
}

void OnRemoved(std::span<const uint8_t> p) {
  MsgDcb m;
  if (!DecodeMessage(p, m)) return Refuse(16, "short");
  DCB* d = dcb_FromNumber(m.dcb);
  if (!d) return Refuse(16, "DCB number");
  // The player flag has to be read before dcb_Remove. Without the reset, the next player in this
  // slot would inherit the blocked chat or waypoints of the one who left.
  if (d->flags & kDcbPlayer) com_ForgetPlayer(d);
  dcb_Remove(d);
}

void OnKilled(std::span<const uint8_t> p) {
  MsgOrganicKilled m;
  if (!DecodeMessage(p, m)) return Refuse(17, "short");
  DCB* d = Organic(m.organic);
  if (!d) return Refuse(17, "organic index");
  if (!Existing(d)) return;
  d->flags |= kDcbDestroyed;
  d->speed = m.life;
}

void OnChat(std::span<const uint8_t> p) {
  MsgChat m;
  if (!DecodeMessage(p, m)) return Refuse(18, "length or text");
  const char* text = m.text.c_str();
  switch (m.channel) {
    case 0: S().addSystemLine(text, kSystemColour); break;
    case 1:
    case 4:
    case 5: S().addChatLine(text, kAllChatColour); break;
    case 2: S().addChatLine(text, kTeamChatColour); break;
    case 3: S().addChatLine(text, kThirdChatColour); break;
    default: S().addSystemLine(text, kOddChannelColour); break;
  }
}

void OnRespawned(std::span<const uint8_t> p) {
  MsgRespawned m;
  if (!DecodeMessage(p, m)) return Refuse(19, "short");
  DCB* d = Organic(m.organic);
  if (!d) return Refuse(19, "organic index");
  // Acts on the local player's own person only; a respawn of anybody else is ignored here.
  if (!Existing(d) || d != S().localPerson()) return;
  S().playerClearDeathView();
  S().playerFillAmmo();
  S().flushTerrainCaches();
  // On the host the server shares these tables and has already placed the person, so just the
  // view, ammunition and terrain caches need refreshing.
  if (IsHost()) return;
  d->flags &= ~(kDcbDestroyed | 0x40u);
  d->x = m.x, d->y = m.y, d->z = m.z;
  dcb_SetAnimation(d, m.animation, 0);
}

void OnStandings(std::span<const uint8_t> p) {
  MsgStandings m;
  if (!DecodeMessage(p, m)) return Refuse(21, "short");
  // Checked before the loop, which writes into the fixed rows of `standings`.
  if (m.players > kMaxStandingPlayers || m.teams > kMaxTeams) return Refuse(21, "player or team count");
  ClientState& c = C();
  const DCB* me = S().localPerson();
  for (int i = 0; i < m.players; ++i) {
    StandingRow& row = c.standings[i];
    const DCB* d = Organic(m.ranking[i]);
    // An organic without a behaviour record is listed under a fixed game text and not under its
    // name.
    if (d->ai)
      CopyText(row.name, sizeof row.name, std::string(d->name, strnlen(d->name, sizeof d->name)));
    else
      CopyText(row.name, sizeof row.name, GameText("Client", "STRCLI01"));
    // The message holds the first eight scores and the player's own. A local player ranked
    // eleventh still gets the right score, while others below eighth place show 0.
    row.score = d == me ? m.ownScore : i < 8 ? m.topScores[i] : 0;
    row.organic = m.ranking[i];
    row.slot = d->playerSlot;
  }
  c.standingCount = m.players;
  c.standingFlags = m.bits;
  c.teamCount = m.teams;
  for (int t = 0; t < 5; ++t) c.teams[t] = {m.teamValues[t], m.teamA[t], m.teamB[t]};
}

void OnDescription(std::span<const uint8_t> p) {
  MsgObjectDescription m;
  if (!DecodeMessage(p, m)) return Refuse(24, "short");
  // Numbers from the temporary objects on are refused; message 24 describes objects in the tables
  // before them.
  if (m.dcb < 0 || m.dcb >= kTableFirst[kTemps]) return Refuse(24, "DCB number");
  int32_t index = 0;
  ItemDef* def = nullptr;
  if (m.type != 0) {
    def = DefOf(m.itemId, &index);
    if (!def) return Refuse(24, "item id");
    if (!LoadoutFits(m.loadout)) return Refuse(24, "loadout");
  }
  DCB* slot = dcb_FromNumber(m.dcb);
  // Runs after all checks, so a refused message leaves the old object in place. With type 0 there
  // is no definition, and the removal is all that happens.
  dcb_Remove(slot);
  if (!def) return;
  dcb_EnableItemType(index);
  Fill(slot, index, def);
  slot->team = m.team;
  slot->flags = static_cast<uint16_t>(m.flags);
  slot->serial = m.serial;
  CopyText(slot->name, sizeof slot->name, m.name);
  slot->x = m.x, slot->y = m.y, slot->z = m.z;
  slot->heading = FromAngle16(m.heading16);
  slot->pitch = FromAngle16(m.pitch16);
  slot->skin = m.skin;
  slot->playerSlot = m.playerSlot;
  if (slot->ai) LoadoutToAiOrder(m.loadout, slot->ai->loadout);
  SetVoice(slot, m.voice);
  // The message carries a number that runs through all tables; subtracting the table's first
  // number gives the slot within it.
  Grow(TableOf(slot), m.dcb - kTableFirst[TableOf(slot)]);
}

void OnOwnStatus(std::span<const uint8_t> p) {
  MsgOwnStatus m;
  if (!DecodeMessage(p, m)) return Refuse(28, "short");
  DCB* carried = nullptr;
  // 255 means nothing is carried. Any other value must name an item that exists here, or the whole
  // status is refused.
  if (m.carried != 255) {
    carried = Existing(Item(m.carried));
    if (!carried) return Refuse(28, "carried item");
  }
  ClientState& c = C();
  // Flag 0x4 tells which of the two counters the seconds belong to; the other keeps its last
  // value.
  if (m.flags & 0x4)
    c.respawnWait = m.seconds;
  else
    c.startCountdown = m.seconds;
  c.breath = m.underwater;
  DCB* me = S().localPerson();
  if (!me) return;
  ReplaceLowFlags(me, m.flags);
  if (!carried) {
    me->carried = nullptr;
    return;
  }
  const int32_t type = game_Setup.gameType;
  // Runs at the moment of picking up, so it has to look at `carried` before the new item is stored
  // there.
  if ((type == 5 || type == 8) && !me->carried) S().playerFindNearestFlag(me);
  me->carried = carried;
}

void OnSupplies(int id) {
  // Message 29 refills ammunition and supplies, message 31 the supplies alone.
  if (id == 29) S().playerFillAmmo();
  S().playerFillSupplies();
  S().addSystemLine(GameText("Misc", "STRMSIC17"), kSystemColour);
  S().soundPlay(356);
}

void OnFinalScores(std::span<const uint8_t> p) {
  MsgFinalScores m;
  if (!DecodeMessage(p, m)) return Refuse(30, "short");
  if (m.ranked > kMaxRankedPlayers || m.teams > kMaxTeams) return Refuse(30, "player or team count");
  S().storeFinalScores(m);
}

void OnCanned(std::span<const uint8_t> p) {
  MsgCanned m;
  if (!DecodeMessage(p, m)) return Refuse(32, "short");
  // The coordinates come in whole units; 65536 is one unit of a world position.
  S().cannedMessage(m.kind, m.actor, m.second, m.x * 65536, m.y * 65536);
}

void OnObjectSound(std::span<const uint8_t> p) {
  MsgBytePair m;
  if (!DecodeMessage(p, m)) return Refuse(37, "short");
  if (m.second >= kObjectSoundSlots) return Refuse(37, "sound slot");
  if (DCB* d = Existing(Organic(m.first))) S().playObjectSound(d, m.second);
}

void OnExplosion(std::span<const uint8_t> p) {
  MsgExplosion m;
  if (!DecodeMessage(p, m)) return Refuse(39, "short");
  DCB* source = nullptr;
  // -1 means no source. An index outside the table refuses the message, while an empty slot still
  // explodes, just without a source.
  if (m.source != -1 && !(source = Organic(m.source))) return Refuse(39, "source index");
  if (m.kind > 2) return Refuse(39, "kind");
  source = Existing(source);
  switch (m.kind) {
    case 0: S().explode(source, m.x, m.y, m.z, FromAngle16(m.heading16), m.fragments); break;
    case 1: S().explodeDirectional(source, m.x, m.y, m.z, FromAngle16(m.heading16)); break;
    default: S().explodeLarge(source, m.x, m.y, m.z, m.fragments); break;
  }
}

void SetItemState(DCB* d, const MsgItemState& s) {
  d->x = s.x, d->y = s.y, d->z = s.z;
  d->heading = FromAngle8(s.heading8);
  ReplaceLowFlags(d, s.flags);
}

// The state of 41 and the speeds and wanted heading of moving classes.
void SetMoving(DCB* d, const MsgItemState& s, int16_t speed, int16_t wantedSpeed, uint8_t wantedHeading) {
  SetItemState(d, s);
  // Speeds travel without their low eight bits: 3 becomes 768.
  d->speed = speed * 256, d->wantedSpeed = wantedSpeed * 256;
  d->wantedHeading = static_cast<int32_t>(FromAngle8(wantedHeading));
}

DCB* UpdatedItem(int id, int16_t index) {
  DCB* d = Item(index);
  // Null has two causes: a bad index, which is refused and reported, or an empty slot, which is
  // passed over quietly. The callers treat both alike.
  if (!d) return Refuse(id, "item index"), nullptr;
  return Existing(d);
}

void OnItemUpdate(int id, std::span<const uint8_t> p) {
  switch (id) {
    case 41: {
      MsgItemState m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      if (DCB* d = UpdatedItem(id, m.index)) SetItemState(d, m);
      return;
    }
    case 52: {
      MsgVehicle m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      DCB* d = UpdatedItem(id, m.item.index);
      if (!d) return;
      SetMoving(d, m.item, m.speed, m.wantedSpeed, m.wantedHeading);
      return;
    }
    case 53: {
      MsgHelicopter m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      DCB* d = UpdatedItem(id, m.item.index);
      if (!d) return;
      SetMoving(d, m.item, m.speed, m.wantedSpeed, m.wantedHeading);
      // Shifted as an unsigned value, so high bits cannot overflow a signed integer; a value of 1
      // becomes 4194304.
      d->aux[0] = d->aux[2] = static_cast<int32_t>(static_cast<uint32_t>(m.aux0) << 22);
      d->aux[4] = m.aux4;
      d->aux[13] = static_cast<int32_t>(FromAngle8(m.aux13));
      d->aux[14] = static_cast<int32_t>(FromAngle8(m.aux14));
      d->aux[5] = m.aux5 << 4, d->aux[6] = m.aux6 << 4;
      d->aux[15] = m.aux15;
      return;
    }
    case 54: {
      MsgFlyer m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      DCB* d = UpdatedItem(id, m.item.index);
      if (!d) return;
      SetMoving(d, m.item, m.speed, m.wantedSpeed, m.wantedHeading);
      d->aux[3] = m.aux3;
      d->aux[4] = m.aux4 * 16;
      d->aux[2] = m.aux2;
      // The message has no velocity, so it is derived from the heading and speed that SetMoving
      // has just stored. The products are formed in 64 bits because they exceed 32.
      int32_t sine, cosine;
      math_SinCosFast(d->heading, &sine, &cosine);
      d->vx = static_cast<int32_t>((static_cast<int64_t>(d->speed) * cosine) >> 28);
      d->vy = static_cast<int32_t>((static_cast<int64_t>(d->speed) * sine) >> 28);
      return;
    }
    case 55: {
      MsgPiranha m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      DCB* d = UpdatedItem(id, m.item.index);
      if (!d) return;
      SetItemState(d, m.item);
      d->aux[0] = m.aux0, d->aux[1] = m.aux1, d->aux[4] = m.aux4;
      return;
    }
    case 56: {
      MsgSearchlight m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      DCB* d = UpdatedItem(id, m.item.index);
      if (!d) return;
      SetItemState(d, m.item);
      d->wantedHeading = static_cast<int32_t>(FromAngle8(m.wantedHeading));
      d->aux[4] = static_cast<int32_t>(FromAngle8(m.aux4));
      d->aux[3] = m.aux3 * 256;
      return;
    }
    // This message does not contain the shared item state, so its fields are copied one by one.
    default: {  // 59
      MsgPenguin m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      DCB* d = UpdatedItem(id, m.index);
      if (!d) return;
      d->x = m.x, d->y = m.y, d->z = m.z;
      d->heading = FromAngle8(m.heading8);
      ReplaceLowFlags(d, m.flags);
      d->wantedHeading = static_cast<int32_t>(FromAngle8(m.wantedHeading));
      d->aux[4] = m.aux4;
      return;
    }
  }
}

void OnItemCreated(std::span<const uint8_t> p) {
  MsgItemCreated m;
  if (!DecodeMessage(p, m)) return Refuse(43, "short");
  DCB* slot = Item(m.index);
  int32_t index = 0;
  ItemDef* def = DefOf(m.itemId, &index);
  if (!slot) return Refuse(43, "item index");
  if (!def) return Refuse(43, "item id");
  DCB* owner = nullptr;
  // An owner index outside the table refuses the message; an empty owner slot is accepted and
  // leaves `attacker` null.
  if (m.owner != -1 && !(owner = Organic(m.owner))) return Refuse(43, "owner index");
  Clear(slot);
  Fill(slot, index, def);
  slot->flags = static_cast<uint32_t>(m.flags);
  slot->x = m.x, slot->y = m.y, slot->z = m.z;
  slot->heading = FromAngle16(m.heading16);
  slot->pitch = FromAngle16(m.pitch16);
  slot->team = m.team;
  slot->attacker = Existing(owner);
  Grow(kItems, m.index);
  // Only the player who placed the object keeps a hold on it; other clients just see the item.
  if (owner && owner == S().localPerson() && def->id == 4138) S().playerKeepPlacedObject(slot);
  if (def->id == 4014 || def->id == 4040) S().sound3dPlayNow(120, m.x, m.y, m.z);
  if (def->id == 4020) S().sound3dPlayNow(121, m.x, m.y, m.z);
}

void OnFireMissionAnswer(int id) {
  S().soundPlay(id == 45 ? 431 : 432);
  S().addChatLine(GameText("Fire Missions", id == 45 ? "REQUESTOK" : "REQUESTDENIED"), kFireMissionColour);
}

void OnDestroyed(std::span<const uint8_t> p) {
  MsgDestroyed m;
  if (!DecodeMessage(p, m)) return Refuse(57, "short");
  DCB* d = dcb_FromNumber(m.dcb);
  if (!d) return Refuse(57, "DCB number");
  // Empty slots and types without a handler have nothing to react with.
  if (!Existing(d) || !d->aiHandler) return;
  // The handler call has no argument for this value, so it must be in the global before the call.
  HitPart = m.parameter;
  d->aiHandler(d, kAiDestroyed);
}

void OnEffect(std::span<const uint8_t> p) {
  MsgEffect m;
  if (!DecodeMessage(p, m)) return Refuse(58, "short");
  if (m.effect >= S().effectCount()) return Refuse(58, "standard effect");
  S().spawnEffect(m.effect, m.x, m.y, m.z);
  S().sound3dPlayNow(m.sound, m.x, m.y, m.z);
}

void OnDialogueLine(std::span<const uint8_t> p) {
  MsgDialogueLine m;
  if (!DecodeMessage(p, m)) return Refuse(60, "short");
  // Eight characters and the terminator; a longer name is cut.
  char name[9];
  CopyText(name, sizeof name, m.dialogue);
  S().dlgPlayLine(name, m.line);
}

void OnShades(std::span<const uint8_t> p) {
  if (p.size() < 256) return Refuse(61, "short");
  // Static, so the pointer handed on stays valid after this function returns. The bright ramp is
  // passed back as it is.
  static uint8_t ramp[256];
  std::memcpy(ramp, p.data(), sizeof ramp);
  color_SetShadeRamps(ramp, color_BrightRamp());
}

void OnTeamSkin(std::span<const uint8_t> p) {
  MsgTeamSkin m;
  if (!DecodeMessage(p, m)) return Refuse(62, "short");
  if (DCB* d = Existing(Organic(m.organic))) d->team = m.team, d->skin = m.skin & 0x7f;
}

void OnKeyword(std::span<const uint8_t> p) {
  MsgKeyword m;
  if (!DecodeMessage(p, m)) return Refuse(63, "short");
  // The length is used later as a loop bound over the stored bytes, so it must not exceed them.
  if (m.length > kKeywordMax) return Refuse(63, "keyword length");
  // A record with the same id is replaced; failing that, the first free one is taken. When neither
  // exists the keyword is dropped.
  KeywordRecord* into = nullptr;
  for (KeywordRecord& k : C().keywords)
    if (k.length != 0 && k.id == m.record) {
      into = &k;
      break;
    }
  if (!into)
    for (KeywordRecord& k : C().keywords)
      if (k.length == 0) {
        into = &k;
        break;
      }
  if (!into) return;
  into->id = m.record;
  // A length of 0 marks a record as free, so a message with that length removes the keyword. The
  // bytes stay masked in memory and are unmasked while com_SendKeywordCommand compares.
  into->length = m.length;
  std::memcpy(into->bytes, m.keyword, kKeywordMax);
}

void OnNames(std::span<const uint8_t> p) {
  // The raw payload is two fields of 32 bytes, the game's name and the mission's file name; both
  // are checked before anything is decoded or stored.
  if (p.size() < 64) return Refuse(66, "short");
  if (!std::memchr(p.data(), 0, 32)) return Refuse(66, "game name");
  if (!PlainField(p.subspan(32, 32))) return Refuse(66, "mission file name");
  MsgNames m;
  if (!DecodeMessage(p, m)) return Refuse(66, "short");
  CopyText(C().gameName, sizeof C().gameName, m.gameName);
  CopyText(mission_Data.fileName, sizeof mission_Data.fileName, m.missionFile);
}

void OnVoicePhrase(std::span<const uint8_t> p) {
  MsgVoicePhrase m;
  if (!DecodeMessage(p, m)) return Refuse(67, "short");
  DCB* d = Existing(Organic(m.organic));
  if (!d) return;
  int32_t sine, cosine;
  math_SinCos(d->heading, &sine, &cosine);
  S().sound3dPlayNow(m.sound, d->x + (sine >> 7), d->y + (cosine >> 7), d->z + 0x10000);
}

void OnFlag(std::span<const uint8_t> p) {
  MsgFlagPosition m;
  if (!DecodeMessage(p, m)) return Refuse(72, "short");
  DCB* d = Item(m.index);
  if (!d) return Refuse(72, "item index");
  if (!Existing(d) || !d->itemDef) return;
  const int32_t id = d->itemDef->id;
  // Message 72 moves these three item types and ignores the rest.
  if (id != 4035 && id != 4036 && id != 4128) return;
  ReplaceLowFlags(d, m.flags);
  d->x = m.x, d->y = m.y, d->z = m.z;
}

void OnWeaponCheck(std::span<const uint8_t> p) {
  MsgValue8 m;
  if (!DecodeMessage(p, m)) return Refuse(75, "short");
  const WeaponEntry* w = S().weaponEntry(m.value);
  if (!w) return Refuse(75, "weapon number");
  MsgWeaponAnswer a;
  // Answers the question from server_SendIntegrityCheck. The casts must match those in
  // server_CheckWeaponAnswer: if one side changed a width, players with identical tables would be
  // punted.
  a.weapon = m.value;
  a.ammo = static_cast<uint8_t>(w->ammoType);
  a.fireDelay = static_cast<int16_t>(w->fireDelay);
  a.scope = static_cast<uint8_t>(w->scope);
  a.attributes = static_cast<int16_t>(w->attributes);
  Send(76, a);
}

void OnAmmoCheck(std::span<const uint8_t> p) {
  MsgValue8 m;
  if (!DecodeMessage(p, m)) return Refuse(77, "short");
  const int32_t clip = S().clipSize(m.value);
  if (clip < 0) return Refuse(77, "ammunition type");
  MsgAmmoAnswer a;
  // Narrowed to 16 bits as in server_CheckAmmoAnswer, which compares the two.
  a.clipSize = static_cast<int16_t>(clip);
  a.ammo = m.value;
  Send(78, a);
}

void OnOrganicPlan(std::span<const uint8_t> p) {
  MsgOrganicPlan m;
  if (!DecodeMessage(p, m)) return Refuse(82, "short");
  DCB* d = Organic(m.organic);
  if (!d) return Refuse(82, "organic index");
  if (Existing(d) && d->ai) CopyText(d->ai->planText, sizeof d->ai->planText, m.text);
}

void OnLoadout(std::span<const uint8_t> p) {
  MsgLoadout m;
  if (!DecodeMessage(p, m)) return Refuse(86, "short");
  if (!LoadoutFits(m.loadout)) return Refuse(86, "loadout");
  DCB* d = Existing(Organic(m.organic));
  if (!d || !d->ai) return;
  LoadoutToAiOrder(m.loadout, d->ai->loadout);
  // Everybody's loadout is stored, but the weapons in hand, the saved setup and the notice concern
  // the local player alone.
  if (d != S().localPerson()) return;
  S().playerSetLoadout(d->ai->loadout);
  // The client state keeps the message's order, from which com_ChooseLoadout starts; the game
  // setup gets the behaviour record's order.
  std::memcpy(C().loadout, m.loadout, 5);
  for (int i = 0; i < 5; ++i) game_Setup.loadout[i] = d->ai->loadout[i];
  S().playerSelectWeapon();
  S().addSystemLine(GameText("Client", "STRCLI10"), kSystemColour);
  S().soundPlay(356);
}

void OnSettings(std::span<const uint8_t> p) {
  MsgGameSettings m;
  if (!DecodeMessage(p, m)) return Refuse(87, "short");
  ServerSettings& s = C().settings;
  CopyText(s.gameName, sizeof s.gameName, m.gameName);
  CopyText(s.missionFile, sizeof s.missionFile, m.missionFile);
  CopyText(s.serverName, sizeof s.serverName, m.serverName);
  s.timeLimit = m.timeLimit, s.kothLimit = m.kothLimit, s.maxPlayers = m.maxPlayers, s.replay = m.replay;
  s.gameType = m.gameType, s.maxTeamLives = m.maxTeamLives, s.maxKills = m.maxKills, s.timeout = m.timeout;
  s.startDelay = m.startDelay, s.destroyBuild = m.destroyBuild, s.deathMessages = m.deathMessages;
  s.attributes = m.attributes;
  const uint32_t a = static_cast<uint32_t>(m.attributes);
  // Seven switches taken from the attribute bits, some stored the other way round. With attributes
  // 0 the flags are 1, 0, 0, 1, 1, 1, 1; setting bit 0 turns the first to 0.
  static constexpr struct {
    int bit;
    bool inverted;
  } kFlags[7] = {{0, true}, {1, false}, {2, false}, {3, true}, {6, true}, {9, true}, {10, true}};
  for (int i = 0; i < 7; ++i) s.flags[i] = static_cast<uint8_t>(((a >> kFlags[i].bit) & 1) ^ (kFlags[i].inverted ? 1 : 0));
}

void OnWaypoint(std::span<const uint8_t> p) {
  MsgWaypoint m;
  if (!DecodeMessage(p, m)) return Refuse(88, "short");
  DCB* sender = Organic(m.sender);
  if (!sender) return Refuse(88, "sender index");
  char name[16];
  CopyText(name, sizeof name, m.name);
  S().waypointAdd(m.x, m.y, name, Existing(sender));
}

void OnSound(std::span<const uint8_t> p) {
  MsgSound m;
  if (!DecodeMessage(p, m)) return Refuse(90, "short");
  if (m.atPoint)
    S().sound3dPlayNow(m.sound, m.x * 65536, m.y * 65536, m.z * 65536);
  else
    S().soundPlay(m.sound);
}

// The ids that change nothing on the host, whose server already changed
// the shared tables.
constexpr uint8_t kNotOnHost[] = {16, 17, 26, 27, 36, 39, 51, 57, 58, 60, 62, 63, 65, 66, 68, 75, 77, 80};

bool SkippedOnHost(int id) {
  for (uint8_t skip : kNotOnHost)
    if (skip == id) return true;
  return false;
}

// Called by ReceivePacket for the messages of a packet, with the unused first argument as its
// context. The host filter comes first, so skipped ids are not even decoded.
void Dispatch(void*, const ReceivedMessage& message) {
  const int id = message.id;
  const std::span<const uint8_t> p = message.payload;
  if (IsHost() && SkippedOnHost(id)) return;
  ClientState& c = C();
  switch (id) {
    case 1: return OnTableBlock(p);
    case 3: return OnMissionHeader(p);
    case 7: return OnOrganic(p);
    case 8: return OnItem(p);
    case 9: return OnRound(p);
    case 11: return OnStartInfo(p);
    case 12: return OnRecords<MsgDecorations>(12, kDecorations, p);
    case 38: return OnRecords<MsgMarkers>(38, kMarkers, p);
    // Ends the wait in com_RequestGame, as message 25 ends the one in com_RequestWorld.
    case 13: c.gameDescribed = 1; return;
    case 14: return OnAiOrganic(p);
    case 15: return OnOtherPlayer(p);
    case 16: return OnRemoved(p);
    case 17: return OnKilled(p);
    case 18: return OnChat(p);
    case 19: return OnRespawned(p);
    case 21: return OnStandings(p);
    case 24: return OnDescription(p);
    case 25: c.worldComplete = 1; return;
    case 26: {
      MsgValue32 m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      // The same range that server_SetDelay allows.
      if (m.value < 0 || m.value > 100) return Refuse(id, "network delay");
      networkDelay = static_cast<int16_t>(m.value);
      return;
    }
    case 27: {
      MsgValue32 m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      c.attributes = m.value;
      return;
    }
    case 28: return OnOwnStatus(p);
    case 29:
    case 31: return OnSupplies(id);
    case 30: return OnFinalScores(p);
    case 32: return OnCanned(p);
    case 35: {
      MsgJoinVerdict m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      // Picked up by com_PollJoinVerdict; 0 stands for no answer yet.
      c.verdict = m.verdict;
      return;
    }
    case 36: {
      MsgValue16 m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      // Turns seconds into steps of 16 ms: 60 becomes 3750.
      game_TimeLeft = m.value * 1000 / 16;
      return;
    }
    case 37: return OnObjectSound(p);
    case 39: return OnExplosion(p);
    case 41:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 59: return OnItemUpdate(id, p);
    case 43: return OnItemCreated(p);
    case 45:
    case 46: return OnFireMissionAnswer(id);
    case 48: {
      MsgValue8 m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      c.fireMissionsLeft = m.value;
      return;
    }
    case 51: game_MissionResult = 4; return;
    case 57: return OnDestroyed(p);
    case 58: return OnEffect(p);
    case 60: return OnDialogueLine(p);
    case 61: return OnShades(p);
    case 62: return OnTeamSkin(p);
    case 63: return OnKeyword(p);
    case 65:
    // Message 68 is what server_KickPlayer sends.
    case 68: S().pushCommand(3); return;
    case 66: return OnNames(p);
    case 67: return OnVoicePhrase(p);
    case 70: return Send(70, AnswerToMessage70());
    case 72: return OnFlag(p);
    case 75: return OnWeaponCheck(p);
    case 77: return OnAmmoCheck(p);
    case 80: {
      MsgValue16 m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      DCB* d = Organic(m.value);
      if (!d) return Refuse(id, "organic index");
      if (Existing(d)) d->speed = 1;
      return;
    }
    case 82: return OnOrganicPlan(p);
    case 83: {
      MsgVoiceServer m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      c.voiceHandle = m.handle;
      c.voicePort = static_cast<uint16_t>(m.port);
      S().voiceServer(m.handle, c.voicePort);
      return;
    }
    case 84: {
      MsgPlayerChange m;
      if (!DecodeMessage(p, m)) return Refuse(id, "short");
      char name[16];
      CopyText(name, sizeof name, m.name);
      S().playerNotice(name, m.team, m.change);
      return;
    }
    case 86: return OnLoadout(p);
    case 87: return OnSettings(p);
    case 88: return OnWaypoint(p);
    case 90: return OnSound(p);
    default: return;  // 10, 20, 74, 79 and the ids a client never gets
  }
}

bool EscapePressed() {
  // Takes events off the queue until Escape or the end, so other keys pressed during a wait are
  // lost. The key is in the low byte, and an event of 0 means an empty queue.
  for (uint32_t e; (e = kbd_GetEvent()) != 0;)
    if ((e & 0xff) == kEscapeKey) return true;
  return false;
}

// Fetches and dispatches every packet that is there; true when one came.
bool ReceiveAll() {
  bool any = false;
  FetchedPacket packet;
  while (com_FetchClientPacket(packet)) {
    com_ParseIncomingMessage(packet.data, packet.size);
    any = true;
  }
  return any;
}

// The waits of the join: until `done` is set, Escape or a closed window (3)
// or a mission that is already over (1).
int WaitFor(const int& done) {
  // `done` refers to a field of the client state that Dispatch sets while packets are parsed in
  // this loop. The result is 0 once it is set.
  uint32_t last = S().tickCount();
  bool first = true;
  for (;;) {
    // The quit the pump reports is not seen again: the wait gives up as on
    // Escape, and the program's quit flag ends it from there.
    if (S().pumpMessages() != 0 || EscapePressed()) return 3;
    const uint32_t now = S().tickCount();
    // The first pass looks for a packet at once, later ones every 100 ticks, one packet each time.
    // The unsigned difference survives a wrap of the counter: from 0xfffffff0 to 0x60 is 112.
    if (first || now - last >= 100) {
      first = false;
      last = now;
      FetchedPacket packet;
      if (com_FetchClientPacket(packet)) {
        com_ParseIncomingMessage(packet.data, packet.size);
        C().stepsSincePacket = 0;
      }
      com_FlushClient();
    }
    // Tested before `done`, so a mission that has ended wins when both are set.
    if (game_MissionOver) return 1;
    if (done) return 0;
  }
}

}  // namespace

// --- Set-up.

void com_InitClient() {
  // State and framing are reset together, so a new session does not continue the numbering or
  // half-received data of the last.
  com_State = ClientState{};
  com_ResetFraming();
}

int com_OpenTransport(int type, const char* phone, const SerialSettings* serial, const char* address, int portA,
                      int portB) {
  if (portB == 0) portB = kDefaultPort;
  com_ConnectionType = type;
  transport_Select(type == 1 || type == 4 ? 1 : 0);
  if (transport_Init() != 0) return 0;
  // Stays 1 for an unknown type, which is then reported as a failure. The transport's open calls
  // return 0 on success, while this function returns 1.
  int failed = 1;
  switch (type) {
    case 0: failed = transport_OpenIpx(); break;
    case 2: failed = !phone || !phone[0] ? 1 : transport_OpenModem(phone); break;
    case 3: failed = transport_OpenSerial(serial); break;
    case 1:
    case 4:
      transport_SetDynamicPortUsage(0);
      // Type 1 uses portB on both sides and ignores portA; with portB 0 that is 3568 twice. Type 4
      // passes the two ports separately.
      transport_SetPorts(type == 1 ? portB : portA, portB);
      failed = transport_OpenTcpIp(address ? address : "");
      break;
    default: break;
  }
  return failed ? 0 : 1;
}

void com_ResetStandings() {
  C().standingCount = 0;
  C().missionCounter = 0;
}

// --- The join exchange.

void com_SendJoinRequest(int32_t lobbyValue) {
  // Cleared before sending, so a verdict from an earlier attempt is not taken for the answer to
  // this one.
  C().verdict = 0;
  MsgJoinRequest m;
  m.lobbyValue = lobbyValue;
  // server_JoinVerdict accepts exactly this number; a lower one gets verdict 2 and a higher one 5.
  m.version = 34;
  Send(34, m);
  com_FlushClient();
  C().stepsSincePacket = 0;
}

int32_t com_PollJoinVerdict() {
  ClientState& c = C();
  // A verdict that has arrived is returned without touching the network again. Otherwise each call
  // handles at most one packet, so the caller must keep polling.
  if (c.verdict) return c.verdict;
  S().pumpMessages();
  FetchedPacket packet;
  if (com_FetchClientPacket(packet)) {
    com_ParseIncomingMessage(packet.data, packet.size);
    com_FlushClient();
  } else if (++c.pollCount % 63 == 0) {
    // While nothing arrives, the queue is flushed on every 63rd empty poll and not on each.
    com_FlushClient();
  }
  return c.verdict;
}

void com_CampaignTableName(const char* missionFile, char out[16]) {
  std::snprintf(out, 16, "k2camp00.bin");
  // Index 7 is the second digit of "k2camp00.bin". A mission name with 3 as its third character
  // gives "k2camp03.bin"; a name shorter than three keeps the default.
  if (missionFile && std::strlen(missionFile) >= 3) out[7] = missionFile[2];
}

int com_RequestGame() {
  S().pumpMessages();
  Queue(2, {});
  com_FlushClient();
  // Must be cleared before the wait, or the value left by an earlier game would end it at once.
  C().gameDescribed = 0;
  const int answer = WaitFor(C().gameDescribed);
  // A wait that was given up returns its code, 1 or 3. Game types other than 0 have no campaign
  // table to load.
  if (answer != 0 || game_Setup.gameType != 0) return answer;
  const char* mission = mission_Data.fileName;
  char name[16];
  com_CampaignTableName(mission, name);
  // One character of the name comes from the server's mission name, so the result is checked as a
  // plain file name before use.
  if (file_IsPlainName(name) && file_Exists(name)) {
    // The previous mission's table is freed before its pointer is replaced.
    if (texttool_MissionTable) {
      mem_FreeMem(texttool_MissionTable);
      texttool_MissionTable = nullptr;
    }
    texttool_MissionTable = texttool_Load(name);
  }
  // The fifth and sixth characters hold the mission's number, counted from 1: "07" there gives 6.
  // Without two digits the old value stays.
  const size_t length = std::strlen(mission);
  if (length >= 6 && std::isdigit(static_cast<unsigned char>(mission[4])) &&
      std::isdigit(static_cast<unsigned char>(mission[5])))
    com_CampaignMission = (mission[4] - '0') * 10 + (mission[5] - '0') - 1;
  return 0;
}

int com_RequestWorld() {
  C().stepsSincePacket = 0;
  S().pumpMessages();
  Queue(4, {});
  com_FlushClient();
  // Message 25 sets this again once the world has been sent completely.
  C().worldComplete = 0;
  return WaitFor(C().worldComplete);
}

void com_SendPlayerInfo() {
  if (!game_Setup.localPlayer) return;
  S().pumpMessages();
  MsgPlayerInfo m;
  m.name = m.name2 = std::string(game_Setup.playerName, strnlen(game_Setup.playerName, sizeof game_Setup.playerName));
  const TerrainCrcSet& crc = terrain_State.crc;
  // The place in this array decides the punt reason on the server, so the order must stay the same
  // as in server_CheckTerrainValues: the fifth value, detailElev, belongs to reason 12.
  const uint32_t checks[8] = {crc.colour, crc.height,  crc.character, crc.detailColour,
                              crc.detailElev, crc.water, crc.sky, crc.skyGradient};
  std::memcpy(m.checks, checks, sizeof checks);
  Send(11, m);
  com_FlushClient();
  S().pumpMessages();
}

// --- Per step.

void com_ParseIncomingMessage(const uint8_t* packet, size_t size) {
  // Counts the whole packet before parsing, whatever becomes of its messages, until
  // com_TakeReceivedBytes collects the sum.
  C().receivedBytes += static_cast<int32_t>(size);
  ReceivePacket(com_Link(), com_MessageTable, {packet, size}, Dispatch, nullptr);
}

void com_FlushClient() { com_FlushClientQueue(); }

void com_KeepAlive() {
  if (!game_Setup.networkGame || game_Setup.isHost) return;
  S().pumpMessages();
  // Message 0 carries no data; it gives the flush something to send.
  QueueClientMessage(0, nullptr, 0);
  com_FlushClient();
  S().pumpMessages();
}

void com_ClientFrame() {
  ClientState& c = C();
  // Counts the steps since a packet last arrived, for com_SecondsSinceReceive. It goes up first,
  // so a packet in this step brings it back to 0.
  ++c.stepsSincePacket;
  if (ReceiveAll()) c.stepsSincePacket = 0;
  // The controls run after receiving, so they act on the newest state of the world.
  S().playerControls();
  if (game_Setup.networkGame) {
    S().voiceStep();
    // The mask lets this through once in 512 game steps, on type 4 connections.
    if (com_ConnectionType == 4 && (c.clocks.game & 0x1ff) == 0) S().voiceKeepAlive();
    // The return also skips the fire mission aim, message 50 and the flush below, so a network
    // game sends once per packetInterval steps. With an interval of 4 that is every fourth step;
    // without a network it is every step.
    if (++c.intervalCounter < packetInterval) return;
    c.intervalCounter = 0;
    DCB* me = S().localPerson();
    if (!game_Setup.isHost && me) {
      int32_t height = me->z - S().groundHeight(me->x, me->y);
      // A person slightly below the ground is sent as standing on it, since the packed height is
      // measured upwards.
      if (height < 0) height = 0;
      const PackedXY packed = PackHeight(me->x, me->y, height, false);
      MsgOwnPosition m;
      // A running number for the positions sent.
      m.count = c.positionsSent++;
      m.x = packed.x, m.y = packed.y;
      m.heading8 = Angle8(me->heading);
      m.pitch8 = Angle8(me->pitch);
      m.weapon = static_cast<uint8_t>(me->weapon);
      m.action = static_cast<uint8_t>(me->action);
      Send(10, m);
    }
  }
  if (S().playerAimInProgress()) com_SendFireMissionAim();
  // Queued again at each send while the mission is over, not just once.
  if (!game_Setup.isHost && game_MissionOver) Queue(50, {});
  com_FlushClient();
}

void com_TickClocks() {
  ClientClocks& k = C().clocks;
  // The three clocks differ in what stops them: `steps` runs on, `game` stops while paused, and
  // `play` stops while paused or frozen.
  ++k.steps;
  if (!k.paused) {
    ++k.game;
    if (!k.frozen) ++k.play;
  }
}

void com_ResetClocks() { C().clocks = ClientClocks{}; }
int com_IsPaused() { return C().clocks.paused; }
int com_IsHeld() { return C().clocks.frozen; }

// Reading also resets the sum, so each call covers the bytes since the one before.
int32_t com_TakeReceivedBytes() {
  const int32_t total = C().receivedBytes;
  C().receivedBytes = 0;
  return total;
}

// --- Senders.

void com_FireRound(const Shot& shot, DCB* shooter, int ammoType) {
  // The low eight bits are cleared for the message and for the local round alike, so the round
  // starts here at the point that the others unpack.
  const int32_t x = shot.x & ~0xff, y = shot.y & ~0xff, z = shot.z & ~0xff;
  const PackedXY packed = PackHeight(x, y, z - S().groundHeight(x, y), true);
  MsgRound m;
  m.x = packed.x, m.y = packed.y;
  m.organic = static_cast<int16_t>(dcb_Number(shooter));
  m.heading16 = Angle16(shot.heading);
  m.pitch16 = Angle16(shot.pitch);
  m.ammo = static_cast<uint8_t>(ammoType);
  const std::vector<uint8_t> bytes = EncodeMessage(m);
  // The host hands the encoded round directly to its own server; a client queues it as message 9.
  // Both then add the round locally without waiting for an answer.
  if (game_Setup.isHost)
    S().serverAddRound(bytes.data(), bytes.size(), shooter);
  else
    Queue(9, bytes);
  S().addRound(Shot{x, y, z, shot.heading, shot.pitch}, shooter, ammoType);
}

void com_SendPlaceObject(int32_t itemId, int32_t x, int32_t y, int32_t z, uint32_t heading) {
  MsgPlace m;
  m.itemId = static_cast<int16_t>(itemId);
  m.x = x, m.y = y, m.z = z;
  m.heading8 = Angle8(heading);
  Send(42, m);
}

void com_SendPhrase(int32_t phrase) {
  MsgPhrase m;
  m.phrase = static_cast<int16_t>(phrase);
  Send(67, m);
}

void com_ToggleReceiveOption(int slot, int which) {
  // Bit 1 blocks chat and bit 2 waypoints, as the two query functions below read them.
  const uint8_t bit = which == 0 ? 1 : 2;
  MsgBytePair m;
  m.first = static_cast<uint8_t>(slot);
  m.second = bit;
  Send(69, m);
  // The message is sent for slot 0 too, but nothing is changed locally: all organics without a
  // player slot would match it.
  if (slot == 0) return;
  for (int i = 0; i < kTableSize[kOrganics]; ++i) {
    const DCB& d = world_Table(kOrganics)[i];
    // The local copy is flipped and not set, so it agrees with the server only while both see the
    // same number of toggles.
    if (d.itemIndex && d.playerSlot == slot) C().receiveOptions[i] ^= bit;
  }
}

void com_SendReceiveToggle(int organic, int bit) {
  MsgBytePair m;
  m.first = static_cast<uint8_t>(organic);
  m.second = static_cast<uint8_t>(bit);
  Send(89, m);
  const DCB* d = Organic(organic);
  // Organics whose player slot is 0 keep their options, as in com_ToggleReceiveOption.
  if (d && d->playerSlot != 0) C().receiveOptions[organic] ^= static_cast<uint8_t>(bit);
}

void com_DetonateCharges() {
  S().soundPlay(124);
  Queue(40, {});
}

void com_RequestFireMission() { Queue(44, {}); }

void com_SendFireMissionAim() {
  int32_t x = 0, y = 0;
  S().playerAimPoint(&x, &y);
  MsgXY16 m;
  // Keeps the whole units of the 16.16 position; the fraction is dropped.
  m.x = static_cast<int16_t>(x >> 16);
  m.y = static_cast<int16_t>(y >> 16);
  Send(47, m);
}

void com_RequestBlast(int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch, DCB* source) {
  // Half a unit ahead along heading and pitch, on the host as on a client.
  int32_t hs, hc, ps, pc;
  math_SinCos(heading, &hs, &hc);
  math_SinCos(pitch, &ps, &pc);
  // 0x8000 is half a unit, and the shift by 22 removes the scale of the sine and cosine. With a
  // cosine of 1 << 22 the result is the full 0x8000; the product needs 38 bits, hence the 64-bit
  // arithmetic.
  const int64_t flat = static_cast<int64_t>(pc) * 0x8000 >> 22;
  MsgPoint m;
  m.x = static_cast<int32_t>(x + (flat * hc >> 22));
  m.y = static_cast<int32_t>(y + (flat * hs >> 22));
  m.z = static_cast<int32_t>(z + (static_cast<int64_t>(ps) * 0x8000 >> 22));
  // The host queues the blast itself with its source; a client sends just the point.
  if (game_Setup.isHost) return S().queueBlast(2, m.x, m.y, m.z, source);
  Send(33, m);
}

void com_SendPlanText(const char* text) {
  MsgPlan m;
  // Cut to 31 characters; null is sent as an empty text.
  m.text = std::string(text ? text : "").substr(0, 31);
  Send(81, m);
}

void com_SendWaypoint(int32_t recipient, const DCB* waypoint) {
  if (!waypoint) return;
  MsgWaypoint m;
  m.recipient = static_cast<int16_t>(recipient);
  m.sender = 0;
  // At most 15 characters, which with a terminator fill the 16-byte name in OnWaypoint.
  m.name = std::string(waypoint->name, strnlen(waypoint->name, 15));
  m.x = waypoint->x, m.y = waypoint->y, m.z = waypoint->z;
  Send(88, m);
}

void com_SendLoadout(const uint8_t* choices) {
  MsgLoadout m;
  m.organic = 0;
  std::memcpy(m.loadout, choices, 5);
  // Remembered at once, so a second choice made before message 86 arrives builds on this one.
  std::memcpy(C().loadout, choices, 5);
  Send(85, m);
}

void com_ChooseLoadout(int32_t rowA, int32_t rowB, int32_t rowC) {
  // Where two rows share a category the first in this list wins, so rowC goes before rowB and rowB
  // before rowA.
  const int32_t rows[3] = {rowC, rowB, rowA};
  // All three rows are checked before the loops below read their details; one bad row cancels the
  // whole choice.
  for (int32_t row : rows)
    if (row < 0 || !S().weaponDetail(row)) return;
  uint8_t choices[5];
  std::memcpy(choices, C().loadout, 5);
  // Categories 2 to 6 map to choices 0 to 4, so a row of category 3 replaces choice 1. Categories
  // without a row keep their earlier choice.
  for (int category = 2; category <= 6; ++category)
    for (int32_t row : rows)
      if (S().weaponDetail(row)->category == category) {
        choices[category - 2] = static_cast<uint8_t>(row);
        break;
      }
  com_SendLoadout(choices);
}

void com_SendRespawnRequest() { Send(19, MsgZeros<16>{}); }

// Returns 1 when the text began with a known keyword and was sent as message 64, and 0 when it was
// not a command.
int com_SendKeywordCommand(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  const size_t available = std::strlen(text);
  for (const KeywordRecord& k : C().keywords) {
    // Skips free records and keywords longer than the text, so the comparison cannot run past the
    // end of either.
    if (k.length == 0 || k.length > kKeywordMax || available < k.length) continue;
    bool same = true;
    // The stored bytes are unmasked one at a time, and case is ignored. Just the beginning has to
    // match, so the first fitting record in the table wins.
    for (int i = 0; i < k.length && same; ++i)
      same = std::tolower(static_cast<unsigned char>(text[i])) ==
             std::tolower(static_cast<uint8_t>(k.bytes[i] ^ kKeywordMask));
    if (!same) continue;
    const char* rest = text + k.length;
    while (*rest == ' ' || *rest == '\t') ++rest;
    // What follows the keyword is transformed byte by byte; the keyword itself is not sent, since
    // the record's id in the channel field stands for it.
    std::string scrambled;
    for (const char* c = rest; *c; ++c) scrambled += static_cast<char>(TransformCommandByte(static_cast<uint8_t>(*c)));
    MsgChat m;
    m.channel = k.id;
    // The text is cut so that it and four further bytes fit into one payload.
    m.text = scrambled.substr(0, kMessagePayloadMax - 4);
    Send(64, m);
    return 1;
  }
  return 0;
}

// --- Queries.

int32_t com_GetBreath() { return game_Setup.isHost ? S().hostBreath() : C().breath * 64; }
int32_t com_GetRespawnWait() {
  if (!game_Setup.networkGame) return 0;
  return game_Setup.isHost ? S().hostRespawnWait() : C().respawnWait;
}
int32_t com_GetStartDelay() {
  if (!game_Setup.networkGame) return 0;
  return game_Setup.isHost ? S().hostStartCountdown() : C().startCountdown;
}
const char* com_GetGameName() { return game_Setup.isHost ? S().hostGameName() : C().gameName; }
// A step is 16 ms: 125 steps give 2 seconds, and fractions are dropped.
int32_t com_SecondsSinceReceive() { return C().stepsSincePacket * 16 / 1000; }

// An organic outside the 256 entries counts as not blocked.
int com_ReceiveChatBlocked(int organic) {
  return organic >= 0 && organic < 256 ? C().receiveOptions[organic] & 1 : 0;
}
int com_ReceiveWaypointsBlocked(int organic) {
  return organic >= 0 && organic < 256 ? (C().receiveOptions[organic] >> 1) & 1 : 0;
}

void com_ForgetPlayer(const DCB* person) {
  const int32_t n = dcb_Number(person);
  // Clears both options, so they do not pass to whoever gets this organic next.
  if (n >= 0 && n < kTableSize[kOrganics]) C().receiveOptions[n] = 0;
}

void com_SelectVoiceTarget(DCB* object) {
  if (!object || !S().voiceTabOpen() || object == S().localPerson()) return;
  // The object is selected on the map only if it is not yet, and before it is marked as the
  // recipient.
  if (!S().mapSelected(object)) S().mapSelect(object);
  S().voiceSelectSlot(object->playerSlot);
  S().mapMarkSendTo(object);
}

int com_CycleScorePage() {
  int32_t& page = C().scorePage;
  // The result is taken before the wrap, so successive calls return 1, 2, 3 and then 1 again,
  // while the stored page goes 1, 2, 0.
  const int result = ++page;
  if (page > 2) page = 0;
  return result;
}

void com_SubstituteNames(const char* text, const DCB* actor, const DCB* target, char* out, size_t size) {
  if (!out || size == 0) return;
  size_t n = 0;
  int used = 0;
  // Both loops keep n + 1 below size, which leaves room for the terminator; a longer text is cut.
  for (const char* c = text ? text : ""; *c && n + 1 < size; ++c) {
    // The first "%s" becomes the actor's name and the second the target's, or nothing when that
    // object is null. A third one is copied as it stands.
    if (c[0] == '%' && c[1] == 's' && used < 2) {
      const DCB* who = used++ == 0 ? actor : target;
      const char* name = who ? who->name : "";
      for (size_t i = 0; i < sizeof who->name && name[i] && n + 1 < size; ++i) out[n++] = name[i];
      // Steps over the "s"; the loop itself steps over the "%".
      ++c;
      continue;
    }
    out[n++] = *c;
  }
  out[n] = 0;
}

}  // namespace ks2
