/*
 * Packs heights into coordinates, prints message fields as text, scrambles keyword bytes and keeps
 * the catalogue that ties each id and direction to a layout. A raw payload goes from FindMessage
 * to an entry, whose function pointers decode it into the layout's struct and then run Fields
 * again with the printer or the writer. The catalogue is built on first use and not changed
 * afterwards, so the lookup index and the returned pointers into it stay valid.
 */
#include "shooter/net/messages.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace ks2 {

// The lowest 8 bits of the height are dropped, as are those of x and y, so each is rounded down to
// a multiple of 256. Height 0x54321 puts 0x05 in x and 0x43 in y; a signed 0x900000 is first
// clamped to 0x7fffff and gives 0x7f and 0xff. The masking is done unsigned so that negative
// coordinates keep their bit pattern.
PackedXY PackHeight(int32_t x, int32_t y, int32_t height, bool isSigned) {
  const int32_t low = isSigned ? -0x800000 : 0;
  const int32_t high = isSigned ? 0x7fffff : 0xffffff;
  const int32_t h = std::clamp(height, low, high);
  return {static_cast<int32_t>((static_cast<uint32_t>(x) & ~0xffu) | ((static_cast<uint32_t>(h) >> 16) & 0xff)),
          static_cast<int32_t>((static_cast<uint32_t>(y) & ~0xffu) | ((static_cast<uint32_t>(h) >> 8) & 0xff))};
}

// Needs the same isSigned as the packing side. Only x's byte carries the sign; y's is added as a
// positive part, which matches the rounding down: -0x18000 travels as 0xfe and 0x80 and comes back
// as -0x20000 + 0x8000. The sum is formed in 64 bits so that adding the ground height can't
// overflow.
Position UnpackHeight(int32_t packedX, int32_t packedY, int32_t groundHeight, bool isSigned) {
  const uint8_t xByte = static_cast<uint8_t>(packedX), yByte = static_cast<uint8_t>(packedY);
  const int32_t whole = isSigned ? static_cast<int8_t>(xByte) : xByte;
  return {static_cast<int32_t>(static_cast<uint32_t>(packedX) & ~0xffu),
          static_cast<int32_t>(static_cast<uint32_t>(packedY) & ~0xffu),
          static_cast<int32_t>(static_cast<int64_t>(groundHeight) + whole * 65536 + yByte * 256)};
}

// The hex digits run together without separators, so the bytes 0x0a and 0xff print as 0aff.
void MessagePrinter::bytes(const char* n, const uint8_t* v, int count) {
  std::string s;
  char hex[3];
  for (int i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", v[i]);
    s += hex;
  }
  Line(n, s);
}

