/*
 * Decides who may stay on the host: it answers join requests with a verdict, keeps the ban list
 * and its text file, and compares what clients report with the server's own values. A mismatch
 * goes to server_PuntPlayer, which counts and records it in server_Punts and then hands the slot
 * to server_KickPlayer, where message 68 is queued. A ban goes into server_Bans and straight on to
 * the file. The ban file has to be read before join requests are judged, because server_IsBanned
 * looks at the list in memory alone.
 */
#include "shooter/net/admin.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/net/client.h"
#include "shooter/net/framing.h"
#include "shooter/net/messages.h"
#include "shooter/net/server.h"
#include "shooter/net/transport.h"
#include "shooter/render/terrain.h"
#include "shooter/system/def.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "shooter/world/mission.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {

BanList server_Bans;
PuntState server_Punts;

namespace {

PlayerSlot& Slot(int i) { return server_Slots[i]; }
// The range test stands first so that Slot, which checks nothing itself, is not indexed outside
// the table.
bool SlotUsed(int slot) { return slot >= 0 && slot < kServerSlots && Slot(slot).inUse; }

// Bans need the player's real address: only the session library's games
// (TCP/IP and the lobby service) know it.
bool AddressedGame() { return com_ConnectionType == 1 || com_ConnectionType == 4; }
bool NetworkHost() { return game_Setup.networkGame && game_Setup.isHost; }

// The hook is optional: without one the event is dropped.
void Event(const std::string& line) {
  if (server_Services.event) server_Services.event(line.c_str());
}

void SystemLine(const char* text, int32_t colour) {
  if (server_Services.systemLine) server_Services.systemLine(text, colour);
}

// strnlen bounds the read, so a name that fills its whole field without a terminator is still
// copied correctly.
std::string SlotName(int slot) { return std::string(Slot(slot).name, strnlen(Slot(slot).name, sizeof Slot(0).name)); }

// "%s %s": a text of the "Server" section and the player's name.
void NoticeLine(const char* key, int slot) {
  // A missing text counts as empty, since std::string must not be built from a null pointer.
  const char* text = texttool_GetGameString("Server", key);
  const std::string line = std::string(text ? text : "") + " " + SlotName(slot);
  SystemLine(line.c_str(), -1);
}

// Cut to the field, always terminated.
void CopyText(char* out, size_t field, const char* text) {
  // Without this test, field - 1 would wrap to a huge size for a field of 0.
  if (field == 0) return;
  const size_t n = text ? strnlen(text, field - 1) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

std::string DottedAddress(uint32_t address) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address & 0xff, address >> 8 & 0xff, address >> 16 & 0xff,
                address >> 24);
  return text;
}

// The leading decimal digits of a dotted part, 0 when there are none;
// wrapping like the unsigned sum they go into.
uint32_t LeadingNumber(const char*& p) {
  // The pointer moves past the digits, any other characters up to the dot, and the dot itself:
  // "12ab.7" gives 12 and leaves "7". At the end of the text it stays put, so missing parts read
  // as 0.
  uint32_t n = 0;
  while (*p >= '0' && *p <= '9') n = n * 10 + uint32_t(*p++ - '0');
  while (*p && *p != '.') ++p;
  if (*p == '.') ++p;
  return n;
}

int BanLine(TokenList* tokens, int) {
  if (!tokens) return 0;
  const char* p = tokens->tokens[0];
  uint32_t address = 0;
  for (int i = 0; i < 4; ++i) address += LeadingNumber(p) << (8 * i);
  const char* name = tokens->count > 1 && std::strlen(tokens->tokens[1]) < size_t(kBanNameSize) ? tokens->tokens[1]
                                                                                                 : "?";
  server_AddBan(address, name);
  return 0;
}

// The file's name field: a quote or a control character would end the
// field or the line early and let a player's name write an entry of its
// own, so those are written as '?'.
std::string FileName(const char* name) {
  std::string out(name, strnlen(name, kBanNameSize));
  // The cast to unsigned keeps bytes from 0x80 up; as signed characters they would compare below
  // 0x20 and be replaced.
  for (char& c : out)
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) c = '?';
  return out;
}

