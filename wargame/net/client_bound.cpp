/*
 * Builds, sends and receives the messages that travel from the host of a network game to its
 * client. On the host a Broadcast wrapper checks connection or battle state, the matching
 * net_PeerSend function gathers the values, a layout function turns them into bytes, and Send
 * queues or transmits them. On the client, the handlers entered by net_InstallClientHandlers check
 * a message's length and indices and then change the shared battle, operation, settings or lobby
 * state. Layout and handler repeat the same offsets and byte orders by hand, so the two must be
 * changed together.
 */
#include "wargame/net/client_bound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/message_log.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/campaign/game_file_lists.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/services_net_campaign.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace {

// Voices the battle's voice table knows (0..110).
constexpr int kBattleVoices = 111;
// Soldier slots per side that a type 33 message may address. chandlers_ScenarioSoldier has no
// other upper check before it indexes SideSoldierTable, so this must not exceed the room in that
// table.
constexpr size_t kScenarioSoldiers = 150;

// ---- building and reading the layouts ----

// A client-bound message of its table length, filled field by field.
class Out {
 public:
  // A length of 0 means the low 16 bits of the type's table entry; only a layout with variable
  // texts passes its own. The buffer starts zeroed, so bytes that no call fills travel as zero.
  explicit Out(int type, size_t length = 0)
      : m_(length != 0 ? length : size_t(ClientBoundTable[size_t(type)].length & 0xFFFF), 0) {
    // The type fills bytes 0 to 3, low byte first, which is why the layouts start their own fields
    // at 4.
    Le(0, uint32_t(type), 4);
  }
  // Keeps the low `width` bytes, so -1 in two bytes becomes FF FF and I16 reads it back as -1.
  // There is no bounds check: the field must lie inside the table length.
  Out& Le(size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) m_[at + size_t(i)] = uint8_t(v >> (8 * i));
    return *this;
  }
  // High byte first: 0x0102 in two bytes gives 01 02, where Le gives 02 01. The layouts mix both
  // orders, so the handler has to read a field with the matching I16Be or I32Be.
  Out& Be(size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) m_[at + size_t(i)] = uint8_t(v >> (8 * (width - 1 - i)));
    return *this;
  }
  // A bounded copy that leaves the field's last byte zero.
  Out& Text(size_t at, size_t field, std::string_view text) {
    // The closing zero is the one the constructor put there, so the field must not have been
    // written before. A field of 26 bytes takes at most 25 characters; a field of 0 would make the
    // limit wrap round.
    if (!text.empty()) std::memcpy(m_.data() + at, text.data(), std::min(text.size(), field - 1));
    return *this;
  }
  Out& Raw(size_t at, const uint8_t* bytes, size_t n) {
    if (n != 0) std::memcpy(m_.data() + at, bytes, n);
    return *this;
  }
  // Moves the buffer out and leaves this object without one, so it has to be the last call of a
  // chain.
  std::vector<uint8_t> Take() { return std::move(m_); }

 private:
  std::vector<uint8_t> m_;
};

// Put together byte by byte, so neither the alignment of the message nor the machine's byte order
// matters. Like the other readers it checks no bounds; the caller tests the length first.
int32_t I32(Message m, size_t at) {
  return int32_t(uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24);
}
int32_t I32Be(Message m, size_t at) {
  return int32_t(uint32_t(m[at]) << 24 | uint32_t(m[at + 1]) << 16 | uint32_t(m[at + 2]) << 8 | uint32_t(m[at + 3]));
}
// The narrowing to int16_t restores the sign: FF FF reads as -1, not 65535.
int16_t I16(Message m, size_t at) { return int16_t(m[at] | m[at + 1] << 8); }
int16_t I16Be(Message m, size_t at) { return int16_t(m[at] << 8 | m[at + 1]); }
// Signed on purpose for side bytes: 255 becomes -1, which SideOk refuses.
int8_t I8(Message m, size_t at) { return int8_t(m[at]); }
// A text of the host's that may lack its zero byte or run past the message:
// what stands before the first zero byte, the field's end or the message's.
std::string PeerText(Message m, size_t at, size_t field) {
  // Without this test the subtraction below would wrap for an offset past the end.
  if (at >= m.size()) return {};
  const size_t n = std::min(field, m.size() - at);
  const char* p = reinterpret_cast<const char*>(m.data() + at);
  return std::string(p, strnlen(p, n));
}
// Whether the message holds its type's table length (the dispatch already
// sees to it; the handlers are also called directly).
bool Whole(Message m) {
  // The range of the type is tested before it indexes the table, so an unknown type yields false
  // and no read outside the table.
  const int32_t type = net_MessageType(m);
  return type >= 1 && type <= kClientBoundTypes && m.size() >= size_t(ClientBoundTable[size_t(type)].length & 0xFFFF);
}

GameSettingsRecord* Settings() { return GetGameSettingsRecord(); }
bool SideOk(int side) { return side == 0 || side == 1; }
// The client's side as this machine knows it: its own player's on the
// client, the other player's on the host.
int OwnSide() {
  // The client's own setting is cut to its lowest bit, so the result can index the two-sided
  // arrays. Before the settings exist the answer comes from net_ClientSide, as on the host.
  if (NetSession().isHost || Settings() == nullptr) return net_ClientSide();
  return Settings()->playerSide & 1;
}
bool Active() { return net_Neighbours().isBattleActive(); }

// Indices come straight from messages, so they are held against both the side's count and the real
// length of the vector; null means no such team. The pointer goes into the vector and is good only
// until that is resized.
Team* SideTeam(int side, int index) {
  if (!SideOk(side)) return nullptr;
  BattleSide& s = Sides[size_t(side)];
  if (index < 0 || index >= s.teamCount || size_t(index) >= s.teams.size()) return nullptr;
  return &s.teams[size_t(index)];
}
Soldier* SideSoldier(int side, int index) {
  if (!SideOk(side)) return nullptr;
  BattleSide& s = Sides[size_t(side)];
  if (index < 0 || index >= s.soldierCount || size_t(index) >= s.soldiers.size()) return nullptr;
  return &s.soldiers[size_t(index)];
}
// The same double limit as SideTeam, for vehicles: with a vehicleCount of 3, indices 0 to 2 pass
// and -1 or 3 gives null.
Vehicle* SideVehicle(int side, int index) {
  if (!SideOk(side)) return nullptr;
  BattleSide& s = Sides[size_t(side)];
  if (index < 0 || index >= s.vehicleCount || size_t(index) >= s.vehicles.size()) return nullptr;
  return &s.vehicles[size_t(index)];
}
// Tiles are numbered through all rows: a map of 10 columns and 8 rows has tiles 0 to 79.
bool TileOnMap(int tile) { return tile >= 0 && tile < Map.columns * Map.rows; }
// A tile is 40 pixels wide and high, so 10 columns allow x from 0 to 399.
bool PointOnMap(int x, int y) { return x >= 0 && y >= 0 && x < Map.columns * 40 && y < Map.rows * 40; }
bool Location(int v) { return v >= 0 && v < kVictoryLocations; }
// 255 is let through beside the real locations; it is also what -1 turns into in the message's
// one-byte field.
bool EntryLocation(int v) { return Location(v) || v == 255; }

// ---- the slot bytes of a battle group's force block ----

constexpr size_t kSoldierSlotBytes = 4 + kSoldierDataSize;
constexpr size_t kVehicleSlotBytes = 4 + kForceVehicleRecordSize;
// Four bytes of index, side and filler, then the record, then the four trailer bytes. The writer
// in TeamSlotBytes must produce at least this many, since the copy out of it takes the full size.
constexpr size_t kTeamSlotBytes = 4 + kForceTeamRecordSize + 4;

// Lays the entry out as the flat slot image to which the offsets in kSoldierRuns refer, with the
// record starting at byte 4. The sender cuts its message from this image; the client uses one as
// the base on which the message is laid.
std::array<uint8_t, kSoldierSlotBytes> SoldierSlotBytes(const ForceSoldierEntry& e) {
  plat::ByteWriter w;
  w.i16(e.index);
  w.i8(e.side);
  w.u8(0);
  WriteSoldierData(w, e.data);
  std::array<uint8_t, kSoldierSlotBytes> out{};
  std::memcpy(out.data(), w.bytes().data(), out.size());
  return out;
}
// The exact reverse of SoldierSlotBytes; a field added to one must be added to the other at the
// same place, or what follows shifts.
void ReadSoldierSlot(const std::array<uint8_t, kSoldierSlotBytes>& bytes, ForceSoldierEntry& e) {
  plat::ByteReader r(bytes.data(), bytes.size());
  e.index = r.i16();
  e.side = r.i8();
  r.Skip(1);
  ReadSoldierData(r, e.data);
}
std::array<uint8_t, kVehicleSlotBytes> VehicleSlotBytes(const ForceVehicleEntry& e) {
  plat::ByteWriter w;
  // A vehicle's index takes one byte where soldiers and teams use two, so two zero bytes follow to
  // keep the record at byte 4.
  w.i8(e.index);
  w.i8(e.side);
  w.Zeros(2);
  WriteForceVehicleRecord(w, e.record);
  std::array<uint8_t, kVehicleSlotBytes> out{};
  std::memcpy(out.data(), w.bytes().data(), out.size());
  return out;
}
void ReadVehicleSlot(const std::array<uint8_t, kVehicleSlotBytes>& bytes, ForceVehicleEntry& e) {
  plat::ByteReader r(bytes.data(), bytes.size());
  e.index = r.i8();
  e.side = r.i8();
  r.Skip(2);
  ReadForceVehicleRecord(r, e.record);
}
std::array<uint8_t, kTeamSlotBytes> TeamSlotBytes(const ForceTeamEntry& e) {
  plat::ByteWriter w;
  w.i16(e.index);
  w.i8(e.side);
  w.u8(0);
  WriteForceTeamRecord(w, e.record);
  w.Bytes(e.trailer.data(), e.trailer.size());
  std::array<uint8_t, kTeamSlotBytes> out{};
  std::memcpy(out.data(), w.bytes().data(), out.size());
  return out;
}
// Mirrors TeamSlotBytes, trailer included. The filler byte is skipped, so whatever stands in it
// has no effect on the entry.
void ReadTeamSlot(const std::array<uint8_t, kTeamSlotBytes>& bytes, ForceTeamEntry& e) {
  plat::ByteReader r(bytes.data(), bytes.size());
  e.index = r.i16();
  e.side = r.i8();
  r.Skip(1);
  ReadForceTeamRecord(r, e.record);
  r.Bytes(e.trailer.data(), e.trailer.size());
}

