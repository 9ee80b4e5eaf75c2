/*
 * Runs the host side of a networked game around one table of player slots. The transport callbacks
 * claim and clear slots, and Handle turns the messages in arriving packets into state changes,
 * shots, positions, chat and requests. A slot's state decides what the pump in server_Frame queues
 * for it: first the description, then the world, then per-interval updates of players and rounds.
 * The send helpers merely fill the slot queues, and packets leave when server_FlushAll runs. Calls
 * into terrain, scripts, scoring and the HUD go largely through server_Services, whose entries can
 * be replaced. The slot table is shared by the callbacks, the handlers and the frame loop, so a
 * slot must be cleared whole before someone else gets it.
 */
#include "shooter/net/server.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "shooter/net/admin.h"
#include "shooter/net/lobby.h"
#include "shooter/net/messages.h"
#include "shooter/net/rules.h"
#include "shooter/net/score.h"
#include "shooter/net/transport.h"
#include "shooter/net/voice.h"
#include "shooter/menus/settings.h"
#include "shooter/render/chat.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/system/ambient.h"
#include "shooter/system/diag.h"
#include "shooter/system/texttool.h"
#include "shooter/system/timer.h"
#include "shooter/system/window.h"
#include "shooter/world/blast.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/script.h"
#include "shooter/world/world.h"

namespace ks2 {

ServerOptions server_Options;
TeamRow server_Teams[kTeamRows];
ServerState server_State;
// A modifiable copy of the default table. The code tests tickCount, systemLine, pumpMessages and
// event for null before calling them, but calls groundHeight, lineOfSight, addRound and the
// periodic entries in server_Frame without a test, so those must stay set.
ServerServices server_Services = server_DefaultServices();

namespace {

// The table is allocated once, on the first call, and the empty parentheses value-initialise the
// entries. It lives until the program ends, so pointers into it stay good.
PlayerSlot* AllSlots() {
  static PlayerSlot* slots = new PlayerSlot[kServerSlots]();
  return slots;
}

}  // namespace

PlayerSlot* server_Slots = AllSlots();

// The table is built once inside a function-local static, so the initialiser of server_Services
// can call this during start-up without depending on the order of other globals.
const ServerServices& server_DefaultServices() {
  static const ServerServices services = [] {
    ServerServices s{};
    s.groundHeight = terrain_GetHeight;
    s.lineOfSight = terrain_LineOfSight;
    // The lambda returns nothing, so whatever AddRound may return is dropped here.
    s.addRound = [](const Shot& shot, DCB* shooter, int type) { AddRound(shot, shooter, type); };
    s.systemLine = hud_AddSystemLine;
    s.pumpMessages = sys_PumpMessages;
    s.tickCount = sys_GetTickCount;
    s.fireMissionStep = server_FireMissionStep;
    s.drowningStep = server_DrowningStep;
    s.eventSlice = event_UpdateSlice;
    s.recountGroups = group_CountAlive;
    s.sendStandings = server_SendStandings;
    s.weaponCheck = server_SendIntegrityCheck;
    s.clearEventBoxes = effect_ClearEventBoxes;
    s.checkWinConditions = server_CheckWinConditions;
    s.flagWatch = server_FlagWatch;
    s.lobbyRegister = server_RegisterLobby;
    s.sendFlagPosition = server_SendFlagPosition;
    s.sendFireMissionsLeft = server_SendFireMissionsLeft;
    // With no event hook, Event returns before it formats anything.
    s.event = nullptr;
    return s;
  }();
  return services;
}

namespace {

ServerState& St() { return server_State; }
PlayerSlot& Slot(int i) { return server_Slots[i]; }
const ServerServices& Sv() { return server_Services; }

bool IsHostHere() { return game_Setup.isHost != 0; }
// A host counts as dedicated when it has no local player. The dedicated field of server_Options is
// not consulted here.
bool Dedicated() { return game_Setup.localPlayer == 0; }

// Formats a trace line for the event hook. Text beyond 255 characters is cut, and the attribute
// lets the compiler check the arguments against the format.
void Event(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Event(const char* format, ...) {
  if (!Sv().event) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Sv().event(line);
}

// Works like Event but hands the line to the error log. The buffer lives on this stack frame, so
// the pointer is good only during the call.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogLine(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log_Error(line);
}

// The result is terminated for any field of at least one byte: a null text gives an empty string,
// and a long one is cut to field - 1 characters.
void CopyName(char* out, size_t field, const char* text) {
  std::snprintf(out, field, "%s", text ? text : "");
}

// Stops at the first zero byte or at the end of the field, so a field filled to its last byte with
// no terminator is still read within its bounds.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

template <class M>
std::vector<uint8_t> Bytes(const M& message) {
  return EncodeMessage(message);
}

// The queue functions take the payload as a span.
template <class M>
void ToSlot(int slot, int id, const M& message) {
  // The encoded bytes need a named owner, because server_QueueTo takes a span, which is only a
  // view of them.
  const std::vector<uint8_t> b = Bytes(message);
  server_QueueTo(slot, id, b);
}

int32_t ItemId(const DCB& d) { return d.itemDef ? d.itemDef->id : 0; }
// A table row with itemIndex 0 is free, so loops over a table test this before reading the rest of
// the row.
bool Used(const DCB* d) { return d && d->itemIndex != 0; }

// A slot cleared whole, with its queue built again.
void ZeroSlot(PlayerSlot& s) {
  // The zeroing wipes the link and its queue too, so ResetPeerLink has to come after it, and the
  // packet numbers after that. It also sets freeAge to 0, which ranks a slot just vacated behind
  // those that have been free longer.
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  ResetPeerLink(s.link, kSlotRecentSequences);
  s.link.packetNumber = 1;
  s.link.newestAccepted = 0;
}

// receiveOptions belongs to the receiver and is indexed by the sender. Clearing one column across
// the table keeps a newcomer from inheriting the blocks that others set against the slot's former
// player.
void ClearReceiveOptionsFor(int slot) {
  for (int i = 0; i < kServerSlots; ++i) Slot(i).receiveOptions[slot] = 0;
}

const char* GameText(const char* key) {
  const char* text = texttool_GetGameString("Server", key);
  return text ? text : "";
}

// The six keyword records this server knows. Each needs level 3, so only
// slot 0 would be told them; commands they would start change nothing here.
struct BuiltInKeyword {
  uint8_t id;
  const char* word;
};
constexpr BuiltInKeyword kBuiltInKeywords[6] = {
    {1, "/kick"}, {2, "/ban"}, {3, "/lock"}, {4, "/unlock"}, {5, "/delay"}, {6, "/endgame"},
};
constexpr int kKeywordLevel = 3;

// Clears the whole record table, then fills the first six rows in the order of kBuiltInKeywords.
// SendDescriptionStep relies on that order when it maps steps 10 to 15 to rows 0 to 5.
void LoadKeywords() {
  for (KeywordRecord& k : St().keywords) k = KeywordRecord{};
  for (int i = 0; i < 6; ++i) {
    KeywordRecord& k = St().keywords[i];
    const size_t n = std::min<size_t>(std::strlen(kBuiltInKeywords[i].word), kKeywordMax);
    k.id = kBuiltInKeywords[i].id;
    k.length = static_cast<uint8_t>(n);
    // Each byte is stored XORed with kKeywordMask, and message 63 later carries it in that form. A
    // word longer than kKeywordMax would be cut by the length computed above.
    for (size_t b = 0; b < n; ++b) k.bytes[b] = uint8_t(kBuiltInKeywords[i].word[b]) ^ kKeywordMask;
    St().keywordLevels[i] = kKeywordLevel;
  }
}

// --- Session events.

void OnServerGone(uint32_t) {
  if (Sv().systemLine) Sv().systemLine(GameText("STRSRV16"), -1);
  Event("server gone");
}

// Only raises a flag; no slot is touched here.
void OnSessionLost(int) {
  St().sessionLost = 1;
  Event("session lost");
}

// --- Persons.

void RemovePerson(PlayerSlot& s) {
  if (!s.person) return;
  // The number has to be read before dcb_Remove, since the message below names the removed record
  // by it.
  const int32_t number = dcb_Number(s.person);
  dcb_Remove(s.person);
  s.person = nullptr;
  MsgDcb m;
  m.dcb = static_cast<int16_t>(number);
  const std::vector<uint8_t> b = Bytes(m);
  server_SendToInGame(16, b);
}

// Ties a slot and a world record together in both directions: the slot keeps the pointer, the
// record keeps the slot number. server_SlotOfOrganic accepts a pair only when both agree. The
// slot's team, name and appearance must be set before the call. An earlier person is overwritten,
// not removed.
void CreatePerson(int index, bool place) {
  PlayerSlot& s = Slot(index);
  DCB* d = dcb_CreatePlayerOrganic(s.appearance, s.altModel);
  s.person = d;
  // Running out of organics is not fatal: the slot stays in use with a null person, which is why
  // the handlers test s.person before they use it.
  if (!d) {
    LogLine("server: no organic free for player %i", index);
    return;
  }
  d->serial = static_cast<int32_t>(s.networkId);
  d->team = static_cast<int16_t>(s.team);
  d->playerSlot = static_cast<uint8_t>(index);
  CopyName(d->name, sizeof d->name, s.name);
  if (place) server_PlaceAtSpawn(index);
  // The kit goes into the AI record only for players on the host's team. FillOrganic and Describe
  // fall back on that record when no remote slot is found, as happens for the host's own person.
  if (d->ai && s.team == Slot(0).team) LoadoutToAiOrder(s.kit.loadout, d->ai->loadout);
}

// A slot without a person counts as not dead, so callers that need a living person must test the
// pointer as well.
bool PersonDead(const PlayerSlot& s) { return s.person && (s.person->flags & kDcbDestroyed); }

}  // namespace

// --- Options.

void server_DefaultOptions() {
  ServerOptions& o = server_Options;
  // Assigning a fresh value first means that options not listed below, such as locked and
  // lobbyName, also return to their initial values.
  o = ServerOptions{};
  o.maxPlayers = 16;
  o.dedicated = 0;
  o.maxTeamLives = 100;
  o.maxKills = 20;
  o.attributes = 2;
  o.startDelay = 0;
  o.destroyBuild = 0;
  o.deathMessages = 1;
  o.replay = 0;
  o.timeLimit = 30;
  o.kothLimit = 5;
  o.timeout = 0;
  o.teamRequest = 1;
  o.numTeams = 2;
  o.gpsIcon = 1;
  o.spWind = 0;
  o.verbose = 1;
}

// Unpacks the block a client sends when it connects. The size must match exactly; otherwise out is
// left untouched and the result is false. The fields are read in the order they are packed, so the
// order of these calls is the format.
bool ParseJoinInfo(std::span<const uint8_t> data, JoinInfo& out) {
  if (data.size() != size_t(kJoinInfoSize)) return false;
  plat::ByteReader r(data);
  out = JoinInfo{};
  r.Bytes(out.squadPassword, sizeof out.squadPassword);
  // The last byte is forced to zero so that the password is a terminated string whatever arrived.
  out.squadPassword[sizeof out.squadPassword - 1] = 0;
  out.appearance = r.u8();
  // The first three choice bytes fill entries 1 to 3, the fourth fills entry 0 and the fifth entry
  // 4. Bytes a, b, c, d, e therefore become {d, a, b, c, e}.
  out.choices[1] = r.u8();
  out.choices[2] = r.u8();
  out.choices[3] = r.u8();
  out.choices[0] = r.u8();
  out.choices[4] = r.u8();
  out.requestedTeam = r.u8();
  // One byte is read and dropped to bring the reader to the voice port.
  r.u8();
  out.voicePort = r.i16();
  return r.ok();
}

namespace {

// Packets from a sender without a slot are logged once a minute per
// address (the sender's id where the transport knows no address), so that
// a stranger's stream cannot fill the log; the remembered addresses are
// few, the oldest making way.
constexpr uint32_t kStrangerLogMs = 60000;
struct StrangerNote {
  uint64_t key;
  uint32_t at;
  bool used;
};
StrangerNote g_strangers[32];

// Says whether a packet from an unknown sender should be logged now, and records the time if so. A
// known key inside the minute gives false and keeps its old time, so a steady stream still
// produces one line a minute.
bool StrangerLogDue(uint32_t sender) {
  uint32_t ip = 0;
  const NetTransport* t = transport_Current();
  if (!t || !t->GetPlayerIpAddress || t->GetPlayerIpAddress(sender, &ip) != 0) ip = 0;
  // Bit 32 marks keys made from an address, so they cannot collide with a plain 32-bit sender id.
  // Address value 10 gives 0x10000000A, while sender 10 gives 0xA.
  const uint64_t key = ip ? (uint64_t{1} << 32 | ip) : sender;
  const uint32_t now = Sv().tickCount ? Sv().tickCount() : 0;
  StrangerNote* slot = &g_strangers[0];
  for (StrangerNote& n : g_strangers) {
    if (n.used && n.key == key) {
      // The unsigned difference stays right when the tick counter wraps: with n.at at 0xFFFFFF00
      // and now at 100, the result is 356 milliseconds.
      if (now - n.at < kStrangerLogMs) return false;
      n.at = now;
      return true;
    }
    // Picks the note to overwrite if the key turns out to be new. A free note wins over a used
    // one; when none is free, the one with the greatest age is taken.
    if (!n.used || (slot->used && now - n.at > now - slot->at)) slot = &n;
  }
  *slot = {key, now, true};
  return true;
}

}  // namespace

// --- Set-up.

void server_Init() {
  for (int i = 0; i < kServerSlots; ++i) ZeroSlot(Slot(i));
  for (StrangerNote& n : g_strangers) n = StrangerNote{};
  server_ClearPunts();
  PlayerSlot& host = Slot(0);
  CopyName(host.name, sizeof host.name, GameText("STRSRV19"));
  host.inUse = 1;
  // Keeps slot 0 out of server_SendToInGame and out of the per-interval updates in JoinPump, since
  // the host has the world in its own memory. server_SendToAll still reaches it.
  host.noUpdates = 1;
  host.level = 3;
  host.state = kSlotIdle;
  // ZeroSlot leaves this at whatever the link reset gives, so both the host here and a newcomer in
  // PlayerAddedCB start their sequence at 1 explicitly.
  host.link.queue.nextSequence = 1;
  host.person = nullptr;
  // The defaults are applied on the first call only, so options changed since then survive a later
  // server_Init.
  static bool optionsSet = false;
  if (!optionsSet) {
    server_DefaultOptions();
    optionsSet = true;
  }
  server_LobbyInit();
  transport_SetPlayerAddedCallback(PlayerAddedCB);
  transport_SetPlayerRemovedCallback(PlayerRemovedCB);
  transport_SetSessionLostCallback(OnSessionLost);
  transport_SetServerGoneCallback(OnServerGone);
  LoadKeywords();
  server_LoadBanList();
  if (game_Setup.connectionType == 4) von_ServerInit(settings_Values.mp_usealtskport, settings_Values.mp_gameport);
  // The state is reset whole, but the keywords just loaded, their levels and the mission header
  // are carried across. A new field that must outlive a restart has to be added to this copy.
  const ServerState keep = St();
  St() = ServerState{};
  std::memcpy(St().keywords, keep.keywords, sizeof keep.keywords);
  std::memcpy(St().keywordLevels, keep.keywordLevels, sizeof keep.keywordLevels);
  std::memcpy(St().missionHeader, keep.missionHeader, sizeof keep.missionHeader);
  // Only the low 12 bits of the tick count are kept, so the id lies between 0 and 4095. A count of
  // 70000 gives 368.
  St().serverId = static_cast<int32_t>((Sv().tickCount ? Sv().tickCount() : 0) & 0xfff);
  server_HostClientId = 0;
}

// Selects and opens the transport for a connection type and returns 1 on success, 0 on failure.
// The transport calls report the other way round, with nonzero meaning failure. Types 1 and 4
// share the TCP/IP branch.
int server_OpenTransport(int type, const char* phone, const SerialSettings* serial, const char* address, int port) {
  if (port == 0) port = 3568;
  transport_Select(type == 1 || type == 4 ? 1 : 2);
  if (transport_Init() != 0) return 0;
  int failed = 0;
  switch (type) {
    case 0: failed = transport_OpenIpx(); break;
    case 2: failed = transport_OpenModem(phone ? phone : ""); break;
    case 3: failed = transport_OpenSerial(serial); break;
    case 1:
    case 4:
      transport_SetPorts(port, port);
      transport_SetDynamicPortUsage(1);
      transport_EnableServerCompression(1);
      failed = transport_OpenTcpIp(address ? address : "");
      if (!failed) {
        int receive = 0;
        // The port is read back from the transport rather than taken from the argument, since
        // dynamic port use was switched on above. If the query fails, the earlier value stays.
        if (transport_GetReceivePort(&receive) == 0) St().receivePort = receive;
      }
      break;
    default: return 0;
  }
  if (failed) return 0;
  // Set only after a successful open, so a failed attempt leaves the previous type in place.
  // SendDescriptionStep and server_GameName read it.
  com_ConnectionType = type;
  return 1;
}

// Fills slot 0 with the local player's data and puts him on team 1. A null loadout keeps the kit
// that is already there, and outside a network game the host's id is 0.
void server_SetLocalPlayer(const char* name, int appearance, int altModel, const int32_t* loadout) {
  PlayerSlot& s = Slot(0);
  s.networkId = game_Setup.networkGame ? transport_State().serverId : 0;
  server_HostClientId = s.networkId;
  CopyName(s.name, sizeof s.name, name);
  s.appearance = appearance;
  s.altModel = altModel;
  s.team = 1;
  if (loadout)
    for (int i = 0; i < 5; ++i) s.kit.loadout[i] = loadout[i];
}

// While this is 0, arriving packets are fetched and dropped, and a newcomer gets a slot but no
// person.
void server_SetRunning(int running) { St().running = running; }

void server_ReadyMission() {
  St().startCountdown = 0;
  St().endCountdown = 0;
  St().roundCount = 0;
  St().intervalCounter = 0;
  // server_MarkOrganic reports an organic once per mission, so its marks must be cleared before
  // the next one.
  std::memset(St().marked, 0, sizeof St().marked);
  server_CountMissionObjects();
  // Repeated after server_CountMissionObjects, so that an offline game has no start countdown
  // whatever that call left there.
  if (!game_Setup.networkGame) St().startCountdown = 0;
  // A failed read is logged and the mission goes on. The buffer filled here is what the last
  // description step sends to clients.
  if (!mission_ReadHeaderBytes(game_Setup.missionFile, game_Setup.missionFromDisk, St().missionHeader))
    LogLine("server: no mission header in %s", game_Setup.missionFile);
  Event("mission start %s", game_Setup.missionFile);
}

// Gives each slot in use a person and places it at a spawn. It expects slots whose person is
// already null, as server_EndMission leaves them. The host of a dedicated network game gets none.
void server_CreatePlayerPersons() {
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = Slot(i);
    if (!s.inUse) continue;
    if (i == 0 && Dedicated() && game_Setup.networkGame) continue;
    CreatePerson(i, true);
  }
}

