// The session core under both of the shooter's session libraries: one host
// and its joined machines over datagrams (docs/ks2-sessions.md).
//
// A host answers discovery queries, admits joiners through a challenge that
// proves the password without sending it (HMAC-SHA256 keyed by the
// password), hands each joined machine a connection id that is also its
// player id, and keeps a table of players with their names and data. Each
// side sends keep-alives and gives up on a peer after a silence time-out:
// the host then reports the player left, a joined machine the server gone.
// Plain datagrams carry ordinary messages; a reliable ordered channel per
// connection carries the control records and the "guaranteed" sends.
//
// Nothing here starts a thread: Poll() reads what has arrived and runs the
// timers, on the caller's thread. PollOpenSessions() polls every open core,
// so a program's message pump keeps them all going.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/socket.h"
#include "platform/net/datagram_port.h"
#include "platform/net/descriptors.h"
#include "platform/net/wire.h"

namespace plat::net {

inline constexpr uint16_t kDefaultPort = 3568;

struct Timing {
  uint32_t keepAliveMs = 1000;  // a peer sent nothing for this long gets a keep-alive
  uint32_t timeoutMs = 10000;   // a peer silent this long is gone
  uint32_t resendMs = 200;      // unanswered join steps and reliable records go again
  uint32_t joinTimeoutMs = 8000;
  // A search asked again sooner sends no new query (its answers are still
  // on their way): callers that ask in a loop until a session answers
  // query the network a few times a second, not on every turn.
  uint32_t enumerateRepeatMs = 250;
};

// What the host tells the network about its session.
struct SessionInfo {
  Guid application{}, instance{};
  std::string name;
  bool passwordRequired = false;
  int currentPlayers = 0, maxPlayers = 0;
  int32_t user[4] = {};
};

struct CoreEvent {
  enum Kind { Data, PlayerJoined, PlayerLeft, ServerGone } kind = Data;
  uint32_t from = 0;  // the sending player; the player for the other kinds
  uint32_t to = 0;
  std::vector<uint8_t> bytes;
};

struct Player {
  uint32_t id = 0;
  std::string name;
  std::vector<uint8_t> data;
  bool server = false;
  bool local = false;
};

enum class JoinState { Idle, Connecting, Joined, WrongPassword, Full, Failed };
enum class SendResult { Sent, Busy, Failed };

class SessionCore {
 public:
  // `clock` gives milliseconds (tests pass their own); null uses plat::ClockMs.
  explicit SessionCore(std::function<uint32_t()> clock = nullptr);
  ~SessionCore();
  SessionCore(const SessionCore&) = delete;
  SessionCore& operator=(const SessionCore&) = delete;

  Timing timing;
  // Where discovery queries for "any host" go (0.0.0.0 asked for).
  uint32_t broadcastIp = kBroadcastIp;

  // The port the core speaks through (one at a time; a new one closes the
  // session). Without one nothing can be sent.
  void UsePort(std::unique_ptr<DatagramPort> port);
  DatagramPort* port() const { return port_.get(); }

  // Hosting: a new session with a fresh random instance id; a password of
  // at most 63 bytes, empty for none.
  bool Host(const SessionInfo& info, std::string_view password);
  bool hosting() const { return role_ == Role::Host; }
  const SessionInfo& session() const { return info_; }

  // Discovery: one query to `to` (ip 0: the broadcast address), none when
  // the same query went out less than timing.enumerateRepeatMs ago. Answers
  // of `application` reach `found` from later polls, checked and bounded.
  void Enumerate(SocketAddress to, const Guid& application);
  std::function<void(const SessionInfo&, SocketAddress host)> found;

  // Joining: starts the handshake with the host at `host`; joinState()
  // follows it (Connecting until the host answers or the join times out).
  void StartJoin(SocketAddress host, const Guid& application, const Guid& instance, std::string_view password);
  void CancelJoin();
  // A session library's join call, made again until it is no longer
  // Connecting: the first call (with `joining` false) starts the join with
  // the host at `host` (null: not found, Failed), every call polls.
  JoinState JoinStep(bool& joining, const SocketAddress* host, const SessionDescriptor& session);
  JoinState joinState() const { return join_; }
  bool joined() const { return role_ == Role::Client; }

  // Leaves the session (a Leave to every peer) and forgets it.
  void Close();

  // Players. On the host any number of local players; a joined machine has
  // one, whose id the host gave it. 0 on failure.
  uint32_t CreatePlayer(std::string_view name, std::span<const uint8_t> data, bool server);
  void DestroyPlayer(uint32_t id);
  const Player* FindPlayer(uint32_t id) const;
  bool SetPlayerName(uint32_t id, std::string_view name);
  uint32_t serverPlayer() const { return serverPlayer_; }
  int playerCount() const { return int(players_.size()); }
  std::optional<SocketAddress> PlayerAddress(uint32_t id) const;

