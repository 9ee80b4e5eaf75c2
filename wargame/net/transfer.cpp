/*
 * Moves one file from the host to its client in small numbered pieces. On the host the source is
 * packed with zlib into a transfer file, which stays open in peer slot 0 while repeated calls read
 * and send it piece by piece. On the client an announcement opens the receiving file and sets the
 * expected size, and the pieces are appended in sequence until that size is reached and the file
 * is closed. Unpacking is a separate later call, which checks the whole file before it writes the
 * saved game. The client's progress lives in a single receiver shared by the handlers, the
 * progress query and the unpacking.
 */
#include "wargame/net/transfer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/core/paths.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace {

// Resource text for the warning when packing fails; the path of the file concerned is put into it,
// be it the source or the transfer file.
constexpr int kMsgFileUnreadable = 28465;

// Writes byte by byte, because the header's sizes stand at the odd offsets 1 and 5 and the form
// must not depend on the machine's byte order: 0x01020304 is stored as 04 03 02 01.
void PutLe32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
// Each byte is widened to unsigned first, since shifting a plain int by 24 could reach its sign
// bit. A stored value from 0x80000000 up comes out negative, and unpacking refuses that.
int32_t GetLe32(const uint8_t* at) {
  return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}
// Writes the lowest width bytes of v, highest first, and drops the bits above them: 512 in two
// bytes is 02 00.
void PutBe(uint8_t* at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) at[i] = uint8_t(v >> (8 * (width - 1 - i)));
}
uint32_t GetBe(const uint8_t* at, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | at[i];
  return v;
}

std::string g_tempForTest, g_savesForTest;

// A folder set for a test goes before the program's own. Callers append a file name directly, so
// the path has to end in its separator; an empty result means no folder is set up.
std::string FolderPath(ProgramFolder which) {
  const std::string& given = which == ProgramFolder::Temp ? g_tempForTest : g_savesForTest;
  if (!given.empty()) return given;
  const FolderId* folder = GetProgramFolder(which);
  return folder ? GetFolderPath(folder->index) : std::string();
}

// Returns nothing, so that a caller can fail in one statement with the comma operator: the reason
// is stored first, then nullopt is returned.
void Fail(std::string* why, const char* text) {
  if (why) *why = text;
}

// The client's side of the transfer in progress.
struct Receiver {
  // Open just while pieces are still expected. It is closed on the last piece, on a failed write
  // and on a reset, so being open is what lets the chunk handler accept data.
  plat::File file;
  bool opened = false;  // a file was opened in this transfer
  int32_t expected = 0;
  int32_t received = 0;
  // Wraps from 65535 to 0. A file at the cap needs more than 131072 pieces of 512 bytes, so the
  // wrap belongs to normal use.
  uint16_t nextSequence = 0;
  // Empty until an unpacking has been tried since the last reset, then its outcome.
  std::optional<bool> unpacked;
};
Receiver& R() {
  static Receiver receiver;
  return receiver;
}

}  // namespace

// ---- the file's form ----

std::optional<std::vector<uint8_t>> PackTransferBytes(std::span<const uint8_t> source, uint8_t kind) {
  if (int64_t(source.size()) > kTransferSizeCap) return std::nullopt;
  // The bound, not the source's size: a source that does not shrink still
  // packs whole.
  uLongf packed = compressBound(uLong(source.size()));
  std::vector<uint8_t> out(kTransferHeaderSize + packed);
  if (compress(out.data() + kTransferHeaderSize, &packed, source.data(), uLong(source.size())) != Z_OK)
    return std::nullopt;
  // compress has replaced the bound in packed with the length really written, so the unused tail
  // is cut off here, before the header records that length.
  out.resize(kTransferHeaderSize + packed);
  out[0] = kind;
  PutLe32(&out[1], uint32_t(source.size()));
  PutLe32(&out[5], uint32_t(packed));
  return out;
}

