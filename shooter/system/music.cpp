/*
 * Feeds streamed music to the mixer, reading one chunk per tick into a ring of slots and queueing
 * its audio. While the current segment has bytes left, a tick plays a chunk; once they are used
 * up, it runs a slice of the script instead, which calls back into music_PlaySegment to seek to
 * the next segment. The volume sent combines a master, which can fade out, with a level, which
 * ramps over a segment. All of this works on one shared MusicStream and does nothing until an open
 * has succeeded.
 */
#include "shooter/system/music.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/bytes.h"
#include "shooter/system/musvm.h"
#include "shooter/system/sound.h"

namespace ks2 {
namespace {

constexpr uint32_t kHeaderSize = 24, kSegmentRecord = 32, kChunkHeader = 8;

MusicStream& Stream() {
  static const std::unique_ptr<MusicStream> stream = std::make_unique<MusicStream>();
  return *stream;
}

bool ReadExactly(plat::File& f, void* buffer, size_t n) { return f.Read(buffer, n) == static_cast<int64_t>(n); }

// A segment plays when its chunk size is valid and all its chunks are in
// the file; an empty-marked one plays nothing, and so does a bad one.
MusicSegment CheckSegment(uint32_t offset, int32_t length, int32_t chunkSize, uint32_t fileSize) {
  MusicSegment s{offset, length, chunkSize, false};
  // The unsigned comparison makes negative sizes count as empty too: -1 reads as 0xffffffff.
  if (chunkSize >= kMusicEmptyChunk || static_cast<uint32_t>(chunkSize) >= uint32_t{kMusicEmptyChunk}) {
    s.chunkSize = kMusicEmptyChunk;
    return s;
  }
  if (chunkSize < static_cast<int32_t>(kChunkHeader) || chunkSize > kMusicSlotBytes || length < 0) {
    s.bad = true;
    return s;
  }
  // Rounded up, because the last chunk is read whole: 20000 bytes in chunks of 8192 need 3 chunks,
  // so 24576 bytes must be in the file.
  const uint64_t chunks = (uint64_t(length) + uint64_t(chunkSize) - 1) / uint64_t(chunkSize);
  if (uint64_t{offset} + std::max<uint64_t>(chunks, 1) * uint64_t(chunkSize) > fileSize) s.bad = true;
  return s;
}

int32_t ClampLevel(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kMusicFullLevel)); }

}  // namespace

const MusicStream& music_Stream() { return Stream(); }

int music_OpenStream(const char* streamFile, const char* scriptFile, const char* scriptName) {
  MusicStream& m = Stream();
  if (m.running) music_CloseStream();
  if (!snd_IsActive() || !streamFile || !scriptFile) return 0;
  if (!m.file.Open(streamFile, plat::File::Mode::Read)) return 0;
  m.file.AdviseSequential();
  auto fail = [&] {
    musvm_Free();
    m.file.Close();
    return 0;
  };
  if (!musvm_Load(scriptFile)) return fail();
  // This only sets up the script's memory and position; its first instructions run in the first
  // tick, because `remaining` starts at 0.
  musvm_Start(scriptName);

  const int64_t size = m.file.Size();
  uint8_t header[kHeaderSize];
  if (size < kHeaderSize || size > UINT32_MAX || !ReadExactly(m.file, header, sizeof header)) return fail();
  m.fileSize = static_cast<uint32_t>(size);
  plat::ByteReader r(header, sizeof header);
  r.Skip(16);
  const uint32_t table = r.u32(), count = r.u32();
  if (count > kMusicMaxSegments || uint64_t{table} + uint64_t{count} * kSegmentRecord > m.fileSize) return fail();
  std::vector<uint8_t> records(size_t{count} * kSegmentRecord);
  if (m.file.Seek(table, plat::File::Origin::Begin) != table ||
      (count && !ReadExactly(m.file, records.data(), records.size())))
    return fail();
  plat::ByteReader s(records);
  for (uint32_t i = 0; i < count; ++i) {
    s.Skip(16);
    const uint32_t offset = s.u32();
    const int32_t length = s.i32(), chunkSize = s.i32();
    s.Skip(4);
    m.segments[i] = CheckSegment(offset, length, chunkSize, m.fileSize);
  }
  m.segmentCount = count;
  m.running = 1;
  m.remaining = 0;
  m.current = 0;
  m.chunkSize = 0;
  m.master = m.level = m.target = kMusicFullLevel;
  m.levelStep = 0;
  m.fadeStep = 0;
  m.slot = 0;
  snd_StreamReset();
  return 1;
}

