// tools/ks2net prints packets as the catalogue reads them, bare or inside
// the session core's datagrams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/net/framing.h"
#include "shooter/net/messages.h"

// The file's own namespace: its helpers share names with its neighbours'
// in the unity build.
namespace ks2net_tool_checks {
namespace {

using namespace ks2;
using Bytes = std::vector<uint8_t>;

// The build directory comes in as a compile-time string, so the tests run the tool from that build
// tree and not one found on the path.
const std::string kTool = std::string(HFKS_BINARY_DIR) + "/tools/ks2net";

std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  // The high half of the byte comes first: 0x4b gives digits[4] and digits[11], so "4b".
  for (uint8_t b : bytes) s += {digits[b >> 4], digits[b & 15]};
  return s;
}

// Queues two messages on a fresh link and packs both into one packet. The queue order gives them
// sequence numbers 1 and 2, which the expected print relies on, as it does on the sizes of the
// encoded messages; changing a name or text here changes those sizes.
Bytes GamePacket() {
  auto link = std::make_unique<PeerLink>();
  auto packet = std::make_unique<PacketBuffer>();
  ResetPeerLink(*link, kClientRecentSequences);
  MsgPlayerInfo info;
  info.name = info.name2 = "Ann";
  info.checks[7] = 77;
  const Bytes infoBytes = EncodeMessage(info);
  const Bytes chat = EncodeMessage(MsgChat{1, "Ann: go"});
  QueueMessage(link->queue, com_MessageTable, 11, infoBytes.data(), int(infoBytes.size()));
  QueueMessage(link->queue, com_MessageTable, 18, chat.data(), int(chat.size()));
  FillPacket(*link, *packet, com_MessageTable, "test");
  return Bytes(packet->bytes, packet->bytes + packet->length);
}

// A session Data datagram around `payload`, compressed when asked.
Bytes SessionData(const Bytes& payload, bool compressed) {
  // The header takes 17 bytes, with the compression flag as the last one. The 16-bit 0x324b goes
  // out low byte first, giving the same "4b32" that opens the hand-written KeepAlive below.
  plat::ByteWriter w;
  w.u16(0x324b), w.u8(1), w.u8(7), w.u32(5), w.u32(5), w.u32(1), w.u8(compressed ? 1 : 0);
  if (!compressed) {
    w.Bytes(payload);
    return w.Take();
  }
  // compressBound gives the worst case for the buffer; compress2 then lowers `size` to the bytes
  // really written, and only those join the datagram.
  Bytes packed(compressBound(uLong(payload.size())));
  uLongf size = packed.size();
  EXPECT_EQ(compress2(packed.data(), &size, payload.data(), uLong(payload.size()), 9), Z_OK);
  w.Bytes(packed.data(), size);
  return w.Take();
}

// Every line of the packet's print, `times` times.
void ExpectGamePacket(const std::string& out, int times = 1) {
  // Id 11 has a meaning in each direction, so the print is expected to show both readings of the
  // same message.
  for (const std::string line : {"packet 1 ack 0 (203 bytes)\n", "  id 11 seq 1 (178 bytes)\n",
                           "    to the server: player information\n", "      name \"Ann\"\n",
                           "      checks 0 0 0 0 0 0 0 77\n", "    to the client: start information\n",
                           "  id 18 seq 2 (11 bytes) chat\n", "    channel 1\n", "    text \"Ann: go\"\n"})
  {
    int seen = 0;
    // Counting matches, instead of looking for one, also catches a line printed too often.
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++seen;
    EXPECT_EQ(seen, times) << line << out;
  }
}

TEST(Ks2NetTool, DecodesAPacketAndSessionDatagramsLineByLine) {
  const Bytes packet = GamePacket();
  const auto bare = plat::testing::RunCommand(kTool + " decode " + Hex(packet));
  ASSERT_TRUE(bare);
  ExpectGamePacket(*bare);

  plat::testing::TempFolder dir;
  const std::string lines = dir / "capture.txt";
  // The stream is a temporary, so the file is flushed and closed when this statement ends, before
  // the tool reads it.
  std::ofstream(lines) << Hex(SessionData(packet, false)) << "\n"
                       << Hex(SessionData(packet, true)) << "\n"
                       << "4b32010a05000000\n";  // a KeepAlive
  const auto session = plat::testing::RunCommand(kTool + " decode --session - < " + lines);
  ASSERT_TRUE(session);
  ExpectGamePacket(*session, 2);
  EXPECT_NE(session->find("session datagram of type 10"), std::string::npos) << *session;

  Bytes cut = packet;
  // 30 bytes end inside the first message, which alone takes 178. The tool must still succeed and
  // print where it stopped, while the non-hex "12x4" makes the command fail.
  cut.resize(30);
  const auto stopped = plat::testing::RunCommand(kTool + " decode " + Hex(cut));
  ASSERT_TRUE(stopped);
  EXPECT_NE(stopped->find("does not fit the rest of the packet"), std::string::npos) << *stopped;
  EXPECT_FALSE(plat::testing::RunCommand(kTool + " decode 12x4 2>/dev/null"));
}

}  // namespace
}  // namespace ks2net_tool_checks