std::string MessagePrinter::Quote(const std::string& s) {
  std::string q = "\"";
  // Reading the characters as unsigned keeps bytes from 0x80 up at two hex digits and sends them
  // to the escape branch. A newline becomes \x0a, so a quoted text stays on one line of plain
  // ASCII.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      q += hex;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

namespace {

// This template and the next two give every layout plain functions of the same signature, which is
// what lets entries for different structs share one vector.
template <class M>
bool DecodesAs(std::span<const uint8_t> payload) {
  M m;
  return DecodeMessage(payload, m);
}

template <class M>
bool PrintAs(std::span<const uint8_t> payload, std::string& out) {
  M m;
  if (!DecodeMessage(payload, m)) return false;
  MessagePrinter p;
  m.Fields(p);
  out = p.text();
  return true;
}

// The result can differ from the input: bytes that the layout skips with zeros() are written back
// as 0 whatever arrived.
template <class M>
bool ReencodeAs(std::span<const uint8_t> payload, std::vector<uint8_t>& out) {
  M m;
  if (!DecodeMessage(payload, m)) return false;
  out = EncodeMessage(m);
  return true;
}

// The size is measured by encoding a default message rather than written down. For MsgChat it is
// 4: two length bytes, the channel and the NUL of an empty text.
template <class M>
MessageCatalogueEntry Entry(int id, uint8_t direction, const char* name) {
  bool variable = false;
  if constexpr (VariableMessage<M>) variable = true;
  return {id, direction, name, variable, static_cast<int>(EncodeMessage(M{}).size()), DecodesAs<M>, PrintAs<M>,
          ReencodeAs<M>};
}

constexpr uint8_t C = kToServer, S = kToClient, N = kNotSent;

// An id whose layout depends on the direction has two entries (11, 19 and 67), while 9, 18 and 88
// use one entry for both. When a fixed layout changes, its row in the message table has to change
// too, because a message whose size differs from its row is left out of the packet. For id 7 both
// say 52 bytes.
const std::vector<MessageCatalogueEntry>& Catalogue() {
  static const std::vector<MessageCatalogueEntry> entries = {
      Entry<MsgTableBlock>(1, S, "message-table block"),
      Entry<MsgEmpty>(2, C, "ask for the game description"),
      Entry<MsgOpaque<520>>(3, S, "mission header"),
      Entry<MsgEmpty>(4, C, "ask for the world"),
      Entry<MsgOpaque<18>>(5, N, "unused"),
      Entry<MsgEmpty>(6, N, "unused"),
      Entry<MsgOrganic>(7, S, "organic"),
      Entry<MsgItem>(8, S, "item"),
      Entry<MsgRound>(9, C | S, "round"),
      Entry<MsgOwnPosition>(10, C, "own position"),
      Entry<MsgPlayerInfo>(11, C, "player information"),
      Entry<MsgStartInfo>(11, S, "start information"),
      Entry<MsgDecorations>(12, S, "decorations"),
      Entry<MsgEmpty>(13, S, "game description complete"),
      Entry<MsgAiOrganic>(14, S, "computer-controlled organic"),
      Entry<MsgOtherPlayer>(15, S, "another player"),
      Entry<MsgDcb>(16, S, "object removed"),
      Entry<MsgOrganicKilled>(17, S, "organic killed"),
      Entry<MsgChat>(18, C | S, "chat"),
      Entry<MsgZeros<16>>(19, C, "respawn request"),
      Entry<MsgRespawned>(19, S, "player respawned"),
      Entry<MsgOpaque<2>>(20, N, "unused"),
      Entry<MsgStandings>(21, S, "standings"),
      Entry<MsgDcb>(23, C, "missing object"),
      Entry<MsgObjectDescription>(24, S, "object description"),
      Entry<MsgEmpty>(25, S, "world complete"),
      Entry<MsgValue32>(26, S, "network delay"),
      Entry<MsgValue32>(27, S, "game attributes"),
      Entry<MsgOwnStatus>(28, S, "own status"),
      Entry<MsgEmpty>(29, S, "ammunition refilled"),
      Entry<MsgFinalScores>(30, S, "final score table"),
      Entry<MsgEmpty>(31, S, "supplies refilled"),
      Entry<MsgCanned>(32, S, "canned message"),
      Entry<MsgPoint>(33, C, "blast"),
      Entry<MsgJoinRequest>(34, C, "join request"),
      Entry<MsgJoinVerdict>(35, S, "join verdict"),
      Entry<MsgValue16>(36, S, "time left"),
      Entry<MsgBytePair>(37, S, "object sound"),
      Entry<MsgMarkers>(38, S, "markers"),
      Entry<MsgExplosion>(39, S, "explosion"),
      Entry<MsgEmpty>(40, C, "set off my charges"),
      Entry<MsgItemState>(41, S, "item"),
      Entry<MsgPlace>(42, C, "place an object"),
      Entry<MsgItemCreated>(43, S, "item created"),
      Entry<MsgEmpty>(44, C, "fire mission request"),
      Entry<MsgEmpty>(45, S, "fire mission granted"),
      Entry<MsgEmpty>(46, S, "fire mission refused"),
      Entry<MsgXY16>(47, C, "fire mission aim"),
      Entry<MsgValue8>(48, S, "fire missions left"),
      Entry<MsgEmpty>(50, C, "mission over"),
      Entry<MsgEmpty>(51, S, "restart the mission"),
      Entry<MsgVehicle>(52, S, "vehicle"),
      Entry<MsgHelicopter>(53, S, "helicopter"),
      Entry<MsgFlyer>(54, S, "flyer"),
      Entry<MsgPiranha>(55, S, "piranha"),
      Entry<MsgSearchlight>(56, S, "searchlight"),
      Entry<MsgDestroyed>(57, S, "object destroyed"),
      Entry<MsgEffect>(58, S, "effect"),
      Entry<MsgPenguin>(59, S, "penguin"),
      Entry<MsgDialogueLine>(60, S, "dialogue line"),
      Entry<MsgShades>(61, S, "dark shade ramp"),
      Entry<MsgTeamSkin>(62, N, "team and skin"),
      Entry<MsgKeyword>(63, S, "keyword record"),
      Entry<MsgChat>(64, C, "keyword command"),
      Entry<MsgOpaque<2>>(65, N, "leave the mission"),
      Entry<MsgNames>(66, S, "names"),
      Entry<MsgPhrase>(67, C, "voice phrase"),
      Entry<MsgVoicePhrase>(67, S, "voice phrase"),
      Entry<MsgEmpty>(68, S, "removed from the game"),
      Entry<MsgBytePair>(69, C, "receive option"),
      Entry<MsgTwoValues>(70, N, "two values"),
      Entry<MsgEmpty>(71, N, "unused"),
      Entry<MsgFlagPosition>(72, S, "flag position"),
      Entry<MsgOpaque<256>>(73, N, "unused"),
      Entry<MsgOpaque<13>>(74, N, "unused"),
      Entry<MsgValue8>(75, S, "weapon check"),
      Entry<MsgWeaponAnswer>(76, C, "weapon check answer"),
      Entry<MsgValue8>(77, S, "ammunition check"),
      Entry<MsgAmmoAnswer>(78, C, "ammunition check answer"),
      Entry<MsgItemState>(79, S, "item returned"),
      Entry<MsgValue16>(80, S, "organic stopped"),
      Entry<MsgPlan>(81, C, "plan text"),
      Entry<MsgOrganicPlan>(82, S, "plan text of an organic"),
      Entry<MsgVoiceServer>(83, S, "voice chat server"),
      Entry<MsgPlayerChange>(84, S, "player joined or left"),
      Entry<MsgLoadout>(85, C, "loadout change"),
      Entry<MsgLoadout>(86, S, "loadout of a team mate"),
      Entry<MsgGameSettings>(87, S, "game settings"),
      Entry<MsgWaypoint>(88, C | S, "waypoint"),
      Entry<MsgBytePair>(89, C, "receive option by organic"),
      Entry<MsgSound>(90, S, "sound"),
  };
  return entries;
}

// These three lists are kept by hand beside the catalogue, so an id that is added or changes
// direction has to be updated in both places.
constexpr uint8_t kToServerIds[] = {2, 4, 9, 10, 11, 18, 19, 23, 33, 34, 40, 42, 44, 47, 50, 64, 67, 69, 76, 78, 81, 85,
                                    88, 89};
constexpr uint8_t kToClientIds[] = {1,  3,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 24, 25, 26, 27, 28, 29,
                                    30, 31, 32, 35, 36, 37, 38, 39, 41, 43, 45, 46, 48, 51, 52, 53, 54, 55, 56, 57, 58,
                                    59, 60, 61, 63, 66, 67, 68, 72, 75, 77, 79, 80, 82, 83, 84, 86, 87, 88, 90};
constexpr uint8_t kUnsentIds[] = {5, 6, 20, 62, 65, 70, 71, 73, 74};

}  // namespace

std::span<const MessageCatalogueEntry> MessageCatalogue() { return Catalogue(); }

const MessageCatalogueEntry* FindMessage(int id, uint8_t direction) {
  // By id, for the server's and the client's direction.
  static const auto index = [] {
    // Slot 0 is the way to the server, slot 1 the way to the client, and an unsent id fills both.
    // Id 11 therefore finds the player information in slot 0 and the start information in slot 1;
    // ids without an entry, such as 22, stay null.
    std::array<std::array<const MessageCatalogueEntry*, 2>, 256> byId{};
    for (const MessageCatalogueEntry& e : Catalogue())
      for (int way = 0; way < 2; ++way)
        if (e.direction & ((way ? kToClient : kToServer) | kNotSent)) byId[size_t(e.id)][size_t(way)] = &e;
    return byId;
  }();
  // The range check comes before the id is used as an index. kNotSent alone is no direction and
  // gives null; if both direction bits are set, the entry towards the server is returned.
  if (id < 0 || id > 255 || !(direction & (kToServer | kToClient))) return nullptr;
  return index[size_t(id)][(direction & kToServer) ? 0 : 1];
}

std::span<const uint8_t> ClientToServerIds() { return kToServerIds; }
std::span<const uint8_t> ServerToClientIds() { return kToClientIds; }
std::span<const uint8_t> UnsentIds() { return kUnsentIds; }

// For bytes up to 127 this is a plain nibble swap and XOR: 0x41 becomes 0x14, then 0xb3. Bits
// shifted above the low byte are cut off by the final cast.
uint8_t TransformCommandByte(uint8_t c) {
  const int shifted = static_cast<int8_t>(c) >> 4;
  return static_cast<uint8_t>(((c << 4) | shifted) ^ kKeywordCommandByte);
}

// Undoes the steps in reverse order, the XOR first: 0xb3 becomes 0x14, then 0x41. The shift is on
// an unsigned value here, so it brings in zeros.
uint8_t UntransformCommandByte(uint8_t c) {
  const uint8_t swapped = static_cast<uint8_t>(c ^ kKeywordCommandByte);
  return static_cast<uint8_t>((swapped >> 4) | (swapped << 4));
}

// The zeros come from the default values of MsgTwoValues, so changing those would change the
// answer.
MsgTwoValues AnswerToMessage70() { return {}; }

}  // namespace ks2