// Where each carried run of slot bytes stands in the message.
struct Run {
  // One piece of `width` bytes and its two positions: {37, 30, 3} pairs slot bytes 30 to 32 with
  // message bytes 37 to 39.
  size_t message, slot, width;
};
// Slot bytes that no run covers, such as 3, 33 to 35 and 62 to 63, are not sent, and the client
// keeps its own values there. The message has gaps of its own, such as 66 and 67, which stay zero.
constexpr Run kSoldierRuns[] = {{8, 0, 2},    {10, 2, 1},   {11, 4, 26},  {37, 30, 3},   {40, 36, 24},
                                {64, 60, 2},  {68, 64, 24}, {92, 88, 4},  {96, 92, 12},  {108, 104, 2},
                                {110, 106, 2}, {112, 108, 2}, {114, 110, 2}, {116, 112, 4}};
// The name takes slot bytes 4 to 33 and message bytes 10 to 39, 30 in both. Slot bytes 2 and 3 are
// filler and are left out.
constexpr Run kVehicleRuns[] = {{8, 0, 1}, {9, 1, 1}, {10, 4, 30}, {40, 34, 1}, {41, 35, 8}};
// The name run is 25 bytes, one less than the 26 of the slot's field (4 to 29), so a team name
// arrives with at most 24 characters. The last run jumps from slot byte 77 to 84; those between
// are not carried.
constexpr Run kTeamRuns[] = {{8, 0, 2},  {10, 2, 1},  {11, 4, 25},  {36, 30, 2},  {38, 32, 20},
                             {58, 52, 1}, {60, 56, 4}, {64, 60, 4},  {68, 64, 2},  {72, 68, 4},
                             {76, 72, 1}, {78, 74, 2}, {80, 76, 2},  {82, 84, 1}};
// The name run of each kind (the message's name field ends in a zero byte).
constexpr size_t kNameRun = 2;

// Cuts the runs out of a slot image and places them behind the slot number. The table must belong
// to the kind of image given, because the offsets are not checked against N or the message's
// length.
template <size_t N, size_t R>
std::vector<uint8_t> SlotMessage(int type, int slot, const std::array<uint8_t, N>& bytes, const Run (&runs)[R]) {
  Out m(type);
  // The battle group handlers read this number back from byte 4 to find the entry to change.
  m.Le(4, uint32_t(slot), 4);
  for (size_t i = 0; i < R; ++i) {
    const Run& run = runs[i];
    if (i == kNameRun) {
      const char* name = reinterpret_cast<const char*>(bytes.data() + run.slot);
      m.Text(run.message, run.width, std::string_view(name, strnlen(name, run.width)));
    } else {
      // Numbers are copied as the slot image holds them, so their byte order is that of the record
      // writers and not chosen here.
      m.Raw(run.message, bytes.data() + run.slot, run.width);
    }
  }
  return m.Take();
}
// Lays the message's runs over an image of the client's present entry, so bytes outside the runs
// keep their values. `nameField` is the width of the name in the slot, which may exceed the width
// in the message: 26 against 25 for a team.
template <size_t N, size_t R>
void TakeRuns(Message m, std::array<uint8_t, N>& bytes, const Run (&runs)[R], size_t nameField) {
  for (size_t i = 0; i < R; ++i) {
    const Run& run = runs[i];
    if (i == kNameRun) {
      // The name as a text: what the field holds up to its zero byte,
      // terminated inside the slot's own name field.
      const std::string name = PeerText(m, run.message, run.width);
      // The whole field is cleared first, so nothing of a longer old name remains behind a shorter
      // new one.
      std::memset(bytes.data() + run.slot, 0, nameField);
      std::memcpy(bytes.data() + run.slot, name.data(), std::min(name.size(), nameField - 1));
    } else {
      std::memcpy(bytes.data() + run.slot, m.data() + run.message, run.width);
    }
  }
}

// The client side's current battle group of the current operation.
ForceBlock* ClientGroupForce(int& side) {
  Operation* op = CurrentOperation();
  // Set before the first return, so the caller's `side` is valid even when the result is null.
  side = OwnSide();
  if (op == nullptr) return nullptr;
  const int group = op->battleGroups.current[size_t(side)];
  // The current group may be out of range, for instance negative; the handlers then drop the
  // record.
  if (group < 0 || group >= op->battleGroups.count()) return nullptr;
  return &op->battleGroups.groups[size_t(group)].force;
}

// ---- sending ----


PeerSlot& SlotOr0(PeerSlot* slot) { return slot != nullptr ? *slot : net_PeerSlot(0); }

// The one way out for the net_PeerSend functions. A null slot means slot 0. An empty message,
// which a layout function returns for input it cannot encode, is refused here along with a slot
// that has no connection, so the builders need no check for either.
bool Send(PeerSlot* slot, const std::vector<uint8_t>& m, bool async = true) {
  PeerSlot& s = SlotOr0(slot);
  if (s.connection == nullptr || m.empty()) return false;
  // Both conditions are needed: the type must allow bundling and the battle must be in the phase
  // net_BundlingApplies describes. On this path `async` has no part.
  if (net_IsBundleEligible(net_MessageType(m)) && net_BundlingApplies()) return net_QueueToPeer(&s, m, int(m.size())) > 0;
  return net_HostSend(&s, m, int(m.size()), async);
}

bool HasConnection() { return net_PeerSlot(0).connection != nullptr; }
// The three gates build on each other: a connection, then the registered flag, then an active
// battle. A wrapper picks the weakest that fits, so lobby and results messages ask just for the
// connection.
bool Registered() { return HasConnection() && (net_PeerSlot(0).flags & kPeerRegistered) != 0; }
bool RegisteredActive() { return Registered() && Active(); }

// ---- the client's set-up from the host's ----

// The set-up the host sent, before anything of it is used.
struct ReceivedSetUp {
  // Kept apart from the live settings so that ReadSetUp can refuse a message after reading part of
  // it and leave nothing half changed.
  int hostSide = 0, gameMode = 0, difficulty = 0;
  GameSettingsBlock block;
  std::array<uint8_t, 4> flags{};
  std::string fileName;
  NetSessionInfo info;
};

bool ReadSetUp(Message m, ReceivedSetUp& out) {
  // The three leading numbers are high byte first, while the block from byte 12 is low byte first,
  // as SessionSettingsMessage writes them.
  out.hostSide = I16Be(m, 4);
  out.gameMode = I16Be(m, 6);
  out.difficulty = I16Be(m, 8);
  // These 28 bytes are taken strictly in sequence: the strengths at 12 and 16, aid from 20, end
  // from 30, spareOption at 35 and timerValue at 36 to 39. A change in the size of one array would
  // shift those behind it.
  plat::ByteReader r(m.subspan(12, 28));
  for (int32_t& v : out.block.strength) v = r.i32();
  r.Bytes(out.block.aid.data(), out.block.aid.size());
  r.Bytes(out.block.end.data(), out.block.end.size());
  out.block.spareOption = r.u8();
  out.block.timerValue = r.i32();
  // Four two-byte flags at 40, 42, 44 and 46; a value other than zero counts as 1.
  for (size_t i = 0; i < 4; ++i) out.flags[i] = I16Be(m, 40 + 2 * i) != 0 ? 1 : 0;
  out.fileName = PeerText(m, 48, kSessionFileNameBytes);
  // Tested before the side is turned round below: a host side of 0 makes the client 1, and a value
  // outside 0 and 1 would give a side that does not exist.
  if (!SideOk(out.hostSide) || out.gameMode < 1 || out.gameMode > 4) return false;
  out.block.playerSide = int8_t(1 - out.hostSide);
  out.block.difficulty = out.difficulty;
  out.block.gameMode = out.gameMode;
  // The message carries no turn, phase or control grid, so the settings check runs with zeros in
  // their place.
  out.block.turn = out.block.turnCount = 0;
  out.block.phase = 0;
  const ControlGrid grid{};
  if (!SettingsBlockValuesValid(out.block, grid)) return false;
  if (!net_SessionFileNameValid(out.fileName)) return false;
  return DecodeSessionInfo(m.subspan(308, kSessionInfoBytes), out.info);
}

// The arrival of the client side's support, as the host's battle posts it.
void PostSupportArrival(int side, bool airStrike) {
  if (!SideOk(side)) return;
  // The notice is posted in the name of the side's first team, so a side without teams gets none.
  Team* first = SideTeam(side, 0);
  if (first == nullptr) return;
  std::string text = GetResString(airStrike ? 28779 : 28780);
  if (airStrike) {
    const int index = ExtraVehicleIndex[size_t(side)];
    const auto& vehicles = Sides[size_t(side)].vehicles;
    // Both the vehicle index and its type are checked before use. If either is out of range the
    // notice still appears, but without the name of the aircraft type before it.
    if (index >= 0 && size_t(index) < vehicles.size()) {
      const int type = vehicles[size_t(index)].forceData.type;
      if (type >= 0 && size_t(type) < VehicleTypes.size()) text = VehicleTypes[size_t(type)].name + " " + text;
    }
  }
  PostBattleMessage(first, text.c_str(), 1, airStrike ? 47 : 46);
}

}  // namespace