// --- Slots.

int server_LastRemoteSlot() {
  // The places the host created: maxplayers remote places, one more on a
  // dedicated host (whose own place holds no player).
  const int last = server_Options.maxPlayers - 1 + (Dedicated() ? 1 : 0);
  // With maxPlayers at 16, a playing host gives 15 and a dedicated one 16. A result of 0 makes the
  // loops that start at slot 1 run empty, so nobody can join.
  return std::clamp(last, 0, kRemoteSlotsMax);
}

// Returns -1 when no slot in use has the id. server_QueueTo turns -1 into a call that does
// nothing, so server_SendToPlayer can pass the result on untested.
int server_SlotOfId(uint32_t networkId) {
  for (int i = 0; i < kServerSlots; ++i)
    if (Slot(i).inUse && Slot(i).networkId == networkId) return i;
  return -1;
}

// Finds the remote player behind an organic. The host's own person gives -1 as well, because slot
// 0 is refused.
int server_SlotOfOrganic(int organic) {
  if (organic < 0 || organic >= kTableSize[kOrganics]) return -1;
  const DCB* d = world_Table(kOrganics) + organic;
  if (!Used(d) || !(d->flags & kDcbPlayer)) return -1;
  const int slot = d->playerSlot;
  if (slot < 1 || slot >= kServerSlots) return -1;
  // The record's slot number alone is not enough: the slot may have been given to someone else
  // since, so its person pointer must lead back to this record.
  if (!Slot(slot).inUse || Slot(slot).person != d) return -1;
  return slot;
}

