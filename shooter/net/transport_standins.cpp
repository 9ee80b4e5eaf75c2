// Stand-in: sessions start and find nothing; hosting, joining and sending fail.
#include "shooter/net/transport_standins.h"

namespace ks2 {
namespace {

// Returned by the session class wherever a call would need another machine or would have to hand
// back a record.
constexpr int kFails = 1;

class StandinSessions final : public SessionLibrary {
 public:
  int Init() override { return 0; }
  int Close() override { return 0; }
  int InitTcpIp(std::string_view) override { return 0; }
  int CloseTcpIp() override { return 0; }
  // The callback is never run and the result is still 0, so a search ends as a success with no
  // sessions rather than as an error.
  int EnumSessions(const SessionDescriptor&, std::function<void(const SessionDescriptor&)>) override { return 0; }
  int StopEnumSessions() override { return 0; }
  int JoinSession(const SessionDescriptor&) override { return kFails; }
  int HostSession(const SessionDescriptor&) override { return kFails; }
  int CloseSession() override { return 0; }
  int CancelJoin() override { return 0; }
  int CreatePlayer(uint32_t&, const PlayerDescriptor&, bool) override { return kFails; }
  int DestroyPlayer(uint32_t) override { return 0; }
  // Neither the size nor the sender is written, so a caller must look at the result before reading
  // them.
  int GetMessage(std::span<uint8_t>, size_t&, uint32_t&) override { return kFails; }
  int SendToServer(std::span<const uint8_t>) override { return kFails; }
  int SendToClient(std::span<const uint8_t>, uint32_t) override { return kFails; }
  int GetPlayerName(uint32_t, PlayerDescriptor&) override { return kFails; }
  int GetServerId(uint32_t&) override { return kFails; }
  int SetPorts(int, int) override { return 0; }
  int SetDynamicPortUsage(int) override { return 0; }
  // The port is written even though the call fails, so a caller that ignores the result reads 0
  // and not an unset variable.
  int GetRecvPort(int& port) override {
    port = 0;
    return kFails;
  }
  int EnableServerCompression(int) override { return 0; }
  int GetPlayerIPAddress(uint32_t, uint32_t& address) override {
    address = 0;
    return kFails;
  }
  int SendPacket(uint32_t, int, std::span<const uint8_t>) override { return kFails; }
};

// Answers in result words instead of plain numbers. Creating, closing and stopping succeed, so
// start and shutdown paths run through, while opening a connection or session is refused.
class StandinLan final : public LanSessionLibrary {
 public:
  uint32_t Create() override { return kDpOk; }
  void Release() override {}
  uint32_t InitializeConnection(LanConnection, std::string_view, const SerialSettings&) override {
    return kDpErrUnavailable;
  }
  uint32_t Recreate() override { return kDpOk; }
  // Unlike the search of the class above, this one reports an error, and the callback is not run
  // here either.
  uint32_t EnumSessions(const SessionGuid&, std::function<void(const SessionDescriptor&)>) override {
    return kDpErrGeneric;
  }
  uint32_t StopEnumSessions() override { return kDpOk; }
  uint32_t Open(const SessionDescriptor&, bool) override { return kDpErrGeneric; }
  uint32_t CloseSession() override { return kDpOk; }
  uint32_t CreatePlayer(uint32_t&, std::string_view, std::span<const uint8_t>, bool) override {
    return kDpErrGeneric;
  }
  uint32_t DestroyPlayer(uint32_t) override { return kDpOk; }
  // Success with a count of 0 reads as an empty queue, so a caller that asks for the count first
  // has no reason to go on to Receive.
  uint32_t GetMessageCount(uint32_t, uint32_t& count) override {
    count = 0;
    return kDpOk;
  }
  uint32_t Receive(uint32_t&, uint32_t, std::span<uint8_t>, size_t&) override { return kDpErrGeneric; }
  uint32_t Send(uint32_t, uint32_t, bool, std::span<const uint8_t>) override { return kDpErrGeneric; }
  uint32_t GetPlayerData(uint32_t, std::vector<uint8_t>&) override { return kDpErrGeneric; }
  uint32_t GetPlayerName(uint32_t, std::string&) override { return kDpErrGeneric; }
  uint32_t SetPlayerName(uint32_t, std::string_view) override { return kDpErrGeneric; }
};

}  // namespace

// The object is built on the first call and lives until the program ends, so the reference may be
// kept. It holds no data, so callers share nothing through it.
SessionLibrary& StandinSessionLibrary() {
  static StandinSessions library;
  return library;
}

LanSessionLibrary& StandinLanSessionLibrary() {
  static StandinLan library;
  return library;
}

}  // namespace ks2
