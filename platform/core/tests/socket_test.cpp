/*
 * Checks the IPv4 text conversions and the non-blocking UDP socket over the machine's real
 * loopback. Sockets bind to port 0 and ask for the port they were given, so the tests need no
 * fixed free port.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/socket.h"

namespace {

using plat::IoResult;
using plat::SocketAddress;

TEST(Ipv4Text, ParsesOnlyFourDottedParts) {
  EXPECT_EQ(plat::ParseIpv4("127.0.0.1"), 0x7F000001u);
  EXPECT_EQ(plat::ParseIpv4("255.255.255.255"), 0xFFFFFFFFu);
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.0.0.1", "1..2.3", " 1.2.3.4", "1.2.3.4x",
                          "0001.2.3.4", "a.b.c.d"})
    EXPECT_FALSE(plat::ParseIpv4(bad)) << bad;
  // The first part of the address is the highest byte: C0, A8, 00, 01 read as 192, 168, 0, 1.
  EXPECT_EQ(plat::FormatIpv4(0xC0A80001), "192.168.0.1");
}

TEST(UdpSocket, DatagramsTravelOverLoopbackWithoutBlocking) {
  plat::UdpSocket a, b;
  ASSERT_TRUE(a.Open({plat::kLoopbackIp, 0}));
  ASSERT_TRUE(b.Open({plat::kLoopbackIp, 0}, true));
  const SocketAddress at = a.LocalAddress();
  ASSERT_EQ(at.ip, plat::kLoopbackIp);
  ASSERT_NE(at.port, 0);

  std::vector<uint8_t> buffer(64);
  // Starts at a wrong value to show that a call that receives nothing still sets the size to 0.
  size_t size = 99;
  SocketAddress from;
  EXPECT_EQ(a.ReceiveFrom(buffer, size, from), IoResult::WouldBlock);  // nothing waits
  EXPECT_EQ(size, 0u);

  const std::vector<uint8_t> sent{1, 2, 3, 0, 255};
  ASSERT_EQ(b.SendTo(at, sent), IoResult::Done);
  IoResult r;
  // A sent datagram may not be readable at once, so this polls, but a bounded number of times: a
  // lost one fails the check below instead of hanging the test.
  for (int i = 0; i < 100000 && (r = a.ReceiveFrom(buffer, size, from)) == IoResult::WouldBlock; ++i) {}
  ASSERT_EQ(r, IoResult::Done);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), sent);
  EXPECT_EQ(from, b.LocalAddress());

  // A datagram longer than the buffer is dropped whole, never cut short.
  ASSERT_EQ(b.SendTo(at, std::vector<uint8_t>(100, 7)), IoResult::Done);
  std::vector<uint8_t> small(10);
  for (int i = 0; i < 100000 && (r = a.ReceiveFrom(small, size, from)) == IoResult::WouldBlock; ++i) {}
  EXPECT_EQ(r, IoResult::Failed);
  EXPECT_EQ(size, 0u);
}

TEST(UdpSocket, RefusesUseWhenClosedAndBindingAPortTwice) {
  plat::UdpSocket a, b;
  std::vector<uint8_t> buffer(8);
  size_t size;
  SocketAddress from;
  EXPECT_EQ(a.SendTo({plat::kLoopbackIp, 9}, buffer), IoResult::Failed);
  EXPECT_EQ(a.ReceiveFrom(buffer, size, from), IoResult::Failed);
  ASSERT_TRUE(a.Open({plat::kLoopbackIp, 0}));
  EXPECT_FALSE(b.Open(a.LocalAddress()));
  plat::UdpSocket moved = std::move(a);
  EXPECT_FALSE(a.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
}

}  // namespace
