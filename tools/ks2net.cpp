// The shooter's network from the command line: prints game packets by the
// message catalogue, runs a dedicated server, and joins one as a player.
//
//   ks2net decode [--session] HEX|-
//   ks2net host --home DIR --mission FILE [options]
//   ks2net join ADDRESS --home DIR [options] [--walk R] [--fire S [--weapon N]] [--chat TEXT] [--mutate SEED]
//
// decode: HEX is one packet; "-" reads one packet per line from standard
// input, so a capture can be checked against what the wire carried:
//   tshark -r game.pcap -T fields -e udp.payload | ks2net decode --session -
// With --session each line is a session datagram (docs/ks2-sessions.md):
// its header is skipped first (a compressed Data payload is unpacked) and
// datagrams that carry no game packet are named and passed over.
//
// host and join run the program itself in the installation's program folder
// DIR (its start-up, then the "Game Loop" state until the mission ends) on
// the headless back end in real time, and print a line per event. host is a
// dedicated server over TCP/IP, started as the host screens start one (with
// --mp_service 4 a host of the lobby service, which announces its game to
// --lobby_server); join
// finds the session at ADDRESS, joins it as the join screen does and plays a
// soldier who walks in circles of R metres, fires every S seconds (a bare
// round of type 1, or with --weapon N weapon N's shot as the weapon tables
// have it, bursts and all) and says
// TEXT once another player is seen walking (or after ten seconds); with
// --fire_mission S it asks for a fire mission S seconds into the game, and it
// says the fire missions left and when it is under water; dead, it
// asks to respawn once its wait is over and says where it came back; with
// --mutate it also sends seeded damage of its own packets, random packets
// and floods to the server. host says each player's team and kit as he
// comes into the game. Options named after the settings set them over the
// installation's settings file: see Usage. --silence MS shortens the
// session's silence time-out (a peer not heard from for that long is gone; 10
// seconds otherwise), so that a test sees a killed peer go soon; --give_up MS
// shortens join's wait for a session and for the verdict (20 seconds
// otherwise, when no --seconds is given); --report MS is how often join says
// how many steps heard the server (every 5 seconds otherwise). Ctrl+C or
// SIGTERM ends either through the program's own shutdown.
#include <zlib.h>

#include <cmath>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/bytes.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/ks2dplay/ks2dplay.h"
#include "platform/lanwick/lanwick.h"
#include "platform/net/session_core.h"
#include "platform/video/backend.h"
#include "shooter/menus/joinmultiplayer.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/framing.h"
#include "shooter/net/lobby.h"
#include "shooter/net/messages.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/net/transport.h"
#include "shooter/system/app.h"
#include "shooter/system/file.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/texttool.h"
#include "shooter/system/timer.h"
#include "shooter/system/window.h"
#include "shooter/system/winmsg.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace {

using namespace ks2;
using Bytes = std::vector<uint8_t>;

std::optional<Bytes> FromHex(const std::string& line) {
  Bytes out;
  int high = -1;
  for (char c : line) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c == ':' || c == ' ' || c == '\t' || c == '\r')
      continue;
    else
      return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return out;
}

void Indent(const std::string& text, const char* by) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::printf("%s%s\n", by, text.substr(start, end - start).c_str());
    start = end + 1;
  }
}

void PrintMessage(void*, const ReceivedMessage& m) {
  std::printf("  id %d", m.id);
  if (m.sequence >= 0) std::printf(" seq %d", m.sequence);
  std::printf(" (%zu bytes)", m.payload.size());
  const MessageCatalogueEntry* toServer = FindMessage(m.id, kToServer);
  const MessageCatalogueEntry* toClient = FindMessage(m.id, kToClient);
  if (!toServer && !toClient) {
    std::printf(" not a defined message\n");
    return;
  }
  auto show = [&](const MessageCatalogueEntry* e, const char* indent) {
    std::string fields;
    const bool ok = e->print(m.payload, fields);
    std::printf("%s%s\n", e->name, ok ? "" : ": too short for its layout");
    if (ok) Indent(fields, indent);
  };
  if (toServer && toClient && toServer != toClient) {
    // Two layouts: the packet does not say which way it went.
    std::printf("\n    to the server: ");
    show(toServer, "      ");
    std::printf("    to the client: ");
    show(toClient, "      ");
  } else {
    std::printf(" ");
    show(toServer ? toServer : toClient, "    ");
  }
}

// The game packet inside a session datagram, or nothing (with a note).
std::optional<Bytes> SessionPayload(const Bytes& datagram) {
  plat::ByteReader r(datagram);
  const uint16_t magic = r.u16();
  const uint8_t version = r.u8(), type = r.u8();
  if (!r.ok() || magic != 0x324b || version != 1) {
    std::printf("not a session datagram\n");
    return std::nullopt;
  }
  if (type == 7) {
    r.Skip(12);  // connection, from, to
    const uint8_t flags = r.u8();
    if (!r.ok()) {
      std::printf("session Data cut short\n");
      return std::nullopt;
    }
    const auto rest = r.Span(r.remaining());
    if (!(flags & 1)) return Bytes(rest.begin(), rest.end());
    Bytes out(kTransportBufferSize);
    uLongf size = out.size();
    if (uncompress(out.data(), &size, rest.data(), uLong(rest.size())) != Z_OK) {
      std::printf("session Data: compressed payload damaged\n");
      return std::nullopt;
    }
    out.resize(size);
    return out;
  }
  if (type == 8) {
    r.Skip(8);  // connection, sequence
    const uint8_t kind = r.u8();
    r.Skip(8);  // from, to
    if (!r.ok()) {
      std::printf("session Reliable cut short\n");
      return std::nullopt;
    }
    if (kind != 0) {
      std::printf("session Reliable record of kind %d\n", kind);
      return std::nullopt;
    }
    const auto rest = r.Span(r.remaining());
    return Bytes(rest.begin(), rest.end());
  }
  std::printf("session datagram of type %d\n", type);
  return std::nullopt;
}