TransferFileFacts DescribeTransferBytes(std::span<const uint8_t> file) {
  TransferFileFacts facts;
  if (file.size() < kTransferHeaderSize) return facts;
  facts.headerWhole = true;
  facts.kind = file[0];
  facts.unpackedSize = GetLe32(&file[1]);
  facts.packedSize = GetLe32(&file[5]);
  // The sizes above are reported as the header states them, even when they are nonsense; this full
  // trial unpacking tells whether they hold.
  facts.unpacks = UnpackTransferBytes(file).has_value();
  return facts;
}

std::optional<std::vector<uint8_t>> UnpackTransferBytes(std::span<const uint8_t> file, std::string* why) {
  if (file.size() < kTransferHeaderSize) return Fail(why, "shorter than its header"), std::nullopt;
  const int32_t unpacked = GetLe32(&file[1]), packed = GetLe32(&file[5]);
  // Both sizes are checked before the buffer is made, so a forged header cannot ask for more than
  // the cap plus one byte.
  if (unpacked < 0 || unpacked > kTransferSizeCap || packed < 0 || packed > kTransferSizeCap)
    return Fail(why, "a size out of range"), std::nullopt;
  if (size_t(packed) != file.size() - kTransferHeaderSize)
    return Fail(why, "the packed size does not match the file"), std::nullopt;
  // One byte more than stated, so that a stream that holds more shows.
  std::vector<uint8_t> out(size_t(unpacked) + 1);
  uLongf length = uLongf(out.size());
  const int result = uncompress(out.data(), &length, file.data() + kTransferHeaderSize, uLong(packed));
  if (result != Z_OK) return Fail(why, "the packed stream is damaged"), std::nullopt;
  // With a stated size of 10 the buffer has 11 bytes. A stream of 11 fits and is caught here by
  // its length; a longer one does not fit, so uncompress fails and it counts as damaged above.
  if (length != uLongf(unpacked)) return Fail(why, "the stream unpacks to another size"), std::nullopt;
  out.resize(length);
  return out;
}

// ---- the messages ----

std::vector<uint8_t> FileAnnounceMessage(uint8_t kind, uint32_t size, std::string_view transferPath) {
  // The buffer has the full length from the message table and starts as zeros, which leaves the
  // path terminated after at most 255 bytes. The message number is little-endian, the size at 8
  // big-endian.
  std::vector<uint8_t> m(size_t(ClientBoundTable[20].length & 0xFFFF), 0);
  PutLe32(&m[0], 20);
  m[4] = kind;
  PutBe(&m[8], size, 4);
  std::memcpy(&m[12], transferPath.data(), std::min<size_t>(transferPath.size(), 255));
  return m;
}

std::vector<uint8_t> FileChunkMessage(std::span<const uint8_t> data, uint16_t sequence) {
  if (data.empty() || data.size() > size_t(kFileChunkBytes)) return {};
  // The message keeps its full table length even for a short last piece; the length field at 6
  // says how many of the data bytes count and the rest stay zero.
  std::vector<uint8_t> m(size_t(ClientBoundTable[21].length & 0xFFFF), 0);
  PutLe32(&m[0], 21);
  PutBe(&m[4], sequence, 2);
  PutBe(&m[6], uint32_t(data.size()), 2);
  std::memcpy(&m[8], data.data(), data.size());
  return m;
}

bool net_PeerSendFileAnnounce(PeerSlot* slot, std::string_view transferPath, uint32_t size, uint8_t kind) {
  PeerSlot& s = slot ? *slot : net_PeerSlot(0);
  if (!s.connection) return false;
  // A length of -1 lets net_HostSend look the length up from the message itself.
  return net_HostSend(&s, FileAnnounceMessage(kind, size, transferPath), -1, false);
}