// Accepts a bare file name and nothing that could lead to another folder: separators, a colon and
// control characters are refused, and so is ".." anywhere, which rules out "a..b" as well. Used
// for names from the host before they become paths.
bool net_SessionFileNameValid(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  for (const char c : name)
    if (c == '\\' || c == '/' || c == ':' || uint8_t(c) < 32 || uint8_t(c) == 127) return false;
  // The limit is for the whole path: the folder, one separator and the name. With a folder path of
  // 40 characters the name may have kMaxPath - 41.
  const FolderId* folder = GetProgramFolder(ProgramFolder::SavedGames);
  const size_t folderLength = folder != nullptr ? GetFolderPath(folder->index).size() : 0;
  return folderLength + 1 + name.size() <= kMaxPath;
}

// ---- layouts ----

std::vector<uint8_t> TeamLogMessageBytes(int side, int index, int32_t value, int32_t kind, std::string_view sender,
                                         std::string_view text) {
  // The lengths travel in one byte each and include the closing zero, so 254 characters are the
  // most that fit. A longer text yields an empty message, which Send refuses.
  if (sender.size() >= 255 || text.size() >= 255) return {};
  const size_t a = sender.size() + 1, b = text.size() + 1;
  // The texts start at 18, and two bytes are left over at the end. For "AB" and "Go!" a is 3 and b
  // is 4, so the text stands at 21 and the message is 27 bytes long; the handler asks for the same
  // 20 + a + b.
  Out m(1, 20 + a + b);
  m.Le(4, uint32_t(side), 1).Le(6, uint32_t(index), 2).Le(8, uint32_t(value), 4).Le(12, uint32_t(kind), 4);
  m.Le(16, uint32_t(a), 1).Le(17, uint32_t(b), 1);
  m.Text(18, a, sender).Text(18 + a, b, text);
  return m.Take();
}
std::vector<uint8_t> ClockSyncMessage(int32_t clock, int32_t cohesion0, int32_t cohesion1) {
  return Out(5).Le(4, uint32_t(clock), 4).Le(8, uint32_t(cohesion0), 4).Le(12, uint32_t(cohesion1), 4).Take();
}
// The index and the start step go high byte first, the display state low byte first;
// chandlers_SoldierHit reads them in just that mixture.
std::vector<uint8_t> SoldierHitMessage(int index, int32_t startStep, int level, int side, int healthState, int hitKind,
                                       int32_t displayState) {
  return Out(7)
      .Be(4, uint32_t(index), 2)
      .Be(8, uint32_t(startStep), 4)
      .Le(12, uint32_t(level), 1)
      .Le(13, uint32_t(side), 1)
      .Le(14, uint32_t(healthState), 1)
      .Le(15, uint32_t(hitKind), 1)
      .Le(16, uint32_t(displayState), 4)
      .Take();
}
std::vector<uint8_t> TerrainDamageMessage(const TerrainChange& e) {
  return Out(10)
      .Le(4, uint32_t(e.tile), 2)
      .Le(6, e.subCell, 1)
      .Le(8, uint32_t(e.strength), 4)
      .Le(12, e.resultKind, 1)
      .Le(13, e.spreadA, 1)
      .Le(14, e.spreadB, 1)
      .Le(15, e.crush, 1)
      .Le(16, uint32_t(e.dueTime), 4)
      .Take();
}
// `second` stands before `first` in the message as well as in the parameters. The two have the
// same type, so a swap would compile and merely give the effect wrong values.
std::vector<uint8_t> AreaEffectMessage(int tile, int subCell, int32_t second, int32_t first, int flag) {
  return Out(11)
      .Le(4, uint32_t(tile), 2)
      .Le(6, uint32_t(subCell), 1)
      .Le(8, uint32_t(second), 4)
      .Le(12, uint32_t(first), 4)
      .Le(16, uint32_t(flag), 1)
      .Take();
}
// The index is narrowed to a signed byte and widened again: 5 travels as 00 05 and -1 as FF FF.
std::vector<uint8_t> VehicleHitMessage(int index, int side, int value, int hitKind, int hitLevel) {
  return Out(12)
      .Be(4, uint32_t(int8_t(index)), 2)
      .Le(6, uint32_t(side), 1)
      .Le(7, uint32_t(value), 1)
      .Le(8, uint32_t(hitKind), 1)
      .Le(9, uint32_t(hitLevel), 1)
      .Take();
}
// `reached` tells the client what to do with its copy of the order: 1 drops a waypoint, 0 removes
// the order, and other values change nothing.
std::vector<uint8_t> OrderProgressMessage(int side, int teamIndex, int32_t reached) {
  return Out(14).Le(4, uint32_t(side), 1).Be(6, uint32_t(teamIndex), 2).Le(8, uint32_t(reached), 4).Take();
}
std::vector<uint8_t> EndStateMessage(int endCode, int32_t cohesion0, int32_t cohesion1) {
  return Out(15).Le(4, uint32_t(endCode), 1).Be(8, uint32_t(cohesion0), 4).Be(12, uint32_t(cohesion1), 4).Take();
}
std::vector<uint8_t> LocationOwnerMessage(int location, int owner) {
  return Out(16).Le(4, uint32_t(location), 1).Le(5, uint32_t(owner), 1).Take();
}
// Writes the host's own side; the client takes the opposite one. The offsets are mirrored in
// ReadSetUp, and the file name field from 48 must end before the session info at 308.
std::vector<uint8_t> SessionSettingsMessage(const GameSettingsRecord& s, const NetSessionInfo& info) {
  Out m(17);
  m.Be(4, uint32_t(s.playerSide), 2).Be(6, uint32_t(s.gameMode), 2).Be(8, uint32_t(s.difficulty), 2);
  m.Le(12, uint32_t(s.strength[0]), 4).Le(16, uint32_t(s.strength[1]), 4);
  m.Raw(20, s.aid.data(), s.aid.size()).Raw(30, s.end.data(), s.end.size()).Le(35, s.spareOption, 1);
  m.Le(36, uint32_t(s.timerValue), 4);
  m.Be(40, s.savedGameChosen, 2).Be(42, s.spareFlags[0], 2).Be(44, s.spareFlags[1], 2).Be(46, s.userBattleChosen, 2);
  m.Text(48, kSessionFileNameBytes, s.fileName);
  const auto bytes = EncodeSessionInfo(info);
  m.Raw(308, bytes.data(), bytes.size());
  return m.Take();
}
std::vector<uint8_t> TeamMovedMessage(int side, int index) {
  return Out(18).Le(4, uint32_t(side), 1).Be(6, uint32_t(index), 2).Take();
}
std::vector<uint8_t> ChatRelayMessage(std::string_view sender, std::string_view text, int colour) {
  return Out(19).Be(4, uint32_t(colour), 2).Text(6, kChatSenderBytes, sender).Text(86, kChatTextBytes, text).Take();
}
std::vector<uint8_t> ClientSharedFlagsMessage(int value) { return Out(22).Le(4, uint32_t(value), 1).Take(); }
std::vector<uint8_t> EmptyClientBoundMessage(int type) { return Out(type).Take(); }
std::vector<uint8_t> SoundAtMessage(int sound, int side, int x, int y) {
  return Out(25)
      .Le(4, uint32_t(sound), 2)
      .Le(6, uint32_t(side), 2)
      .Le(8, uint32_t(x), 2)
      .Le(10, uint32_t(y), 2)
      .Take();
}
// The client divides by 10000 again: an angle of 1.5 travels as 15000, and 1.23456 loses its last
// digits and becomes 12345.
std::vector<uint8_t> FlameStreamMessage(int x, int y, float angle, int length) {
  // The angle travels in ten-thousandths, truncated toward zero.
  const double scaled = std::trunc(double(angle) * 10000.0);
  // Held to the range of int32_t first, because converting a larger double to it is undefined.
  const int32_t a = scaled >= 2147483647.0 ? INT32_MAX : scaled <= -2147483648.0 ? INT32_MIN : int32_t(scaled);
  return Out(26)
      .Be(4, uint32_t(x), 2)
      .Be(6, uint32_t(y), 2)
      .Be(8, uint32_t(a), 4)
      .Be(12, uint32_t(length), 2)
      .Take();
}
std::vector<uint8_t> CeaseFireMessage(int side, int state) {
  return Out(29).Le(4, uint32_t(side), 1).Le(5, uint32_t(state), 1).Take();
}
std::vector<uint8_t> OrderResultMessage(int side, int teamIndex, int orderType, int result, int silent, int value) {
  return Out(30)
      .Le(4, uint32_t(side), 1)
      .Be(6, uint32_t(teamIndex), 2)
      .Le(8, uint32_t(orderType), 1)
      .Le(9, uint32_t(result), 1)
      .Le(10, uint32_t(silent), 1)
      .Le(11, uint32_t(value), 1)
      .Take();
}
// Thirteen two-byte counters make 26 bytes for a side: battle counters at 4 and 30, operation
// counters at 56 and 82. The scores follow in steps of 8 for each side, from 160 for the battle
// and from 176 for the operation.
std::vector<uint8_t> CampaignStateMessage(const Operation& op) {
  Out m(31);
  for (size_t s = 0; s < 2; ++s)
    for (size_t i = 0; i < 13; ++i) {
      m.Le(4 + 26 * s + 2 * i, uint32_t(op.battleScores[s].counters[i]), 2);
      m.Le(56 + 26 * s + 2 * i, uint32_t(op.operationScores[s].counters[i]), 2);
    }
  for (size_t s = 0; s < 2; ++s) {
    m.Le(160 + 8 * s, uint32_t(op.battleScores[s].locationScore), 4).Le(164 + 8 * s, uint32_t(op.battleScores[s].resultLevel), 4);
    m.Le(176 + 8 * s, uint32_t(op.operationScores[s].locationScore), 4)
        .Le(180 + 8 * s, uint32_t(op.operationScores[s].resultLevel), 4);
  }
  // The grid begins at 192 and battleState stands at 817, so there is room for 625 cells; more
  // would run into the bytes behind it.
  m.Raw(192, op.battle.controlGrid.data(), kControlGridCells);
  m.Le(817, op.battleState, 1).Le(819, op.agreeToEnd[0], 1).Le(820, op.agreeToEnd[1], 1);
  m.Le(821, op.sideFlags[0], 1).Le(822, op.sideFlags[1], 1).Le(824, uint32_t(op.result), 4);
  return m.Take();
}
std::vector<uint8_t> FleeCountMessage(int count) { return Out(32).Be(4, uint32_t(count), 2).Take(); }
// The soldier record starts at 8 and `lost` stands at 152, so the record may be at most 144 bytes
// long. Since Raw comes last it would overwrite that byte if the record grew.
std::vector<uint8_t> ScenarioSoldierMessage(int side, int slot, const SideSoldierEntry& entry) {
  plat::ByteWriter w;
  WriteSoldierData(w, entry.data);
  Out m(33);
  m.Le(4, uint32_t(side), 1).Le(6, uint32_t(slot), 2).Le(152, entry.lost, 1);
  return m.Raw(8, w.bytes().data(), kSoldierDataSize).Take();
}
std::vector<uint8_t> TeamAbandonedMessage(int side, int index, int flag) {
  return Out(35).Le(4, uint32_t(side), 1).Be(6, uint32_t(index), 2).Le(8, uint32_t(flag), 1).Take();
}
std::vector<uint8_t> ClientFrontEndModeMessage(int mode) { return Out(37).Le(4, uint32_t(mode), 2).Take(); }
std::vector<uint8_t> BattleEndTimeMessage(int32_t endTime) { return Out(39).Le(4, uint32_t(endTime), 4).Take(); }
std::vector<uint8_t> ClientControlCodeMessage(int code) { return Out(41).Le(4, uint32_t(code), 2).Take(); }
std::vector<uint8_t> BattleSpeedMessage(int32_t code) { return Out(46).Le(4, uint32_t(code), 4).Take(); }
// A slot out of range gives an empty message. Send turns that into false, so
// net_PeerSendBattleGroupSoldier needs no check of its own.
std::vector<uint8_t> BattleGroupSoldierMessage(const ForceBlock& force, int slot) {
  if (slot < 0 || slot >= kForceSoldierEntries) return {};
  return SlotMessage(47, slot, SoldierSlotBytes(force.soldiers[size_t(slot)]), kSoldierRuns);
}
std::vector<uint8_t> BattleGroupVehicleMessage(const ForceBlock& force, int slot) {
  if (slot < 0 || slot >= kForceVehicleEntries) return {};
  return SlotMessage(48, slot, VehicleSlotBytes(force.vehicles[size_t(slot)]), kVehicleRuns);
}
std::vector<uint8_t> BattleGroupTeamMessage(const ForceBlock& force, int slot) {
  if (slot < 0 || slot >= kForceTeamEntries) return {};
  return SlotMessage(49, slot, TeamSlotBytes(force.teams[size_t(slot)]), kTeamRuns);
}
std::vector<uint8_t> SupportReadyMessage(int airStrike, int artillery) {
  return Out(50).Le(4, uint32_t(airStrike), 1).Le(5, uint32_t(artillery), 1).Take();
}
std::vector<uint8_t> AirStrikeMessage(int32_t x, int32_t y, int direction) {
  return Out(51).Le(4, uint32_t(x), 4).Le(8, uint32_t(y), 4).Le(12, uint32_t(direction), 2).Take();
}
std::vector<uint8_t> EntryLocationsMessage(int side0Location, int side1Location) {
  return Out(52).Le(4, uint32_t(side0Location), 1).Le(5, uint32_t(side1Location), 1).Take();
}

