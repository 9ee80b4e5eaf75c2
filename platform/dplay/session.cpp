/*
 * Runs both ends of a two-party session as a state machine that moves only when the program calls
 * in. Pump accepts and answers queries on a host, then PumpConn reads bytes, cuts them into frames
 * and hands each to the handler for the current role, which updates players_ and appends to
 * incoming_ for Receive. Outgoing frames are queued on the connection and written by Flush as far
 * as the stream takes them. Code that finds a fault while pumping only sets the connection's
 * broken flag; the caller destroys the connection afterwards, so references to it stay valid
 * during the pump. A client must enumerate before it joins, because Join looks up the address in
 * found_.
 */
#include "platform/dplay/session.h"

#include <algorithm>
#include <random>

#include "platform/core/clock.h"

namespace plat::dplay {
namespace {

// Incoming bytes held for the program before reading pauses (the program
// reads them on its next polls).
constexpr size_t kIncomingLimit = 1u << 20;
// Bytes waiting to go out before a connection counts as broken.
constexpr size_t kOutgoingLimit = 8u << 20;
// Steps a join waits for the host's answer (each one Network::Idle).
constexpr int kJoinSteps = 2500;

// Draws each byte from the system's random source. The id tells one run of a session from the
// next: a client joining from an old enumeration sends the old id and HandleHostFrame refuses it
// with NoSuchSession.
Guid NewGuid() {
  std::random_device rd;
  Guid g;
  for (auto& b : g) b = uint8_t(rd());
  return g;
}

}  // namespace

// Returns string literals, so the caller has nothing to free. The switch has no default, which
// lets a compiler warn when a new Result lacks a text; a value outside the enum gives "?".
const char* ResultText(Result r) {
  switch (r) {
    case Result::Ok: return "ok";
    case Result::Pending: return "pending";
    case Result::NoMessage: return "no message";
    case Result::BufferTooSmall: return "buffer too small";
    case Result::PeerGone: return "peer gone";
    case Result::AlreadyInitialized: return "already initialised";
    case Result::StillConnecting: return "still connecting";
    case Result::NotFound: return "not found";
    case Result::Refused: return "refused";
    case Result::Failed: return "failed";
  }
  return "?";
}

// State of one link, used by both roles. An accepted connection starts out connected, while a
// joining one waits for FinishConnect. Once broken is set nothing more is read or written, and the
// flag is not cleared; the object is replaced instead.
struct Session::Conn {
  std::unique_ptr<Stream> stream;
  FrameAssembler in;
  // Encoded frames back to back. Bytes before outPos have already gone to the stream, so the
  // backlog is out.size() - outPos.
  std::vector<uint8_t> out;
  size_t outPos = 0;
  bool connected = false;
  bool greeted = false;         // host: Hello taken; client: Welcome taken
  bool refused = false;         // client: the host said no
  bool playerCreated = false;   // host: the client announced its player
  uint32_t playerId = 0;        // host: the id given to this client
  bool broken = false;
  uint32_t lastHeardMs = 0;
  uint32_t lastSentMs = 0;
  uint32_t acceptedMs = 0;      // host: when the connection was taken