bool WriteText(const char* name, const std::string& text) {
  return plat::WriteFileAtomic(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Returns a reference so that the caller can increment in place. Reason 10, for example, is
// mapCounts[2].
int32_t& Counter(int reason) {
  PuntState& p = server_Punts;
  if (reason >= kPuntFirstMap && reason <= kPuntLastMap) return p.mapCounts[reason - kPuntFirstMap];
  if (reason == kPuntClipSize) return p.clipCount;
  if (reason == kPuntKilling) return p.killingCount;
  if (reason == kPuntDeadTooLong) return p.deadCount;
  return p.weaponCount;
}

// The file a map check value stands for: the terrain's maps as loaded, the
// mission's sky gradient.
const char* MapFile(int reason) {
  const TerrainDef& d = terrain_Def;
  // The one caller, server_PuntPlayer, asks for reasons 8 to 15 only, so the default branch stands
  // for 15.
  switch (reason) {
    case 8: return d.colorMap;
    case 9: return d.elevMap;
    case 10: return d.detailMap;
    case 11: return d.detailColor;
    case 12: return d.detailElev;
    case 13: return d.waterMap;
    case 14: return d.skyMap;
    default: return mission_Data.header.skyGradient;
  }
}

template <class M>
void ToSlot(int slot, int id, const M& message) {
  const std::vector<uint8_t> b = EncodeMessage(message);
  server_QueueTo(slot, id, b);
}

// Starts false and flips with each server_SendIntegrityCheck, so the first round asks about
// weapons and the second about clips.
bool g_checkAmmo = false;  // the integrity check's turn

}  // namespace

// The table is indexed by PuntReason, so its order must follow that enum. A value outside 0-15
// gives the text of reason 0.
const char* server_PuntReasonText(int reason) {
  static const char* const kTexts[16] = {
      "NULL",
      "bad weapon ammo type",
      "bad weapon fire delay",
      "bad weapon scope mag",
      "bad weapon attribs",
      "bad ammo clip size",
      "player killing",
      "player being dead too long",
      "bad color map CRC",
      "bad height map CRC",
      "bad character map CRC",
      "bad detail color map CRC",
      "bad detail height map CRC",
      "bad water map CRC",
      "bad sky map CRC",
      "bad skygrad CRC",
  };
  return reason >= 0 && reason < 16 ? kTexts[reason] : kTexts[0];
}

// --- The ban list.

void server_AddBan(uint32_t address, const char* name) {
  BanList& b = server_Bans;
  // On a full list the 511 newer entries move down one place, which frees the last place for the
  // new one. The changed mark is left alone here, because entries read from the file come this way
  // too.
  if (b.count >= kBanListMax) {
    std::memmove(b.address, b.address + 1, sizeof b.address[0] * (kBanListMax - 1));
    std::memmove(b.name, b.name + 1, sizeof b.name[0] * (kBanListMax - 1));
    b.count = kBanListMax - 1;
  }
  b.address[b.count] = address;
  CopyText(b.name[b.count], kBanNameSize, name);
  ++b.count;
}

// Either a matching address or a matching name is enough. Address 0 means unknown and must not
// match, or one entry without an address would ban everybody whose address is unknown.
bool server_IsBanned(uint32_t address, const char* name) {
  const BanList& b = server_Bans;
  for (int i = 0; i < b.count; ++i) {
    if (address != 0 && b.address[i] == address) return true;
    if (name && std::strcmp(b.name[i], "?") != 0 && std::strncmp(b.name[i], name, kBanNameSize) == 0) return true;
  }
  return false;
}

void server_ReadBanFile(const char* name) {
  // Cleared before reading, because BanLine appends to whatever the list holds.
  server_Bans.count = 0;
  server_Bans.changed = 0;
  def_ReadTextFile(name, BanLine);
}

bool server_WriteBanFile(const char* name) {
  const BanList& b = server_Bans;
  std::string text;
  for (int i = 0; i < b.count; ++i) {
    char line[80];
    // A line takes at most 41 characters: 20 for the address, 3 blanks, 15 for the name, two
    // quotes and the newline.
    std::snprintf(line, sizeof line, "%20s   \"%s\"\n", DottedAddress(b.address[i]).c_str(),
                  FileName(b.name[i]).c_str());
    text += line;
  }
  return WriteText(name, text);
}

void server_LoadBanList() { server_ReadBanFile(kBanFileName); }

void server_WriteBanList() {
  if (server_Bans.count == 0 || !server_Bans.changed) return;
  server_WriteBanFile(kBanFileName);
}

uint32_t server_PlayerAddress(int slot) {
  if (!SlotUsed(slot)) return 0;
  uint32_t host = 0;
  if (transport_GetPlayerIpAddress(Slot(slot).networkId, &host) != 0) return 0;
  return __builtin_bswap32(host);
}

// --- Kicks, bans and verdicts.

void server_KickPlayer(int slot) {
  // Slot 0 cannot be kicked. The slot is not freed here: the message is queued, and the client
  // leaves by its own command when it arrives.
  if (!game_Setup.isHost || slot < 1 || slot >= kServerSlots || !Slot(slot).inUse) return;
  server_QueueTo(slot, 68, {});
  NoticeLine("STRSRV20", slot);
  Event("kick slot " + std::to_string(slot) + " \"" + SlotName(slot) + "\"");
}

void server_BanPlayer(int slot) {
  if (!NetworkHost() || !AddressedGame() || !SlotUsed(slot)) return;
  const uint32_t address = server_PlayerAddress(slot);
  server_AddBan(address, Slot(slot).name);
  server_QueueTo(slot, 68, {});
  NoticeLine("STRSRV18", slot);
  // Must be set before server_WriteBanList, which returns at once when nothing changed.
  server_Bans.changed = 1;
  // Written now, not only at shutdown: hosting again reloads the file, and
  // a ban must not wait for an orderly end of the program.
  server_WriteBanList();
  Event("ban slot " + std::to_string(slot) + " \"" + SlotName(slot) + "\" " + DottedAddress(address));
}

// The first test that fails sets the verdict, and 1 means accepted. The slot is not range-checked,
// so the caller must pass a valid one.
int32_t server_JoinVerdict(int slot, const MsgJoinRequest& request) {
  PlayerSlot& s = Slot(slot);
  int32_t verdict;
  if (request.version < 34) {
    verdict = 2;
  } else if (request.version > 34) {
    verdict = 5;
  } else if (request.clientKind == 2) {
    verdict = 6;
  } else if (s.teamAccepted == 0) {
    verdict = 7;
  } else if (server_Options.locked) {
    verdict = 9;
  } else {
    verdict = 1;
  }
  // The ban list is consulted only for a player who passed the other tests, so 8 does not replace
  // an earlier refusal.
  if (verdict == 1 && AddressedGame() && server_IsBanned(server_PlayerAddress(slot), s.name)) verdict = 8;
  // Comes last and overrides every other result: version 33 with kind 2 gives 2, but with kind 1
  // it gives 6.
  if (request.clientKind == 1) verdict = 6;
  if (verdict == 1) s.state = kSlotIdle;
  MsgJoinVerdict v;
  v.verdict = verdict;
  ToSlot(slot, 35, v);
  Event("slot " + std::to_string(slot) + " verdict " + std::to_string(verdict));
  return verdict;
}

// --- Punts.

void server_ClearPunts() { server_Punts = PuntState{}; }

// Fills a record, counts and stores it unless it repeats the last one, and kicks the player in
// either case.
void server_PuntPlayer(int slot, int reason, int32_t playerValue, int32_t serverValue) {
  if (!SlotUsed(slot)) return;
  PuntState& p = server_Punts;
  PuntRecord r{};
  r.reason = static_cast<uint8_t>(reason);
  r.time = static_cast<int32_t>(std::time(nullptr));
  CopyText(r.name, sizeof r.name, SlotName(slot).c_str());
  r.address = server_PlayerAddress(slot);
  r.playerValue = playerValue;
  r.serverValue = serverValue;
  CopyText(r.missionFile, sizeof r.missionFile, game_Setup.missionFile);
  // Answers already under way can fail the same check again before the player is gone. The same
  // reason, address and name as the newest punt therefore count once; the two compared values play
  // no part.
  const bool repeated = r.reason == p.last.reason && r.address == p.last.address &&
                        std::strncmp(r.name, p.last.name, sizeof r.name) == 0;
  if (!repeated) {
    ++Counter(reason);
    if (reason >= kPuntFirstMap && reason <= kPuntLastMap) {
      ++p.mapTotal;
      CopyText(r.fileName, sizeof r.fileName, MapFile(reason));
    }
    // Reason 7 is counted and remembered in `last`, but kept out of the list, where it would push
    // older records out.
    if (reason != kPuntDeadTooLong) {
      // Shifts the list by one so that the newest record is at index 0; the oldest of the 256
      // falls off.
      std::memmove(p.list + 1, p.list, sizeof p.list[0] * (kPuntListSize - 1));
      p.list[0] = r;
    }
    p.last = r;
    Event("punt slot " + std::to_string(slot) + " \"" + SlotName(slot) + "\" for " + server_PuntReasonText(reason));
  }
  server_KickPlayer(slot);
}

// --- The integrity checks.

void server_CheckTerrainValues(int slot, const uint32_t* checks) {
  const TerrainCrcSet& c = terrain_State.crc;
  // The order must match the array built in com_SendPlayerInfo, since the index also gives the
  // reason: a difference at index 2 is punted as 10, "bad character map CRC".
  const uint32_t mine[8] = {c.colour, c.height, c.character, c.detailColour, c.detailElev, c.water, c.sky,
                            c.skyGradient};
  for (int i = 0; i < 8; ++i)
    if (checks[i] != mine[i])
      server_PuntPlayer(slot, kPuntFirstMap + i, static_cast<int32_t>(checks[i]), static_cast<int32_t>(mine[i]));
}

void server_SendIntegrityCheck() {
  // The turn is read and flipped once per call, so all players get the same kind of question in
  // one round.
  const bool ammo = g_checkAmmo;
  g_checkAmmo = !g_checkAmmo;
  for (int i = 0; i < kServerSlots; ++i) {
    const PlayerSlot& s = Slot(i);
    if (!s.inUse || s.state != kSlotInGame || !s.person) continue;
    const WeaponEntry* w = weapon_Entry(s.person->weapon);
    if (!w) continue;  // no weapon in hand: nothing the client could answer
    MsgValue8 m;
    m.value = static_cast<uint8_t>(ammo ? w->ammoType : s.person->weapon);
    ToSlot(i, ammo ? 77 : 75, m);
  }
}

// The answers carry narrow fields: the server's values are narrowed the
// same way before they are compared.
void server_CheckWeaponAnswer(int slot, const MsgWeaponAnswer& a) {
  const WeaponEntry* w = weapon_Entry(a.weapon);
  if (!w) return;
  // `same` compares narrowed values while the record keeps the server's full one. A fire delay of
  // 70000 narrows to 4464, so an answer of 4464 matches.
  const struct {
    int reason;
    int32_t player, server;
    bool same;
  } fields[] = {
      {kPuntWeaponAmmo, a.ammo, w->ammoType, a.ammo == static_cast<uint8_t>(w->ammoType)},
      {kPuntWeaponDelay, a.fireDelay, w->fireDelay, a.fireDelay == static_cast<int16_t>(w->fireDelay)},
      {kPuntWeaponScope, a.scope, w->scope, a.scope == static_cast<uint8_t>(w->scope)},
      {kPuntWeaponAttributes, a.attributes, w->attributes, a.attributes == static_cast<int16_t>(w->attributes)},
  };
  for (const auto& f : fields)
    if (!f.same) server_PuntPlayer(slot, f.reason, f.player, f.server);
}

void server_CheckAmmoAnswer(int slot, const MsgAmmoAnswer& a) {
  const int32_t clip = weapon_ClipSize(a.ammo);
  // A negative clip size means an unknown ammunition type, and such an answer is ignored.
  if (clip < 0) return;
  if (a.clipSize != static_cast<int16_t>(clip)) server_PuntPlayer(slot, kPuntClipSize, a.clipSize, clip);
}

// --- The operator's other commands.

void server_ToggleLock() { server_Options.locked = !server_Options.locked; }

// The labels 1 to 8 stand for the punt reasons 8 to 15.
void server_ShowPuntCounts() {
  const int32_t* c = server_Punts.mapCounts;
  char line[160];
  std::snprintf(line, sizeof line, "1:%i 2:%i 3:%i 4:%i 5:%i 6:%i 7:%i 8:%i", c[0], c[1], c[2], c[3], c[4], c[5],
                c[6], c[7]);
  SystemLine(line, -1);
}

bool server_WritePuntFile(const char* name) {
  std::string text;
  for (const PuntRecord& r : server_Punts.list) {
    if (r.reason == kPuntNone) continue;
    const std::time_t when = r.time;
    char date[64] = "";
    // localtime returns null for a time it cannot convert; the date then stays empty.
    if (const std::tm* local = std::localtime(&when)) std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", local);
    char line[400];
    std::snprintf(line, sizeof line, "Player %s(%u.%u.%u.%u) was punted from mission %s for %s on %s\n",
                  std::string(r.name, strnlen(r.name, sizeof r.name)).c_str(), r.address & 0xff,
                  r.address >> 8 & 0xff, r.address >> 16 & 0xff, r.address >> 24,
                  std::string(r.missionFile, strnlen(r.missionFile, sizeof r.missionFile)).c_str(),
                  server_PuntReasonText(r.reason), date);
    text += line;
    // The two values are written in hexadecimal for every reason, including those that compare
    // weapon or clip values.
    std::snprintf(line, sizeof line, "Player CRC = %X, Server CRC = %X, Filename = %s\n\n",
                  static_cast<unsigned>(r.playerValue), static_cast<unsigned>(r.serverValue),
                  std::string(r.fileName, strnlen(r.fileName, sizeof r.fileName)).c_str());
    text += line;
  }
  return WriteText(name, text);
}

void server_WritePuntLog() { server_WritePuntFile(kPuntLogName); }

void server_SetDelay(int32_t flushes) {
  if (!NetworkHost() || flushes < 0 || flushes > 100) return;
  // The host takes the delay itself and then sends it in message 26, where clients apply the same
  // 0-100 limit.
  networkDelay = static_cast<int16_t>(flushes);
  MsgValue32 m;
  m.value = flushes;
  server_SendToAll(26, EncodeMessage(m));
  MsgChat chat;
  chat.channel = 0;
  // Converts flushes to milliseconds at 62 steps a second: 10 flushes with a packet interval of 4
  // steps give 40 * 1000 / 62 = 645.
  chat.text = "Delay set to " + std::to_string(flushes * packetInterval * 1000 / 62) + "ms";
  server_SendToAll(18, EncodeMessage(chat));
}

}  // namespace ks2