// ---- builders ----

bool net_PeerSendTeamLogMessage(PeerSlot* slot, const Team* team, const char* sender, const char* text, int value,
                                int kind) {
  // Null texts have to be stopped here, because making a string_view from a null pointer is
  // undefined.
  if (team == nullptr || sender == nullptr || text == nullptr) return false;
  return Send(slot, TeamLogMessageBytes(team->side, team->index, value, kind, sender, text));
}
// Takes the clock and both cohesions at the moment of the call, so the client receives the host's
// present values.
bool net_PeerSendClockSync(PeerSlot* slot) {
  return Send(slot, ClockSyncMessage(BattleTime, SideCohesion[0], SideCohesion[1]));
}
bool net_PeerSendSoldierHit(PeerSlot* slot, const Soldier* soldier, int level, int32_t startStep, int hitKind) {
  if (soldier == nullptr) return false;
  // Health and display state are read from the soldier now, so the call has to follow the change
  // that the client is meant to see.
  return Send(slot, SoldierHitMessage(soldier->index, startStep, level, soldier->side, soldier->healthState, hitKind,
                                      soldier->displayState));
}
bool net_PeerSendTerrainDamage(PeerSlot* slot, const TerrainChange& entry) {
  return Send(slot, TerrainDamageMessage(entry));
}
bool net_PeerSendAreaEffect(PeerSlot* slot, int index) {
  if (index < 0 || size_t(index) >= MapEffectPool.size()) return false;
  // The entry's first parameter is its run time, the second its spread.
  const MapEffect& e = MapEffectPool[size_t(index)];
  // `spread` goes to byte 8 and `total` to byte 12; chandlers_AreaEffect hands the latter to
  // SpawnEffect as the run time.
  return Send(slot, AreaEffectMessage(e.tile, e.subCell, e.spread, e.total, e.fire));
}
bool net_PeerSendVehicleHit(PeerSlot* slot, const Vehicle* vehicle, int value, int hitKind, int hitLevel) {
  if (vehicle == nullptr) return false;
  return Send(slot, VehicleHitMessage(vehicle->index, vehicle->side, value, hitKind, hitLevel));
}
bool net_PeerSendActiveOrder(PeerSlot* slot, const PlayerOrder* order) {
  if (order == nullptr) return false;
  const GameSettingsRecord* s = Settings();
  // The order is only read and stays the caller's. The last argument is true just while the
  // settings exist and the battle has not started.
  return Send(slot, WriteOrderMessage(*order, 13, s != nullptr && s->battleStarted == 0));
}
bool net_PeerSendOrderProgress(PeerSlot* slot, int side, int teamIndex, int reached) {
  return Send(slot, OrderProgressMessage(side, teamIndex, reached));
}
bool net_PeerSendEndState(PeerSlot* slot, int cohesion0, int cohesion1) {
  // Without an operation the end code goes out as 0, and the message is still sent.
  const Operation* op = CurrentOperation();
  return Send(slot, EndStateMessage(op != nullptr ? op->endCode : 0, cohesion0, cohesion1));
}
bool net_PeerSendLocationOwner(PeerSlot* slot, int location, int owner) {
  return Send(slot, LocationOwnerMessage(location, owner));
}
bool net_PeerSendSessionSettings(PeerSlot* slot) {
  const GameSettingsRecord* s = Settings();
  if (s == nullptr) return false;
  // Sends the session info as it stands. net_PublishSessionInfo brings it up to date before it
  // comes here; a direct call sends what was last stored.
  return Send(slot, SessionSettingsMessage(*s, NetScreen_GetSessionInfo()));
}
bool net_PeerSendTeamMoved(PeerSlot* slot, const Team* team) {
  if (team == nullptr) return false;
  return Send(slot, TeamMovedMessage(team->side, team->index));
}
bool net_PeerSendChatRelay(PeerSlot* slot, const char* sender, const char* text, int colour) {
  // Null texts become empty ones, so a line without a sender can be relayed.
  return Send(slot, ChatRelayMessage(sender != nullptr ? sender : "", text != nullptr ? text : "", colour));
}
bool net_PeerSendSharedFlags(PeerSlot* slot, int value) { return Send(slot, ClientSharedFlagsMessage(value)); }
bool net_PeerSendBattleEnd(PeerSlot* slot) { return Send(slot, EmptyClientBoundMessage(23)); }
bool net_PeerSendPeerContinue(PeerSlot* slot) { return Send(slot, EmptyClientBoundMessage(24)); }
bool net_PeerSendSoundAt(PeerSlot* slot, int sound, int side, int x, int y) {
  return Send(slot, SoundAtMessage(sound, side, x, y));
}
bool net_PeerSendFlameStream(PeerSlot* slot, int x, int y, float angle, int length) {
  return Send(slot, FlameStreamMessage(x, y, angle, length));
}
bool net_PeerSendStartGame(PeerSlot* slot) { return Send(slot, EmptyClientBoundMessage(27)); }
bool net_PeerSendPeerReady(PeerSlot* slot) { return Send(slot, EmptyClientBoundMessage(28)); }
bool net_PeerSendCeaseFire(PeerSlot* slot, int side, int state) { return Send(slot, CeaseFireMessage(side, state)); }
bool net_PeerSendOrderResult(PeerSlot* slot, int side, int teamIndex, int orderType, int result, int silent,
                             int value) {
  return Send(slot, OrderResultMessage(side, teamIndex, orderType, result, silent, value));
}
bool net_PeerSendCampaignState(PeerSlot* slot) {
  const Operation* op = CurrentOperation();
  return op != nullptr && Send(slot, CampaignStateMessage(*op));
}
bool net_PeerSendFleeCount(PeerSlot* slot, int count) { return Send(slot, FleeCountMessage(count)); }
bool net_PeerSendScenarioSoldier(PeerSlot* slot, const SideSoldierEntry* entry, int side, int index) {
  // The one sender that passes false for `async`.
  return entry != nullptr && Send(slot, ScenarioSoldierMessage(side, index, *entry), false);
}
bool net_PeerSendResultsComplete(PeerSlot* slot) { return Send(slot, EmptyClientBoundMessage(34)); }
bool net_PeerSendTeamAbandoned(PeerSlot* slot, const Team* team) {
  if (team == nullptr) return false;
  // Sends the team's present flag, so it must be set before the call.
  return Send(slot, TeamAbandonedMessage(team->side, team->index, team->abandoned));
}
bool net_PeerSendVersionCheck(PeerSlot* slot, std::string_view text, const std::array<int32_t, 6>& values) {
  return Send(slot, VersionCheckMessage(36, text, values));
}
bool net_PeerSendFrontEndMode(PeerSlot* slot, int mode) { return Send(slot, ClientFrontEndModeMessage(mode)); }
bool net_PeerSendBattleEndTime(PeerSlot* slot) { return Send(slot, BattleEndTimeMessage(EndTime)); }
bool net_PeerSendControlCode(PeerSlot* slot, int code) { return Send(slot, ClientControlCodeMessage(code)); }
bool net_PeerSendResultsBegin(PeerSlot* slot) { return Send(slot, EmptyClientBoundMessage(42)); }
bool net_PeerSendBattleSpeed(PeerSlot* slot, int code) { return Send(slot, BattleSpeedMessage(code)); }
bool net_PeerSendBattleGroupSoldier(PeerSlot* slot, const ForceBlock& group, int index) {
  return Send(slot, BattleGroupSoldierMessage(group, index));
}
bool net_PeerSendBattleGroupVehicle(PeerSlot* slot, const ForceBlock& group, int index) {
  return Send(slot, BattleGroupVehicleMessage(group, index));
}
bool net_PeerSendBattleGroupTeam(PeerSlot* slot, const ForceBlock& group, int index) {
  return Send(slot, BattleGroupTeamMessage(group, index));
}
bool net_PeerSendSupportReady(PeerSlot* slot, int airStrike, int artillery) {
  return Send(slot, SupportReadyMessage(airStrike, artillery));
}
bool net_PeerSendAirStrike(PeerSlot* slot, int x, int y, int direction) {
  return Send(slot, AirStrikeMessage(x, y, direction));
}
bool net_PeerSendEntryLocations(PeerSlot* slot, int side0Location, int side1Location) {
  return Send(slot, EntryLocationsMessage(side0Location, side1Location));
}
bool net_PeerSendTurnBlock(PeerSlot* slot, const uint8_t* block) {
  // The null test comes first, so TurnBlockMessage is not reached without a block.
  return block != nullptr && Send(slot, TurnBlockMessage(53, block));
}
bool net_PeerSendPlayerName(PeerSlot* slot) {
  const GameSettingsRecord* s = Settings();
  return Send(slot, PlayerNameMessage(54, s != nullptr ? std::string_view(s->playerName) : ""));
}