// Brings a connecting player into a slot: clears leftovers with the same id, picks a free slot,
// reads the join data, assigns a team, creates the person if a mission runs, then tells the
// others. The team must come before the person, since CreatePerson copies it.
void PlayerAddedCB(uint32_t id, const uint8_t* data, size_t length) {
  if (!IsHostHere()) return;
  LogLine("Player Added: ID %i", static_cast<int>(id));
  const int last = server_LastRemoteSlot();
  int chosen = -1;
  for (int i = 1; i <= last; ++i) {
    PlayerSlot& s = Slot(i);
    // A slot still holding this id is a leftover of an earlier connection. It is emptied first, or
    // a lookup by id could find the old slot instead of the new one.
    if (s.inUse && s.networkId == id) {
      log_Error("Addplayer(): error, old net ID found");
      RemovePerson(s);
      ZeroSlot(s);
      ClearReceiveOptionsFor(i);
    }
  }
  for (int i = 1; i <= last; ++i) {
    const PlayerSlot& s = Slot(i);
    if (s.inUse) continue;
    // Takes the slot that has been free the longest. The comparison is strict, so among equal ages
    // the lowest number wins.
    if (chosen < 0 || s.freeAge > Slot(chosen).freeAge) chosen = i;
  }
  if (chosen < 0) {
    log_Error("PlayerAddedCB(): Unable to find empty slot!?");
    Event("player %u: no free slot", id);
    return;
  }
  PlayerSlot& s = Slot(chosen);
  ZeroSlot(s);
  s.inUse = 1;
  const char* name = transport_GetPlayerName(id);
  CopyName(s.name, sizeof s.name, name ? name : "NULL ptr");
  JoinInfo info{};
  const bool haveInfo = data && ParseJoinInfo({data, length}, info);
  s.networkId = id;
  if (haveInfo) {
    // The low seven bits are the appearance and the top bit selects the alternative model: 0x85
    // gives appearance 5 and altModel 1.
    s.appearance = info.appearance & 0x7f;
    s.altModel = (info.appearance & 0x80) ? 1 : 0;
    s.requestedTeam = info.requestedTeam;
    s.voicePort = info.voicePort;
  }
  s.noUpdates = 0;
  s.level = 0;
  // In this state Handle accepts message 34 and nothing else, so the player gets no further before
  // his verdict.
  s.state = kSlotJoined;
  s.link.queue.nextSequence = 1;
  if (haveInfo) server_SetLoadout(chosen, info.choices);
  // Without valid join data the team request is 0, left from ZeroSlot, and the call receives a
  // null pointer in place of the data.
  s.teamAccepted = server_AssignTeam(chosen, haveInfo ? &info : nullptr, s.requestedTeam);
  // Created without placing, because the next line does that; passing true here would place the
  // person twice.
  if (St().running) CreatePerson(chosen, false);
  if (s.person) server_PlaceAtSpawn(chosen);
  MsgPlayerChange m;
  m.name = Text(s.name, sizeof s.name);
  m.team = static_cast<uint8_t>(s.team);
  m.change = 1;
  const std::vector<uint8_t> b = Bytes(m);
  // The newcomer does not get this message himself, since he is not yet in game. In message 84 a
  // change of 1 stands for a join and 2 for a leave.
  server_SendToAll(84, b);
  uint32_t ip = 0;
  const NetTransport* t = transport_Current();
  if (!t || !t->GetPlayerIpAddress || t->GetPlayerIpAddress(id, &ip) != 0) ip = 0;
  von_AddPlayer(chosen, ip, static_cast<uint16_t>(s.voicePort));
  Event("join %u slot %i name \"%s\" team %i", id, chosen, s.name, s.team);
}

// Undoes PlayerAddedCB. The announcement, the removal of the person and the event line all read
// the slot, so ZeroSlot must stay near the end.
void PlayerRemovedCB(uint32_t id) {
  if (!IsHostHere()) return;
  LogLine("Player Removed: ID %i", static_cast<int>(id));
  int found = -1;
  // Searches the whole table rather than stopping at server_LastRemoteSlot, so a player is still
  // found if maxPlayers was lowered after he joined.
  for (int i = 1; i < kServerSlots; ++i)
    if (Slot(i).inUse && Slot(i).networkId == id) found = i;
  if (found < 0) {
    log_Error("PlayerRemovedCB(): Unable to find player!?");
    return;
  }
  PlayerSlot& s = Slot(found);
  MsgPlayerChange m;
  m.name = Text(s.name, sizeof s.name);
  m.team = static_cast<uint8_t>(s.team);
  m.change = 2;
  const std::vector<uint8_t> b = Bytes(m);
  server_SendToAll(84, b);
  if (s.person) {
    const int32_t number = dcb_Number(s.person);
    dcb_Remove(s.person);
    s.person = nullptr;
    MsgDcb gone;
    gone.dcb = static_cast<int16_t>(number);
    const std::vector<uint8_t> g = Bytes(gone);
    server_SendToAll(16, g);
  }
  von_RemovePlayer(found, 0);
  Event("leave %u slot %i name \"%s\"", id, found, s.name);
  // Zeroing drops the options this player had set himself; the call after it drops the options
  // others had set against him.
  ZeroSlot(s);
  ClearReceiveOptionsFor(found);
}

// --- Queueing.

int server_QueueTo(int slot, int id, std::span<const uint8_t> payload) {
  // Returns 0 for a slot number out of range or a slot not in use, so callers may pass an
  // unchecked lookup result.
  if (slot < 0 || slot >= kServerSlots || !Slot(slot).inUse) return 0;
  return server_QueueMessage(&Slot(slot), id, payload.data(), static_cast<int>(payload.size()));
}

// Slot 0 is included whatever its state, while remote slots must be in game. Players still loading
// the world miss the message.
void server_SendToAll(int id, std::span<const uint8_t> payload) {
  for (int i = 0; i < kServerSlots; ++i)
    if (i == 0 || (Slot(i).inUse && Slot(i).state == kSlotInGame)) server_QueueTo(i, id, payload);
}

void server_SendToInGame(int id, std::span<const uint8_t> payload) {
  for (int i = 0; i < kServerSlots; ++i)
    if (Slot(i).inUse && Slot(i).state == kSlotInGame && !Slot(i).noUpdates) server_QueueTo(i, id, payload);
}

// The host's slot gets the message whichever team it belongs to; the team test applies to remote
// slots.
void server_SendToTeam(int id, std::span<const uint8_t> payload, int team) {
  server_QueueTo(0, id, payload);
  for (int i = 1; i < kServerSlots; ++i)
    if (Slot(i).inUse && Slot(i).state == kSlotInGame && Slot(i).team == team) server_QueueTo(i, id, payload);
}

void server_SendToTeamFiltered(int id, std::span<const uint8_t> payload, int team, int senderSlot, int bit) {
  server_QueueTo(0, id, payload);
  for (int i = 1; i < kServerSlots; ++i) {
    const PlayerSlot& s = Slot(i);
    if (!s.inUse || s.state != kSlotInGame || s.team != team) continue;
    // Skips receivers who have this bit set against the sender. A senderSlot outside the table,
    // such as -1, turns the filter off. In this code bit 1 is used for chat and bit 2 for
    // waypoints.
    if (senderSlot >= 0 && senderSlot < kServerSlots && (s.receiveOptions[senderSlot] & bit)) continue;
    server_QueueTo(i, id, payload);
  }
}

void server_SendToPlayerFiltered(uint32_t networkId, int id, std::span<const uint8_t> payload, int senderSlot,
                                 int bit) {
  const int slot = server_SlotOfId(networkId);
  if (slot < 0) return;
  if (senderSlot >= 0 && senderSlot < kServerSlots && (Slot(slot).receiveOptions[senderSlot] & bit)) return;
  server_QueueTo(slot, id, payload);
}

void server_SendToPlayer(uint32_t networkId, int id, std::span<const uint8_t> payload) {
  server_QueueTo(server_SlotOfId(networkId), id, payload);
}