  // Sends to a player (the host: 0 = every remote player; a joined machine
  // always sends to the host). Busy when the port or the reliable window is
  // full; Failed when there is nobody to send to.
  SendResult Send(uint32_t from, uint32_t to, std::span<const uint8_t> bytes, bool reliable);
  SendResult SendRaw(SocketAddress to, std::span<const uint8_t> bytes);
  // The host compresses its plain datagrams when that makes them smaller.
  bool compress = false;

  void Poll();
  bool NextEvent(CoreEvent& out);
  size_t pendingEvents() const { return events_.size(); }

  // One datagram as if it had arrived (the fuzz target's entry).
  void HandleDatagram(SocketAddress from, std::span<const uint8_t> bytes);

 private:
  enum class Role { None, Host, Client };
  struct Outgoing {
    uint32_t seq;
    uint32_t sentAt;
    std::vector<uint8_t> datagram;
  };
  struct Connection {
    uint32_t id = 0;
    SocketAddress address;
    uint32_t token = 0;
    uint32_t lastHeard = 0, lastSent = 0;
    uint32_t sendSeq = 0, receiveSeq = 0;
    std::deque<Outgoing> unacked;
    std::map<uint32_t, std::vector<uint8_t>> early;  // records ahead of receiveSeq
    bool hasPlayer = false;
  };

  void Reset();
  void SendJoinRequest();
  IoResult SendDatagram(SocketAddress to, const Datagram& d);
  IoResult SendBytes(SocketAddress to, std::span<const uint8_t> bytes);
  Connection* ConnectionFrom(SocketAddress from, uint32_t id);
  void HostDatagram(SocketAddress from, const Datagram& d);
  void ClientDatagram(SocketAddress from, const Datagram& d);
  void ConnectionDatagram(SocketAddress from, const Datagram& d);
  void AnswerQuery(SocketAddress from, const Datagram& d);
  void TakeAnswer(SocketAddress from, const Datagram& d);
  Digest ChallengeFor(SocketAddress from, uint32_t token) const;
  size_t Occupied() const;
  void AnswerJoin(SocketAddress from, const Datagram& d);
  void ReceiveReliable(Connection& c, const Datagram& d);
  void ApplyReliable(Connection& c, ReliableKind kind, uint32_t from, uint32_t to, std::span<const uint8_t> payload);
  void ReceiveData(Connection& c, const Datagram& d);
  void Acknowledge(Connection& c, uint32_t next);
  SendResult SendReliable(Connection& c, ReliableKind kind, uint32_t from, uint32_t to,
                          std::span<const uint8_t> payload);
  SendResult SendPlain(Connection& c, uint32_t from, uint32_t to, std::span<const uint8_t> payload);
  void RunTimers();
  void DropConnection(uint32_t id, bool tell);
  void PushEvent(CoreEvent e);
  bool EventsFull() const;
  void LoseServer();

  std::function<uint32_t()> clock_;
  std::unique_ptr<DatagramPort> port_;
  Role role_ = Role::None;
  SessionInfo info_;
  std::vector<uint8_t> password_;
  Digest secret_{};  // the host's key for stateless challenges
  std::map<uint32_t, Connection> connections_;  // by connection id
  std::map<uint32_t, Player> players_;
  uint32_t nextId_ = 1;
  uint32_t serverPlayer_ = 0;
  std::deque<CoreEvent> events_;
  size_t eventBytes_ = 0;
  Guid enumApp_{};
  bool enumerating_ = false;
  SocketAddress enumTo_{};  // where the last query went, and when
  uint32_t enumSent_ = 0;
  // The join in progress.
  JoinState join_ = JoinState::Idle;
  SocketAddress joinHost_;
  Guid joinApp_{}, joinInstance_{};
  uint32_t joinToken_ = 0, joinStarted_ = 0, joinLastSent_ = 0;
  std::optional<Datagram> joinProof_;
  std::vector<uint8_t> receiveBuffer_;
  std::vector<uint8_t> scratch_;
};

// A found session as the libraries hand it on, and a hosted one's record.
SessionDescriptor DescribeSession(const SessionInfo& s, int32_t passwordFlag);
SessionInfo HostedSession(const SessionDescriptor& d);

// Where a found session answered from, by its instance id. A network full
// of answers cannot grow the table (nor the program's session list) without
// bound: past 256 sessions new ones are not taken (false).
bool RememberHost(std::map<Guid, SocketAddress>& hosts, const Guid& instance, SocketAddress host);

// Polls every core that has a port.
void PollOpenSessions();

// A fresh random id (a session's instance id).
Guid RandomGuid();

}  // namespace plat::net
