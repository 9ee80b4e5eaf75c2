/*
 * Serialises a KsrFile into memory in one pass, copying each value as given; the block count is
 * not stored, so a reader has to derive it from the file's length.
 */
#include "tools/lib/ksr_writer.h"

#include "platform/core/bytes.h"

namespace demo {

namespace {

// The text's bytes, cut at the field's size and zero-padded.
void Field(plat::ByteWriter& w, const std::string& text, size_t size) {
  // A 20-character handle keeps its first 16 characters.
  const size_t n = text.size() < size ? text.size() : size;
  w.Bytes(text.data(), n);
  w.Zeros(size - n);
}

}  // namespace

std::vector<uint8_t> BuildKsr(const KsrFile& file) {
  plat::ByteWriter w;
  Field(w, file.handle, 16);
  w.i32(file.appearance);
  w.i32(file.altModel);
  Field(w, file.missionFile, 36);
  for (int32_t v : file.loadout) w.i32(v);
  w.i32(file.profileValue);
  w.i32(file.gpsIcon);
  for (const KsrBlock& b : file.blocks) {
    w.i32(b.id);
    w.i32(b.step);
    w.i32(b.p1);
    w.i32(b.p2);
    w.i32(b.p3);
  }
  return w.Take();
}

}  // namespace demo