// ---- wrappers ----

bool net_BroadcastTeamLogMessage(const Team* team, const char* sender, const char* text, int value, int kind) {
  // Messages about events inside a battle pass this gate, since they refer to teams, tiles or
  // orders the client must have loaded. Outside an active battle the result is false and nothing
  // is sent.
  return RegisteredActive() && net_PeerSendTeamLogMessage(nullptr, team, sender, text, value, kind);
}
bool net_BroadcastSoldierHit(const Soldier* soldier, int level, int32_t startStep, int hitKind) {
  return RegisteredActive() && net_PeerSendSoldierHit(nullptr, soldier, level, startStep, hitKind);
}
bool net_BroadcastTerrainDamage(int index) {
  // The gate is tested before the index, and the entry is copied into the message at once, so
  // later changes to the table do not affect what is sent.
  if (!RegisteredActive() || index < 0 || size_t(index) >= TerrainChanges.size()) return false;
  return net_PeerSendTerrainDamage(nullptr, TerrainChanges[size_t(index)]);
}
bool net_BroadcastAreaEffect(int index) { return RegisteredActive() && net_PeerSendAreaEffect(nullptr, index); }
bool net_BroadcastVehicleHit(const Vehicle* vehicle, int value, int hitKind, int hitLevel) {
  return RegisteredActive() && net_PeerSendVehicleHit(nullptr, vehicle, value, hitKind, hitLevel);
}
bool net_BroadcastActiveOrder(const PlayerOrder* order) {
  return RegisteredActive() && net_PeerSendActiveOrder(nullptr, order);
}
bool net_BroadcastOrderProgress(int side, int teamIndex, int reached) {
  return RegisteredActive() && net_PeerSendOrderProgress(nullptr, side, teamIndex, reached);
}
bool net_BroadcastEndState(int cohesion0, int cohesion1) {
  return RegisteredActive() && net_PeerSendEndState(nullptr, cohesion0, cohesion1);
}
bool net_BroadcastLocationOwner(int location, int owner) {
  return RegisteredActive() && net_PeerSendLocationOwner(nullptr, location, owner);
}
// Asks for a connection alone, because the settings are exchanged while no battle is active.
bool net_BroadcastSessionSettings() { return HasConnection() && net_PeerSendSessionSettings(nullptr); }
bool net_BroadcastTeamMoved(const Team* team) { return RegisteredActive() && net_PeerSendTeamMoved(nullptr, team); }
bool net_BroadcastChatRelay(const char* sender, const char* text, int colour, int send) {
  // A `send` of 0 suppresses the relay, so callers can pass a condition along without a branch of
  // their own.
  return HasConnection() && send != 0 && net_PeerSendChatRelay(nullptr, sender, text, colour);
}
bool net_BroadcastSharedFlags(int value) { return RegisteredActive() && net_PeerSendSharedFlags(nullptr, value); }
bool net_BroadcastSoundAt(int sound, int side, int x, int y) {
  return HasConnection() && net_PeerSendSoundAt(nullptr, sound, side, x, y);
}
bool net_BroadcastFlameStream(int x, int y, float angle, int length) {
  return HasConnection() && net_PeerSendFlameStream(nullptr, x, y, angle, length);
}
// No gate here; Send itself returns false when slot 0 has no connection. net_BroadcastCeaseFire
// relies on the same.
bool net_BroadcastPeerReady() { return net_PeerSendPeerReady(nullptr); }
bool net_BroadcastCeaseFire(int side, int state) { return net_PeerSendCeaseFire(nullptr, side, state); }
bool net_BroadcastOrderResult(int side, int teamIndex, int orderType, int result, int silent, int value) {
  return RegisteredActive() && net_PeerSendOrderResult(nullptr, side, teamIndex, orderType, result, silent, value);
}
bool net_BroadcastCampaignState() { return RegisteredActive() && net_PeerSendCampaignState(nullptr); }
bool net_BroadcastScenarioSoldier(const SideSoldierEntry* entry, int side, int index) {
  return HasConnection() && net_PeerSendScenarioSoldier(nullptr, entry, side, index);
}
bool net_BroadcastResultsComplete() { return HasConnection() && net_PeerSendResultsComplete(nullptr); }
bool net_BroadcastTeamAbandoned(const Team* team) { return HasConnection() && net_PeerSendTeamAbandoned(nullptr, team); }
bool net_BroadcastVersionCheck(std::string_view text, const std::array<int32_t, 6>& values) {
  return HasConnection() && net_PeerSendVersionCheck(nullptr, text, values);
}
bool net_BroadcastBattleSpeed(int code) { return HasConnection() && net_PeerSendBattleSpeed(nullptr, code); }
bool net_BroadcastTurnBlock(const uint8_t* block) { return HasConnection() && net_PeerSendTurnBlock(nullptr, block); }
bool net_BroadcastPlayerName() { return HasConnection() && net_PeerSendPlayerName(nullptr); }
void net_BroadcastSupportReady(int side, uint8_t airStrike, uint8_t artillery) {
  (void)side;  // always the client's side: the battle sends only that one
  if (HasConnection()) net_PeerSendSupportReady(nullptr, airStrike, artillery);
}
void net_BroadcastBattleEndTime(int32_t endTime) {
  (void)endTime;  // the builder reads the battle's own
  // Asks whether this is the host of a network game and leaves the test for a connection to Send.
  if (net_IsNetworkGame() && net_IsHost()) net_PeerSendBattleEndTime(nullptr);
}
void net_BroadcastAirStrike(int x, int y, int direction) {
  if (HasConnection()) net_PeerSendAirStrike(nullptr, x, y, direction);
}
void net_BroadcastEntryLocations(int side0Location, int side1Location) {
  if (HasConnection()) net_PeerSendEntryLocations(nullptr, side0Location, side1Location);
}
bool net_HostSendControlCode(int code) {
  // Stricter than HasConnection: the link must be fully up before a control code goes out.
  if (net_GetLinkState() != kLinkUp) return false;
  return net_PeerSendControlCode(nullptr, code);
}
void net_SendEndState(int cohesion0, int cohesion1) { net_BroadcastEndState(cohesion0, cohesion1); }

