// Opus coding of 20 ms mono frames at 16000 Hz, the voice stream's unit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;

namespace plat::voice {

inline constexpr int kRate = 16000;
inline constexpr int kFrameSamples = kRate / 50;  // 20 ms

class Encoder {
 public:
  Encoder();
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  bool ok() const { return state_ != nullptr; }
  // One frame of kFrameSamples samples; empty on failure.
  std::vector<uint8_t> Code(std::span<const int16_t> frame);

 private:
  OpusEncoder* state_ = nullptr;
};

class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  bool ok() const { return state_ != nullptr; }
  // Decodes one packet into `out` (kFrameSamples); false for a damaged one.
  bool Decode(std::span<const uint8_t> packet, std::span<int16_t> out);
  void Reset();

 private:
  OpusDecoder* state_ = nullptr;
};

}  // namespace plat::voice
