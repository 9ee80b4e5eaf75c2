// Whole files handed from the host to its client over the message channel:
// the working file of the game when the client starts or resumes a network
// game. The host packs the file with zlib into the transfer file
// "nettrans.adb" in its temporary folder, announces it (FileAnnounce, 20)
// and sends it in pieces of at most 512 bytes (FileChunk, 21), one piece per
// pass of the host service. The client writes the pieces into its own
// "nettrans.adb"; once every announced byte has come, its network poll
// unpacks the file into the saved-games folder under the game's file name,
// which becomes the game path.
//
// The transfer file (little-endian, unaligned, no magic and no checksum):
//   0 kind (1: a working file), 1 unpacked size (int32), 5 packed size
//   (int32), 9 the source packed by zlib's one-shot compress (RFC 1950).
// Everything the client reads of it came from the other machine: sizes are
// capped and checked against the file before any buffer is made.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file.h"
#include "wargame/net/messages.h"

namespace hf4 {

inline constexpr const char* kTransferFileName = "nettrans.adb";
inline constexpr uint8_t kTransferWorkingFile = 1;
inline constexpr size_t kTransferHeaderSize = 9;
inline constexpr int kFileChunkBytes = 512;
// Far above any working file (a full operation saves to well under 2 MB);
// a size beyond it from the other machine is refused.
inline constexpr int64_t kTransferSizeCap = int64_t(64) << 20;

// The host's transfer file while it is being sent (PeerSlot::transferFile).
struct TransferFile {
  plat::File file;
};

// ---- the file's form ----

// The transfer file of `source`: header and zlib stream; nullopt when the
// source is above the cap or zlib fails.
std::optional<std::vector<uint8_t>> PackTransferBytes(std::span<const uint8_t> source, uint8_t kind);
// What a transfer file says of itself, for the developer's dump.
struct TransferFileFacts {
  bool headerWhole = false;  // at least the nine header bytes
  uint8_t kind = 0;
  int32_t unpackedSize = 0, packedSize = 0;
  bool unpacks = false;  // the stream unpacks to exactly the stated size
};
TransferFileFacts DescribeTransferBytes(std::span<const uint8_t> file);
// The source a received transfer file holds; nullopt with a reason when a
// size is negative or above the cap, the packed size does not match the
// file, the stream is damaged or it unpacks to another length.
std::optional<std::vector<uint8_t>> UnpackTransferBytes(std::span<const uint8_t> file, std::string* why = nullptr);

// ---- the messages ----

// FileAnnounce: kind, the transfer file's size (big-endian at 8) and the
// sender's path cut to 255 bytes and terminated.
std::vector<uint8_t> FileAnnounceMessage(uint8_t kind, uint32_t size, std::string_view transferPath);
// FileChunk: sequence and length big-endian, then the data; empty for a
// length outside 1..512.
std::vector<uint8_t> FileChunkMessage(std::span<const uint8_t> data, uint16_t sequence);
// Both send nothing without a connection (a null slot means slot 0).
bool net_PeerSendFileAnnounce(PeerSlot* slot, std::string_view transferPath, uint32_t size, uint8_t kind);
bool net_PeerSendFileChunk(PeerSlot* slot, const uint8_t* data, int length, uint16_t sequence);

// ---- the host ----

// "nettrans.adb" in this machine's temporary folder, and the saved-games
// folder (ending in its separator); empty while the folders are not set up,
// and nothing is then written or read.
std::string TransferFilePath();
std::string SavedGamesFolderPath();
// The fuzz target puts two folders of its own (each ending in a separator)
// in place of the program's; empty restores them.
void net_SetTransferFoldersForTest(std::string temp, std::string savedGames);
// Packs the file at `path` into the transfer file and starts sending it to
// slot 0. False, with the transfer file untouched, while a transfer runs;
// false, reported, when the source cannot be read or packed or the transfer
// file cannot be written (no transfer starts then).
bool net_PackTransferFile(std::string_view path, uint8_t kind);
// net_SendNextFileChunk (transport_services.h) sends the next piece.
// Closes the slot's transfer file (the transfer ends without its rest).
void net_CloseTransferFile(PeerSlot& slot);

// ---- the client ----

int chandlers_FileAnnounce(Message message);
int chandlers_FileChunk(Message message);
// Forgets the transfer file of a transfer in progress (closed, not deleted)
// and the result of the last unpacking.
void net_ResetTransferReceiver();
// Whether the last net_UnpackTransferFile wrote the working file; nullopt
// when none ran since the receiver was reset.
std::optional<bool> net_LastUnpackResult();
// Puts the two handlers into the client's table.
void net_InstallTransferHandlers(std::array<MessageTableRow<ClientBoundHandler>, 56>& table);

}  // namespace hf4
