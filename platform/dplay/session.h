// The wargame's two-player session service: one host and at most one
// client, over a Network (the machine's sockets or the in-process loopback).
// Polled from the window thread; nothing here blocks except Join, which waits
// for the host's answer. Wire layouts: docs/hf4-sessions.md.
//
// A host creates a session (it listens for its client and answers
// enumeration queries); a client enumerates sessions of its application by a
// broadcast on the local network and a direct query to the typed host, then
// joins one by its instance id. Players are created on each side; the host's
// server player has id 1. Messages between players are reliable, ordered and
// keep their boundaries. Receive hands out, in arrival order, messages and
// the events "player created", "player destroyed" and "session lost". A
// peer that sends nothing, heartbeats included, for the keep-alive time
// counts as gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dplay/network.h"
#include "platform/dplay/wire.h"

namespace plat::dplay {

enum class Result {
  Ok,
  Pending,             // a send is queued and will go out on later polls
  NoMessage,           // Receive: nothing waits
  BufferTooSmall,      // Receive: the next message is longer than the buffer (it stays queued)
  PeerGone,            // the player or the session is gone
  AlreadyInitialized,  // InitializeConnection twice on one service
  StillConnecting,     // enumeration: replies may still come
  NotFound,            // no such session or player
  Refused,             // the host refused the join
  Failed,
};
const char* ResultText(Result result);

// Session flags (as the wargame's description uses them).
inline constexpr uint32_t kSessionJoinDisabled = 0x20;
inline constexpr uint32_t kSessionKeepAlive = 0x40;
inline constexpr uint32_t kSessionClientServer = 0x1000;
inline constexpr uint32_t kSessionProtocol = 0x2000;
inline constexpr uint32_t kPlayerServer = 0x100;
inline constexpr uint32_t kServerPlayerId = 1;
// A host closes a connection that has not sent a whole Hello this long after
// it was accepted, so a silent or dawdling connection cannot keep the one
// client place taken; a joined client is held by the keep-alive alone.
inline constexpr uint32_t kHelloWaitMs = 5000;

struct SessionDesc {
  uint32_t flags = 0;
  Guid application{};
  Guid instance{};  // set by Create; read from enumeration
  uint32_t maxPlayers = 2;
  uint32_t currentPlayers = 0;
  std::string name;  // at most 255 bytes travel
  int32_t user1 = 0, user2 = 0;
};

struct SessionConfig {
  uint16_t port = 0;                 // the host's stream and enumeration port (0 on a
                                     // host: one the system picks, see listeningPort)
  uint32_t broadcastIp = 0xFFFFFFFF; // where enumeration queries are broadcast
  uint32_t keepAliveMs = 15000;      // silence after which a peer is gone
  uint32_t enumWindowMs = 300;       // how long replies to one query are awaited
};

enum class EventKind { Message, PlayerCreated, PlayerDestroyed, SessionLost };

struct Incoming {
  EventKind kind = EventKind::Message;
  uint32_t from = 0, to = 0;  // Message
  size_t size = 0;            // Message: its length (also on BufferTooSmall)
  uint32_t playerId = 0;      // PlayerCreated, PlayerDestroyed
  std::string playerName;     // PlayerCreated
};

class Session {
 public:
  // `network` must outlive the session.
  Session(Network& network, SessionConfig config);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The typed host address (host name or dotted IPv4, may be empty: the
  // local network only). AlreadyInitialized on a second call.
  Result InitializeConnection(std::string_view hostAddress);
  bool initialized() const { return initialized_; }

  // Sessions of `application` found so far: Ok with the list when the
  // replies to the last query are in; StillConnecting while they may come
  // (a new query goes out when none is waiting). Sessions closed to joiners
  // do not answer.
  Result EnumSessions(const Guid& application, std::vector<SessionDesc>& found);
  // Host: listens on the configured port; `desc` gets a new instance id.
  Result Create(SessionDesc& desc);
  // Client: joins a session of the last enumeration.
  Result Join(const Guid& instance);
  // Host: the description enumeration reports from now on.
  Result SetSessionDesc(const SessionDesc& desc);

  // Host: a server player (kPlayerServer) gets id 1. Client: the id the host
  // gave this connection.
  Result CreatePlayer(std::string_view name, uint32_t flags, uint32_t& id);
  Result GetPlayerName(uint32_t id, std::string& name) const;
  // This machine's first two IPv4 addresses as text.
  std::vector<std::string> LocalAddresses() const;

  Result Send(uint32_t from, uint32_t to, std::span<const uint8_t> data);
  Result Receive(Incoming& incoming, std::span<uint8_t> buffer);
  // Forgets the next queued message or event (one the program refuses).
  void DiscardNext();
  // Host: ends the client's connection (the program refused what it sent);
  // what it sent and is not read yet is forgotten, and no event follows.
  Result DropPlayer(uint32_t id);
  // Accepts, reads, writes, answers queries and checks keep-alive.
  void Pump();
  Result Close();

  bool isHost() const { return role_ == Role::Host; }
  bool isOpen() const { return role_ != Role::None; }
  uint16_t listeningPort() const { return listenPort_; }

 private:
  struct Conn;
  struct Found {
    SessionDesc desc;
    SocketAddress address;
  };
  struct Queued {
    Incoming incoming;
    std::vector<uint8_t> body;
  };
  enum class Role { None, Host, Client };

  void PumpConn(Conn& conn);
  void HandleHostFrame(Conn& conn, const Frame& frame);
  void HandleClientFrame(Conn& conn, const Frame& frame);
  void Flush(Conn& conn);
  void DropConn(bool report);
  void AnswerQueries();
  void ReadAdverts(const Guid& application);
  void QueueEvent(EventKind kind, uint32_t id, std::string name = {});
  void Broadcast(const std::vector<uint8_t>& frame);

  Network& net_;
  SessionConfig config_;
  bool initialized_ = false;
  std::string hostAddress_;
  Role role_ = Role::None;
  SessionDesc desc_;
  std::unique_ptr<Listener> listener_;
  std::unique_ptr<Datagrams> datagrams_;
  uint16_t listenPort_ = 0;
  std::unique_ptr<Conn> conn_;  // the host's client, or the client's host
  std::vector<PlayerInfo> players_;
  uint32_t nextPlayerId_ = 2;
  uint32_t ownJoinId_ = 0;  // client: the id the host assigned
  bool lost_ = false;
  std::deque<Queued> incoming_;
  size_t incomingBytes_ = 0;
  // Enumeration.
  std::unique_ptr<Datagrams> enumSocket_;
  std::vector<Found> found_;
  std::vector<Found> gathering_;
  bool queryWaiting_ = false;
  uint32_t querySentMs_ = 0;
};

}  // namespace plat::dplay