// Rebuilds the shared session info from the host's settings and then makes it known: to the client
// if the link is up, otherwise through the session description. It has to run after the settings
// change, as nothing here watches them.
void net_PublishSessionInfo() {
  GameSettingsRecord* s = Settings();
  if (s == nullptr) return;
  NetSessionInfo& info = NetScreen_GetSessionInfo();
  const size_t own = size_t(s->playerSide & 1), other = 1 - own;
  info.gameName.fill(0);
  // Cleared and then filled to one byte less than its size, so the name ends in a zero however
  // long the file name is.
  std::memcpy(info.gameName.data(), s->fileName.data(), std::min(s->fileName.size(), info.gameName.size() - 1));
  info.hostSide = uint8_t(own);
  info.clientSide = uint8_t(other);
  for (size_t side = 0; side < 2; ++side) {
    info.strength[side] = s->strength[side];
    info.handicap[side] = s->HandicapPercent(int(side));
    // Both ready marks are withdrawn with each publication, so an agreement given to earlier
    // settings does not stand for the new ones.
    info.ready[side] = 0;
  }
  const auto name = [&](size_t side, const std::string& text) {
    info.playerName[side].fill(0);
    std::memcpy(info.playerName[side].data(), text.data(), std::min(text.size(), kSessionPlayerNameBytes - 1));
  };
  name(own, s->playerName);
  name(other, s->opponentName);
  info.gameKind = net_SessionGameKind();
  info.forceBalance = GetChosenEntryForceBalance();
  const bool timer = s->end[kEndTimer] != 0;
  // Sudden death outranks the timer: 2 with the warning, 1 without it, 3 for the timer alone and 0
  // for neither. With sudden death and timer both set the rule is 1 or 2, yet timeLimit still
  // carries the timer's value.
  info.endRule = s->end[kEndSuddenDeath] != 0 ? (s->end[kEndSuddenDeathWarn] != 0 ? 2 : 1) : timer ? 3 : 0;
  info.timeLimit = timer ? s->timerValue : 0;
  info.endOnBattleMorale = s->end[kEndBattleMorale];
  // Comes last because net_PeerSendSessionSettings reads the same info object that was filled
  // above.
  if (net_GetLinkState() == kLinkUp) net_BroadcastSessionSettings();
  else net_SetSessionDesc(s->fileName, info.gameKind, int(own));
}

// ---- the client's handlers ----

int chandlers_TeamLogMessage(Message m) {
  if (!Whole(m) || !Active()) return 0;
  const size_t a = m[16], b = m[17];
  Team* team = SideTeam(I8(m, 4), I16(m, 6));
  // Whole vouches only for the table length, while the two length bytes can claim up to 255 each.
  // This compares the message with what it claims, before the texts are taken out.
  if (team == nullptr || m.size() < 20 + a + b) return 0;
  const std::string sender = PeerText(m, 18, a), text = PeerText(m, 18 + a, b);
  PostLogMessage(team, sender.c_str(), text.c_str(), I32(m, 8), I32(m, 12));
  return 0;
}

int chandlers_ClockSync(Message m) {
  if (!Whole(m)) return 0;
  // The client's clock is set to the host's outright, not eased towards it, and each complete
  // message is answered with one echo.
  BattleTime = I32(m, 4);
  SideCohesion[0] = I32(m, 8);
  SideCohesion[1] = I32(m, 12);
  net_SendClockEcho();
  return 0;
}

int chandlers_SoldierHit(Message m) {
  if (!Whole(m)) return 0;
  Soldier* soldier = SideSoldier(I8(m, 13), I16Be(m, 4));
  if (soldier == nullptr) return 0;
  // The new state is stored before the animation hook runs, so the hook finds the soldier as the
  // host has him. The hook may be absent, and the state is taken over even then.
  soldier->healthState = I8(m, 14);
  soldier->displayState = I32(m, 16);
  if (Battle().view.playSoldierHitAnimation != nullptr)
    Battle().view.playSoldierHitAnimation(soldier, I8(m, 12), I32Be(m, 8), I8(m, 15));
  return 0;
}

int chandlers_TerrainDamage(Message m) {
  if (!Whole(m) || !TileOnMap(I16(m, 4))) return 0;
  // The search below runs over kTerrainChangeRoom entries, so the vector must have that many
  // first.
  if (TerrainChanges.size() < size_t(kTerrainChangeRoom)) TerrainChanges.resize(size_t(kTerrainChangeRoom));
  // A tile of -1 marks a free entry. If none is free the message is dropped.
  const auto free = std::find_if(TerrainChanges.begin(), TerrainChanges.begin() + kTerrainChangeRoom,
                                 [](const TerrainChange& e) { return e.tile == -1; });
  if (free == TerrainChanges.begin() + kTerrainChangeRoom) return 0;
  TerrainChange& e = *free;
  e.tile = I16(m, 4);
  e.subCell = m[6];
  e.strength = I32(m, 8);
  e.resultKind = m[12];
  e.spreadA = m[13];
  e.spreadB = m[14];
  e.crush = m[15];
  e.dueTime = I32(m, 16);
  const int index = int(free - TerrainChanges.begin());
  // The count is one past the last used entry, not the number in use. With 0, 1 and 3 taken and a
  // count of 4, the new entry fills 2 and the scan from the end leaves the count at 4; with 0 to 3
  // taken it fills 4 and the count becomes 5.
  if (index >= TerrainChangeCount) {
    TerrainChangeCount = int16_t(index + 1);
  } else {
    int last = kTerrainChangeRoom - 1;
    while (last >= 0 && TerrainChanges[size_t(last)].tile == -1) --last;
    TerrainChangeCount = int16_t(last + 1);
  }
  return 0;
}

int chandlers_AreaEffect(Message m) {
  if (!Whole(m) || !TileOnMap(I16(m, 4))) return 0;
  int x = 0, y = 0;
  // The tile was checked against the map above; the effect is placed in pixels, derived from the
  // tile and its sub-cell.
  MapLocationToPixels(I16(m, 4), m[6], x, y);
  const int32_t second = I32(m, 8), first = I32(m, 12);
  // The parameters go in the order the host's own display uses: the first
  // as the run time, the second as the effect's parameter.
  if (m[16] != 0) SpawnEffect(2, x, y, float(BattleTime), float(first), 0);
  else SpawnEffect(0, x, y, float(BattleTime), float(first), second);
  return 0;
}

int chandlers_VehicleHit(Message m) {
  if (!Whole(m)) return 0;
  Vehicle* vehicle = SideVehicle(m[6], I16Be(m, 4));
  if (vehicle == nullptr) return 0;
  const int kind = m[7], flags = m[8], level = m[9];
  if (Battle().view.showVehicleHitEffect != nullptr) Battle().view.showVehicleHitEffect(vehicle, kind, flags, level);
  // The bits are added to the old ones, so a hit clears no damage: 1 with a new 4 gives 5. The
  // effect hook has run by now and saw the vehicle with its earlier damage.
  vehicle->damage = uint8_t(vehicle->damage | flags | level);
  return 0;
}

int chandlers_ActiveOrder(Message m) {
  OrderMessage in;
  if (!Whole(m) || !ReadOrderMessage(m, in)) return 0;
  // `in` still owns the order, so the early returns below free it. This plain pointer is for
  // filling in the teams.
  PlayerOrder* order = in.order.get();
  if (order->kind == kOrderCeaseFire || order->kind == kOrderFlee) {
    // A cease-fire or flight is its side's, without a team.
    if (!SideOk(in.teamSide)) return 0;
    order->team = nullptr;
    order->teamIndex = -1;
  } else if ((order->team = SideTeam(in.teamSide, in.teamIndex)) == nullptr) {
    return 0;
  }
  // An index of -1 means the order names no such team; another index must resolve to one, or the
  // whole order is dropped.
  if (in.pathTeamIndex != -1 && (order->pathTeam = SideTeam(in.pathTeamSide, in.pathTeamIndex)) == nullptr) return 0;
  if (in.targetTeamIndex != -1 && (order->targetTeam = SideTeam(in.targetSide, in.targetTeamIndex)) == nullptr)
    return 0;
  // Ownership passes to the queue here, after the last check that could refuse the order.
  AppendOrder(GetActiveOrderQueue(), in.order.release());
  return 0;
}

int chandlers_OrderProgress(Message m) {
  if (!Whole(m)) return 0;
  const int side = I8(m, 4), index = I16Be(m, 6);
  if (SideTeam(side, index) == nullptr) return 0;
  PlayerOrder* order = FindTeamOrder(GetActiveOrderQueue(), side, index);
  if (order == nullptr) return 0;
  // A value of 1 takes one waypoint off the order and 0 removes it altogether. An order the client
  // does not hold was already passed over above.
  if (I32(m, 8) == 1) PopOrderWaypoint(order);
  else if (I32(m, 8) == 0) RemoveTeamOrder(GetActiveOrderQueue(), side, index);
  return 0;
}

int chandlers_EndState(Message m) {
  if (!Whole(m)) return 0;
  if (Operation* op = CurrentOperation()) op->endCode = m[4];
  // End codes 0 and 1 are stored without marking the end state as known; 2 and above do both.
  if (m[4] > 1) net_SetEndStateKnown(true);
  return 0;
}

int chandlers_LocationOwner(Message m) {
  if (!Whole(m) || !Location(m[4])) return 0;
  const Operation* op = CurrentOperation();
  if (op == nullptr) return 0;
  SetMapLocationOwner(m[4], m[5], op->battle.map);
  // Reached just for accepted messages: a bad location or a missing operation returns before the
  // record is counted.
  net_CountReceivedRecord();
  return 0;
}