namespace {

// --- The join pump.

void SendTableBlock(int slot, int block) {
  // Sends 32 consecutive rows of the message table. Block 3 covers rows 96 to 127, and the eight
  // blocks of the description cover 256 rows.
  MsgTableBlock m;
  m.block = block;
  for (int i = 0; i < 32; ++i) {
    const MessageRow& row = com_MessageTable[block * 32 + i];
    m.rows[i].id = row.id, m.rows[i].flags = row.flags, m.rows[i].size = row.size;
  }
  ToSlot(slot, 1, m);
}

void SendSettings(int slot) {
  const ServerOptions& o = server_Options;
  MsgGameSettings m;
  m.gameName = Text(o.gameName, sizeof o.gameName).substr(0, 31);
  m.missionFile = Text(game_Setup.missionFile, sizeof game_Setup.missionFile).substr(0, 31);
  m.serverName = Text(Slot(0).name, sizeof Slot(0).name);
  m.timeLimit = o.timeLimit, m.kothLimit = o.kothLimit, m.maxPlayers = o.maxPlayers, m.replay = o.replay;
  m.gameType = game_Setup.gameType, m.maxTeamLives = o.maxTeamLives, m.maxKills = o.maxKills;
  m.timeout = o.timeout, m.startDelay = o.startDelay, m.destroyBuild = o.destroyBuild;
  m.deathMessages = o.deathMessages, m.attributes = o.attributes;
  ToSlot(slot, 87, m);
}

void SendDescriptionStep(int index) {
  // Sends one piece of the description per call and counts step up: 0 to 7 are table blocks, 8 the
  // names, 9 the settings, 10 to 15 the keywords, and 16 closes. JoinPump calls it again once the
  // queue has nearly drained.
  PlayerSlot& s = Slot(index);
  const int step = s.step;
  if (step <= 7) {
    SendTableBlock(index, step);
  } else if (step == 8) {
    const int type = com_ConnectionType;
    // The shade table goes out only on connection types 0, 2 and 3, not on the two TCP/IP ones.
    if (type == 0 || type == 2 || type == 3) {
      MsgShades shades;
      std::memcpy(shades.shades, color_DarkRamp(), 256);
      ToSlot(index, 61, shades);
    }
    MsgNames names;
    names.gameName = Text(server_Options.gameName, sizeof server_Options.gameName).substr(0, 31);
    names.missionFile = Text(game_Setup.missionFile, sizeof game_Setup.missionFile).substr(0, 31);
    ToSlot(index, 66, names);
  } else if (step == 9) {
    SendSettings(index);
  } else if (step <= 15) {
    const int k = step - 10;
    const KeywordRecord& rec = St().keywords[k];
    // A keyword the player's level does not reach is passed over silently, but the step is still
    // used up. A newcomer has level 0 and the built-in keywords need 3.
    if (rec.length && s.level >= St().keywordLevels[k]) {
      MsgKeyword m;
      m.record = rec.id;
      m.length = rec.length;
      std::memcpy(m.keyword, rec.bytes, sizeof m.keyword);
      ToSlot(index, 63, m);
    }
  } else {
    MsgValue32 attributes;
    attributes.value = server_Options.attributes;
    ToSlot(index, 27, attributes);
    server_QueueTo(index, 3, {St().missionHeader, sizeof St().missionHeader});
    // The empty message 13 closes the description. The slot then idles until the client answers
    // with message 4, which starts the world transfer.
    server_QueueTo(index, 13, {});
    s.state = kSlotIdle;
    Event("slot %i described", index);
    return;
  }
  ++s.step;
}

void FillOrganic(MsgOrganic& m, const DCB& d, int receiverTeam) {
  m.organic = static_cast<int16_t>(dcb_Number(&d));
  m.itemId = static_cast<int16_t>(ItemId(d));
  m.serial = d.serial;
  m.name = Text(d.name, sizeof d.name);
  m.flags = static_cast<int16_t>(d.flags & 0xffff);
  m.x = d.x, m.y = d.y, m.z = d.z;
  m.heading = static_cast<int32_t>(d.heading);
  m.team = static_cast<uint8_t>(d.team);
  m.skin = static_cast<uint8_t>(d.skin);
  // For an organic with an AI record this carries the AI mode; the plain action is used otherwise.
  m.action = static_cast<uint8_t>(d.ai ? d.ai->mode : d.action);
  // The loadout is filled in only for receivers on the same team. For a remote player it comes
  // from his slot; for others it comes from the AI record, converted back to the order of the
  // choices.
  if (d.team == receiverTeam) {
    const int slot = (d.flags & kDcbPlayer) ? server_SlotOfOrganic(m.organic) : -1;
    if (slot >= 0)
      for (int i = 0; i < 5; ++i) m.loadout[i] = static_cast<uint8_t>(Slot(slot).kit.loadout[i]);
    else if (d.ai)
      LoadoutToChoiceOrder(d.ai->loadout, m.loadout);
  }
  m.voice = 0;
  m.playerSlot = d.playerSlot;
}

void FillItem(MsgItem& m, const DCB& d, int index) {
  m.index = static_cast<int16_t>(index);
  m.itemId = static_cast<int16_t>(ItemId(d));
  // The name and the two AI values travel only for items that have a name; other items leave those
  // fields at their defaults.
  if (d.name[0]) {
    m.name = Text(d.name, sizeof d.name);
    if (d.ai) m.ai1 = static_cast<int32_t>(d.ai->flags), m.ai2 = d.ai->mode;
  }
  m.flags = static_cast<int32_t>(d.flags);
  m.x = d.x, m.y = d.y, m.z = d.z;
  m.partsGone = static_cast<int32_t>(d.partsGone);
  m.heading16 = Angle16(d.heading);
  m.pitch16 = Angle16(d.pitch);
  m.team = static_cast<uint8_t>(d.team);
  if (m.itemId == 4075) m.aux0 = static_cast<uint8_t>(d.aux[0]);
  m.spawnNumber = static_cast<uint8_t>(d.spawnNumber);
}

// Room kept in a slot's queue while the world goes out, for the events of
// the game (joins, chat) that reach every player.
constexpr int kWorldQueueReserve = 4;
// True from five free queue entries upward, because the comparison is strict.
bool RoomInQueue(const PlayerSlot& s) { return s.link.queue.freeList.count > kWorldQueueReserve; }

void SendWorldStep(int index) {
  // Moves one slot a little further through the world: decorations, items, organics, markers, then
  // the closing message. subStep names the table and cursor the next row. An empty table just
  // advances subStep, so the transfer cannot stall on one.
  PlayerSlot& s = Slot(index);
  switch (s.subStep) {
    case 0:
      s.subStep = 1;
      s.cursor = 0;
      return;
    case 1: {
      const int count = world_Tables.count[kDecorations];
      if (s.cursor < count) {
        MsgDecorations m;
        m.first = s.cursor;
        // Up to ten rows per message: 23 decorations go out as 10, 10 and 3 in three calls.
        m.count = static_cast<int16_t>(std::min(10, count - s.cursor));
        for (int i = 0; i < m.count; ++i) {
          const DCB& d = world_Table(kDecorations)[s.cursor + i];
          auto& r = m.records[i];
          // A free row keeps its default record instead of being left out, so record i still
          // stands for table row first + i.
          if (!Used(&d)) continue;
          r.itemId = static_cast<int16_t>(ItemId(d));
          r.heading16 = Angle16(d.heading);
          r.x = d.x, r.y = d.y, r.z = d.z;
          r.partsGone = static_cast<int32_t>(d.partsGone);
          r.team = static_cast<uint8_t>(d.team);
          r.flags = static_cast<uint8_t>(d.flags);
          if (r.itemId == 1017 || r.itemId == 1018 || r.itemId == 1059 || r.itemId == 1060)
            r.aux0 = static_cast<uint8_t>(d.aux[0]);
          r.spawnNumber = static_cast<uint8_t>(d.spawnNumber);
        }
        ToSlot(index, 12, m);
        s.cursor = static_cast<int16_t>(s.cursor + m.count);
      }
      if (s.cursor >= count) s.subStep = 2, s.cursor = 0;
      return;
    }
    case 2: {
      // Items go out from the cursor while the queue has room and go on in
      // later pump steps: an item lost here would never be asked for again.
      const int count = world_Tables.count[kItems];
      while (s.cursor < count && RoomInQueue(s)) {
        const DCB& d = world_Table(kItems)[s.cursor];
        if (Used(&d)) {
          MsgItem m;
          FillItem(m, d, s.cursor);
          ToSlot(index, 8, m);
        }
        // The cursor moves past free rows too. They cost no queue entry, so a sparse table is
        // crossed quickly.
        ++s.cursor;
      }
      if (s.cursor >= count) s.subStep = 3, s.cursor = 0;
      return;
    }
    case 3: {
      const int count = world_Tables.count[kOrganics];
      while (s.cursor < count && RoomInQueue(s)) {
        const DCB& d = world_Table(kOrganics)[s.cursor];
        // Organics without an AI record are skipped here.
        if (Used(&d) && d.ai) {
          MsgOrganic m;
          FillOrganic(m, d, s.team);
          ToSlot(index, 7, m);
        }
        ++s.cursor;
      }
      if (s.cursor >= count) s.subStep = 4, s.cursor = 0;
      return;
    }
    case 4: {
      const int count = world_Tables.count[kMarkers];
      if (s.cursor < count) {
        MsgMarkers m;
        m.first = s.cursor;
        m.count = static_cast<int16_t>(std::min(10, count - s.cursor));
        for (int i = 0; i < m.count; ++i) {
          const DCB& d = world_Table(kMarkers)[s.cursor + i];
          auto& r = m.records[i];
          if (!Used(&d)) continue;
          r.itemId = static_cast<int16_t>(ItemId(d));
          r.x = d.x, r.y = d.y, r.z = d.z;
          // Only the top 16 bits of the heading are sent for a marker.
          r.headingTop = static_cast<int32_t>(d.heading >> 16);
          r.speed = d.speed;
          r.spawnNumber = static_cast<uint8_t>(d.spawnNumber);
        }
        ToSlot(index, 38, m);
        s.cursor = static_cast<int16_t>(s.cursor + m.count);
      }
      if (s.cursor >= count) s.subStep = 5, s.cursor = 0;
      return;
    }
    default: {
      ToSlot(index, 83, von_ServerMessage());
      // The empty message 25 closes the transfer. The slot idles until the client sends message
      // 11, which puts it in game.
      server_QueueTo(index, 25, {});
      s.state = kSlotIdle;
      Event("slot %i has the world", index);
      return;
    }
  }
}

void JoinPump(int index) {
  // Does the periodic sending for one slot according to its state. The handshake states add
  // something only while fewer than two messages wait in the send list, which paces the transfer
  // to what has left the queue. Idle and joined slots get nothing from here.
  PlayerSlot& s = Slot(index);
  switch (s.state) {
    case kSlotMissionOver:
      if (s.link.queue.sendList.count < 2) server_QueueTo(index, 51, {});
      return;
    case kSlotDescribing:
      if (s.link.queue.sendList.count < 2) SendDescriptionStep(index);
      return;
    case kSlotWorld:
      if (s.link.queue.sendList.count < 2) SendWorldStep(index);
      return;
    case kSlotInGame:
      if (s.noUpdates) return;
      UpdatePOrganic(index);
      server_SendRounds(index);
      return;
    default:
      return;
  }
}

// --- Client messages.

struct ParseContext {
  int slot;
};

void SendStartInfo(int index) {
  PlayerSlot& s = Slot(index);
  MsgStartInfo m;
  if (const DCB* d = s.person) {
    // Shifting by 15 instead of 16 keeps half units in a 16-bit value: a coordinate of 100 << 16
    // becomes 200.
    m.x = static_cast<int16_t>(d->x >> 15);
    m.y = static_cast<int16_t>(d->y >> 15);
    m.z = static_cast<int16_t>(d->z >> 15);
    m.heading16 = Angle16(d->heading);
  }
  // Route markers are sent to team 1 alone. They are gathered from the paths with flag 0x2 in
  // order, up to 16 over all those paths, and marker numbers outside the table are skipped.
  if (s.team == 1) {
    for (const MissionPath& path : mission_Data.paths) {
      if (!(path.flags & 0x2)) continue;
      for (int n = 0; n < path.nodeCount && n < kMissionPathNodes && m.routeCount < 16; ++n) {
        const int32_t marker = path.nodes[n];
        if (marker < 0 || marker >= world_Tables.count[kMarkers]) continue;
        m.routeMarkers[m.routeCount] = static_cast<int16_t>(marker);
        m.routeNames[m.routeCount] = static_cast<int16_t>(world_Table(kMarkers)[marker].animation);
        ++m.routeCount;
      }
    }
  }
  ToSlot(index, 11, m);
}

// Completes the join. From here on the slot is in game, so broadcasts and replication reach it. An
// undecodable message leaves the slot in its former state.
void OnPlayerInfo(int index, std::span<const uint8_t> p) {
  MsgPlayerInfo m;
  if (!DecodeMessage(p, m)) return;
  PlayerSlot& s = Slot(index);
  s.state = kSlotInGame;
  // Clearing this flag makes Replicated count the person, so the other players begin to receive
  // him.
  if (s.person) s.person->flags &= ~kDcbOutOfWorld;
  CopyName(s.secondName, sizeof s.secondName, m.name.c_str());
  CopyName(s.playerName, sizeof s.playerName, m.name2.c_str());
  CopyName(s.planText, sizeof s.planText, "None");
  SendStartInfo(index);
  server_FillAmmunition(index);
  server_CheckTerrainValues(index, m.checks);
  Event("slot %i in game", index);
}

// Checks a client's shot against the ammunition the server counts, records it for the other
// clients and fires it in the host's world.
void OnRoundFired(int index, std::span<const uint8_t> p) {
  MsgRound m;
  if (!DecodeMessage(p, m)) return;
  PlayerSlot& s = Slot(index);
  if (!s.person) {
    LogLine("NULL dcb in AddRound, server state %i", St().running);
    return;
  }
  if (m.ammo >= kAmmoCounters) return;
  int type = m.ammo;
  // Some ammunition types share a counter: 5 and 6 draw on 4, while 8 and 9 draw on 7. Only the
  // counter is folded; the recorded and fired round keeps its own type.
  if (type == 5 || type == 6) type = 4;
  if (type == 8 || type == 9) type = 7;
  // Refuses a shot with no ammunition left. A dead player's shots are still taken until
  // secondsDead passes 4.
  if (s.kit.ammo[type] < 1 || s.secondsDead > 4) return;
  --s.kit.ammo[type];
  // The low bytes of x and y are masked off for the ground lookup. The full values go to
  // UnpackHeight, which recovers the height from them and the ground.
  const int32_t ground = Sv().groundHeight(m.x & ~0xff, m.y & ~0xff);
  const Position at = UnpackHeight(m.x, m.y, ground, true);
  // When the table is full the round is not relayed to the clients, but it is still fired in the
  // host's world below. The table is emptied once per packet interval in server_Frame.
  if (St().roundCount < kServerRounds) {
    ServerRound& r = St().rounds[St().roundCount++];
    r.organic = dcb_Number(s.person);
    r.x = m.x, r.y = m.y, r.z = at.z;
    r.heading16 = m.heading16, r.pitch16 = m.pitch16;
    r.ammo = m.ammo;
  }
  Sv().addRound(Shot{at.x, at.y, at.z, FromAngle16(m.heading16), FromAngle16(m.pitch16)}, s.person, m.ammo);
}

void OnPosition(int index, std::span<const uint8_t> p) {
  MsgOwnPosition m;
  if (!DecodeMessage(p, m)) return;
  PlayerSlot& s = Slot(index);
  // The count must rise, so repeated and late positions are dropped: after 10 has been taken, 9
  // and 10 are ignored. The count is stored even if the next test refuses the position.
  if (m.count <= s.lastPositionCount || !s.person) return;
  s.lastPositionCount = m.count;
  // A position is ignored while the player is dead or not in game, during the start countdown and
  // after the mission has ended, so a client cannot move its person then.
  if ((s.person->flags & kDcbDestroyed) || game_MissionOver || s.state != kSlotInGame || St().startCountdown > 0)
    return;
  DCB* d = s.person;
  const Position at = UnpackHeight(m.x, m.y, Sv().groundHeight(m.x & ~0xff, m.y & ~0xff), false);
  d->x = at.x, d->y = at.y, d->z = at.z;
  d->heading = FromAngle8(m.heading8);
  d->pitch = FromAngle8(m.pitch8);
  d->action = m.action;
  d->weapon = m.weapon;
}

// Sends a chat line on by channel. Channel 2 goes to the sender's team; 4 and 5 go to team 2 and
// team 1 and arrive as channel 2; other channels go to everyone in game. Blocks set by receivers
// count except on 4 and 5.
void RelayChat(int index, std::span<const uint8_t> p) {
  MsgChat m;
  if (!DecodeMessage(p, m)) return;
  PlayerSlot& sender = Slot(index);
  uint8_t channel = m.channel;
  // Remote players speak on channel 1 where they name the host's channels.
  if (index != 0 && (channel == 0 || channel == 4 || channel == 5)) channel = 1;
  auto blocks = [&](int receiver) { return (Slot(receiver).receiveOptions[index] & 1) != 0; };
  auto inGame = [&](int i) { return Slot(i).inUse && Slot(i).state == kSlotInGame; };
  if (channel == 2) {
    m.channel = 2;
    const std::vector<uint8_t> b = Bytes(m);
    for (int i = 0; i < kServerSlots; ++i)
      if (inGame(i) && Slot(i).team == sender.team && !blocks(i)) server_QueueTo(i, 18, b);
  } else if (channel == 4 || channel == 5) {
    m.channel = 2;
    const int team = channel == 4 ? 2 : 1;
    const std::vector<uint8_t> b = Bytes(m);
    for (int i = 0; i < kServerSlots; ++i)
      if (inGame(i) && Slot(i).team == team) server_QueueTo(i, 18, b);
  } else {
    m.channel = channel;
    const std::vector<uint8_t> b = Bytes(m);
    server_QueueTo(0, 18, b);
    for (int i = 1; i < kServerSlots; ++i)
      if (inGame(i) && !blocks(i)) server_QueueTo(i, 18, b);
  }
  if (Dedicated()) {
    const std::vector<uint8_t> b = Bytes(m);
    server_QueueTo(0, 18, b);
    Event("chat %i \"%s\"", m.channel, m.text.c_str());
  }
}

void OnRespawnRequest(int index) {
  PlayerSlot& s = Slot(index);
  if (!s.person) {
    LogLine("server_ParseIncomingMessage(): Restart, dcb == NULL, ID: %i!", static_cast<int>(s.networkId));
    return;
  }
  // A dead player returns only after EverySecond has counted his wait down to 0; an earlier
  // request is ignored and must be sent again. A living player can restart only outside a network
  // game.
  if (PersonDead(s)) {
    if (s.respawnWait == 0) server_Respawn(index);
  } else if (!game_Setup.networkGame) {
    server_Respawn(index);
  }
}

void Describe(int index, std::span<const uint8_t> p) {
  MsgDcb m;
  if (!DecodeMessage(p, m)) return;
  // Refuses numbers that are negative or reach into the temporary table, before the number is
  // turned into a record.
  if (m.dcb < 0 || m.dcb >= kTableFirst[kTemps]) return;
  const DCB& d = *dcb_FromNumber(m.dcb);
  MsgObjectDescription out;
  out.dcb = m.dcb;
  // A free row is still answered, with item id 0, so the client learns that nothing is there.
  out.itemId = static_cast<int16_t>(Used(&d) ? ItemId(d) : 0);
  out.type = static_cast<uint8_t>(Used(&d) && d.itemDef ? d.itemDef->type : 0);
  if (Used(&d)) {
    out.team = static_cast<uint8_t>(d.team);
    out.flags = static_cast<int16_t>(d.flags & 0xffff);
    out.serial = d.serial;
    if (d.name[0]) out.name = Text(d.name, sizeof d.name);
    out.x = d.x, out.y = d.y, out.z = d.z;
    out.heading16 = Angle16(d.heading);
    out.pitch16 = Angle16(d.pitch);
    out.skin = static_cast<uint8_t>(d.skin);
    if (d.team == Slot(index).team) {
      const int slot = (d.flags & kDcbPlayer) ? server_SlotOfOrganic(m.dcb) : -1;
      if (slot >= 0)
        for (int i = 0; i < 5; ++i) out.loadout[i] = static_cast<uint8_t>(Slot(slot).kit.loadout[i]);
      else if (d.ai)
        LoadoutToChoiceOrder(d.ai->loadout, out.loadout);
    }
    out.playerSlot = d.playerSlot;
  }
  ToSlot(index, 24, out);
}

void OnPhrase(int index, std::span<const uint8_t> p) {
  MsgPhrase m;
  if (!DecodeMessage(p, m)) return;
  PlayerSlot& s = Slot(index);
  if (!s.person || PersonDead(s) || s.phraseCooldown != 0) return;
  MsgVoicePhrase out;
  // The sound number is the phrase added to a base that depends on the model: phrase 3 gives 453,
  // or 463 with the alternative model.
  out.sound = static_cast<int16_t>(m.phrase + (s.altModel ? 460 : 450));
  out.organic = static_cast<uint8_t>(dcb_Number(s.person));
  const std::vector<uint8_t> b = Bytes(out);
  server_SendToAll(67, b);
  // EverySecond counts this down, so the next phrase is accepted after two of its ticks.
  s.phraseCooldown = 2;
}

void ToggleReceiveOption(int index, int other, uint8_t value) {
  PlayerSlot& s = Slot(index);
  // The host cannot be blocked; the player gets a canned line instead.
  if (other == 0) return server_SendCanned(index, 31, nullptr);
  if (other < 1 || other >= kServerSlots || !Slot(other).inUse) return;
  // The exclusive or makes a second request undo the first. The confirmation lines below cover the
  // values 1 and 2; another value toggles its bits without a line.
  s.receiveOptions[other] ^= value;
  const bool set = (s.receiveOptions[other] & value) != 0;
  if (value == 1) server_SendCanned(index, set ? 27 : 28, Slot(other).person);
  if (value == 2) server_SendCanned(index, set ? 29 : 30, Slot(other).person);
}

void OnReceiveOption(int index, std::span<const uint8_t> p, bool byOrganic) {
  MsgBytePair m;
  if (!DecodeMessage(p, m)) return;
  int other = m.first;
  if (byOrganic) {
    // Message 89 names the other player by organic, message 69 by slot. An organic without a
    // remote slot, the host's included, ends here without the canned line the slot form would
    // give.
    other = server_SlotOfOrganic(m.first);
    if (other < 1) return;
  } else if (other >= kServerSlots) {
    return;
  }
  ToggleReceiveOption(index, other, m.second);
}

void OnPlan(int index, std::span<const uint8_t> p) {
  MsgPlan m;
  if (!DecodeMessage(p, m)) return;
  PlayerSlot& s = Slot(index);
  CopyName(s.planText, sizeof s.planText, m.text.c_str());
  MsgOrganicPlan out;
  out.organic = static_cast<int16_t>(s.person ? dcb_Number(s.person) : -1);
  // Taken from the slot rather than from the message, so the team sees the text as cut to the
  // field's size.
  out.text = Text(s.planText, sizeof s.planText);
  const std::vector<uint8_t> b = Bytes(out);
  server_SendToTeam(82, b, s.team);
}

void OnWaypoint(int index, std::span<const uint8_t> p) {
  MsgWaypoint m;
  if (!DecodeMessage(p, m)) return;
  PlayerSlot& s = Slot(index);
  // The sender is filled in from the slot, so whatever the client wrote there is overwritten.
  m.sender = static_cast<int16_t>(s.person ? dcb_Number(s.person) : -1);
  const std::vector<uint8_t> b = Bytes(m);
  // Recipient -1 stands for the whole team. A single recipient must be a remote player on the
  // sender's team, otherwise the waypoint is dropped.
  if (m.recipient == -1) return server_SendToTeamFiltered(88, b, s.team, index, 2);
  const int to = server_SlotOfOrganic(m.recipient);
  if (to < 0 || Slot(to).team != s.team) return;
  server_SendToPlayerFiltered(Slot(to).networkId, 88, b, index, 2);
}

// Receives the decoded messages of a packet from ReceivePacket and sends each to its handler by
// id. Payloads are still raw here, and the handlers leave when DecodeMessage fails.
void Handle(void* context, const ReceivedMessage& message) {
  const int index = static_cast<ParseContext*>(context)->slot;
  PlayerSlot& s = Slot(index);
  const std::span<const uint8_t> p = message.payload;
  // A player who has not had his verdict asks for it and for nothing else:
  // whatever else he sends would take him past it into the game.
  if (s.state == kSlotJoined && message.id != 34) return;
  switch (message.id) {
    case 2:
      // Starting again at step 0 means that a client repeating message 2 gets the description from
      // the beginning; message 4 does the same for the world.
      s.state = kSlotDescribing, s.step = 0;
      break;
    case 4:
      s.state = kSlotWorld, s.subStep = 0;
      break;
    case 9: OnRoundFired(index, p); break;
    case 10: OnPosition(index, p); break;
    case 11: OnPlayerInfo(index, p); break;
    case 18: RelayChat(index, p); break;
    case 19: OnRespawnRequest(index); break;
    case 23: Describe(index, p); break;
    case 33: {
      MsgPoint m;
      if (DecodeMessage(p, m)) world_QueueBlast(2, m.x, m.y, m.z, s.person);
      break;
    }
    case 34:
      if (s.state == kSlotJoined) {
        MsgJoinRequest m;
        if (DecodeMessage(p, m)) server_JoinVerdict(index, m);
      }
      break;
    case 40: server_DetonateCharges(index); break;
    case 42: server_PlaceObject(index, p); break;
    case 44: server_RequestFireMission(index); break;
    case 47: server_AimFireMission(index, p); break;
    case 50: s.state = kSlotMissionOver; break;
    case 67: OnPhrase(index, p); break;
    case 69: OnReceiveOption(index, p, false); break;
    case 89: OnReceiveOption(index, p, true); break;
    case 76: {
      MsgWeaponAnswer m;
      if (DecodeMessage(p, m)) server_CheckWeaponAnswer(index, m);
      break;
    }
    case 78: {
      MsgAmmoAnswer m;
      if (DecodeMessage(p, m)) server_CheckAmmoAnswer(index, m);
      break;
    }
    case 81: OnPlan(index, p); break;
    case 85: server_ApplyLoadoutChange(index, p); break;
    case 88: OnWaypoint(index, p); break;
    default: break;  // 20, 64, 70 and the rest: nothing
  }
}

// --- Replication.

struct Ranked {
  int index;
  int priority;
};

// Weights a player by how far he is from the centre of view. The top byte divides the circle into
// 256 steps, and values above 128 are folded to the other side: 250 becomes 6 and gives 4.
int AngleFactor(uint32_t bearing) {
  int turn = static_cast<int>(bearing >> 24);
  if (turn > 128) turn = 256 - turn;
  if (turn <= 3) return 8;
  if (turn < 32) return 4;
  if (turn < 64) return 2;
  return 1;
}

// Weights by distance in 16.16 fixed point: 100 units give 3. The last bound is strict, so exactly
// 400 units already give 1.
int DistanceFactor(int32_t d) {
  if (d <= 16 << 16) return 6;
  if (d <= 50 << 16) return 4;
  if (d <= 150 << 16) return 3;
  if (d < 400 << 16) return 2;
  return 1;
}

int32_t Distance(const DCB& a, const DCB& b) {
  return math_Distance3(std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z));
}