void Decode(const Bytes& packet) {
  if (packet.size() >= kPacketHeaderSize) {
    plat::ByteReader r(packet);
    const uint32_t number = r.u32(), ack = r.u32();
    std::printf("packet %u ack %u (%zu bytes)\n", number, ack, packet.size());
  }
  // A reader that remembers nothing, so every message is shown.
  static PeerLink link;
  ResetPeerLink(link, 0);
  switch (ReceivePacket(link, com_MessageTable, packet, PrintMessage, nullptr)) {
    case PacketVerdict::Short: std::printf("shorter than the %d-byte packet header\n", kPacketHeaderSize); break;
    case PacketVerdict::Truncated: std::printf("  a message does not fit the rest of the packet: stopped\n"); break;
    default: break;
  }
}

bool DecodeLine(const std::string& line, bool session) {
  const auto bytes = FromHex(line);
  if (!bytes) {
    std::fprintf(stderr, "ks2net: not hexadecimal: %s\n", line.c_str());
    return false;
  }
  if (!session) {
    Decode(*bytes);
  } else if (const auto payload = SessionPayload(*bytes)) {
    Decode(*payload);
  }
  return true;
}

// --- host and join: the program itself, from the command line ---------------

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

// The settings the commands set, by the settings file's names; the others
// keep what the installation's "ks2.cfg" holds.
struct NumberOption {
  const char* name;
  int32_t Settings::*field;
  int32_t min, max;
};
constexpr NumberOption kNumberOptions[] = {
    {"mp_gameport", &Settings::mp_gameport, 0, 65535},
    {"mp_service", &Settings::mp_service, 1, 4},  // 4: a host of the lobby service; else TCP/IP
    {"mp_usealtskport", &Settings::mp_usealtskport, 0, 1},
    {"mp_gametype", &Settings::mp_gametype, 0, 8},
    {"maxplayers", &Settings::maxplayers, 0, 16},
    {"max_team_lives", &Settings::max_team_lives, 0, 100},
    {"max_kills", &Settings::max_kills, 0, 100},
    {"team_req", &Settings::team_req, 0, 4},
    {"attributes", &Settings::attributes, 0, 0x7fffffff},
    {"startdelay", &Settings::startdelay, 0, 100},
    {"destroybuild", &Settings::destroybuild, 0, 1},
    {"deathmes", &Settings::deathmes, 0, 1},
    {"replay", &Settings::replay, 0, 2},
    {"time_limit", &Settings::time_limit, 0, 100},
    {"koth_limit", &Settings::koth_limit, 0, 100},
    {"timeout", &Settings::timeout, 0, 100},
    {"mp_numteams", &Settings::mp_numteams, 2, 4},
    {"gpsicon", &Settings::gpsicon, 0, 1},
    {"sp_wind", &Settings::sp_wind, 0, 2},
    {"mp_verbose", &Settings::mp_verbose, 0, 1},
};

struct TextOption {
  const char* name;
  size_t offset;  // of the field in Settings
  size_t size;    // of the field: one less characters
};
#define KS2NET_TEXT(field) {#field, offsetof(Settings, field), sizeof(Settings::field)}
constexpr TextOption kTextOptions[] = {
    KS2NET_TEXT(login_password), KS2NET_TEXT(game_password), KS2NET_TEXT(squad_password),
    KS2NET_TEXT(game_name),      KS2NET_TEXT(country),       KS2NET_TEXT(red_password),
    KS2NET_TEXT(blue_password),  KS2NET_TEXT(yellow_password), KS2NET_TEXT(violet_password),
    KS2NET_TEXT(lobby_server),
};
#undef KS2NET_TEXT

// The settings given on the command line, set over the loaded ones.
struct GivenSettings {
  std::vector<std::pair<int32_t Settings::*, int32_t>> numbers;
  std::vector<std::pair<const TextOption*, std::string>> texts;
  void ApplyTo(Settings& s) const {
    for (const auto& [field, value] : numbers) s.*field = value;
    for (const auto& [option, value] : texts)
      std::snprintf(reinterpret_cast<char*>(&s) + option->offset, option->size, "%s", value.c_str());
  }
};

struct Options {
  std::string command;
  std::string home, mission, address = "127.0.0.1", name = "Soldier", chat;
  double seconds = 0;  // 0: until the mission ends
  double walk = 0, fire = 0;
  double fireMission = 0;  // join: seconds into the game of a fire mission request, 0 none
  int32_t weapon = 0;  // 0: a bare round of type 1
  std::optional<uint32_t> mutate;
  uint32_t silenceMs = 0;     // the session libraries' silence time-out; 0: theirs
  uint32_t giveUpMs = 20000;  // join's waits without --seconds
  uint32_t reportMs = 5000;   // between join's lines of what it heard
  GivenSettings settings;
  std::string events;  // host: the world's events to raise (--events)
};

int SessionUsage() {
  std::fprintf(stderr,
               "usage: ks2net decode [--session] HEX|-\n"
               "       ks2net host --home DIR --mission FILE [--address IP] [--events LIST] [options]\n"
               "       ks2net join ADDRESS --home DIR [--name NAME] [--walk METRES] [--fire SECONDS]\n"
               "                   [--weapon 1-56] [--chat TEXT] [--fire_mission SECONDS] [--mutate SEED] [options]\n"
               "options (set over the installation's settings file):");
  for (const NumberOption& o : kNumberOptions) std::fprintf(stderr, " --%s N", o.name);
  for (const TextOption& o : kTextOptions) std::fprintf(stderr, " --%s TEXT", o.name);
  std::fprintf(stderr,
               " --seconds S (end after S seconds) --silence MS (a peer silent this long is gone)"
               " --give_up MS (join: wait this long for the session and the verdict)"
               " --report MS (join: between the lines of how often the server was heard)\n"
               "events (host, comma-separated, seconds counted once every slot they name is in the game):\n"
               "  S:kill:K:V (slot K's person kills slot V's; K = V a suicide, K = 0 no killer;\n"
               "    a living victim dies, a dead one is only scored)\n"
               "  S:capture:A  S:take:A  S:return:A (a flag by slot A's person)\n"
               "  S:objective:A (slot A's person destroys an objective of the other team)  S:end (game over)\n");
  return 2;
}