int chandlers_SessionSettings(Message m) {
  ReceivedSetUp in;
  GameSettingsRecord* s = Settings();
  if (!Whole(m) || s == nullptr) return 0;
  // The message is checked as a whole before a setting changes, so a refused one leaves the client
  // as it was.
  if (!ReadSetUp(m, in)) {
    DebugLog("The host's game set-up was refused\n");
    return 0;
  }
  // The host sends its own side, so the client gets the other: host 0 makes the client 1.
  const int own = 1 - in.hostSide;
  s->SetPlayerSide(own, false);
  SetSetting(kSetPlayerSide, own);
  s->gameMode = in.gameMode;
  s->SetDifficulty(in.difficulty);
  s->strength = in.block.strength;
  s->aid = in.block.aid;
  s->end = in.block.end;
  s->spareOption = in.block.spareOption;
  s->timerValue = in.block.timerValue;
  s->savedGameChosen = in.flags[0];
  s->spareFlags = {in.flags[1], in.flags[2]};
  s->userBattleChosen = in.flags[3];
  s->fileName = in.fileName;
  // Must follow the assignment of fileName, from which the paths are built, and come before
  // CreateOperation.
  s->BuildFilePaths();
  // The client never builds an operation from a definition: it receives the
  // working file.
  s->definitionPath.clear();
  CreateOperation();
  if (Active()) net_SendControlCode(3);
  // Stored before the screen is told that the options have arrived, so it can show the new values.
  NetScreen_SetSessionInfo(in.info);
  net_SendControlCode(4);
  NetScreen_OnSessionOptionsReceived();
  return 0;
}

int chandlers_TeamMoved(Message m) {
  if (!Whole(m)) return 0;
  Team* team = SideTeam(I8(m, 4), I16Be(m, 6));
  if (team == nullptr) return 0;
  DropPendingMoveOrder(team);
  // The message names just the team. The client drops its pending move and places the team at the
  // tile and sub-cell it already holds for it.
  net_ClientPlaceTeam(team, team->position.tile, team->position.subCell);
  return 0;
}

int chandlers_ChatRelay(Message m) {
  if (!Whole(m)) return 0;
  // The colour is read as signed and cast back, so FF FF arrives as 65535 and not as -1.
  AddChatLine(PeerText(m, 6, kChatSenderBytes).c_str(), PeerText(m, 86, kChatTextBytes).c_str(), uint16_t(I16Be(m, 4)));
  SetChatUnread(true);
  return 0;
}

int chandlers_SharedFlags(Message m) {
  if (Whole(m)) net_ApplyPeerFlags(m[4]);
  return 0;
}

int chandlers_BattleEnd(Message) {
  net_SetEndStateKnown(false);
  EndBattleByAgreement();
  return 0;
}

int chandlers_PeerContinue(Message) {
  net_OnPeerContinue();
  return 0;
}

int chandlers_SoundAt(Message m) {
  if (!Whole(m)) return 0;
  const int sound = I16(m, 4), side = I16(m, 6), x = I16(m, 8), y = I16(m, 10);
  // Both coordinates at -1 mean a sound without a place. A single -1, such as (-1, 50), is a point
  // off the map and is refused.
  const bool unplaced = x == -1 && y == -1;
  if (sound < 0 || sound >= kBattleVoices || !SideOk(side) || (!unplaced && !PointOnMap(x, y))) return 0;
  PlayBattleVoiceAt(sound, side, x, y);
  return 0;
}

int chandlers_FlameStream(Message m) {
  if (!Whole(m)) return 0;
  // Undoes the scaling of FlameStreamMessage: 15000 becomes 1.5.
  StartFlameStream(I16Be(m, 4), I16Be(m, 6), float(double(I32Be(m, 8)) / 10000.0), I16Be(m, 12));
  return 0;
}

int chandlers_StartGame(Message) {
  // The ready marks of the set-up are cleared before the game starts, so they do not carry over
  // into it.
  ClearReadyFlags();
  StartNetworkGame();
  return 0;
}

int chandlers_PeerReady(Message) {
  PostSystemLogMessage(19523, 19524);
  net_PeerReady();
  return 0;
}

int chandlers_CeaseFire(Message m) {
  // The state is read as signed, so 255 becomes -1 and falls outside 0 to 3.
  if (Whole(m) && SideOk(m[4]) && I8(m, 5) >= 0 && I8(m, 5) <= 3) AnnounceCeaseFire(m[4], I8(m, 5));
  return 0;
}

int chandlers_OrderResult(Message m) {
  if (!Whole(m)) return 0;
  const int side = m[4], index = I16Be(m, 6);
  if (SideTeam(side, index) == nullptr) return 0;
  // The function takes the team index before the side, the reverse of the order in the message.
  ReportTeamOrderResult(index, side, m[8], m[9], m[10]);
  return 0;
}

int chandlers_CampaignState(Message m) {
  Operation* op = CurrentOperation();
  if (!Whole(m) || op == nullptr) return 0;
  // The whole grid is checked before the first write, so one cell above 2 drops the message and
  // leaves the operation untouched.
  for (size_t i = 0; i < size_t(kControlGridCells); ++i)
    if (m[192 + i] > 2) return 0;
  for (size_t s = 0; s < 2; ++s) {
    for (size_t i = 0; i < 13; ++i) {
      op->battleScores[s].counters[i] = I16(m, 4 + 26 * s + 2 * i);
      op->operationScores[s].counters[i] = I16(m, 56 + 26 * s + 2 * i);
    }
    op->battleScores[s].locationScore = I32(m, 160 + 8 * s);
    op->battleScores[s].resultLevel = I32(m, 164 + 8 * s);
    op->operationScores[s].locationScore = I32(m, 176 + 8 * s);
    op->operationScores[s].resultLevel = I32(m, 180 + 8 * s);
  }
  std::memcpy(op->battle.controlGrid.data(), m.data() + 192, kControlGridCells);
  const int map = op->battle.map;
  // The current map's stored grid gets the same cells as the battle's, so the two agree. A map
  // number out of range skips this copy alone.
  if (map >= 0 && map < kOperationMaps)
    std::memcpy(op->grids[size_t(map)].data(), m.data() + 192, kControlGridCells);
  op->battleState = m[817];
  op->agreeToEnd = {m[819], m[820]};
  op->sideFlags = {m[821], m[822]};
  op->result = I32(m, 824);
  net_CountReceivedRecord();
  return 0;
}

int chandlers_FleeCount(Message m) {
  if (!Whole(m)) return 0;
  const NetNeighbours& n = net_Neighbours();
  n.hideStatus();
  // If the player declines, nothing is sent and no order is queued.
  if (!ConfirmFlee(I16Be(m, 4))) return 0;
  const GameSettingsRecord* s = Settings();
  // Before the battle has started the host is told and this player is marked ready, so that things
  // move on. The flee order is queued in either case.
  if (s != nullptr && s->battleStarted == 0) {
    net_SendControlCode(12);
    net_PlayerReady();
    n.showStatus("Fleeing... Please Wait...");
  }
  QueueFleeOrder();
  return 0;
}

int chandlers_ScenarioSoldier(Message m) {
  if (!Whole(m)) return 0;
  const int side = m[4], slot = I16(m, 6);
  // The slot is signed and low byte first here, unlike the team indices in most messages; a
  // negative one is refused before it becomes a size_t.
  if (!SideOk(side) || slot < 0 || size_t(slot) >= kScenarioSoldiers) return 0;
  SideSoldierEntry& entry = SideSoldierTable[size_t(side)][size_t(slot)];
  plat::ByteReader r(m.subspan(8, kSoldierDataSize));
  ReadSoldierData(r, entry.data);
  entry.lost = m[152];
  net_CountReceivedRecord();
  return 0;
}

int chandlers_ResultsComplete(Message) {
  net_SetResultsReceived(true);
  return 0;
}

int chandlers_TeamAbandoned(Message m) {
  if (!Whole(m)) return 0;
  const int side = I8(m, 4), index = I16Be(m, 6);
  // Held against the length of the vector and not teamCount, so this reaches further than SideTeam
  // would.
  if (!SideOk(side) || index < 0 || size_t(index) >= Sides[size_t(side)].teams.size()) return 0;
  Team& team = Sides[size_t(side)].teams[size_t(index)];
  team.abandoned = m[8];
  if (Battle().view.updateTeamSoldierSprites != nullptr) Battle().view.updateTeamSoldierSprites(&team);
  return 0;
}

int chandlers_VersionCheck(Message m) {
  if (Whole(m)) shandlers_VersionCheck(nullptr, m);
  return 0;
}

int chandlers_FrontEndMode(Message m) {
  if (!Whole(m)) return 0;
  const NetNeighbours& n = net_Neighbours();
  const int current = n.mode();
  // Must be read before net_SetPeerMode overwrites it; the test for a departure needs the host's
  // earlier mode.
  const int previous = net_GetPeerMode();
  const int reported = I16(m, 4);
  net_SetPeerMode(reported);
  if (reported == kModeNetSetUp && current == kModeNetSetUp) NetScreen_Update();
  const bool leaving = current == 11 || current == 12 || (current >= 14 && current <= 18) || current == 21 ||
                       current == 22;
  // Counts as the host leaving when it reports 5 or 6 while this machine is in one of the listed
  // modes, unless the host was in 8 before. With this machine in 15, a host going from 14 to 5
  // leads to net_PeerLeftGame(5).
  if ((reported == 5 || reported == 6) && leaving && previous != 8) net_PeerLeftGame(reported);
  if (current != kModeBattle) PostNetError(reported);
  return 0;
}

int chandlers_BattleEndTime(Message m) {
  if (Whole(m)) EndTime = I32(m, 4);
  return 0;
}

