#include "tools/lib/wave_writer.h"

#include "platform/core/bytes.h"

namespace demo {

std::vector<uint8_t> WaveFile(int channels, int rate, int bits, std::span<const uint8_t> data) {
  const auto blockAlign = static_cast<uint16_t>(channels * (bits / 8));
  const size_t pad = data.size() % 2;  // chunks keep an even length
  plat::ByteWriter w;
  w.Bytes("RIFF", 4);
  w.u32(static_cast<uint32_t>(36 + data.size() + pad));
  w.Bytes("WAVE", 4);
  w.Bytes("fmt ", 4);
  w.u32(16);
  w.u16(1);
  w.u16(static_cast<uint16_t>(channels));
  w.u32(static_cast<uint32_t>(rate));
  w.u32(static_cast<uint32_t>(rate) * blockAlign);
  w.u16(blockAlign);
  w.u16(static_cast<uint16_t>(bits));
  w.Bytes("data", 4);
  w.u32(static_cast<uint32_t>(data.size()));
  w.Bytes(data);
  w.Zeros(pad);
  return w.Take();
}

std::vector<uint8_t> WaveFile16(int channels, int rate, std::span<const int16_t> samples) {
  plat::ByteWriter data;
  for (int16_t s : samples) data.i16(s);
  return WaveFile(channels, rate, 16, data.bytes());
}

}  // namespace demo