std::optional<double> Number(const std::string& text, double min, double max) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end || !(v >= min && v <= max)) return std::nullopt;
  return v;
}

// --- The world's events the host raises (--events), since rounds and
// soldiers do not kill yet: "S:kill:K:V", "S:capture:A", "S:take:A",
// "S:return:A", "S:objective:A", "S:end".

struct WorldEvent {
  double seconds;
  std::string what;
  int a = 0, b = 0;
  bool done = false;
};
std::vector<WorldEvent> g_events;

bool ParseEvents(const std::string& list, std::vector<WorldEvent>& out) {
  std::stringstream all(list);
  std::string item;
  while (std::getline(all, item, ',')) {
    std::vector<std::string> parts;
    std::stringstream fields(item);
    for (std::string f; std::getline(fields, f, ':');) parts.push_back(f);
    if (parts.size() < 2) return false;
    const auto at = Number(parts[0], 0, 1e6);
    if (!at) return false;
    WorldEvent e{*at, parts[1]};
    const size_t slots = e.what == "kill" ? 2 : e.what == "end" ? 0 : 1;
    if (e.what != "kill" && e.what != "capture" && e.what != "take" && e.what != "return" && e.what != "objective" &&
        e.what != "end")
      return false;
    if (parts.size() != 2 + slots) return false;
    for (size_t i = 0; i < slots; ++i) {
      const auto slot = Number(parts[2 + i], 0, kServerSlots - 1);
      if (!slot || *slot != std::floor(*slot)) return false;
      (i == 0 ? e.a : e.b) = static_cast<int>(*slot);
    }
    out.push_back(e);
  }
  return !out.empty();
}

// Reads the options after the command; false (with a message) when one is
// unknown, lacks its value or is out of range.
bool ParseOptions(const std::vector<std::string>& args, Options& o) {
  o.command = args[0];
  size_t i = 1;
  if (o.command == "join") {
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) return false;
    o.address = args[1];
    i = 2;
  }
  auto bad = [](const std::string& option, const std::string& why) {
    std::fprintf(stderr, "ks2net: %s: %s\n", option.c_str(), why.c_str());
    return false;
  };
  for (; i < args.size(); i += 2) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0 || i + 1 >= args.size()) return bad(arg, "an option and its value expected");
    const std::string key = arg.substr(2), value = args[i + 1];
    bool known = false;
    for (const NumberOption& n : kNumberOptions) {
      if (key != n.name) continue;
      // Part of the settings file's reading: a player limit above 16 reads as 16.
      const auto v = Number(value, n.min, key == "maxplayers" ? 1e9 : n.max);
      if (!v || *v != std::floor(*v)) return bad(arg, "a whole number from " + std::to_string(n.min) + " to " +
                                                          std::to_string(n.max) + " expected");
      o.settings.numbers.push_back({n.field, std::min(static_cast<int32_t>(*v), n.max)});
      known = true;
    }
    for (const TextOption& t : kTextOptions) {
      if (key != t.name) continue;
      if (value.size() >= t.size) return bad(arg, "at most " + std::to_string(t.size - 1) + " characters");
      o.settings.texts.push_back({&t, value});
      known = true;
    }
    if (known) continue;
    const bool host = o.command == "host", join = o.command == "join";
    if (key == "home") {
      o.home = value;
    } else if (key == "seconds") {
      const auto v = Number(value, 0, 1e6);
      if (!v) return bad(arg, "seconds expected");
      o.seconds = *v;
    } else if (key == "silence" || (join && (key == "give_up" || key == "report"))) {
      const auto v = Number(value, 1, 600000);
      if (!v || *v != std::floor(*v)) return bad(arg, "milliseconds from 1 to 600000 expected");
      (key == "silence" ? o.silenceMs : key == "give_up" ? o.giveUpMs : o.reportMs) = static_cast<uint32_t>(*v);
    } else if (host && key == "mission") {
      if (value.empty() || value.size() > 31) return bad(arg, "a mission file name of at most 31 characters");
      o.mission = value;
    } else if (host && key == "address") {
      o.address = value;
    } else if (host && key == "events") {
      o.events = value;
      g_events.clear();
      if (!ParseEvents(value, g_events)) return bad(arg, "events like 5:kill:1:2,8:capture:1,9:end expected");
    } else if (join && key == "name") {
      if (value.empty() || value.size() > 15) return bad(arg, "a name of 1 to 15 characters expected");
      o.name = value;
    } else if (join && (key == "walk" || key == "fire")) {
      const auto v = Number(value, 0, 1000);
      if (!v) return bad(arg, "a number from 0 to 1000 expected");
      (key == "walk" ? o.walk : o.fire) = *v;
    } else if (join && key == "fire_mission") {
      const auto v = Number(value, 0.001, 1000);
      if (!v) return bad(arg, "seconds from 0.001 to 1000 expected");
      o.fireMission = *v;
    } else if (join && key == "weapon") {
      const auto v = Number(value, 1, kWeaponCount - 1);
      if (!v || *v != std::floor(*v)) return bad(arg, "a weapon number from 1 to 56 expected");
      o.weapon = static_cast<int32_t>(*v);
    } else if (join && key == "chat") {
      o.chat = value;
    } else if (join && key == "mutate") {
      const auto v = Number(value, 0, 4294967295.0);
      if (!v) return bad(arg, "a seed from 0 to 4294967295 expected");
      o.mutate = static_cast<uint32_t>(*v);
    } else {
      return bad(arg, "not an option of " + o.command);
    }
  }
  if (o.home.empty()) return bad(o.command, "--home DIR is needed");
  if (o.command == "host" && o.mission.empty()) return bad("host", "--mission FILE is needed");
  return true;
}