  void Queue(const std::vector<uint8_t>& frame) { out.insert(out.end(), frame.begin(), frame.end()); }
};

Session::Session(Network& network, SessionConfig config) : net_(network), config_(config) {}
// Close sends a Bye if the link is up. The destructor is defined here because the header only
// declares Conn, and destroying conn_ needs the full type.
Session::~Session() { Close(); }

// Only records the text and opens the way for EnumSessions, Create and Join, which fail before it.
// The name is resolved anew at each query, so an unknown host does not show up here. Close leaves
// this state alone, so one call serves several sessions in a row.
Result Session::InitializeConnection(std::string_view hostAddress) {
  if (initialized_) return Result::AlreadyInitialized;
  initialized_ = true;
  hostAddress_ = std::string(hostAddress);
  return Result::Ok;
}

// Events share the queue with messages, which keeps them in arrival order. Their body is empty, so
// they add nothing to incomingBytes_.
void Session::QueueEvent(EventKind kind, uint32_t id, std::string name) {
  Queued q;
  q.incoming.kind = kind;
  q.incoming.playerId = id;
  q.incoming.playerName = std::move(name);
  incoming_.push_back(std::move(q));
}

// A client that is not greeted yet is skipped without loss: the Welcome it gets later carries the
// whole of players_ as it stands then.
void Session::Broadcast(const std::vector<uint8_t>& frame) {
  if (conn_ && conn_->greeted && !conn_->broken) conn_->Queue(frame);
}

// ---- enumeration ----

void Session::ReadAdverts(const Guid& application) {
  if (!enumSocket_) return;
  std::vector<uint8_t> buffer(1024);
  size_t size = 0;
  SocketAddress from;
  // The bound also counts failed and unwanted datagrams, so a socket that keeps reporting errors
  // cannot hold the caller in this loop.
  for (int k = 0; k < 256; ++k) {
    const IoResult r = enumSocket_->ReceiveFrom(buffer, size, from);
    if (r == IoResult::WouldBlock) break;
    if (r != IoResult::Done) continue;  // an over-long datagram is dropped whole
    const auto d = DecodeDatagram({buffer.data(), size});
    if (!d || d->query || d->application != application) continue;
    const SessionAdvert& a = d->advert;
    if (a.flags & kSessionJoinDisabled) continue;
    Found f;
    f.desc.flags = a.flags;
    f.desc.application = a.application;
    f.desc.instance = a.instance;
    f.desc.maxPlayers = a.maxPlayers;
    f.desc.currentPlayers = a.currentPlayers;
    f.desc.name = a.name;
    f.desc.user1 = a.user1;
    f.desc.user2 = a.user2;
    // The IP comes from the datagram's sender and the port from the advert, since the host alone
    // knows which port its listener got.
    f.address = {from.ip, a.port};
    auto same = [&](const Found& e) { return e.desc.instance == a.instance; };
    auto it = std::find_if(gathering_.begin(), gathering_.end(), same);
    // A host reached by both the broadcast and the direct query answers twice; the later answer
    // replaces the earlier, so each instance is listed once. At 64 entries new sessions are
    // ignored, but known ones are still refreshed.
    if (it != gathering_.end()) *it = std::move(f);
    else if (gathering_.size() < 64) gathering_.push_back(std::move(f));
  }
}

// Works over several polls. The first call sends a query and returns StillConnecting; calls within
// enumWindowMs (300 by default) only collect replies; the first call after that returns the list,
// and the next one starts a new query. The output list is touched only on Ok.
Result Session::EnumSessions(const Guid& application, std::vector<SessionDesc>& found) {
  if (!initialized_ || role_ != Role::None) return Result::Failed;
  if (!enumSocket_) {
    enumSocket_ = net_.OpenDatagrams(0, true);
    if (!enumSocket_) return Result::Failed;
  }
  // Drains the socket on every call, before the window is checked, so replies that came in since
  // the last poll still count. Replies arriving between two queries are read here too and then
  // thrown away by the clear below.
  ReadAdverts(application);
  const uint32_t now = ClockMs();
  if (queryWaiting_) {
    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps: sent
    // at 0xFFFFFFF0 and now 0x10 gives 32 ms.
    if (now - querySentMs_ < config_.enumWindowMs) return Result::StillConnecting;
    queryWaiting_ = false;
    // Join searches found_, not gathering_, so the last complete list stays joinable while a newer
    // query is still collecting.
    found_ = std::move(gathering_);
    gathering_.clear();
    found.clear();
    for (const Found& f : found_) found.push_back(f.desc);
    return Result::Ok;
  }
  const auto query = EncodeQuery(application);
  enumSocket_->SendTo({config_.broadcastIp, config_.port}, query);
  if (!hostAddress_.empty())
    if (const auto ip = net_.Resolve(hostAddress_)) enumSocket_->SendTo({*ip, config_.port}, query);
  queryWaiting_ = true;
  querySentMs_ = now;
  gathering_.clear();
  return Result::StillConnecting;
}

// Answers at most 64 datagrams per pump and leaves the rest for the next one, so a burst of
// queries cannot hold up the connection. Queries for another application get no reply.
void Session::AnswerQueries() {
  if (!datagrams_) return;
  std::vector<uint8_t> buffer(512);
  size_t size = 0;
  SocketAddress from;
  for (int k = 0; k < 64; ++k) {
    const IoResult r = datagrams_->ReceiveFrom(buffer, size, from);
    if (r == IoResult::WouldBlock) break;
    if (r != IoResult::Done) continue;
    const auto d = DecodeDatagram({buffer.data(), size});
    if (!d || !d->query || d->application != desc_.application) continue;
    if (desc_.flags & kSessionJoinDisabled) continue;
    SessionAdvert a;
    a.application = desc_.application;
    a.instance = desc_.instance;
    a.flags = desc_.flags;
    a.maxPlayers = desc_.maxPlayers;
    // Counted from players_ at the moment of the reply; the currentPlayers value in the stored
    // description is not used.
    a.currentPlayers = uint32_t(players_.size());
    a.user1 = desc_.user1;
    a.user2 = desc_.user2;
    a.port = listenPort_;
    a.name = desc_.name;
    datagrams_->SendTo(from, EncodeAdvert(a));
  }
}

// ---- creating and joining ----

Result Session::Create(SessionDesc& desc) {
  if (!initialized_ || role_ != Role::None) return Result::Failed;
  listener_ = net_.Listen(config_.port);
  if (!listener_) return Result::Failed;
  listenPort_ = listener_->Port();
  // The listener has to come first: with a configured port of 0 only it knows the number chosen,
  // and the datagram socket must use the same one. If that fails the listener is released, so a
  // later Create starts clean.
  datagrams_ = net_.OpenDatagrams(listenPort_, false);
  if (!datagrams_) {
    listener_.reset();
    listenPort_ = 0;
    return Result::Failed;
  }
  desc.instance = NewGuid();
  // 0 means the default of 2 and larger values are cut to 2, because there is a single connection:
  // 0 gives 2, 1 stays 1, 8 gives 2. The caller's description is changed as well.
  desc.maxPlayers = std::min<uint32_t>(desc.maxPlayers ? desc.maxPlayers : 2, 2);
  desc_ = desc;
  role_ = Role::Host;
  players_.clear();
  // Id 1 is kept for the server player. Other host players and arriving clients draw from the same
  // counter, so if the host creates one ordinary player it gets 2 and the first client 3.
  nextPlayerId_ = 2;
  lost_ = false;
  enumSocket_.reset();
  return Result::Ok;
}

// Sends Hello and pumps until the host answers, the link breaks or the steps run out. The role is
// set before the loop because PumpConn picks the frame handler by it; every failure after that
// puts it back to None, so the caller may try again.
Result Session::Join(const Guid& instance) {
  if (!initialized_ || role_ != Role::None) return Result::Failed;
  auto it = std::find_if(found_.begin(), found_.end(), [&](const Found& f) { return f.desc.instance == instance; });
  if (it == found_.end()) return Result::NotFound;
  auto stream = net_.Connect(it->address);
  if (!stream) return Result::Failed;
  conn_ = std::make_unique<Conn>();
  conn_->stream = std::move(stream);
  conn_->lastHeardMs = conn_->lastSentMs = ClockMs();
  // Queued before the connection is up; Flush does nothing until FinishConnect reports Done, after
  // which Hello is the first frame out, as the host requires.
  conn_->Queue(EncodeHello(it->desc.application, instance));
  desc_ = it->desc;
  role_ = Role::Client;
  players_.clear();
  lost_ = false;
  incoming_.clear();
  incomingBytes_ = 0;
  for (int step = 0; step < kJoinSteps; ++step) {
    PumpConn(*conn_);
    // Tested before broken: if the host's Welcome and the end of the link arrive in one pump, the
    // join succeeds and the next Pump reports SessionLost.
    if (conn_->greeted) return Result::Ok;
    if (conn_->broken) break;
    net_.Idle();
  }
  // Only a Refuse frame gives Refused. A timeout, a failed connect or an unexpected first frame
  // gives Failed.
  const Result r = conn_->refused ? Result::Refused : Result::Failed;
  conn_.reset();
  role_ = Role::None;
  return r;
}

Result Session::SetSessionDesc(const SessionDesc& desc) {
  if (role_ != Role::Host) return Result::Failed;
  // The instance id survives whatever the caller passes in. Clients that have already enumerated
  // send it in their Hello, and a changed id would turn them away.
  const Guid instance = desc_.instance;
  desc_ = desc;
  desc_.instance = instance;
  desc_.maxPlayers = std::min<uint32_t>(desc.maxPlayers ? desc.maxPlayers : 2, 2);
  return Result::Ok;
}

// ---- players ----

Result Session::CreatePlayer(std::string_view name, uint32_t flags, uint32_t& id) {
  PlayerInfo p;
  p.name = std::string(name.substr(0, kMaxName));
  // The name is cut to kMaxName bytes and then at its first NUL, so text from a fixed-size buffer
  // loses its tail: "Ann", NUL, "xyz" becomes "Ann".
  p.name.erase(std::find(p.name.begin(), p.name.end(), '\0'), p.name.end());
  p.flags = flags;
  if (role_ == Role::Host) {
    if (flags & kPlayerServer) {
      if (std::any_of(players_.begin(), players_.end(), [](const PlayerInfo& q) { return q.id == kServerPlayerId; }))
        return Result::Failed;
      p.id = kServerPlayerId;
    } else {
      p.id = nextPlayerId_++;
    }
    players_.push_back(p);
    Broadcast(EncodePlayer(p));
  } else if (role_ == Role::Client) {
    if (!conn_ || conn_->broken || lost_) return Result::PeerGone;
    if (flags & kPlayerServer) return Result::Failed;
    // A client has just one id, the one from the Welcome, so it can create just one player; a
    // second attempt fails here. The host would break the link on a second Player frame anyway.
    if (std::any_of(players_.begin(), players_.end(), [&](const PlayerInfo& q) { return q.id == ownJoinId_; }))
      return Result::Failed;
    p.id = ownJoinId_;
    players_.push_back(p);
    conn_->Queue(EncodePlayer(p));
    Flush(*conn_);
  } else {
    return Result::Failed;
  }
  id = p.id;
  return Result::Ok;
}

Result Session::GetPlayerName(uint32_t id, std::string& name) const {
  for (const PlayerInfo& p : players_)
    if (p.id == id) {
      name = p.name;
      return Result::Ok;
    }
  return Result::NotFound;
}

std::vector<std::string> Session::LocalAddresses() const {
  std::vector<std::string> out;
  for (uint32_t ip : net_.LocalAddresses()) {
    if (out.size() == 2) break;
    out.push_back(FormatIpv4(ip));
  }
  return out;
}

// ---- moving messages ----

Result Session::Send(uint32_t from, uint32_t to, std::span<const uint8_t> data) {
  if (role_ == Role::None) return Result::Failed;
  if (data.size() > kMaxMessage) return Result::Failed;
  if (!conn_ || conn_->broken || lost_ || !conn_->greeted) return Result::PeerGone;
  const bool ownSender =
      std::any_of(players_.begin(), players_.end(), [&](const PlayerInfo& p) { return p.id == from; });
  if (!ownSender) return Result::NotFound;
  if (role_ == Role::Host) {
    // A client that is welcomed but has not announced its player cannot be addressed yet, even
    // though its id is already assigned.
    if (!conn_->playerCreated || to != conn_->playerId) return Result::PeerGone;
  } else {
    if (from != ownJoinId_) return Result::NotFound;
    if (!std::any_of(players_.begin(), players_.end(), [&](const PlayerInfo& p) { return p.id == to; }))
      return Result::PeerGone;
  }
  // The backlog is measured before the new message is added, so it may pass 8 MiB by one message;
  // the send after that drops the link. DropConn destroys conn_, hence the immediate return.
  if (conn_->out.size() - conn_->outPos > kOutgoingLimit) {
    DropConn(true);
    return Result::PeerGone;
  }
  AppendData(conn_->out, from, to, data);
  Flush(*conn_);
  // A write failure found here leaves the broken connection in place; the next Pump removes it and
  // queues the event.
  if (conn_->broken) return Result::PeerGone;
  return conn_->outPos < conn_->out.size() ? Result::Pending : Result::Ok;
}

// Pumps first, then hands out the front of the queue. Messages that arrived before a link broke
// are still delivered, ahead of the event that reports the loss.
Result Session::Receive(Incoming& incoming, std::span<uint8_t> buffer) {
  if (role_ == Role::None && incoming_.empty()) return Result::Failed;
  Pump();
  if (incoming_.empty()) return Result::NoMessage;
  Queued& q = incoming_.front();
  if (q.incoming.kind == EventKind::Message) {
    // The entry stays at the front and incoming.size tells the length needed, so the caller can
    // retry with a larger buffer or call DiscardNext. Events never end up here, whatever the
    // buffer size.
    if (q.body.size() > buffer.size()) {
      incoming = q.incoming;
      incoming.size = q.body.size();
      return Result::BufferTooSmall;
    }
    std::copy(q.body.begin(), q.body.end(), buffer.begin());
    incomingBytes_ -= q.body.size();
  }
  // Moving the header out leaves q.body intact, so its size can still be read on the next line.
  // The entry must not be popped before that, as q refers to it.
  incoming = std::move(q.incoming);
  incoming.size = q.body.size();
  incoming_.pop_front();
  return Result::Ok;
}

void Session::DiscardNext() {
  if (incoming_.empty()) return;
  incomingBytes_ -= incoming_.front().body.size();
  incoming_.pop_front();
}

// Works from the moment the client is welcomed, whether or not it has created its player.
// Resetting conn_ frees the client place for the next Pump to fill.
Result Session::DropPlayer(uint32_t id) {
  if (role_ != Role::Host || !conn_ || !conn_->greeted || conn_->playerId != id) return Result::NotFound;
  if (conn_->connected && !conn_->broken) {
    conn_->Queue(EncodeBare(FrameKind::Bye));
    Flush(*conn_);
  }
  players_.erase(std::remove_if(players_.begin(), players_.end(), [&](const PlayerInfo& p) { return p.id == id; }),
                 players_.end());
  // Messages are matched by sender and events by playerId, so an unread PlayerCreated goes too.
  // Each removed body is taken off incomingBytes_; otherwise the total would stay too high and
  // reading would pause early for the next client.
  for (auto it = incoming_.begin(); it != incoming_.end();) {
    const bool message = it->incoming.kind == EventKind::Message;
    if ((message && it->incoming.from == id) || (!message && it->incoming.playerId == id)) {
      incomingBytes_ -= it->body.size();
      it = incoming_.erase(it);
    } else {
      ++it;
    }
  }
  conn_.reset();
  return Result::Ok;
}

// Writes until the backlog is empty or the stream takes no more. Before the connection is up it
// does nothing, so frames may be queued at any time.
void Session::Flush(Conn& conn) {
  if (!conn.connected || conn.broken) return;
  while (conn.outPos < conn.out.size()) {
    size_t sent = 0;
    const IoResult r = conn.stream->Send({conn.out.data() + conn.outPos, conn.out.size() - conn.outPos}, sent);
    if (r == IoResult::Failed) {
      conn.broken = true;
      return;
    }
    if (r == IoResult::WouldBlock || sent == 0) break;
    conn.outPos += sent;
    conn.lastSentMs = ClockMs();
  }
  if (conn.outPos == conn.out.size()) {
    conn.out.clear();
    // Sent bytes are cut off the front only once there are more than 65536 of them, since each cut
    // moves the rest of the buffer. With 70000 of 100000 bytes sent, 30000 move to the front; with
    // 5000 sent, only outPos advances.
    conn.outPos = 0;
  } else if (conn.outPos > (1u << 16)) {
    conn.out.erase(conn.out.begin(), conn.out.begin() + ptrdiff_t(conn.outPos));
    conn.outPos = 0;
  }
}

// One round on the link: finish connecting, write, read and handle frames, check the time limits,
// write again. The last Flush sends out replies queued by the handlers, such as a Welcome, in the
// same pump.
void Session::PumpConn(Conn& conn) {
  const uint32_t now = ClockMs();
  if (!conn.connected && !conn.broken) {
    const IoResult r = conn.stream->FinishConnect();
    if (r == IoResult::Failed) conn.broken = true;
    if (r == IoResult::Done) conn.connected = true;
  }
  if (conn.broken || !conn.connected) return;
  Flush(conn);
  uint8_t chunk[4096];
  std::vector<uint8_t> payload;
  // The limit is checked between reads, so the queue can go somewhat over it. Unread bytes then
  // stay with the stream until Receive or DiscardNext makes room.
  while (!conn.broken && incomingBytes_ < kIncomingLimit) {
    size_t got = 0;
    const IoResult r = conn.stream->Receive(chunk, got);
    if (r == IoResult::WouldBlock) break;
    if (r == IoResult::Failed || got == 0) {
      conn.broken = true;
      break;
    }
    conn.lastHeardMs = now;
    conn.in.Append({chunk, got});
    // A read need not match frame borders: it may hold several frames or part of one. Complete
    // frames are handled now and the assembler keeps the remainder for the next read.
    for (;;) {
      const auto next = conn.in.Pop(payload);
      if (next == FrameAssembler::Next::NeedMore) break;
      if (next == FrameAssembler::Next::Bad) {
        conn.broken = true;
        break;
      }
      const auto frame = DecodeFrame(payload);
      if (!frame) {
        conn.broken = true;
        break;
      }
      if (role_ == Role::Host) HandleHostFrame(conn, *frame);
      else HandleClientFrame(conn, *frame);
      if (conn.broken) break;
    }
  }
  if (conn.broken) return;
  // lastHeardMs moves with any received bytes, acceptedMs does not. A client that trickles bytes
  // without completing its Hello is therefore still cut off after kHelloWaitMs.
  if (now - conn.lastHeardMs >= config_.keepAliveMs ||
      (role_ == Role::Host && !conn.greeted && now - conn.acceptedMs >= kHelloWaitMs)) {
    conn.broken = true;
    return;
  }
  // A quarter of the limit leaves room for late heartbeats: with 15000 ms an idle side sends one
  // about every 3750 ms. lastSentMs is set even if the stream takes nothing, so heartbeats do not
  // pile up on every pump while it is blocked.
  if (conn.greeted && now - conn.lastSentMs >= config_.keepAliveMs / 4) {
    conn.Queue(EncodeBare(FrameKind::Heartbeat));
    conn.lastSentMs = now;
  }
  Flush(conn);
}

// Enforces the client's order of frames: Hello, then one Player, then Data. Heartbeats are
// accepted at any point after Hello, and a frame that does not fit breaks the link.
void Session::HandleHostFrame(Conn& conn, const Frame& f) {
  if (!conn.greeted) {
    RefuseReason reason;
    if (f.kind != FrameKind::Hello) {
      conn.broken = true;
      return;
    }
    if (f.version != kProtocolVersion) reason = RefuseReason::Version;
    else if (f.application != desc_.application) reason = RefuseReason::WrongApplication;
    else if (f.instance != desc_.instance) reason = RefuseReason::NoSuchSession;
    else if (desc_.flags & kSessionJoinDisabled) reason = RefuseReason::JoinDisabled;
    else {
      conn.greeted = true;
      conn.playerId = nextPlayerId_++;
      // The Welcome lists the players that exist now; those created later reach the client as
      // Player frames through Broadcast.
      conn.Queue(EncodeWelcome(conn.playerId, players_));
      return;
    }
    conn.Queue(EncodeRefuse(reason));
    // The refusal must be flushed before broken is set, as Flush ignores a broken connection. No
    // player exists yet, so DropConn queues no event for it.
    Flush(conn);
    conn.broken = true;
    return;
  }
  switch (f.kind) {
    case FrameKind::Player:
      if (conn.playerCreated || f.id != conn.playerId || (f.flags & kPlayerServer)) {
        conn.broken = true;
        return;
      }
      conn.playerCreated = true;
      players_.push_back({f.id, f.flags, f.name});
      QueueEvent(EventKind::PlayerCreated, f.id, f.name);
      return;
    case FrameKind::Data: {
      // The target must be a player of the host, not the sending client itself. A false sender or
      // an unknown target ends the link rather than dropping the one message.
      const bool toOwn = std::any_of(players_.begin(), players_.end(),
                                     [&](const PlayerInfo& p) { return p.id == f.to && p.id != conn.playerId; });
      if (!conn.playerCreated || f.from != conn.playerId || !toOwn) {
        conn.broken = true;
        return;
      }
      Queued q;
      q.incoming.from = f.from;
      q.incoming.to = f.to;
      q.body.assign(f.body.begin(), f.body.end());
      incomingBytes_ += q.body.size();
      incoming_.push_back(std::move(q));
      return;
    }
    case FrameKind::Heartbeat:
      return;
    default:  // Bye, or a frame only a host sends
      conn.broken = true;
      return;
  }
}

// Until the Welcome arrives any other frame ends the join, and a Refuse is remembered so that Join
// can report it. Afterwards each frame is checked against players_, and one that contradicts it
// breaks the link.
void Session::HandleClientFrame(Conn& conn, const Frame& f) {
  if (!conn.greeted) {
    if (f.kind == FrameKind::Welcome && f.id > kServerPlayerId) {
      conn.greeted = true;
      ownJoinId_ = f.id;
      // Players that were there before the join are entered silently, without PlayerCreated
      // events. The client's own id is left out because CreatePlayer adds it and fails if it is
      // already present.
      for (const PlayerInfo& p : f.players)
        if (p.id != f.id) players_.push_back(p);
      return;
    }
    conn.refused = f.kind == FrameKind::Refuse;
    conn.broken = true;
    return;
  }
  switch (f.kind) {
    case FrameKind::Player:
      if (f.id == ownJoinId_ ||
          std::any_of(players_.begin(), players_.end(), [&](const PlayerInfo& p) { return p.id == f.id; })) {
        conn.broken = true;
        return;
      }
      players_.push_back({f.id, f.flags, f.name});
      QueueEvent(EventKind::PlayerCreated, f.id, f.name);
      return;
    case FrameKind::PlayerGone: {
      auto it = std::find_if(players_.begin(), players_.end(), [&](const PlayerInfo& p) { return p.id == f.id; });
      if (it == players_.end() || f.id == ownJoinId_) {
        conn.broken = true;
        return;
      }
      players_.erase(it);
      QueueEvent(EventKind::PlayerDestroyed, f.id);
      return;
    }
    case FrameKind::Data: {
      const bool fromKnown = std::any_of(players_.begin(), players_.end(),
                                         [&](const PlayerInfo& p) { return p.id == f.from && p.id != ownJoinId_; });
      if (!fromKnown || f.to != ownJoinId_) {
        conn.broken = true;
        return;
      }
      Queued q;
      q.incoming.from = f.from;
      q.incoming.to = f.to;
      q.body.assign(f.body.begin(), f.body.end());
      incomingBytes_ += q.body.size();
      incoming_.push_back(std::move(q));
      return;
    }
    case FrameKind::Heartbeat:
      return;
    default:  // Bye or a frame only a client sends
      conn.broken = true;
      return;
  }
}

// Must not be called from inside PumpConn or a frame handler, which still hold a reference to the
// connection it destroys. A host stays open and can take another client; a client keeps its role
// with lost_ set, so sends return PeerGone until Close.
void Session::DropConn(bool report) {
  if (!conn_) return;
  if (role_ == Role::Host) {
    if (report && conn_->playerCreated) {
      const uint32_t id = conn_->playerId;
      players_.erase(std::remove_if(players_.begin(), players_.end(), [&](const PlayerInfo& p) { return p.id == id; }),
                     players_.end());
      QueueEvent(EventKind::PlayerDestroyed, id);
    }
    conn_.reset();
  } else if (role_ == Role::Client) {
    conn_.reset();
    if (report && !lost_) QueueEvent(EventKind::SessionLost, 0);
    lost_ = true;
  }
}

void Session::Pump() {
  if (role_ == Role::Host) {
    for (int k = 0; k < 8; ++k) {
      std::unique_ptr<Stream> s;
      if (listener_->Accept(s) != IoResult::Done) break;
      if (conn_) {
        // One client per session: a further connection is told so and closed.
        size_t sent = 0;
        // Written straight to the stream with a single try, as no Conn exists to hold a remainder.
        // The stream closes when s is replaced or leaves scope.
        const auto refuse = EncodeRefuse(RefuseReason::Full);
        s->Send(refuse, sent);
        continue;
      }
      conn_ = std::make_unique<Conn>();
      conn_->stream = std::move(s);
      conn_->connected = true;
      conn_->lastHeardMs = conn_->lastSentMs = conn_->acceptedMs = ClockMs();
    }
    AnswerQueries();
  }
  if (conn_) {
    PumpConn(*conn_);
    if (conn_->broken) DropConn(true);
  }
}

// The Bye gets one Flush and is lost if the stream cannot take it; the peer then notices the
// closed stream or the silence. Unread messages and the enumeration results are discarded, so a
// client has to enumerate again before its next Join.
Result Session::Close() {
  if (role_ == Role::None) return Result::Ok;
  if (conn_ && conn_->connected && !conn_->broken) {
    conn_->Queue(EncodeBare(FrameKind::Bye));
    Flush(*conn_);
  }
  conn_.reset();
  listener_.reset();
  datagrams_.reset();
  listenPort_ = 0;
  players_.clear();
  incoming_.clear();
  incomingBytes_ = 0;
  found_.clear();
  gathering_.clear();
  queryWaiting_ = false;
  role_ = Role::None;
  lost_ = false;
  return Result::Ok;
}

}  // namespace plat::dplay
