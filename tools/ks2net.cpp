// Prints the shooter's game packets by the message catalogue.
//
//   ks2net decode [--session] HEX|-
//
// HEX is one packet; "-" reads one packet per line from standard input, so a
// capture can be checked against what the wire carried:
//   tshark -r game.pcap -T fields -e udp.payload | ks2net decode --session -
// With --session each line is a session datagram (docs/ks2-sessions.md):
// its header is skipped first (a compressed Data payload is unpacked) and
// datagrams that carry no game packet are named and passed over.
#include <zlib.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "shooter/net/framing.h"
#include "shooter/net/messages.h"
#include "shooter/net/transport.h"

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

int Usage() {
  std::fprintf(stderr, "usage: ks2net decode [--session] HEX|-\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != "decode") return Usage();
  bool session = false;
  size_t i = 1;
  if (i < args.size() && args[i] == "--session") session = true, ++i;
  if (i + 1 != args.size()) return Usage();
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