bool net_PeerSendFileChunk(PeerSlot* slot, const uint8_t* data, int length, uint16_t sequence) {
  PeerSlot& s = slot ? *slot : net_PeerSlot(0);
  if (length < 1 || length > kFileChunkBytes || !s.connection || data == nullptr) return false;
  return net_HostSend(&s, FileChunkMessage({data, size_t(length)}, sequence), -1, false);
}

// ---- the host ----

std::string TransferFilePath() {
  const std::string folder = FolderPath(ProgramFolder::Temp);
  return folder.empty() ? std::string() : folder + kTransferFileName;
}
std::string SavedGamesFolderPath() { return FolderPath(ProgramFolder::SavedGames); }
void net_SetTransferFoldersForTest(std::string temp, std::string savedGames) {
  g_tempForTest = std::move(temp);
  g_savesForTest = std::move(savedGames);
}

// Packs, writes, reopens for reading and announces, in that order. The slot is changed only after
// the file is open, so an earlier failure leaves no half-started transfer behind.
bool net_PackTransferFile(std::string_view path, uint8_t kind) {
  PeerSlot& slot = net_PeerSlot(0);
  // The file a running transfer reads from is never rewritten under it.
  if (slot.transferFile) {
    DebugLog("A transfer runs: %s is not packed\n", std::string(path).c_str());
    return false;
  }
  const std::string transferPath = TransferFilePath();
  if (transferPath.empty()) return false;
  const auto source = plat::ReadWholeFile(path);
  std::optional<std::vector<uint8_t>> packed;
  if (source) packed = PackTransferBytes(*source, kind);
  if (!packed || !plat::WriteFileAtomic(transferPath, *packed)) {
    // When packing succeeded, the write is what failed, so the warning names the transfer file;
    // otherwise it names the source.
    const std::string failed = packed ? transferPath : std::string(path);
    DebugLog("No transfer: %s could not be %s\n", failed.c_str(), packed ? "written" : "read and packed");
    net_Neighbours().warn(FormatResPath(kMsgFileUnreadable, failed).c_str());
    return false;
  }
  auto file = std::make_unique<TransferFile>();
  if (!file->file.Open(transferPath, plat::File::Mode::Read)) return false;
  // The slot now owns the object through a plain pointer, and net_CloseTransferFile deletes it.
  slot.transferFile = file.release();
  slot.chunkSequence = 0;
  // The announced size is that of the packed file with its header, because the client counts the
  // bytes it receives against it.
  net_PeerSendFileAnnounce(&slot, transferPath, uint32_t(packed->size()), kind);
  return true;
}

void net_SendNextFileChunk() {
  PeerSlot& slot = net_PeerSlot(0);
  if (!slot.transferFile) return;
  uint8_t data[kFileChunkBytes];
  // A packed file of 1200 bytes goes out as 512, 512 and 176 bytes, and the fourth call reads
  // nothing and closes it. A read error ends the transfer in the same way.
  const int64_t n = slot.transferFile->file.Read(data, sizeof data);
  if (n <= 0) {
    net_CloseTransferFile(slot);
    return;
  }
  net_PeerSendFileChunk(&slot, data, int(n), slot.chunkSequence);
  ++slot.chunkSequence;
}

// May be called without a transfer running, since deleting a null pointer does nothing. Clearing
// the pointer lets the next file be packed.
void net_CloseTransferFile(PeerSlot& slot) {
  delete slot.transferFile;
  slot.transferFile = nullptr;
}

// ---- the client ----