// Adds to the priority of player j as seen by s. Nearness, view angle, line of sight and team set
// the amount, and a player beyond about 1000 units drops to 0.
void RaisePriority(PlayerSlot& s, int j) {
  const DCB& me = *s.person;
  const DCB& other = *Slot(j).person;
  const int32_t d = Distance(me, other);
  if (d >= 1001 << 16) {
    s.priority[j] = 0;
    return;
  }
  int add;
  if (d <= 1 << 16) {
    // Anyone within one unit gets 96, more than the 72 the product below can reach at most.
    add = 96;
  } else {
    const uint32_t bearing = math_Atan2(other.x - me.x, other.y - me.y) - me.heading;
    // An opponent straight ahead at 20 units gives 8 * 4 = 32. Without line of sight that falls to
    // 8, and the team factor raises it to 12.
    add = AngleFactor(bearing) * DistanceFactor(d);
    const Vec3 eyeA{me.x, me.y, me.z + (3 << 16)}, eyeB{other.x, other.y, other.z + (3 << 16)};
    if (!Sv().lineOfSight(eyeA, eyeB)) add /= 4;
    if (me.team != other.team) add = add * 3 / 2;
  }
  s.priority[j] = static_cast<uint8_t>(s.priority[j] + add);
}

void SendOtherPlayer(int to, int j) {
  const DCB& d = *Slot(j).person;
  MsgOtherPlayer m;
  m.organic = static_cast<uint8_t>(dcb_Number(&d));
  m.flags = static_cast<uint8_t>(d.flags);
  if (d.carried && d.carried->itemDef) {
    const int32_t id = d.carried->itemDef->id;
    // Tells the receiver through flag 0x10 that this player carries one of these three items; the
    // item itself is not named.
    if (id == 4035 || id == 4036 || id == 4128) m.flags |= 0x10;
  }
  m.heading8 = Angle8(d.heading);
  m.pitch8 = Angle8(d.pitch);
  // The height above the ground is packed into x and y, which spares a separate field. Unpacking
  // needs the ground height at the same place.
  const PackedXY packed = PackHeight(d.x, d.y, d.z - Sv().groundHeight(d.x, d.y), true);
  m.x = packed.x, m.y = packed.y;
  m.action = static_cast<uint8_t>((d.flags & 0x40) ? d.animation : d.action);
  m.weapon = static_cast<uint8_t>(d.weapon);
  ToSlot(to, 15, m);
}

