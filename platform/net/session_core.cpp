/*
 * Runs one end of a session, host or joined machine, over a DatagramPort. Poll drives it: it reads
 * waiting datagrams, routes them by type and role, then runs the timers that resend, keep alive
 * and time out; news for the program is queued for NextEvent. A join goes request, challenge,
 * proof, answer, and neither side has a Connection before the host accepts the proof. The host
 * draws ids for connections and its own players from one counter, and a joined machine's player
 * takes its connection's id, so one id finds both. Hosting, joining or changing the port closes
 * the old session first.
 */
#include "platform/net/session_core.h"

#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/clock.h"

namespace plat::net {
namespace {

constexpr size_t kPasswordMax = 63;
constexpr size_t kReliableWindow = 256;  // unacknowledged records per connection
constexpr size_t kEventsMax = 8192;      // events waiting for the program
constexpr size_t kEventBytesMax = 4 << 20;  // and their bytes
constexpr int kDatagramsPerPoll = 4096;
constexpr uint16_t kCountMax = 255;  // the most players a session can claim

std::vector<SessionCore*>& OpenCores() {
  static std::vector<SessionCore*> cores;
  return cores;
}

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

struct Hmac {
  explicit Hmac(std::span<const uint8_t> key) {
    static const uint8_t kNoKey = 0;  // an empty password is a key of no bytes, not a null one
    crypto_auth_hmacsha256_init(&state, key.empty() ? &kNoKey : key.data(), key.size());
  }
  Hmac& Add(const void* data, size_t size) {
    crypto_auth_hmacsha256_update(&state, static_cast<const uint8_t*>(data), size);
    return *this;
  }
  // The low byte goes in first whatever the machine's own order, so both ends compute the same
  // digest.
  Hmac& Add(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return Add(b, 4);
  }
  Digest Final() {
    Digest d;
    crypto_auth_hmacsha256_final(&state, d.data());
    return d;
  }
  crypto_auth_hmacsha256_state state;
};

// The joiner's proof: the challenge and the session it joins, keyed by the
// password. The password itself never leaves the machine.
Digest ProofFor(std::span<const uint8_t> password, const Digest& challenge, const Guid& instance, uint32_t token) {
  // The label goes in without its closing NUL. Joiner and host must feed the same fields in the
  // same order, or no proof would match.
  static const char kLabel[] = "KS2 join";
  return Hmac(password).Add(kLabel, sizeof kLabel - 1).Add(challenge.data(), 32).Add(instance.data(), 16).Add(token).Final();
}

// Sequence numbers wrap, so order is the sign of the difference: Later(2, 0xFFFFFFFE) sees 4 and
// is true. This holds while the two are less than 2^31 apart.
bool Later(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

std::string UpToNul(std::string_view text, size_t max) {
  text = text.substr(0, std::min(max, text.size()));
  return std::string(text.substr(0, std::min(text.find('\0'), text.size())));
}

}  // namespace

Guid RandomGuid() {
  Guid g{};
  if (SodiumReady()) randombytes_buf(g.data(), g.size());
  return g;
}

void PollOpenSessions() {
  // A poll may close or open another core; walk a copy.
  const std::vector<SessionCore*> cores = OpenCores();
  // Each pointer is looked up in the live list before it is used, since an earlier core's poll may
  // have destroyed that core.
  for (SessionCore* core : cores)
    if (std::find(OpenCores().begin(), OpenCores().end(), core) != OpenCores().end()) core->Poll();
}

// Registers the core for PollOpenSessions; the destructor takes it out again. The buffer has one
// byte more than kDatagramMax, so a datagram one byte too long can arrive with its true size.
SessionCore::SessionCore(std::function<uint32_t()> clock)
    : clock_(clock ? std::move(clock) : std::function<uint32_t()>([] { return ClockMs(); })),
      receiveBuffer_(kDatagramMax + 1) {
  OpenCores().push_back(this);
}

SessionCore::~SessionCore() {
  Close();
  auto& cores = OpenCores();
  cores.erase(std::remove(cores.begin(), cores.end(), this), cores.end());
}

void SessionCore::UsePort(std::unique_ptr<DatagramPort> port) {
  // Closed before the swap, so the Leave datagrams go out through the port their connections were
  // using.
  Close();
  port_ = std::move(port);
}

// Forgets the session without telling the other side; Close sends the Leave datagrams first, while
// the connections still exist. Queued events, the port and a running enumeration stay. A pending
// join becomes Idle, but the result of a finished one is kept unless the caller sets join_
// afterwards.
void SessionCore::Reset() {
  role_ = Role::None;
  connections_.clear();
  players_.clear();
  serverPlayer_ = 0;
  nextId_ = 1;
  std::fill(password_.begin(), password_.end(), 0);
  password_.clear();
  sodium_memzero(secret_.data(), secret_.size());
  joinProof_.reset();
  if (join_ == JoinState::Connecting) join_ = JoinState::Idle;
}

void SessionCore::Close() {
  // Leave is sent once and not acknowledged: a peer that misses it finds out by its own timeout.
  for (auto& [id, c] : connections_) {
    Datagram d;
    d.type = WireType::Leave;
    d.connection = id;
    SendDatagram(c.address, d);
  }
  Reset();
  join_ = JoinState::Idle;
  enumerating_ = false;
}

IoResult SessionCore::SendBytes(SocketAddress to, std::span<const uint8_t> bytes) {
  if (!port_) return IoResult::Failed;
  return port_->SendTo(to, bytes);
}

IoResult SessionCore::SendDatagram(SocketAddress to, const Datagram& d) {
  return SendBytes(to, EncodeDatagram(d));
}

bool SessionCore::Host(const SessionInfo& info, std::string_view password) {
  if (!port_ || !SodiumReady() || password.size() > kPasswordMax) return false;
  // The checks come first, so a refused call leaves the present session running. Close must
  // precede the fields below, since its Reset would wipe the role, password and secret.
  Close();
  role_ = Role::Host;
  info_ = info;
  info_.name = UpToNul(info.name, kNameMax);
  info_.instance = RandomGuid();
  info_.passwordRequired = !password.empty();
  password_.assign(password.begin(), password.end());
  randombytes_buf(secret_.data(), secret_.size());
  return true;
}

void SessionCore::Enumerate(SocketAddress to, const Guid& application) {
  // Replaced before the comparison, so repeated calls with ip 0 match the stored broadcast
  // address. Only a repeat with the same application and address is held back; a change of either
  // goes out at once.
  if (to.ip == 0) to.ip = broadcastIp;
  const uint32_t now = clock_();
  if (enumerating_ && enumApp_ == application && enumTo_ == to && now - enumSent_ < timing.enumerateRepeatMs) return;
  enumApp_ = application;
  enumerating_ = true;
  enumTo_ = to;
  enumSent_ = now;
  Datagram d;
  d.type = WireType::Query;
  d.app = application;
  SendDatagram(to, d);
}

void SessionCore::StartJoin(SocketAddress host, const Guid& application, const Guid& instance,
                            std::string_view password) {
  Close();
  if (!port_ || !SodiumReady()) {
    join_ = JoinState::Failed;
    return;
  }
  join_ = JoinState::Connecting;
  joinHost_ = host;
  joinApp_ = application;
  joinInstance_ = instance;
  password_.assign(password.begin(), password.begin() + std::min(password.size(), kPasswordMax));
  // The token marks this attempt: a late challenge or answer to an earlier one carries another
  // token and is ignored.
  randombytes_buf(&joinToken_, sizeof joinToken_);
  joinStarted_ = joinLastSent_ = clock_();
  SendJoinRequest();
}

void SessionCore::SendJoinRequest() {
  Datagram d;
  d.type = WireType::JoinRequest;
  d.app = joinApp_;
  d.instance = joinInstance_;
  d.token = joinToken_;
  SendDatagram(joinHost_, d);
}

// Drops a pending join. Once a join has ended this only clears its result, so a joined session
// goes on.
void SessionCore::CancelJoin() {
  if (join_ == JoinState::Connecting) Reset();
  join_ = JoinState::Idle;
}

// ---- Players.

uint32_t SessionCore::CreatePlayer(std::string_view name, std::span<const uint8_t> data, bool server) {
  // Returns 0 on failure, which is no player's id. The host takes the next free id; a joined
  // machine uses its connection's id, so it need not wait for a reply but can have only one player
  // at a time.
  if (data.size() > kPlayerDataMax) return 0;
  Player p;
  p.name = UpToNul(name, kNameMax);
  p.data.assign(data.begin(), data.end());
  p.local = true;
  if (role_ == Role::Host) {
    p.id = nextId_++;
    p.server = server;
    if (server) {
      serverPlayer_ = p.id;
      ByteWriter w;
      w.u8(uint8_t(p.name.size()));
      w.Bytes(p.name.data(), p.name.size());
      for (auto& [id, c] : connections_) SendReliable(c, ReliableKind::ServerPlayer, p.id, p.id, w.bytes());
    }
    players_[p.id] = p;
    return p.id;
  }
  if (role_ != Role::Client || connections_.empty()) return 0;
  Connection& c = connections_.begin()->second;
  if (c.hasPlayer) return 0;
  ByteWriter w;
  w.u8(server ? 1 : 0);
  w.u8(uint8_t(p.name.size()));
  w.Bytes(p.name.data(), p.name.size());
  w.Bytes(p.data.data(), p.data.size());
  if (SendReliable(c, ReliableKind::CreatePlayer, c.id, serverPlayer_, w.bytes()) == SendResult::Failed) return 0;
  c.hasPlayer = true;
  p.id = c.id;
  players_[p.id] = p;
  return p.id;
}

// Only local players can be removed here. A joined machine tells the host and may then create
// another player, which gets the same id; a host sends nothing.
void SessionCore::DestroyPlayer(uint32_t id) {
  auto it = players_.find(id);
  if (it == players_.end() || !it->second.local) return;
  players_.erase(it);
  if (id == serverPlayer_) serverPlayer_ = 0;
  if (role_ == Role::Client && !connections_.empty()) {
    Connection& c = connections_.begin()->second;
    SendReliable(c, ReliableKind::DestroyPlayer, id, serverPlayer_, {});
    c.hasPlayer = false;
  }
}

const Player* SessionCore::FindPlayer(uint32_t id) const {
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : &it->second;
}

// Changes the name on this machine only; nothing is sent.
bool SessionCore::SetPlayerName(uint32_t id, std::string_view name) {
  auto it = players_.find(id);
  if (it == players_.end() || !it->second.local) return false;
  it->second.name = UpToNul(name, kNameMax);
  return true;
}

std::optional<SocketAddress> SessionCore::PlayerAddress(uint32_t id) const {
  // On the host a joined machine is found by its connection, even before it has created a player,
  // and the host's own players have no address. A joined machine knows only the server player's.
  if (role_ == Role::Host) {
    auto it = connections_.find(id);
    if (it != connections_.end()) return it->second.address;
  } else if (role_ == Role::Client && id == serverPlayer_ && id != 0) {
    return joinHost_;
  }
  return std::nullopt;
}

// ---- Sending.

SendResult SessionCore::Send(uint32_t from, uint32_t to, std::span<const uint8_t> bytes, bool reliable) {
  if (bytes.size() > kPayloadMax) return SendResult::Failed;
  auto one = [&](Connection& c) {
    return reliable ? SendReliable(c, ReliableKind::Data, from, to, bytes) : SendPlain(c, from, to, bytes);
  };
  // A joined machine sends everything to the host. The host does not relay it: `to` comes out in
  // the event for the host's program to act on.
  if (role_ == Role::Client) {
    if (connections_.empty()) return SendResult::Failed;
    return one(connections_.begin()->second);
  }
  if (role_ != Role::Host) return SendResult::Failed;
  // To 0 means every joined machine. A failure does not stop the rest, and the worst result is
  // returned: Busy, Failed, Busy gives Failed. Some machines may have been sent it by then, so a
  // repeat can reach them twice.
  if (to == 0) {
    SendResult worst = SendResult::Sent;
    for (auto& [id, c] : connections_) {
      const SendResult r = one(c);
      if (r != SendResult::Sent && worst != SendResult::Failed) worst = r;
    }
    return worst;
  }
  auto it = connections_.find(to);
  if (it == connections_.end()) return SendResult::Failed;
  return one(it->second);
}

SendResult SessionCore::SendRaw(SocketAddress to, std::span<const uint8_t> bytes) {
  switch (SendBytes(to, bytes)) {
    case IoResult::Done: return SendResult::Sent;
    case IoResult::WouldBlock: return SendResult::Busy;
    default: return SendResult::Failed;
  }
}

SendResult SessionCore::SendPlain(Connection& c, uint32_t from, uint32_t to, std::span<const uint8_t> payload) {
  Datagram d;
  d.type = WireType::Data;
  d.connection = c.id;
  d.from = from;
  d.to = to;
  d.payload = payload;
  // The packed form is used only if it is smaller. d.payload then points into scratch_, which must
  // stay untouched until SendDatagram has encoded it.
  if (compress && role_ == Role::Host && payload.size() > 32) {
    uLongf size = compressBound(uLong(payload.size()));
    scratch_.resize(size);
    if (compress2(scratch_.data(), &size, payload.data(), uLong(payload.size()), 1) == Z_OK &&
        size < payload.size()) {
      d.flags = kDataCompressed;
      d.payload = {scratch_.data(), size_t(size)};
    }
  }
  const IoResult r = SendDatagram(c.address, d);
  if (r == IoResult::Done) c.lastSent = clock_();
  return r == IoResult::Done ? SendResult::Sent : r == IoResult::WouldBlock ? SendResult::Busy : SendResult::Failed;
}

SendResult SessionCore::SendReliable(Connection& c, ReliableKind kind, uint32_t from, uint32_t to,
                                     std::span<const uint8_t> payload) {
  // The window also bounds the receiver: with at most 256 consecutive records open, the newest is
  // at most 255 ahead of the one it expects, which ReceiveReliable still accepts.
  if (c.unacked.size() >= kReliableWindow) return SendResult::Busy;
  Datagram d;
  d.type = WireType::Reliable;
  d.connection = c.id;
  d.seq = c.sendSeq;
  d.kind = kind;
  d.from = from;
  d.to = to;
  d.payload = payload;
  Outgoing out{c.sendSeq, clock_(), EncodeDatagram(d)};
  const IoResult r = SendBytes(c.address, out.datagram);
  if (r == IoResult::WouldBlock) return SendResult::Busy;
  if (r == IoResult::Failed) return SendResult::Failed;
  // A number is used up only once the port has taken the datagram. A Busy or Failed record so
  // leaves no gap, which the receiver would wait on without end. The encoded bytes are kept for
  // RunTimers to resend.
  ++c.sendSeq;
  c.lastSent = out.sentAt;
  c.unacked.push_back(std::move(out));
  return SendResult::Sent;
}

// ---- Receiving.

void SessionCore::Poll() {
  if (!port_) return;
  // The bound keeps heavy traffic from holding the caller here; failed reads count toward it and
  // are passed over. Timers run after the reading, so datagrams already waiting refresh lastHeard
  // before a timeout is judged.
  for (int i = 0; i < kDatagramsPerPoll; ++i) {
    size_t size = 0;
    SocketAddress from;
    const IoResult r = port_->ReceiveFrom(receiveBuffer_, size, from);
    if (r == IoResult::WouldBlock) break;
    if (r == IoResult::Done) HandleDatagram(from, {receiveBuffer_.data(), size});
  }
  RunTimers();
}

bool SessionCore::NextEvent(CoreEvent& out) {
  if (events_.empty()) return false;
  out = std::move(events_.front());
  events_.pop_front();
  eventBytes_ -= out.bytes.size();
  return true;
}

// Does not check the limits itself. The receiving methods test EventsFull before they take data,
// while PlayerLeft and ServerGone from a timeout must get in even when the queue is full.
void SessionCore::PushEvent(CoreEvent e) {
  eventBytes_ += e.bytes.size();
  events_.push_back(std::move(e));
}

// The program is not reading fast enough: what comes now waits outside.
bool SessionCore::EventsFull() const { return events_.size() >= kEventsMax || eventBytes_ >= kEventBytesMax; }

void SessionCore::HandleDatagram(SocketAddress from, std::span<const uint8_t> bytes) {
  Datagram d;
  if (!ParseDatagram(bytes, d)) return;
  // Queries and answers belong to no connection, so they are handled first. Without a role the
  // rest goes to ClientDatagram, where a pending join waits for its replies.
  switch (d.type) {
    case WireType::Query:
      if (role_ == Role::Host) AnswerQuery(from, d);
      return;
    case WireType::Answer:
      if (enumerating_) TakeAnswer(from, d);
      return;
    default:
      break;
  }
  if (role_ == Role::Host) HostDatagram(from, d);
  else ClientDatagram(from, d);
}

void SessionCore::AnswerQuery(SocketAddress from, const Datagram& q) {
  if (q.app != info_.application) return;
  Datagram d;
  d.type = WireType::Answer;
  d.app = info_.application;
  d.instance = info_.instance;
  d.flags = info_.passwordRequired ? kAnswerPassword : 0;
  d.max = uint16_t(std::clamp(info_.maxPlayers, 0, int(kCountMax)));
  d.current = uint16_t(std::min<size_t>(Occupied(), kCountMax));
  std::copy(std::begin(info_.user), std::end(info_.user), d.user);
  d.name = info_.name;
  SendDatagram(from, d);
}

// Answers come from anyone on the network: only our application's are
// taken, with the name cut at its first NUL and the counts clamped.
void SessionCore::TakeAnswer(SocketAddress from, const Datagram& d) {
  if (d.app != enumApp_ || !found) return;
  SessionInfo s;
  s.application = d.app;
  s.instance = d.instance;
  s.name = UpToNul(d.name, kNameMax);
  s.passwordRequired = (d.flags & kAnswerPassword) != 0;
  s.maxPlayers = std::min<int>(d.max, kCountMax);
  s.currentPlayers = std::min<int>(d.current, s.maxPlayers);
  std::copy(std::begin(d.user), std::end(d.user), s.user);
  found(s, from);
}

// The places taken: every joined machine (its player, once created, is one
// of players_ too) and the host's own players.
size_t SessionCore::Occupied() const {
  // A host with one player of its own and three joined machines counts 4, whether or not those
  // machines have created their players.
  const auto local = std::count_if(players_.begin(), players_.end(), [](const auto& p) { return p.second.local; });
  return connections_.size() + size_t(local);
}

// The host stores nothing for a request: it computes the same digest again when the proof comes
// back. Another address, token or instance gives another digest, and so does the new secret of the
// next Host call.
Digest SessionCore::ChallengeFor(SocketAddress from, uint32_t token) const {
  return Hmac(secret_).Add(from.ip).Add(from.port).Add(token).Add(info_.instance.data(), 16).Final();
}

// Both id and address must match. A match counts as a sign of life whatever the datagram's type.
SessionCore::Connection* SessionCore::ConnectionFrom(SocketAddress from, uint32_t id) {
  auto it = connections_.find(id);
  if (it == connections_.end() || !(it->second.address == from)) return nullptr;
  it->second.lastHeard = clock_();
  return &it->second;
}

void SessionCore::HostDatagram(SocketAddress from, const Datagram& d) {
  switch (d.type) {
    case WireType::JoinRequest: {
      if (d.app != info_.application || d.instance != info_.instance) return;
      Datagram c;
      c.type = WireType::Challenge;
      c.instance = info_.instance;
      c.token = d.token;
      c.challenge = ChallengeFor(from, d.token);
      SendDatagram(from, c);
      return;
    }
    case WireType::JoinProof:
      if (d.instance == info_.instance) AnswerJoin(from, d);
      return;
    default:
      break;
  }
  ConnectionDatagram(from, d);
}

// A datagram of an admitted connection, from that connection's address.
void SessionCore::ConnectionDatagram(SocketAddress from, const Datagram& d) {
  Connection* c = ConnectionFrom(from, d.connection);
  if (!c) return;
  switch (d.type) {
    case WireType::Data: ReceiveData(*c, d); break;
    case WireType::Reliable: ReceiveReliable(*c, d); break;
    case WireType::Ack: Acknowledge(*c, d.seq); break;
    case WireType::Leave:
      // Either call erases the connection c points to, so c must not be used after it.
      if (role_ == Role::Host) DropConnection(c->id, true);
      else LoseServer();
      break;
    default: break;  // keep-alive: heard is all it says
  }
}

void SessionCore::AnswerJoin(SocketAddress from, const Datagram& d) {
  // Only a challenge this host gave to this address and token counts.
  const Digest expected = ChallengeFor(from, d.token);
  if (crypto_verify_32(expected.data(), d.challenge.data()) != 0) return;
  Datagram a;
  a.type = WireType::JoinAnswer;
  a.token = d.token;
  a.serverPlayer = serverPlayer_;
  // A repeated proof must not take a second place, so known joiners are looked for before the
  // password and the room are checked.
  for (auto& [id, c] : connections_) {
    if (c.address == from && c.token == d.token) {  // our answer was lost: the same again
      a.result = kJoinOk;
      a.connection = id;
      SendDatagram(from, a);
      return;
    }
  }
  // The password is judged before the room, so only a joiner who knows it learns that the session
  // is full. A maxPlayers of 0 or less sets no limit.
  const Digest proof = ProofFor(password_, d.challenge, info_.instance, d.token);
  if (crypto_verify_32(proof.data(), d.proof.data()) != 0) {
    a.result = kJoinWrongPassword;
  } else if (info_.maxPlayers > 0 && Occupied() >= size_t(info_.maxPlayers)) {
    a.result = kJoinFull;
  } else {
    Connection c;
    c.id = nextId_++;
    c.address = from;
    c.token = d.token;
    c.lastHeard = c.lastSent = clock_();
    a.result = kJoinOk;
    a.connection = c.id;
    Connection& added = connections_[c.id] = std::move(c);
    // If this answer is lost, the joiner is still Connecting and ignores the ServerPlayer record
    // below. Unacknowledged, the record is sent again by the timers, after the repeated proof has
    // brought a new answer or before it.
    SendDatagram(from, a);
    if (const Player* server = FindPlayer(serverPlayer_)) {
      ByteWriter w;
      w.u8(uint8_t(server->name.size()));
      w.Bytes(server->name.data(), server->name.size());
      SendReliable(added, ReliableKind::ServerPlayer, serverPlayer_, serverPlayer_, w.bytes());
    }
    return;
  }
  SendDatagram(from, a);
}

void SessionCore::ClientDatagram(SocketAddress from, const Datagram& d) {
  if (!(from == joinHost_)) return;
  if (join_ == JoinState::Connecting) {
    if (d.type == WireType::Challenge && d.token == joinToken_ && d.instance == joinInstance_) {
      Datagram p;
      p.type = WireType::JoinProof;
      p.instance = joinInstance_;
      p.token = joinToken_;
      p.challenge = d.challenge;
      p.proof = ProofFor(password_, d.challenge, joinInstance_, joinToken_);
      // Kept so that RunTimers resends the proof instead of the request, and so that an answer is
      // taken only once a proof has been made.
      joinProof_ = p;
      joinLastSent_ = clock_();
      SendDatagram(from, p);
    } else if (d.type == WireType::JoinAnswer && d.token == joinToken_ && joinProof_) {
      if (d.result != kJoinOk) {
        Reset();
        join_ = d.result == kJoinWrongPassword ? JoinState::WrongPassword
                : d.result == kJoinFull        ? JoinState::Full
                                               : JoinState::Failed;
        return;
      }
      // A host's ids start at 1, so 0 cannot name a connection; the join goes on waiting.
      if (d.connection == 0) return;
      sodium_memzero(password_.data(), password_.size());
      password_.clear();
      joinProof_.reset();
      role_ = Role::Client;
      join_ = JoinState::Joined;
      serverPlayer_ = d.serverPlayer;
      Connection c;
      c.id = d.connection;
      c.address = from;
      c.token = joinToken_;
      c.lastHeard = c.lastSent = clock_();
      connections_[c.id] = std::move(c);
    }
    return;
  }
  if (role_ == Role::Client) ConnectionDatagram(from, d);
}

void SessionCore::ReceiveData(Connection& c, const Datagram& d) {
  if (EventsFull()) return;  // plain datagrams may be lost
  CoreEvent e;
  e.kind = CoreEvent::Data;
  // The host knows who sent it by the connection; a joined machine hears
  // only from the host, which names its sending player.
  e.from = role_ == Role::Host ? c.id : d.from;
  e.to = d.to;
  if (e.from == 0) return;  // 0 is no player: the system's messages
  if (d.flags & kDataCompressed) {
    // The buffer is the limit: a payload that would unpack to more than kPayloadMax makes
    // uncompress fail and is dropped.
    e.bytes.resize(kPayloadMax);
    uLongf size = kPayloadMax;
    if (uncompress(e.bytes.data(), &size, d.payload.data(), uLong(d.payload.size())) != Z_OK) return;
    e.bytes.resize(size);
  } else {
    e.bytes.assign(d.payload.begin(), d.payload.end());
  }
  PushEvent(std::move(e));
}

void SessionCore::ReceiveReliable(Connection& c, const Datagram& d) {
  // The unsigned distance from the record expected next. With receiveSeq 10, seq 12 is 2 ahead and
  // is kept, while an old seq 9 gives 4294967295, outside the window. Once 10 and 11 have come, 12
  // follows from early and the acknowledgement says 13.
  const uint32_t ahead = d.seq - c.receiveSeq;
  if (ahead == 0) {
    if (EventsFull()) return;  // not acknowledged: it comes again
    ApplyReliable(c, d.kind, d.from, d.to, d.payload);
    ++c.receiveSeq;
    // Records that came early follow in order.
    for (auto it = c.early.find(c.receiveSeq); it != c.early.end(); it = c.early.find(c.receiveSeq)) {
      Datagram e;
      if (ParseDatagram(it->second, e)) ApplyReliable(c, e.kind, e.from, e.to, e.payload);
      c.early.erase(it);
      ++c.receiveSeq;
    }
  } else if (ahead < kReliableWindow && c.early.size() < kReliableWindow && !c.early.count(d.seq)) {
    // Encoded anew because d.payload is a view of the receive buffer, which the next read
    // overwrites.
    c.early[d.seq] = EncodeDatagram(d);
  }
  // Anything else is a record already taken (or far outside the window).
  Datagram ack;
  // Names the next record wanted and so confirms all before it. A record already taken is answered
  // too, as the earlier acknowledgement may have been lost.
  ack.type = WireType::Ack;
  ack.connection = c.id;
  ack.seq = c.receiveSeq;
  SendDatagram(c.address, ack);
}

// Gets the records once and in order. The caller steps past a record whatever happens here, so a
// malformed or unwanted one is ignored, not sent again.
void SessionCore::ApplyReliable(Connection& c, ReliableKind kind, uint32_t from, uint32_t to,
                                std::span<const uint8_t> payload) {
  const bool host = role_ == Role::Host;
  switch (kind) {
    case ReliableKind::Data: {
      CoreEvent e;
      e.from = host ? c.id : from;
      e.to = to;
      if (e.from == 0) return;
      e.bytes.assign(payload.begin(), payload.end());
      PushEvent(std::move(e));
      return;
    }
    case ReliableKind::CreatePlayer: {
      if (!host || c.hasPlayer) return;
      // The name Ann with two data bytes makes 7 bytes: the flag, the length 3, three letters, the
      // data. The reads are judged together by ok() below, before anything is stored.
      ByteReader r(payload);
      r.u8();  // the server flag: a joined machine's player is never the server
      const size_t length = r.u8();
      const auto name = r.Span(length);
      const auto data = r.Span(r.remaining());
      if (!r.ok() || length > kNameMax || data.size() > kPlayerDataMax) return;
      Player p;
      p.id = c.id;
      p.name = UpToNul({reinterpret_cast<const char*>(name.data()), name.size()}, kNameMax);
      p.data.assign(data.begin(), data.end());
      players_[p.id] = p;
      c.hasPlayer = true;
      PushEvent({CoreEvent::PlayerJoined, p.id, 0, p.data});
      return;
    }
    case ReliableKind::DestroyPlayer:
      if (!host || !c.hasPlayer) return;
      players_.erase(c.id);
      c.hasPlayer = false;
      PushEvent({CoreEvent::PlayerLeft, c.id, 0, {}});
      return;
    case ReliableKind::ServerPlayer: {
      // An id equal to our own connection's would overwrite the local player.
      if (host || to == 0 || to == c.id) return;
      ByteReader r(payload);
      const size_t length = r.u8();
      const auto name = r.Span(length);
      if (!r.ok() || !r.AtEnd() || length > kNameMax) return;
      if (serverPlayer_ && serverPlayer_ != to) players_.erase(serverPlayer_);
      serverPlayer_ = to;
      Player p;
      p.id = to;
      p.server = true;
      p.name = UpToNul({reinterpret_cast<const char*>(name.data()), name.size()}, kNameMax);
      players_[to] = p;
      return;
    }
  }
}

// `next` confirms every record before it. With 5, 6 and 7 open and sendSeq 8, next 7 drops 5 and
// 6, next 8 drops all three, next 9 is refused, and a late next 4 changes nothing.
void SessionCore::Acknowledge(Connection& c, uint32_t next) {
  if (Later(next, c.sendSeq)) return;  // acknowledges what was never sent
  while (!c.unacked.empty() && Later(next, c.unacked.front().seq)) c.unacked.pop_front();
}

// ---- Timers.

void SessionCore::RunTimers() {
  const uint32_t now = clock_();
  if (join_ == JoinState::Connecting) {
    // Counted from StartJoin, so neither replies nor resends extend the attempt.
    if (now - joinStarted_ >= timing.joinTimeoutMs) {
      Reset();
      join_ = JoinState::Failed;
    } else if (now - joinLastSent_ >= timing.resendMs) {
      joinLastSent_ = now;
      if (joinProof_) SendDatagram(joinHost_, *joinProof_);
      else SendJoinRequest();
    }
    return;
  }
  std::vector<uint32_t> silent;
  for (auto& [id, c] : connections_) {
    if (now - c.lastHeard >= timing.timeoutMs) {
      silent.push_back(id);
      continue;
    }
    for (Outgoing& out : c.unacked) {
      if (now - out.sentAt < timing.resendMs) continue;
      // After a refused send this record and those behind it keep their old sentAt and are tried
      // again on the next poll.
      if (SendBytes(c.address, out.datagram) != IoResult::Done) break;
      out.sentAt = c.lastSent = now;
    }
    // A successful send or resend moves lastSent, so only a quiet connection gets a keep-alive,
    // which holds off the other side's timeout.
    if (now - c.lastSent >= timing.keepAliveMs) {
      Datagram k;
      k.type = WireType::KeepAlive;
      k.connection = id;
      if (SendDatagram(c.address, k) == IoResult::Done) c.lastSent = now;
    }
  }
  // Dropped only now, since erasing during the loop above would break its walk over connections_.
  for (uint32_t id : silent) {
    if (role_ == Role::Client) {
      LoseServer();
      return;
    }
    DropConnection(id, true);
  }
}

void SessionCore::DropConnection(uint32_t id, bool tell) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  const bool hadPlayer = it->second.hasPlayer;
  connections_.erase(it);
  // A joined machine's player has the connection's id, so the same id removes both.
  players_.erase(id);
  if (tell && hadPlayer) PushEvent({CoreEvent::PlayerLeft, id, 0, {}});
}

void SessionCore::LoseServer() {
  // Read before Reset sets it to 0. Events already queued survive, so the program still reads the
  // last data before ServerGone.
  const uint32_t server = serverPlayer_;
  Reset();
  join_ = JoinState::Idle;
  PushEvent({CoreEvent::ServerGone, server, 0, {}});
}

// The caller names the password flag because the two session libraries use different bits. The
// password field itself stays empty.
SessionDescriptor DescribeSession(const SessionInfo& s, int32_t passwordFlag) {
  SessionDescriptor d;
  d.flags = s.passwordRequired ? passwordFlag : 0;
  d.maxPlayers = s.maxPlayers;
  d.currentPlayers = s.currentPlayers;
  d.name = s.name;
  d.instanceId = s.instance;
  d.applicationId = s.application;
  std::copy(std::begin(s.user), std::end(s.user), d.user);
  return d;
}

bool RememberHost(std::map<Guid, SocketAddress>& hosts, const Guid& instance, SocketAddress host) {
  constexpr size_t kHostsMax = 256;
  auto it = hosts.find(instance);
  // A full table still takes a new address for an instance it knows; only a 257th instance is
  // refused.
  if (it == hosts.end() && hosts.size() >= kHostsMax) return false;
  hosts[instance] = host;
  return true;
}

// The password is not carried over and must be given to Host separately; Host also draws the
// instance id.
SessionInfo HostedSession(const SessionDescriptor& d) {
  SessionInfo info;
  info.application = d.applicationId;
  info.name = UpToNul(d.name, kSessionNameMax);
  info.maxPlayers = d.maxPlayers;
  std::copy(std::begin(d.user), std::end(d.user), info.user);
  return info;
}

// Called repeatedly until the result is no longer Connecting. The caller keeps `joining` between
// calls: the first call needs a host and starts the join, later ones only poll. The flag is
// cleared at the end, so another call after that starts a new join and closes the session just
// joined.
JoinState SessionCore::JoinStep(bool& joining, const SocketAddress* host, const SessionDescriptor& session) {
  if (!joining) {
    if (!host) return JoinState::Failed;
    StartJoin(*host, session.applicationId, session.instanceId,
              std::string_view(session.password).substr(0, kSessionPasswordMax));
    joining = true;
  }
  Poll();
  if (join_ != JoinState::Connecting) joining = false;
  return join_;
}

}  // namespace plat::net
