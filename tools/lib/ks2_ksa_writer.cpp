/*
 * Lays out an animation file in one pass: header, sequence records, then the frames of all
 * sequences in the same order. Frames carry no sequence number, so that order and the counts tie
 * them together.
 */
#include "tools/lib/ks2_ksa_writer.h"

#include "platform/core/bytes.h"

namespace demo {

std::vector<uint8_t> WriteKsa(const std::vector<KsaSequence>& sequences) {
  int32_t frames = 0;
  for (const KsaSequence& s : sequences) frames += static_cast<int32_t>(s.frames.size());
  // One sequence of two frames gives 28 + 2 * 88 = 204.
  const int32_t dataSize = static_cast<int32_t>(sequences.size()) * kKsaSequenceSize + frames * kKsaFrameSize;
  plat::ByteWriter w;
  w.Bytes("KSA", 3);
  w.u8(0);
  w.i32(1);
  w.Zeros(36);  // the name and references the loader keeps here
  w.i32(dataSize);
  w.Zeros(4);
  w.i32(static_cast<int32_t>(sequences.size()));
  // The fields above fill 56 bytes; this pads the header to 100.
  w.Zeros(kKsaHeaderSize - 56);
  for (const KsaSequence& s : sequences) {
    w.i32(static_cast<int32_t>(s.frames.size()));
    w.i32(0);  // replaced at load by the first frame's reference
    w.i32(s.next);
    w.i32(s.nextStart);
    w.Zeros(12);
  }
  for (const KsaSequence& s : sequences)
    for (const KsaFrame& f : s.frames) {
      for (const auto& part : f.pose) {
        w.Bytes(part.data(), part.size());
        w.u8(0);
      }
      w.Zeros(8);  // bytes 60-67
      w.i16(f.footHeight);
      w.Zeros(2);
      w.i16(f.dx);
      w.i16(f.dy);
      w.i16(f.dz);
      w.i8(f.event);
      w.Zeros(5);
      w.i32(f.value);
    }
  return w.Take();
}

}  // namespace demo