// An in-game slot whose person takes part in the replication.
bool Replicated(int j) {
  const PlayerSlot& s = Slot(j);
  return s.inUse && s.state == kSlotInGame && s.person && !(s.person->flags & kDcbOutOfWorld);
}

}  // namespace

void server_ParseIncomingMessage(const uint8_t* packet, size_t size, uint32_t sender) {
  const int index = server_SlotOfId(sender);
  if (index < 0) {
    if (StrangerLogDue(sender))
      LogLine("server_ParseIncomingMessage(): Unable to find player ID: %i!", static_cast<int>(sender));
    return;
  }
  PlayerSlot& s = Slot(index);
  // Traffic is counted before the packet is parsed, so a malformed packet counts too. In
  // trafficNow, entries 0 and 1 are bytes sent and received, 2 and 3 packets sent and received.
  s.bytesReceived += static_cast<int32_t>(size);
  s.trafficNow[1] += static_cast<int32_t>(size);
  s.packetsReceived += 1;
  s.trafficNow[3] += 1;
  s.silence = 0;
  ParseContext context{index};
  ReceivePacket(s.link, com_MessageTable, {packet, size}, Handle, &context);
}

// Splits the packet budget between other players at 14 bytes and rounds at 15. If everything fits,
// everything goes. With up to four rounds, those are kept and the players get the rest; with more,
// four rounds are reserved first.
void server_ComputeBudget(int n, int r, int32_t* maxOthers, int32_t* maxRounds) {
  const int B = kPacketBudget;
  int others, rounds;
  if (15 * r + 14 * n - 14 < B) {
    others = n - 1;
    rounds = r;
  } else if (r > 4) {
    // The 60 is four rounds at 15. With a budget of 200, 10 players and 6 rounds, this gives 10
    // others, more than the 9 there are, so the spare room goes back: (200 - 140 + 14) / 15 leaves
    // 4 rounds.
    others = (B - 60) / 14;
    rounds = 4;
    if (n - 1 < others) {
      others = n - 1;
      rounds = (B - 14 * n + 14) / 15;
    }
    rounds = std::min(rounds, r);
  } else {
    rounds = r;
    // With a budget of 200, 20 players and 2 rounds, (200 - 30) / 14 leaves room for 12 others.
    others = (B - 15 * r) / 14;
  }
  // With no player in game n - 1 is -1, which the lower bound of 0 below catches.
  others = std::min(others, n - 1);
  *maxOthers = std::max(others, 0);
  *maxRounds = std::max(rounds, 0);
}

// Queues a player's own status and then the other players near him in importance. It relies on
// inGamePlayers and maxOthers, which server_Frame computes just before the pump.
void UpdatePOrganic(int index) {
  if (index < 0 || index >= kServerSlots) {
    LogLine("Server: bad player index, %i", index);
    return;
  }
  PlayerSlot& s = Slot(index);
  DCB* d = s.person;
  const int n = St().inGamePlayers;
  const bool prioritised = St().maxOthers < n - 1;
  if (!d) {
    LogLine(prioritised ? "NULL dcb (2) in UpdatePOrganic, player %i, server state %i"
                        : "NULL dcb (1) in UpdatePOrganic, player %i, server state %i",
            index, St().running);
    return;
  }
  MsgOwnStatus status;
  status.flags = static_cast<uint8_t>(d->flags);
  // 255 means nothing is carried, so an item can be named only if its table index is below 255.
  status.carried = 255;
  if (d->carried) {
    const int32_t number = dcb_Number(d->carried) - kTableFirst[kItems];
    if (number >= 0 && number < 255) status.carried = static_cast<uint8_t>(number);
  }
  if (St().startCountdown > 0) {
    status.seconds = static_cast<uint8_t>(std::min(St().startCountdown, 255));
    // During the start countdown the seconds field holds that countdown, and the destroyed flag is
    // cleared so that the person is not shown as dead meanwhile.
    status.flags &= ~static_cast<uint8_t>(kDcbDestroyed);
  } else if (PersonDead(s)) {
    status.seconds = static_cast<uint8_t>(std::clamp(s.respawnWait, 0, 255));
  }
  // The breath is sent in units of 64: 640 becomes 10.
  status.underwater = static_cast<uint8_t>(std::clamp(s.breath >> 6, 0, 255));
  ToSlot(index, 28, status);

  if (!prioritised) {
    for (int j = 0; j < kServerSlots; ++j)
      if (j != index && Replicated(j)) SendOtherPlayer(index, j);
    return;
  }
  Ranked ranked[kServerSlots];
  int count = 0;
  for (int j = 0; j < kServerSlots; ++j) {
    if (j == index || !Replicated(j)) continue;
    RaisePriority(s, j);
    ranked[count++] = {j, s.priority[j]};
  }
  // A stable sort keeps slot order among equal priorities, so the choice does not depend on the
  // sorting algorithm.
  std::stable_sort(ranked, ranked + count, [](const Ranked& a, const Ranked& b) { return a.priority > b.priority; });
  for (int k = 0; k < count && k < St().maxOthers; ++k) SendOtherPlayer(index, ranked[k].index);
}

// Queues the rounds recorded since the last interval, leaving out the receiver's own, which his
// client already fired. When they exceed maxRounds they are ranked by how close their path comes
// to him.
void server_SendRounds(int index) {
  PlayerSlot& s = Slot(index);
  const int32_t own = s.person ? dcb_Number(s.person) : -1;
  auto send = [&](int k) {
    if (k < 0 || k >= kServerRounds) {
      LogLine("Server: bad round index, %i", k);
      return;
    }
    const ServerRound& r = St().rounds[k];
    MsgRound m;
    m.x = r.x, m.y = r.y;
    m.organic = static_cast<int16_t>(r.organic);
    m.heading16 = r.heading16, m.pitch16 = r.pitch16;
    m.ammo = r.ammo;
    ToSlot(index, 9, m);
  };
  const int count = St().roundCount;
  if (count <= St().maxRounds) {
    for (int k = 0; k < count; ++k)
      if (St().rounds[k].organic != own) send(k);
    return;
  }
  Ranked ranked[kServerRounds];
  for (int k = 0; k < count; ++k) {
    const ServerRound& r = St().rounds[k];
    int priority;
    if (r.organic == own) {
      // The receiver's own rounds sort to the end and are refused by the test in the sending loop,
      // so they take no place from the others.
      priority = -1;
    } else if (!s.person) {
      priority = 0;
    } else {
      // The round's path a little ahead of where it was fired.
      int32_t hs, hc, ps, pc;
      math_SinCos(FromAngle16(r.heading16), &hs, &hc);
      math_SinCos(FromAngle16(r.pitch16), &ps, &pc);
      constexpr int64_t kAhead = 8 << 16;
      // Sine and cosine are scaled by 1 << 22, which the shifts remove. A level shot has its full
      // 8 units in the horizontal part, which the heading then splits into x and y.
      const int64_t flat = static_cast<int64_t>(pc) * kAhead >> 22;
      const int64_t x = int64_t(r.x & ~0xff) + (flat * hc >> 22);
      const int64_t y = int64_t(r.y & ~0xff) + (flat * hs >> 22);
      const int64_t z = int64_t(r.z) + (int64_t(ps) * kAhead >> 22);
      // The differences are limited while still 64 bits wide, so that the narrowing to 32 bits for
      // math_Distance3 cannot change their value.
      const int64_t dx = std::min<int64_t>(std::llabs(x - s.person->x), 0x3FFFFFF);
      const int64_t dy = std::min<int64_t>(std::llabs(y - s.person->y), 0x3FFFFFF);
      const int64_t dz = std::min<int64_t>(std::llabs(z - s.person->z), 0x3FFFFFF);
      const int32_t d = math_Distance3(int32_t(dx), int32_t(dy), int32_t(dz));
      if (d >= 0x3FFFFFF || d < 0) {
        priority = 0;
      } else {
        // A round 100 units away gets 924; with ammunition 13 or 27 it gets 1436, ahead of any
        // ordinary round.
        priority = 1024 - (d >> 16);
        if (r.ammo == 13 || r.ammo == 27) priority += 512;
      }
    }
    ranked[k] = {k, priority};
  }
  std::stable_sort(ranked, ranked + count, [](const Ranked& a, const Ranked& b) { return a.priority > b.priority; });
  for (int k = 0; k < count && k < St().maxRounds; ++k)
    if (ranked[k].priority >= 0) send(ranked[k].index);
}