int music_CloseStream() {
  MusicStream& m = Stream();
  if (!m.running) return 0;
  m.running = 0;
  m.slot = -1;
  snd_StreamReset();
  musvm_Stop();
  musvm_Free();
  m.file.Close();
  return 1;
}

int music_Tick() {
  MusicStream& m = Stream();
  if (!m.running) return 0;
  if (m.remaining <= 0) {
    musvm_RunSlice();
    return 1;
  }
  // At most 12 buffers are waiting when one of the 16 slots is refilled, and the slot overwritten
  // is the one filled longest ago.
  if (snd_StreamQueueCount() > kMusicMaxWaiting) return 1;
  uint8_t* slot = m.ring[m.slot];
  if (!ReadExactly(m.file, slot, static_cast<size_t>(m.chunkSize))) return 0;
  const uint32_t bytes = slot[0] | slot[1] << 8 | slot[2] << 16 | uint32_t{slot[3]} << 24;
  // Only the whole parts are multiplied: full master and full level give 255 * 255 >> 8 = 254.
  snd_SetStreamVolume((m.master >> 16) * (m.level >> 16) >> 8);
  // A chunk whose byte count does not fit it is not played.
  if (bytes <= static_cast<uint32_t>(m.chunkSize) - kChunkHeader)
    snd_QueueStreamBuffer(slot + kChunkHeader, bytes, slot[4], slot[5]);
  // A whole chunk is taken off even when the last is partly used: 20000 bytes in chunks of 8192 go
  // to 11808, 3616 and -4576, ending after three.
  m.remaining -= m.chunkSize;
  m.slot = (m.slot + 1) % kMusicRingSlots;
  m.level = ClampLevel(int64_t{m.level} + m.levelStep);
  if (m.fadeStep) m.master = std::max(m.master - m.fadeStep, 0);
  return 1;
}

void music_PlaySegment(int32_t n) {
  MusicStream& m = Stream();
  if (n < 0 || static_cast<uint32_t>(n) >= m.segmentCount) n = 0;
  m.current = n;
  if (m.segmentCount == 0) {
    m.remaining = 0;
    return;
  }
  const MusicSegment& s = m.segments[n];
  m.chunkSize = s.chunkSize;
  m.remaining = s.length;
  if (s.bad || s.chunkSize >= kMusicEmptyChunk) {
    m.remaining = 0;
    return;
  }
  // Bad and empty segments have already returned, so the divisor is at least 8. Going from
  // 0xff0000 to 0 over 4 chunks gives a step of -0x3fc000.
  const int32_t chunks = s.length / s.chunkSize;
  m.levelStep = chunks ? (m.target - m.level) / chunks : m.target - m.level;
  if (m.file.Seek(s.offset, plat::File::Origin::Begin) != s.offset) m.remaining = 0;
}

void music_SetLevel(int32_t v) {
  MusicStream& m = Stream();
  m.level = m.target = std::clamp(v, 0, 255) << 16;
}

// The ramp step is worked out in music_PlaySegment, so a new target takes effect with the next
// segment started.
void music_SetTargetLevel(int32_t v) { Stream().target = std::clamp(v, 0, 255) << 16; }

int32_t music_SetVolume(int32_t volume) {
  MusicStream& m = Stream();
  m.master = std::clamp(volume, 0, 255) << 16;
  return m.master;
}

void music_SetFadeOut(int32_t step) {
  MusicStream& m = Stream();
  // Bit 15 means no fade, which also covers small negative steps such as -1. A step of 3 brings a
  // full master to 0 in 85 chunks.
  m.fadeStep = (step & 0x8000) ? 0 : std::clamp(step, 0, 255) << 16;
}

bool music_IsSilent() {
  const MusicStream& m = Stream();
  return !m.running || m.master == 0;
}

void music_SetVar(int32_t index, int32_t value) {
  if (!Stream().running || index < 0) return;
  musvm_SetGlobal(static_cast<uint32_t>(index), value);
}

}  // namespace ks2