int chandlers_ControlCode(Message m) {
  if (!Whole(m)) return 0;
  const NetNeighbours& n = net_Neighbours();
  const int code = I16(m, 4);
  switch (code) {
    case 4:
    case 5: {
      // Codes 4 and 5 concern the sender, so the mark changed is that of the side opposite to the
      // client's.
      const size_t hostSide = size_t(1 - OwnSide());
      int32_t& mark = NetScreen_GetSessionInfo().ready[hostSide];
      const int32_t wanted = code == 5 ? 1 : 0;
      // A repeated code changes nothing, so the sound is not played twice and the screen is not
      // redrawn.
      if ((mark != 0) == (wanted != 0)) break;
      mark = wanted;
      if (n.mode() == kModeNetSetUp) {
        n.playSound(79);
        NetScreen_Update();
      }
      break;
    }
    case 6: net_SetStateFileAnnounced(true); break;
    case 12: {
      const GameSettingsRecord* s = Settings();
      // Applies just before the battle starts. The client then declares itself ready, clears the
      // shared flags on both counts and starts the clock, so the battle can begin and the flight
      // be carried out.
      if (s == nullptr || s->battleStarted != 0) break;
      n.closePopupBox();
      net_SetLocalReady(true);
      net_SendControlCode(2);
      net_SetSharedStateFlags(0, 0);
      net_ApplyPeerFlags(0);
      n.startClock();
      n.showStatus("Your opponent has decided to flee...");
      break;
    }
    case 14: net_OnPeerLost(); break;
    case 15: RequestBattleEnd(); break;
    default: break;
  }
  return 0;
}

// Nothing has to change on the client when the results begin; the empty handler gives type 42 an
// entry in the table.
int chandlers_ResultsBegin(Message) { return 0; }

int chandlers_BattleSpeed(Message m) {
  if (!Whole(m)) return 0;
  const int32_t code = I32(m, 4);
  if (code < 0 || code > 2) return 0;
  // Codes 0, 1 and 2 stand for factors of 1, 2 and 4. An unchanged factor returns below, so the
  // chat line appears only on a real change; code 2 shows string 2092.
  const float scale = code == 0 ? 1.0f : code == 1 ? 2.0f : 4.0f;
  if (scale == net_GetTimeScale()) return 0;
  net_SetTimeScale(scale);
  AddChatLine(nullptr, GetResString(uint32_t(2090 + code)), 24);
  return 0;
}

int chandlers_BattleGroupSoldier(Message m) {
  int side = 0;
  ForceBlock* force = ClientGroupForce(side);
  // A short message becomes slot -1, so its number is not read and the range test below refuses
  // it.
  const int32_t slot = Whole(m) ? I32(m, 4) : -1;
  if (force == nullptr || slot < 0 || slot >= kForceSoldierEntries) return 0;
  ForceSoldierEntry& entry = force->soldiers[size_t(slot)];
  // The entry can only be judged inside the whole force block, so it is changed in place and this
  // copy is put back if the block no longer holds together.
  const ForceSoldierEntry kept = entry;
  // Starts from the client's own entry, so the slot bytes the message does not carry survive the
  // exchange.
  auto bytes = SoldierSlotBytes(entry);
  TakeRuns(m, bytes, kSoldierRuns, 26);
  ReadSoldierSlot(bytes, entry);
  if (!ForceBlockValid(*force, side)) entry = kept;
  // Counted even when the entry was put back, unlike a record with a bad slot, which returns
  // earlier.
  net_CountReceivedRecord();
  return 0;
}

int chandlers_BattleGroupVehicle(Message m) {
  int side = 0;
  ForceBlock* force = ClientGroupForce(side);
  const int32_t slot = Whole(m) ? I32(m, 4) : -1;
  if (force == nullptr || slot < 0 || slot >= kForceVehicleEntries) return 0;
  ForceVehicleEntry& entry = force->vehicles[size_t(slot)];
  const ForceVehicleEntry kept = entry;
  auto bytes = VehicleSlotBytes(entry);
  // 30 is the width of the name in the vehicle slot, the same as in the message, so no name byte
  // is left over.
  TakeRuns(m, bytes, kVehicleRuns, 30);
  ReadVehicleSlot(bytes, entry);
  if (!ForceBlockValid(*force, side)) entry = kept;
  net_CountReceivedRecord();
  return 0;
}

int chandlers_BattleGroupTeam(Message m) {
  int side = 0;
  ForceBlock* force = ClientGroupForce(side);
  const int32_t slot = Whole(m) ? I32(m, 4) : -1;
  if (force == nullptr || slot < 0 || slot >= kForceTeamEntries) return 0;
  ForceTeamEntry& entry = force->teams[size_t(slot)];
  const ForceTeamEntry kept = entry;
  auto bytes = TeamSlotBytes(entry);
  // The slot's name field is 26 bytes and the message's 25; passing the larger one makes TakeRuns
  // clear the last byte too.
  TakeRuns(m, bytes, kTeamRuns, 26);
  ReadTeamSlot(bytes, entry);
  if (!ForceBlockValid(*force, side)) entry = kept;
  net_CountReceivedRecord();
  return 0;
}

int chandlers_SupportReady(Message m) {
  Operation* op = CurrentOperation();
  if (!Whole(m) || op == nullptr) return 0;
  const int side = OwnSide();
  // The readiness bytes replace the old ones, zero included, but a notice is posted just for
  // support that is ready.
  op->airStrikeReady[size_t(side)] = m[4];
  op->artilleryReady[size_t(side)] = m[5];
  if (m[4] != 0) PostSupportArrival(side, true);
  if (m[5] != 0) PostSupportArrival(side, false);
  return 0;
}

int chandlers_AirStrike(Message m) {
  Operation* op = CurrentOperation();
  if (!Whole(m) || op == nullptr) return 0;
  const int32_t x = I32(m, 4), y = I32(m, 8);
  const int direction = I16(m, 12);
  // Signed values are needed here: -1 is an accepted direction, while -2 or 128 is refused
  // together with the strike.
  if (!PointOnMap(x, y) || direction < -1 || direction > 127) return 0;
  const int hostSide = 1 - OwnSide();
  // The strike is the host's own, so it goes to the side opposite to the client's. The heading
  // must be stored first, because the hook receives only the point and the side.
  op->airStrikeHeading[size_t(hostSide)] = int16_t(direction);
  if (Battle().view.startAirStrike != nullptr) Battle().view.startAirStrike(x, y, hostSide);
  return 0;
}

int chandlers_EntryLocations(Message m) {
  // Both locations are checked before either is stored, and the arrival flag is raised last, so it
  // does not announce half a pair.
  if (!Whole(m) || !EntryLocation(m[4]) || !EntryLocation(m[5])) return 0;
  net_SetEntryLocation(0, m[4]);
  net_SetEntryLocation(1, m[5]);
  net_SetEntryLocationsArrived(true);
  return 0;
}

int chandlers_TurnBlock(Message m) {
  // The same layout serves both directions, so the host's handler does the work, with a null slot
  // because the sender is the host. chandlers_PlayerName and chandlers_VersionCheck do likewise.
  if (Whole(m)) shandlers_TurnBlock(nullptr, m);
  return 0;
}

int chandlers_PlayerName(Message m) {
  if (Whole(m)) shandlers_PlayerName(nullptr, m);
  return 0;
}

// Joins each message type to its handler. The numbers must agree with those the layout functions
// write and stay below 56, the size of the table.
void net_InstallClientHandlers(std::array<MessageTableRow<ClientBoundHandler>, 56>& table) {
  const std::pair<int, ClientBoundHandler> rows[] = {
      {1, &chandlers_TeamLogMessage},   {5, &chandlers_ClockSync},        {7, &chandlers_SoldierHit},
      {10, &chandlers_TerrainDamage},   {11, &chandlers_AreaEffect},      {12, &chandlers_VehicleHit},
      {13, &chandlers_ActiveOrder},     {14, &chandlers_OrderProgress},   {15, &chandlers_EndState},
      {16, &chandlers_LocationOwner},   {17, &chandlers_SessionSettings}, {18, &chandlers_TeamMoved},
      {19, &chandlers_ChatRelay},       {22, &chandlers_SharedFlags},     {23, &chandlers_BattleEnd},
      {24, &chandlers_PeerContinue},    {25, &chandlers_SoundAt},         {26, &chandlers_FlameStream},
      {27, &chandlers_StartGame},       {28, &chandlers_PeerReady},       {29, &chandlers_CeaseFire},
      {30, &chandlers_OrderResult},     {31, &chandlers_CampaignState},   {32, &chandlers_FleeCount},
      {33, &chandlers_ScenarioSoldier}, {34, &chandlers_ResultsComplete}, {35, &chandlers_TeamAbandoned},
      {36, &chandlers_VersionCheck},    {37, &chandlers_FrontEndMode},    {39, &chandlers_BattleEndTime},
      {41, &chandlers_ControlCode},     {42, &chandlers_ResultsBegin},    {46, &chandlers_BattleSpeed},
      {47, &chandlers_BattleGroupSoldier}, {48, &chandlers_BattleGroupVehicle}, {49, &chandlers_BattleGroupTeam},
      {50, &chandlers_SupportReady},    {51, &chandlers_AirStrike},       {52, &chandlers_EntryLocations},
      {53, &chandlers_TurnBlock},       {54, &chandlers_PlayerName}};
  // Sets the handler alone; the other members of a row, and the rows of types not listed, keep
  // what they had.
  for (const auto& [type, handler] : rows) table[size_t(type)].handler = handler;
}

// Bundling holds from the start of the battle, once the peer is ready, until an end is requested.
// Outside that span Send transmits eligible messages directly, so they do not wait in a queue.
bool net_BundlingApplies() {
  const GameSettingsRecord* s = Settings();
  return s != nullptr && s->battleStarted != 0 && net_IsPeerReady() && !BattleEndRequest;
}

}  // namespace hf4