namespace {

// Some in-game player's queue can still take a message: without one an
// update would only be encoded to be dropped.
bool InGameRoom() {
  for (int i = 1; i < kServerSlots; ++i) {
    const PlayerSlot& s = Slot(i);
    if (s.inUse && s.state == kSlotInGame && !s.noUpdates && s.link.queue.freeList.count > 0) return true;
  }
  return false;
}

void SendObjectUpdates() {
  for (DCB& d : world_Used(kOrganics)) {
    // Players are left out because SendOtherPlayer already carries them.
    if (!Used(&d) || !(d.flags & kDcbChanged) || (d.flags & kDcbPlayer)) continue;
    if (!InGameRoom()) {
      // The mark is cleared although nothing was sent, so the change is dropped rather than kept
      // waiting. server_Frame marks used organics and items again at regular intervals, which
      // makes up for it.
      d.flags &= ~kDcbChanged;
      continue;
    }
    MsgAiOrganic m;
    m.heading16 = Angle16(d.heading);
    m.organic = static_cast<int16_t>(dcb_Number(&d));
    m.x = d.x, m.y = d.y, m.z = d.z;
    m.flags = static_cast<uint8_t>(d.flags);
    m.speed = static_cast<uint8_t>(d.speed);
    const std::vector<uint8_t> b = Bytes(m);
    server_SendToInGame(14, b);
    d.flags &= ~kDcbChanged;
  }
  for (DCB& d : world_Used(kItems)) {
    if (!Used(&d)) continue;
    const int index = static_cast<int>(&d - world_Table(kItems));
    MsgItemState base;
    base.index = static_cast<int16_t>(index);
    base.x = d.x, base.y = d.y, base.z = d.z;
    base.heading8 = Angle8(d.heading);
    base.flags = static_cast<uint8_t>(d.flags);
    if ((d.flags & (kDcbChanged | kDcbChangedMore)) && !InGameRoom()) {
      d.flags &= ~(kDcbChanged | kDcbChangedMore);
      continue;
    }
    if (d.flags & kDcbChanged) {
      const char* cls = d.itemDef ? d.itemDef->aiFunction : "";
      // The item definition's aiFunction code selects the message layout. An item without a
      // definition compares as an empty string and takes the plain item state, message 41.
      auto is = [&](const char* code) { return std::strncmp(cls, code, 8) == 0; };
      std::vector<uint8_t> b;
      int id = 41;
      if (is("veh0")) {
        MsgVehicle m;
        m.item = base;
        m.speed = static_cast<int16_t>(d.speed >> 8), m.wantedSpeed = static_cast<int16_t>(d.wantedSpeed >> 8);
        m.wantedHeading = static_cast<uint8_t>(uint32_t(d.wantedHeading) >> 24);
        b = Bytes(m), id = 52;
      } else if (is("helo")) {
        MsgHelicopter m;
        m.item = base;
        m.speed = static_cast<int16_t>(d.speed >> 8), m.wantedSpeed = static_cast<int16_t>(d.wantedSpeed >> 8);
        m.wantedHeading = static_cast<uint8_t>(uint32_t(d.wantedHeading) >> 24);
        m.aux0 = uint8_t(uint32_t(d.aux[0]) >> 22), m.aux4 = uint8_t(d.aux[4]);
        m.aux13 = uint8_t(uint32_t(d.aux[13]) >> 24), m.aux14 = uint8_t(uint32_t(d.aux[14]) >> 24);
        m.aux5 = uint8_t(d.aux[5] >> 4), m.aux6 = uint8_t(d.aux[6] >> 4), m.aux15 = uint8_t(d.aux[15]);
        b = Bytes(m), id = 53;
      } else if (is("sgul") || is("vult") || is("spar")) {
        MsgFlyer m;
        m.item = base;
        m.speed = static_cast<int16_t>(d.speed >> 8), m.wantedSpeed = static_cast<int16_t>(d.wantedSpeed >> 8);
        m.aux3 = d.aux[3], m.aux4 = static_cast<int16_t>(d.aux[4] >> 4);
        m.wantedHeading = static_cast<uint8_t>(uint32_t(d.wantedHeading) >> 24), m.aux2 = uint8_t(d.aux[2]);
        b = Bytes(m), id = 54;
      } else if (is("prnh")) {
        MsgPiranha m;
        m.item = base;
        m.aux0 = static_cast<int16_t>(d.aux[0]), m.aux1 = static_cast<int16_t>(d.aux[1]), m.aux4 = uint8_t(d.aux[4]);
        b = Bytes(m), id = 55;
      } else if (is("slgt")) {
        MsgSearchlight m;
        m.item = base;
        m.wantedHeading = static_cast<uint8_t>(uint32_t(d.wantedHeading) >> 24);
        m.aux4 = uint8_t(uint32_t(d.aux[4]) >> 24), m.aux3 = static_cast<int16_t>(d.aux[3] >> 8);
        b = Bytes(m), id = 56;
      } else if (is("peng")) {
        MsgPenguin m;
        m.x = d.x, m.y = d.y, m.z = d.z, m.index = base.index, m.heading8 = base.heading8, m.flags = base.flags;
        m.wantedHeading = static_cast<uint8_t>(uint32_t(d.wantedHeading) >> 24), m.aux4 = uint8_t(d.aux[4]);
        b = Bytes(m), id = 59;
      } else {
        b = Bytes(base);
      }
      server_SendToInGame(id, b);
      d.flags &= ~kDcbChanged;
    }
    // This second mark is independent of the first, so an item with both sends two messages in the
    // same pass.
    if (d.flags & kDcbChangedMore) {
      const std::vector<uint8_t> b = Bytes(base);
      server_SendToInGame(79, b);
      d.flags &= ~kDcbChangedMore;
    }
  }
}

void EverySecond() {
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = Slot(i);
    // The finished second's counts are moved aside and the running ones restarted, so traffic
    // holds a complete interval while trafficNow is still filling.
    std::memcpy(s.traffic, s.trafficNow, sizeof s.traffic);
    std::memset(s.trafficNow, 0, sizeof s.trafficNow);
    if (s.phraseCooldown > 0) --s.phraseCooldown;
    if (!s.inUse) continue;
    if (s.respawnWait > 0) --s.respawnWait;
    if (PersonDead(s)) {
      ++s.secondsDead;
      // A player who stays dead for more than 360 of these ticks is put out; coming back to life
      // restarts the count.
      if (s.secondsDead > 360) server_PuntPlayer(i, kPuntDeadTooLong, 0, 0);
    } else {
      s.secondsDead = 0;
    }
  }
}

}  // namespace

// Runs one logic step of the host: reads packets, runs the periodic services, then once per packet
// interval sends updates and flushes. The early return in the middle divides the two halves, so
// work needed each step belongs above it.
void server_Frame() {
  if (!IsHostHere()) return;
  const int32_t step = game_StepCount;
  const bool network = game_Setup.networkGame != 0;
  // Marking all used records as changed makes their state go out afresh from time to time, which
  // repairs updates that were dropped for lack of queue room.
  if (step % 497 == 0) {
    for (DCB& d : world_Used(kOrganics))
      if (Used(&d)) d.flags |= kDcbChanged;
    for (DCB& d : world_Used(kItems))
      if (Used(&d)) d.flags |= kDcbChanged;
  }
  // Every packet is read now; the slots are flushed once per packet
  // interval below, so that a client reading one packet per wait step is
  // not buried in a packet every logic step.
  FetchedPacket packet;
  // Packets are fetched even when no mission runs, so they do not pile up in the transport; they
  // are then simply not parsed.
  while (server_FetchPacket(packet))
    if (St().running) server_ParseIncomingMessage(packet.data, packet.size, packet.sender);
  Sv().fireMissionStep();
  Sv().drowningStep();
  // The mission's events run every 16 steps of the server's own count,
  // which cooperative network play starts a minute back: the players are
  // in before the script first judges the mission.
  if (++St().eventCounter > 0 && St().eventCounter % 16 == 0) Sv().eventSlice();
  if (step % 63 == 0) {
    // Groups are counted before the win conditions further down are judged in the same step, so
    // that judgement can use current numbers.
    Sv().recountGroups();
    if (network && St().startCountdown > 0) --St().startCountdown;
  }
  if (step % 311 == 0) {
    Sv().sendStandings();
    Sv().weaponCheck();
  }
  if (step % 435 == 0) Sv().clearEventBoxes();
  if (step % 63 == 0) {
    Sv().checkWinConditions();
    Sv().flagWatch();
  }
  if (step % 1861 == 0) {
    Sv().lobbyRegister();
    Sv().sendFlagPosition();
  }
  if (step % 63 == 0) {
    Sv().sendFireMissionsLeft();
    EverySecond();
  }
  // The decrement sits inside the condition, so the result is set in the one step where the
  // countdown reaches 0. It is 3 without replay or with a locked server, and 4 otherwise.
  if (network && St().endCountdown > 0 && --St().endCountdown == 0) {
    game_MissionResult = (server_Options.replay == 0 || server_Options.locked) ? 3 : 4;
    Event("mission end %i", game_MissionResult);
  }
  if (network) {
    // A network game goes past this point once in packetInterval steps; an offline game does so in
    // each step.
    if (++St().intervalCounter < packetInterval) return;
    St().intervalCounter = 0;
  }
  if (game_TimeLeft >= 0 && network) {
    MsgValue16 m;
    // Milliseconds become sixteenths of a second: 60000 gives 960.
    m.value = static_cast<int16_t>(game_TimeLeft * 16 / 1000);
    const std::vector<uint8_t> b = Bytes(m);
    server_SendToInGame(36, b);
  }
  int n = 0;
  for (int i = 0; i < kServerSlots; ++i)
    if (Replicated(i)) ++n;
  St().inGamePlayers = n;
  // Must run before the pump below, which reads both limits. The player count is taken after the
  // packets were read, so someone who has just entered is included.
  server_ComputeBudget(n, St().roundCount, &St().maxOthers, &St().maxRounds);
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = Slot(i);
    if (!s.inUse) {
      // Ages a free slot up to a ceiling; PlayerAddedCB prefers the oldest.
      if (s.freeAge < kFreeAgeMax) ++s.freeAge;
    } else if (s.state != kSlotIdle) {
      JoinPump(i);
    }
  }
  // Cleared only after the loop, because each slot in game picks its rounds from the same table.
  St().roundCount = 0;
  if (network) SendObjectUpdates();
  server_FlushAll();
}