int chandlers_FileAnnounce(Message m) {
  if (m.size() < size_t(ClientBoundTable[20].length & 0xFFFF)) return 0;
  const uint32_t size = GetBe(&m[8], 4);
  // The size divides the progress and bounds the file: nothing, or more
  // than any transfer file can hold, is no transfer.
  if (size == 0 || int64_t(size) > kTransferSizeCap + int64_t(kTransferHeaderSize)) {
    DebugLog("A transfer of %u bytes was refused\n", size);
    return 0;
  }
  Receiver& r = R();
  // A new announcement replaces a transfer still in progress: the old file is closed and the
  // counters start over.
  r.file.Close();
  r.opened = false;
  // The client writes to its own transfer path. The path in the message is not read, so the host
  // cannot choose where the file goes.
  const std::string path = TransferFilePath();
  if (path.empty() || !r.file.Open(path, plat::File::Mode::Create)) return 0;
  r.opened = true;
  r.expected = int32_t(size);
  r.received = 0;
  r.nextSequence = 0;
  return 0;
}

int chandlers_FileChunk(Message m) {
  Receiver& r = R();
  if (!r.file.IsOpen() || m.size() < 8) return 0;
  net_SetTransferBegun(true);
  const uint16_t sequence = uint16_t(GetBe(&m[4], 2));
  const size_t length = GetBe(&m[6], 2);
  if (length == 0 || length > size_t(kFileChunkBytes) || 8 + length > m.size()) return 0;
  // A repeated or early piece is dropped without moving the counters, so the file holds nothing
  // but consecutive pieces from 0 on.
  if (sequence != r.nextSequence) return 0;
  if (r.file.Write(&m[8], length) != int64_t(length)) {
    // What was written cannot be the announced file: the transfer ends and
    // unpacking refuses it.
    r.file.Close();
    return 0;
  }
  r.received += int32_t(length);
  ++r.nextSequence;
  if (r.received >= r.expected) r.file.Close();
  return 0;
}

TransferFileProgress net_ClientTransferProgress() {
  const Receiver& r = R();
  // A finished transfer shows as opened but no longer open, with received at or above expected. A
  // failed write also closes the file, but with received still below expected.
  return {r.opened, r.file.IsOpen(), r.received, r.expected};
}

void net_ResetTransferReceiver() {
  Receiver& r = R();
  r.file.Close();
  r.opened = false;
  r.expected = r.received = 0;
  r.nextSequence = 0;
  r.unpacked.reset();
}

std::optional<bool> net_LastUnpackResult() { return R().unpacked; }

bool net_UnpackTransferFile() {
  Receiver& r = R();
  // Set before the first check, so each early return below counts as a failed unpacking and not as
  // none at all.
  r.unpacked = false;
  const std::string transferPath = TransferFilePath();
  const std::string saves = FolderPath(ProgramFolder::SavedGames);
  if (transferPath.empty() || saves.empty()) return false;
  std::optional<std::vector<uint8_t>> file;
  if (const auto size = plat::FileSize(transferPath);
      size && int64_t(*size) <= kTransferSizeCap + int64_t(kTransferHeaderSize))
    file = plat::ReadWholeFile(transferPath);
  // The transfer file has served its purpose once it is read, and it goes even if its content is
  // refused, so a later call cannot pick it up again.
  plat::DeleteFile(transferPath);
  if (!file) return false;
  std::string why;
  const auto source = UnpackTransferBytes(*file, &why);
  if (!source) {
    DebugLog("The received transfer file was refused: %s\n", why.c_str());
    return false;
  }
  GameSettingsRecord* game = GetGameSettingsRecord();
  // The file name becomes part of a path, so it must pass the session's name check before it is
  // joined to the saved-games folder.
  if (!game || !net_SessionFileNameValid(game->fileName)) return false;
  const std::string destination = saves + game->fileName;
  if (!plat::WriteFileAtomic(destination, *source)) return false;
  // The game path changes only after the file has been written whole; on a failure it still names
  // the former file.
  game->gamePath = destination;
  r.unpacked = true;
  return true;
}

void net_InstallTransferHandlers(std::array<MessageTableRow<ClientBoundHandler>, 56>& table) {
  // The table is indexed by message number: 20 announces and 21 carries a piece.
  table[20].handler = &chandlers_FileAnnounce;
  table[21].handler = &chandlers_FileChunk;
}

}  // namespace hf4