// A text of "ks2error.bin", or its key when the table has none.
std::string ErrorText(const char* section, const char* key) {
  const TexttoolEntry* e = texttool_FindString(texttool_ErrorTable, section, key);
  return e && e->text && e->text[0] ? std::string(key) + ": " + e->text : std::string(key);
}

// --- The world digest: a CRC of the decorations, items, markers and computer
// soldiers as messages 12, 8, 38 and 7 carry them, so that the host and a
// joined machine that received the world print the same number.

constexpr uint32_t kNetworkBookkeeping = kDcbChanged | kDcbChangedMore;

void DigestName(plat::ByteWriter& w, const char* name, size_t size) {
  w.Bytes(reinterpret_cast<const uint8_t*>(name), strnlen(name, size));
  w.u8(0);
}

uint32_t WorldDigest() {
  plat::ByteWriter w;
  int32_t index = 0;
  for (const DCB& d : world_Used(kDecorations)) {
    if (d.itemIndex && d.itemDef) {
      w.i32(index), w.i32(d.itemDef->id), w.i16(Angle16(d.heading)), w.i32(d.x), w.i32(d.y), w.i32(d.z);
      w.u32(d.partsGone), w.u8(uint8_t(d.team)), w.u8(uint8_t(d.flags)), w.u8(uint8_t(d.spawnNumber));
    }
    ++index;
  }
  w.u8(0xee);
  index = 0;
  for (const DCB& d : world_Used(kItems)) {
    if (d.itemIndex && d.itemDef) {
      w.i32(index), w.i32(d.itemDef->id), w.u32(d.flags & ~kNetworkBookkeeping), w.i32(d.x), w.i32(d.y), w.i32(d.z);
      w.u32(d.partsGone), w.i16(Angle16(d.heading)), w.i16(Angle16(d.pitch)), w.u8(uint8_t(d.team));
      w.u8(uint8_t(d.spawnNumber));
      DigestName(w, d.name, sizeof d.name);
    }
    ++index;
  }
  w.u8(0xee);
  index = 0;
  for (const DCB& d : world_Used(kMarkers)) {
    if (d.itemIndex && d.itemDef) {
      w.i32(index), w.i32(d.itemDef->id), w.i32(d.x), w.i32(d.y), w.i32(d.z), w.u16(uint16_t(d.heading >> 16));
      w.i32(d.speed), w.u8(uint8_t(d.spawnNumber));
    }
    ++index;
  }
  w.u8(0xee);
  index = 0;
  for (const DCB& d : world_Used(kOrganics)) {
    if (d.itemIndex && d.itemDef && d.ai && !(d.flags & kDcbPlayer)) {
      w.i32(index), w.i32(d.itemDef->id), w.i32(d.serial), w.u16(uint16_t(d.flags & ~kNetworkBookkeeping));
      w.i32(d.x), w.i32(d.y), w.i32(d.z), w.u32(d.heading), w.u8(uint8_t(d.team)), w.u8(uint8_t(d.skin));
      DigestName(w, d.name, sizeof d.name);
    }
    ++index;
  }
  const std::vector<uint8_t>& bytes = w.bytes();
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// --- The program around the commands.

Options g_options;
uint32_t g_startMs = 0;
bool g_closeAsked = false;

// Ends the run as closing the window does: the program's own shutdown.
void AskToClose(const char* why) {
  if (g_closeAsked) return;
  g_closeAsked = true;
  if (why) Say("%s", why);
  sys_PostMessage(WM_CLOSE, 0, 0);
}

bool TimeIsUp() {
  return g_options.seconds > 0 && plat::ClockMs() - g_startMs >= static_cast<uint32_t>(g_options.seconds * 1000);
}

// The program's message pump with a nap, for the waits that spin on it. A
// client's wait for the game ends only with Escape or the mission's end, so
// a close request (Ctrl+C, SIGTERM) ends the mission too.
int PumpAndNap() {
  plat::SleepMs(1);
  const int quit = sys_PumpMessages();
  if (SysMgr.quit) game_MissionOver = 1;
  return quit;
}

// The runner's clock: a pass with no step due naps a millisecond, leaving
// the machine to the other processes of a session.
void NapAMillisecond(uint32_t) { plat::SleepMs(1); }
const StateClock kToolClock{sys_GetTickCount, NapAMillisecond};

// KS2's start-up, as its entry runs it, in the program folder `home`, on the
// headless back end in real time.
bool StartProgram(const std::string& home) {
  plat::UseBackend(plat::BackendKind::Headless);
  plat::headless::UseRealTime(true);
  if (!plat::SetCurrentFolder(home)) {
    std::fprintf(stderr, "ks2net: %s: no such folder\n", home.c_str());
    return false;
  }
  // The program's first needs of its folder: in one that lacks them its own
  // early error could not even be read, so the folder is named here.
  std::string missing;
  for (const char* name : {"earlyerr.txt", "ks2.pff"})
    if (!plat::Exists(name)) missing += std::string(missing.empty() ? "" : ", ") + name;
  if (!missing.empty()) {
    std::fprintf(stderr, "ks2net: %s is not the program folder of an installation: no %s\n", home.c_str(),
                 missing.c_str());
    return false;
  }
  if (g_options.silenceMs) {
    plat::lanwick::DefaultLanwick().core().timing.timeoutMs = g_options.silenceMs;
    plat::ks2dplay::DefaultKs2DPlay().core().timing.timeoutMs = g_options.silenceMs;
  }
  if (!app_OpenProgram("KS2.EXE", 1)) return false;
  InitGame();
  state_SetClock(&kToolClock);
  g_startMs = plat::ClockMs();
  return true;
}

// A run ended by a close request or an error box has had the program's
// shutdown already (the window's end runs it); a second one would only wait
// out its pauses for the sound again.
int EndProgram(int exitCode) {
  if (!app_ShutDownFlag) app_Shutdown();
  app_CloseProgram();
  return exitCode;
}

void (*g_afterStep)() = nullptr;
void (*g_missionStarted)() = nullptr;
StateRecord g_toolLoop;

// The last message box the program showed, or `otherwise`.
std::string LastBox(const char* otherwise) {
  const auto boxes = plat::headless::Recorded().messageBoxes;
  return boxes.empty() ? otherwise : boxes.back().text;
}

// The program shut itself down while loading the mission (its error box
// says why): the run failed.
bool g_startFailed = false;

DCB* OwnPerson();

void ToolEnter() {
  game_Enter();
  if (app_ShutDownFlag && !SysMgr.quit) {
    g_startFailed = true;
    Say("mission %s not started: %s", game_Setup.missionFile, LastBox("the program shut down").c_str());
    return;
  }
  if (state_GetNext() || SysMgr.quit) return;
  // A client learns the mission's file from the server.
  Say("mission %s started", game_Setup.missionFile[0] ? game_Setup.missionFile : mission_FileName());
  // A player's team and the spawn the host gave him.
  if (const DCB* me = OwnPerson()) Say("own team %d, start %.1f %.1f", me->team, me->x / 65536.0, me->y / 65536.0);
  if (g_missionStarted) g_missionStarted();
}

// The Game Loop's tick, watched after each step. The run ends with the
// mission; a client's next mission is played on.
int32_t ToolTick() {
  const int32_t result = game_Tick();
  if (result == 0 && g_afterStep) g_afterStep();
  if (TimeIsUp()) AskToClose("time is up");
  if (result == 0) return 0;
  StateRecord* next = state_GetNext();
  if (next == &GameLoopState && !SysMgr.quit) {
    state_SetNext(&g_toolLoop);
  } else {
    if (next) Say("mission over, result %d", game_MissionResult);
    state_SetNext(nullptr);
  }
  return result;
}

void RunGameLoop() {
  g_toolLoop = GameLoopState;
  g_toolLoop.enter = ToolEnter;
  g_toolLoop.tick = ToolTick;
  // Nobody sees the picture of a run from the command line.
  game_Services.drawView = [] {};
  state_Run(&g_toolLoop);
  Say("shut down");
}

// The console's lines, printed as they reach the screen.
void PrintChat(const char* text, int32_t colour) {
  Say("chat: %s", text);
  com_DefaultServices().addChatLine(text, colour);
}
void PrintSystemLine(const char* text, int32_t colour) {
  Say("system: %s", text);
  com_DefaultServices().addSystemLine(text, colour);
}

void PrintServerEvent(const char* line) { Say("%s", line); }

// The world digest of what a slot was sent, once its world pump has queued
// the computer soldiers: the world has not moved since.
int16_t g_worldSteps[kServerSlots];
bool g_inGame[kServerSlots];
// A slot's team and the ammunition counters of his kit, by type.
void SayKit(int slot) {
  const PlayerSlot& s = server_Slots[slot];
  std::string counters;
  for (int t = 0; t < kAmmoCounters; ++t)
    if (s.kit.ammo[t]) counters += " " + std::to_string(t) + ":" + std::to_string(s.kit.ammo[t]);
  Say("slot %d team %d kit%s", slot, s.team, counters.c_str());
}
void WatchSlots() {
  for (int i = 1; i < kServerSlots; ++i) {
    const PlayerSlot& s = server_Slots[i];
    const int16_t step = s.inUse && s.state == kSlotWorld ? s.subStep : -1;
    if (g_worldSteps[i] == 3 && step != 3 && s.inUse) Say("world digest %08x sent to %s", WorldDigest(), s.name);
    g_worldSteps[i] = step;
    const bool inGame = s.inUse && s.state == kSlotInGame;
    if (inGame && !g_inGame[i]) SayKit(i);
    g_inGame[i] = inGame;
  }
}

void HostMissionStarted() { Say("world digest %08x", WorldDigest()); }

// The world's events of --events, once every slot they name is in the game.
uint32_t g_eventsStart = 0;
bool g_gameOverSaid = false;

DCB* SlotPerson(int slot) {
  return slot > 0 && server_Slots[slot].inUse ? server_Slots[slot].person : nullptr;
}
// The first used object of the table with this id (and, for objectives,
// the S&D attribute, of a team other than `notTeam`, still standing).
DCB* FindObject(WorldTable table, int32_t id, int notTeam) {
  for (DCB& d : world_Used(table)) {
    if (!d.itemIndex || !d.itemDef) continue;
    if (id && d.itemDef->id == id) return &d;
    if (!id && (d.itemDef->attribBits & kAttribSearchDestroy) && (d.team == 1 || d.team == 2) && d.team != notTeam &&
        !(d.flags & kDcbDestroyed))
      return &d;
  }
  return nullptr;
}
// The flag a player's person scores with: the single flag in the flag game,
// else his team's (flag 4035 counts for team 1, 4036 for team 2).
DCB* FlagFor(const DCB* person) {
  const int32_t id = game_Setup.gameType == 8 ? 4128 : person->team == 1 ? 4035 : 4036;
  return FindObject(kItems, id, 0);
}

void Raise(const WorldEvent& e) {
  if (e.what == "end") {
    Say("event end");
    server_EndGameCommand();
    return;
  }
  DCB* person = SlotPerson(e.what == "kill" ? e.b : e.a);
  if (!person) {
    Say("event %s: slot %d has no person", e.what.c_str(), e.what == "kill" ? e.b : e.a);
    return;
  }
  Say("event %s %d %d", e.what.c_str(), e.a, e.b);
  if (e.what == "kill") {
    person->attacker = e.a == e.b ? person : SlotPerson(e.a);
    if (!(person->flags & kDcbDestroyed) && person->aiHandler) {
      // A living person dies as the world kills him, through his own
      // class, which scores the death; he may then respawn.
      person->hitPoints = -1;
      person->aiHandler(person, 0);
    } else {
      server_OnPlayerKilled(person);  // only scored: he lies dead already
    }
  } else if (e.what == "objective") {
    if (DCB* objective = FindObject(kDecorations, 0, person->team)) {
      objective->flags |= kDcbDestroyed;
      server_OnObjectiveDestroyed(person, objective);
    }
  } else if (e.what == "return") {
    server_OnFlagReturned(person, person->x, person->y, person->z);
  } else if (DCB* flag = FlagFor(person)) {
    if (e.what == "take") {
      dcb_PickUp(person, flag);
    } else {
      person->carried = flag;
      server_OnFlagCaptured(person, flag);
    }
  }
}

void RaiseEvents() {
  if (game_MissionOver && !g_gameOverSaid) {
    g_gameOverSaid = true;
    Say("game over");
  }
  if (g_events.empty() || game_MissionOver) return;
  if (!g_eventsStart) {
    for (const WorldEvent& e : g_events)
      for (int slot : {e.a, e.b})
        if (slot > 0 && !(SlotPerson(slot) && server_Slots[slot].state == kSlotInGame)) return;
    g_eventsStart = plat::ClockMs();
    Say("events start");
  }
  const double now = (plat::ClockMs() - g_eventsStart) / 1000.0;
  for (WorldEvent& e : g_events) {
    if (e.done || now < e.seconds || game_MissionOver) continue;
    e.done = true;
    Raise(e);
  }
}

void HostAfterStep() {
  WatchSlots();
  RaiseEvents();
}

// Both ends of a network game over TCP/IP: the game set-up of a host (no
// player of its own, a dedicated server) or a player, and the settings
// file's values with the tool's options over them.
void NetworkSetup(bool host) {
  game_Setup = GameSetup{};
  game_Setup.networkGame = 1;
  game_Setup.isHost = host ? 1 : 0;
  game_Setup.localPlayer = host ? 0 : 1;
  game_Setup.connectionType = 1;
  settings_Values.mp_service = 1;
  if (host) settings_Values.dedicated = 1;
  std::snprintf(settings_Values.internet_address, sizeof settings_Values.internet_address, "%s",
                g_options.address.c_str());
  g_options.settings.ApplyTo(settings_Values);
  // A host may serve the lobby service (--mp_service 4); everything else
  // runs over TCP/IP.
  if (host && settings_Values.mp_service == kLobbyServiceConnection)
    game_Setup.connectionType = kLobbyServiceConnection;
  else settings_Values.mp_service = 1;
}

int Host() {
  if (!StartProgram(g_options.home)) return 1;
  server_Services.event = PrintServerEvent;
  // The host set-up: a dedicated server over TCP/IP, as the host screens
  // start one.
  NetworkSetup(true);
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", g_options.mission.c_str());
  // As the map list has it: a loose file in the program folder comes before
  // the archive's entry.
  game_Setup.missionFromDisk = file_ExistsOnDisk(game_Setup.missionFile) ? 1 : 0;
  game_Setup.gameType = settings_Values.mp_gametype;
  pre_Services.pumpMessages = PumpAndNap;
  if (const int error = pre_StartHost()) {
    static constexpr const char* kKeys[] = {"", "STRE_NOINITPRO", "STRE_CANTHOST", "STRE_NOCREATEHOST"};
    Say("cannot host: error %d, %s", error, ErrorText("Generic Error Strings", kKeys[error]).c_str());
    transport_Close();
    return EndProgram(1);
  }
  int port = 0;
  transport_GetReceivePort(&port);
  Say("port %d", port);
  com_Services.addChatLine = PrintChat;
  com_Services.addSystemLine = PrintSystemLine;
  g_missionStarted = HostMissionStarted;
  g_afterStep = HostAfterStep;
  RunGameLoop();
  return EndProgram(g_startFailed ? 1 : 0);
}

// --- join

ServerGoneCallback g_previousServerGone = nullptr;

struct JoinedPlay {
  bool inGame = false;
  bool serverGone = false;
  bool centred = false;
  int32_t centreX = 0, centreY = 0;
  double angle = 0;
  int32_t steps = 0, lastFire = 0;
  bool chatted = false;
  bool otherMoved = false;  // another player's person was seen in two places
  struct Seen {
    int32_t x, y;
    uint32_t at;
  };
  std::map<int, Seen> seen;  // others' positions as last printed, by organic
  std::optional<std::mt19937> random;
  uint64_t mutated = 0, nextReport = 1000;
  int heard = 0;  // steps in which a packet of the server came
  uint32_t heardSince = 0;
  bool dead = false;
  int32_t lastRespawnAsk = 0;
  bool fireMissionAsked = false;
  int32_t fireMissionsLeft = -1;  // as last said
  bool underWater = false;
} g_play;

// The local player's person: the organic the server made for this machine's
// player id.
DCB* OwnPerson() {
  const uint32_t me = transport_State().localId;
  for (DCB& d : world_Used(kOrganics))
    if (d.itemIndex && (d.flags & kDcbPlayer) && static_cast<uint32_t>(d.serial) == me) return &d;
  return nullptr;
}

void PrintServerGone(uint32_t id) {
  if (g_previousServerGone) g_previousServerGone(id);
  g_play.serverGone = true;
  // A loading client's waits end with the mission.
  game_MissionOver = 1;
  AskToClose("server gone");
}

void PrintNotice(const char* name, int team, int change) {
  Say("%s %s, team %d", name, change == 1 ? "joined" : change == 2 ? "left" : "changed", team);
  com_DefaultServices().playerNotice(name, team, change);
}

// Message 30: the final table, printed once; the player's run ends with it.
void PrintFinalScores(const MsgFinalScores& scores) {
  com_DefaultServices().storeFinalScores(scores);
  static bool shown = false;
  if (shown) return;
  shown = true;
  const ScoreSheet sheet = score_ReadSheet(game_Stats);
  Say("final table, result %d, teams %d", scores.result, scores.teams);
  for (int i = 0; i < sheet.ranked; ++i) {
    const ScoreRow& r = sheet.rows[i];
    Say("rank %d %.16s team %d score %d kills %d deaths %d returns %d", i + 1, r.name, r.team, r.score, r.kills,
        r.deaths, r.returns);
  }
  AskToClose("game over");
}

void PrintRound(const Shot& shot, DCB* shooter, int ammoType) {
  if (shooter != OwnPerson()) Say("round from %s, type %d", shooter ? shooter->name : "an unknown organic", ammoType);
  com_DefaultServices().addRound(shot, shooter, ammoType);
}

int RequestWorldAndDigest() {
  const int result = game_DefaultServices().comRequestWorld();
  if (result == 0) Say("world digest %08x", WorldDigest());
  return result;
}

constexpr double kStepsPerSecond = 62.5;

// Stand-in for the local player's controls: walks the person in circles,
// fires and chats, as the options ask.
void Controls() {
  DCB* me = OwnPerson();
  if (!me || !g_play.inGame) return;
  ++g_play.steps;
  // Dead, the player asks to respawn once a second from the end of his
  // wait, as the respawn key does; the server's answer puts him back.
  const bool dead = (me->flags & kDcbDestroyed) != 0;
  if (dead != g_play.dead) {
    if (dead)
      Say("own person died");
    else
      Say("respawned at %.1f %.1f", me->x / 65536.0, me->y / 65536.0);
    g_play.dead = dead;
    g_play.lastRespawnAsk = g_play.steps - static_cast<int32_t>(kStepsPerSecond);
  }
  if (dead && com_GetRespawnWait() == 0 && g_play.steps - g_play.lastRespawnAsk >= kStepsPerSecond) {
    g_play.lastRespawnAsk = g_play.steps;
    com_SendRespawnRequest();
  }
  if (g_options.walk > 0 && !(me->flags & kDcbDestroyed)) {
    if (!g_play.centred) {
      g_play.centred = true;
      g_play.centreX = me->x, g_play.centreY = me->y;
    }
    // One round every eight seconds.
    g_play.angle += 2 * M_PI / (8 * kStepsPerSecond);
    const double radius = g_options.walk * 65536.0;
    me->x = g_play.centreX + static_cast<int32_t>(std::lround(radius * std::cos(g_play.angle)));
    me->y = g_play.centreY + static_cast<int32_t>(std::lround(radius * std::sin(g_play.angle)));
    me->z = com_Services.groundHeight(me->x, me->y);
    me->heading = static_cast<uint32_t>(std::fmod(g_play.angle / (2 * M_PI) + 0.25, 1.0) * 4294967296.0);
  }
  if (g_options.fireMission > 0 && !g_play.fireMissionAsked && g_play.steps >= g_options.fireMission * kStepsPerSecond) {
    g_play.fireMissionAsked = true;
    com_RequestFireMission();
    Say("fire mission requested");
  }
  if (g_options.fire > 0 && g_play.steps - g_play.lastFire >= g_options.fire * kStepsPerSecond) {
    g_play.lastFire = g_play.steps;
    const Shot shot{me->x, me->y, me->z + 0xB333, me->heading, 0};
    if (g_options.weapon) {
      me->weapon = g_options.weapon;
      dcb_FireShot(me, shot);
    } else {
      com_FireRound(shot, me, 1);
    }
    Say("fired");
  }
  // The line is said once another player is seen walking in the game (or
  // after ten seconds alone), so that he hears it.
  if (!g_options.chat.empty() && !g_play.chatted && g_play.steps >= kStepsPerSecond &&
      (g_play.otherMoved || g_play.steps >= 10 * kStepsPerSecond)) {
    g_play.chatted = true;
    MsgChat chat;
    chat.channel = 1;
    chat.text = std::string(game_Setup.playerName) + ": " + g_options.chat;
    const Bytes bytes = EncodeMessage(chat);
    QueueClientMessage(18, bytes.data(), static_cast<int>(bytes.size()));
    Say("said %s", g_options.chat.c_str());
  }
}

// --mutate: seeded damage to this machine's own packets, random packets and
// floods of both, sent as game packets to the server.
void Mutate() {
  std::mt19937& random = *g_play.random;
  auto one = [&] {
    Bytes packet;
    const PacketBuffer& own = com_Packet();
    if (random() % 2 && own.length > 0) {
      packet.assign(own.bytes, own.bytes + std::min(own.length, kPacketBufferSize));
      for (int flips = 1 + random() % 4; flips > 0; --flips) packet[random() % packet.size()] ^= uint8_t(1 + random() % 255);
      if (random() % 8 == 0) packet.resize(random() % (packet.size() + 1));
      if (random() % 8 == 0) packet.resize(packet.size() + random() % 64, uint8_t(random()));
    } else {
      packet.resize(random() % 300);
      for (uint8_t& b : packet) b = uint8_t(random());
    }
    if (!packet.empty()) transport_SendToServer(packet.data(), packet.size());
    ++g_play.mutated;
  };
  const uint32_t roll = random() % 100;
  if (roll < 30) one();
  if (roll == 99)
    for (int i = 0; i < 200; ++i) one();
  if (g_play.mutated >= g_play.nextReport) {
    Say("mutated %llu packets", static_cast<unsigned long long>(g_play.nextReport));
    g_play.nextReport += 1000;
  }
}

// After each step: the others' positions (when one moved, at most once a
// second each) and the mutations.
void WatchPlay() {
  g_play.inGame = true;
  const DCB* me = OwnPerson();
  const uint32_t now = plat::ClockMs();
  int index = 0;
  for (const DCB& d : world_Used(kOrganics)) {
    const int organic = index++;
    if (!d.itemIndex || !(d.flags & kDcbPlayer) || &d == me) continue;
    auto it = g_play.seen.find(organic);
    const bool moved = it == g_play.seen.end() || std::abs(d.x - it->second.x) > 0x8000 ||
                       std::abs(d.y - it->second.y) > 0x8000;
    if (!moved || (it != g_play.seen.end() && now - it->second.at < 1000)) continue;
    if (it != g_play.seen.end()) g_play.otherMoved = true;
    g_play.seen[organic] = {d.x, d.y, now};
    Say("%s at %.1f %.1f", d.name, d.x / 65536.0, d.y / 65536.0);
  }
  // What the server tells of the rules: the fire missions left (cooperative
  // play) and the breath of a player under water.
  if (com_State.fireMissionsLeft != g_play.fireMissionsLeft) {
    g_play.fireMissionsLeft = com_State.fireMissionsLeft;
    Say("fire missions left %d", g_play.fireMissionsLeft);
  }
  if ((com_State.breath > 0) != g_play.underWater) {
    g_play.underWater = com_State.breath > 0;
    Say(g_play.underWater ? "under water" : "out of the water");
  }
  if (com_State.stepsSincePacket == 0) ++g_play.heard;
  if (g_play.heardSince == 0) g_play.heardSince = now;
  if (now - g_play.heardSince >= g_options.reportMs) {
    Say("heard the server %d times in %.1f seconds", g_play.heard, (now - g_play.heardSince) / 1000.0);
    g_play.heard = 0;
    g_play.heardSince = now;
  }
  if (g_play.random) Mutate();
}

bool Waiting() { return !SysMgr.quit && !g_play.serverGone && !TimeIsUp(); }

// Whether a join step gives up now; a step that does says why, unless the
// run was asked to end or the server went (which say so themselves).
bool GivesUp(uint32_t since, const char* why) {
  const bool tooLong = g_options.seconds == 0 && plat::ClockMs() - since > g_options.giveUpMs;
  if (Waiting() && !tooLong) return false;
  if (!SysMgr.quit && !g_play.serverGone) Say("%s %s", why, g_options.address.c_str());
  return true;
}

// The session search, the join as the join screen makes it, and the wait
// for the server's verdict. True when the player is in.
bool JoinGame() {
  if (!com_OpenTransport(1, nullptr, nullptr, g_options.address.c_str(), 0, settings_Values.mp_gameport)) {
    Say("cannot open the connection to %s", g_options.address.c_str());
    return false;
  }
  transport_ClearSessionList();
  uint32_t asked = 0;
  const uint32_t searchStart = plat::ClockMs();
  while (transport_State().sessionCount == 0) {
    if (GivesUp(searchStart, "no session found at")) return false;
    if (asked == 0 || plat::ClockMs() - asked >= 250) {
      asked = plat::ClockMs();
      transport_EnumSessions();
    }
    PumpAndNap();
  }
  // The join proper, as the Pre Menu makes it.
  if (SessionNode* node = transport_FindSessionByNumber(0))
    Say("found \"%s\", %d of %d players", node->name ? node->name : "", node->currentPlayers, node->maxPlayers);
  jm_SelectedSession = 0;
  if (!pre_Join()) {
    Say("join failed: %s", LastBox("given up").c_str());
    return false;
  }
  Say("joined as player %u", transport_State().localId);
  // The server's verdict.
  com_SendJoinRequest(0);
  const uint32_t requested = plat::ClockMs();
  int32_t verdict;
  while ((verdict = com_PollJoinVerdict()) == 0)
    if (GivesUp(requested, "no verdict from")) return false;
  Say("verdict %d", verdict);
  if (verdict != 1) {
    Say("%s", ErrorText("MP Errors", pre_VerdictKey(verdict)).c_str());
    return false;
  }
  return true;
}

int Join() {
  if (!StartProgram(g_options.home)) return 1;
  NetworkSetup(false);
  // The player plays as an operative of that name.
  profile_Reset(profile_List[0]);
  std::snprintf(profile_List[0].name, sizeof profile_List[0].name, "%s", g_options.name.c_str());
  // His kit holds what he fires: the service pistol's rounds of type 1 and
  // the assault rifle's (weapon 6); the host counts them off his kit.
  profile_List[0].loadout[0] = 3, profile_List[0].loadout[1] = 9;
  profile_SetCurrent(0);
  pre_Services.pumpMessages = PumpAndNap;
  g_previousServerGone = transport_State().serverGone;
  transport_SetServerGoneCallback(PrintServerGone);
  com_Services.pumpMessages = PumpAndNap;
  com_Services.addChatLine = PrintChat;
  com_Services.addSystemLine = PrintSystemLine;
  com_Services.playerNotice = PrintNotice;
  com_Services.storeFinalScores = PrintFinalScores;
  com_Services.addRound = PrintRound;
  com_Services.localPerson = OwnPerson;
  com_Services.playerControls = Controls;
  game_Services.localPlayerDcb = OwnPerson;
  game_Services.comRequestWorld = RequestWorldAndDigest;
  if (!JoinGame()) {
    transport_CloseSession();
    transport_Close();
    return EndProgram(g_play.serverGone || SysMgr.quit ? 0 : 1);
  }
  if (g_options.mutate) g_play.random.emplace(*g_options.mutate);
  g_afterStep = WatchPlay;
  RunGameLoop();
  return EndProgram(g_startFailed ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return SessionUsage();
  if (args[0] == "host" || args[0] == "join") {
    if (!ParseOptions(args, g_options)) return SessionUsage();
    SortMessageTable();
    return args[0] == "host" ? Host() : Join();
  }
  if (args[0] != "decode") return SessionUsage();
  bool session = false;
  size_t i = 1;
  if (i < args.size() && args[i] == "--session") session = true, ++i;
  if (i + 1 != args.size()) return SessionUsage();
  SortMessageTable();
  if (args[i] != "-") return DecodeLine(args[i], session) ? 0 : 1;
  bool ok = true;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    ok = DecodeLine(line, session) && ok;
  }
  return ok ? 0 : 1;
}