// Exchanges packets without running any game logic: reads what has arrived, flushes the queues and
// pumps the window messages. The result counts the packets fetched, including those dropped
// because no mission runs.
int server_Receive() {
  int packets = 0;
  FetchedPacket packet;
  while (server_FetchPacket(packet)) {
    ++packets;
    if (St().running) server_ParseIncomingMessage(packet.data, packet.size, packet.sender);
  }
  server_FlushAll();
  if (Sv().pumpMessages) Sv().pumpMessages();
  return packets;
}

void server_FlushAll() {
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = Slot(i);
    if (!s.inUse) continue;
    const int sent = server_FlushSlot(s);
    // Only a flush that sent something counts as a packet in the statistics.
    if (sent > 0) {
      s.bytesSent += sent;
      s.trafficNow[0] += sent;
      ++s.packetsSent;
      ++s.trafficNow[2];
    }
  }
}

void server_EndMission() {
  MsgFinalScores scores;
  // Built before the loop below clears the statistics it is made from.
  server_BuildScoreTable(scores);
  const std::vector<uint8_t> b = Bytes(scores);
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = Slot(i);
    // Players still loading when the mission ends get the scores through this direct queueing,
    // because the in-game broadcasts do not reach them.
    if (s.inUse && (s.state == kSlotDescribing || s.state == kSlotWorld)) server_QueueTo(i, 30, b);
  }
  for (int i = 0; i < kServerSlots; ++i) {
    PlayerSlot& s = Slot(i);
    if (!s.inUse) {
      ZeroSlot(s);
      continue;
    }
    // A player still waiting for his verdict stays joined. Made idle, he would slip past the check
    // in Handle that admits nothing but his request.
    if (s.state != kSlotJoined) s.state = kSlotIdle;
    // Only the pointer is dropped; the world record is not removed here.
    s.person = nullptr;
    std::memset(s.statistics, 0, sizeof s.statistics);
    s.hillTime = s.captures = s.returns = s.objectives = 0;
    std::memset(s.kit.ammo, 0, sizeof s.kit.ammo);
    s.lastPositionCount = 0;
    s.secondsDead = 0;
    s.respawnWait = 0;
    s.breath = 0;
    s.flagCarry = 0;
  }
  for (TeamRow& row : server_Teams) {
    // A team row marked keep retains its name and the mark, while its other fields start afresh.
    if (row.keep) {
      const int32_t keep = row.keep;
      char name[sizeof row.name];
      std::memcpy(name, row.name, sizeof name);
      row = TeamRow{};
      std::memcpy(row.name, name, sizeof name);
      row.keep = keep;
    } else {
      row = TeamRow{};
    }
  }
  St().roundCount = 0;
  St().endCountdown = 0;
  St().startCountdown = 0;
  Event("mission over");
}

void server_StartEndCountdown() {
  // Counted down once per step by server_Frame, which then sets the mission result. Offline this
  // does nothing.
  if (game_Setup.networkGame) St().endCountdown = kEndCountdownSteps;
}

// --- Events the world raises.

namespace {

bool NotHost() { return !IsHostHere(); }
// Gives -1 for a null pointer and for records outside the organic table, so an item or decoration
// is not mistaken for an organic.
int16_t OrganicOf(const DCB* d) {
  const int32_t n = d ? dcb_Number(d) : -1;
  return static_cast<int16_t>(n >= 0 && n < kTableSize[kOrganics] ? n : -1);
}

int SendExplosion(DCB* source, int32_t x, int32_t y, int32_t z, uint32_t heading, int kind, int count) {
  MsgExplosion m;
  m.source = OrganicOf(source);
  m.x = x, m.y = y, m.z = z;
  m.heading16 = Angle16(heading);
  m.kind = static_cast<uint8_t>(kind);
  m.fragments = static_cast<uint8_t>(count);
  const std::vector<uint8_t> b = Bytes(m);
  server_SendToInGame(39, b);
  return 1;
}

}  // namespace

// Queues the explosion for the clients, then carries it out in the host's own world, since the
// broadcast skips slot 0. Like the other event functions here, it returns 0 and does nothing when
// this machine is not the host.
int server_Explode(DCB* source, int32_t x, int32_t y, int32_t z, int count, uint32_t heading) {
  if (NotHost()) return 0;
  SendExplosion(source, x, y, z, heading, 0, count);
  dcb_Explode(source, x, y, z, heading, count);
  return 1;
}

int server_ExplodeDirectional(DCB* source, int32_t x, int32_t y, int32_t z, uint32_t heading) {
  if (NotHost()) return 0;
  SendExplosion(source, x, y, z, heading, 1, 0);
  dcb_ExplodeDirectional(source, x, y, z, heading);
  return 1;
}

int server_ExplodeLarge(DCB* source, int32_t x, int32_t y, int32_t z) {
  if (NotHost()) return 0;
  // The clients get a height raised by 0x3333, about 0.2 units, while the host's own explosion
  // uses z as given.
  SendExplosion(source, x, y, z + 0x3333, 0, 2, 200);
  dcb_ExplodeLarge(source, x, y, z, 200);
  return 1;
}

int server_SpawnEffect(int32_t x, int32_t y, int32_t z, int effect, int32_t sound) {
  if (NotHost()) return 0;
  MsgEffect m;
  m.x = x, m.y = y, m.z = z;
  m.effect = static_cast<uint8_t>(effect);
  m.sound = static_cast<int16_t>(sound);
  const std::vector<uint8_t> b = Bytes(m);
  server_SendToInGame(58, b);
  dcb_SpawnEffect(effect, x, y, z);
  sound3d_PlayNow(sound, x, y, z);
  return 1;
}

// Creates the item in the host's world first and then reports it. The message is read from the
// placed record rather than the arguments, so clients get the values the item really has. A failed
// preparation or placement sends nothing.
int server_SpawnItem4046(DCB* owner, int32_t x, int32_t y, int32_t z) {
  if (NotHost()) return 0;
  DCB prepared{};
  if (!server_PrepareItem(4046, owner, x, y, z, prepared)) return 0;
  DCB* item = dcb_Place(prepared, 0);
  if (!item) return 0;
  MsgItemCreated m;
  m.index = static_cast<int16_t>(dcb_Number(item) - kTableFirst[kItems]);
  m.itemId = 4046;
  m.flags = static_cast<int32_t>(item->flags);
  m.x = item->x, m.y = item->y, m.z = item->z;
  m.heading16 = Angle16(item->heading);
  m.pitch16 = Angle16(item->pitch);
  m.owner = OrganicOf(owner);
  m.team = static_cast<uint8_t>(item->team);
  const std::vector<uint8_t> b = Bytes(m);
  server_SendToInGame(43, b);
  return 1;
}

// Only reports the destruction to the clients; the host's record is not changed here.
int server_SendObjectDestroyed(DCB* object, int32_t parameter) {
  if (NotHost()) return 0;
  MsgDestroyed m;
  m.dcb = static_cast<int16_t>(dcb_Number(object));
  m.parameter = static_cast<int16_t>(parameter);
  const std::vector<uint8_t> b = Bytes(m);
  server_SendToInGame(57, b);
  return 1;
}

int server_RemoveObject(DCB* object) {
  if (NotHost() || !object) return 0;
  // Read before the removal, as the message needs the number.
  const int32_t number = dcb_Number(object);
  dcb_Remove(object);
  MsgDcb m;
  m.dcb = static_cast<int16_t>(number);
  const std::vector<uint8_t> b = Bytes(m);
  server_SendToInGame(16, b);
  return 1;
}

int server_SendObjectSound(DCB* organic, int soundSlot) {
  if (NotHost()) return 0;
  MsgBytePair m;
  // A source that is not an organic gives -1, which becomes 255 in this byte.
  m.first = static_cast<uint8_t>(OrganicOf(organic));
  m.second = static_cast<uint8_t>(soundSlot);
  const std::vector<uint8_t> b = Bytes(m);
  server_SendToAll(37, b);
  return 1;
}

int server_PlayDialogueLine(const char* name, int32_t line) {
  if (NotHost()) return 0;
  MsgDialogueLine m;
  // The dialogue name is cut to 7 characters, and a null name becomes an empty one.
  m.dialogue = std::string(name ? name : "").substr(0, 7);
  m.line = static_cast<int16_t>(line);
  const std::vector<uint8_t> b = Bytes(m);
  server_SendToInGame(60, b);
  return 1;
}

int server_PlaySound(int32_t sound, int32_t x, int32_t y, int32_t z) {
  if (NotHost()) return 0;
  MsgSound m;
  m.sound = static_cast<int16_t>(sound);
  // The position is sent in whole units, dropping the 16 fraction bits.
  m.x = static_cast<int16_t>(x >> 16), m.y = static_cast<int16_t>(y >> 16), m.z = static_cast<int16_t>(z >> 16);
  m.atPoint = 1;
  const std::vector<uint8_t> b = Bytes(m);
  server_SendToAll(90, b);
  return 1;
}

int server_MarkOrganic(DCB* organic) {
  if (NotHost()) return 0;
  const int16_t n = OrganicOf(organic);
  // Reports an organic once per mission. The range test also covers a null pointer, since
  // OrganicOf gives -1 for it, so the access to organic below is good.
  if (n < 0 || St().marked[n]) return 0;
  St().marked[n] = 1;
  organic->speed = 1;
  MsgValue16 m;
  m.value = n;
  const std::vector<uint8_t> b = Bytes(m);
  server_SendToInGame(80, b);
  return 1;
}

// --- The host's own values.

void server_AddRound(const uint8_t* round, size_t size, DCB* shooter) {
  MsgRound m;
  if (!DecodeMessage({round, size}, m) || St().roundCount >= kServerRounds) return;
  const int32_t ground = Sv().groundHeight(m.x & ~0xff, m.y & ~0xff);
  const Position at = UnpackHeight(m.x, m.y, ground, true);
  ServerRound& r = St().rounds[St().roundCount++];
  // The shooter's record wins over the number in the message, which is used only when no shooter
  // is given.
  r.organic = shooter ? dcb_Number(shooter) : m.organic;
  r.x = m.x, r.y = m.y, r.z = at.z;
  r.heading16 = m.heading16, r.pitch16 = m.pitch16;
  r.ammo = m.ammo;
}

int32_t server_HostBreath() { return Slot(0).breath; }
int32_t server_HostRespawnWait() { return Slot(0).respawnWait; }
int32_t server_StartCountdown() { return St().startCountdown; }
const char* server_GameName() {
  // The lobby name is used on connection type 4 if one is set; otherwise the plain game name
  // serves.
  return com_ConnectionType == 4 && server_Options.lobbyName[0] ? server_Options.lobbyName : server_Options.gameName;
}

}  // namespace ks2
