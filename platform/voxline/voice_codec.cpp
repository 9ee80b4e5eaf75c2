/*
 * Wraps one Opus encoder and one decoder for mono voice, where each call handles exactly one
 * frame. A failed creation leaves the state null, after which coding returns nothing and decoding
 * returns false. Both keep history between calls, so a stream needs its own pair, fed in order.
 */
#include "platform/voxline/voice_codec.h"

#include <opus/opus.h>

#include "platform/voxline/voice_wire.h"

namespace plat::voice {

Encoder::Encoder() {
  int error = 0;
  state_ = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK) state_ = nullptr;
  if (state_ != nullptr) {
    // 24000 bits per second average 60 bytes per 20 ms frame, far below kMaxPayload.
    opus_encoder_ctl(state_, OPUS_SET_BITRATE(24000));
    opus_encoder_ctl(state_, OPUS_SET_COMPLEXITY(5));
  }
}

Encoder::~Encoder() {
  if (state_ != nullptr) opus_encoder_destroy(state_);
}

std::vector<uint8_t> Encoder::Code(std::span<const int16_t> frame) {
  if (state_ == nullptr || frame.size() != static_cast<size_t>(kFrameSamples)) return {};
  std::vector<uint8_t> out(kMaxPayload);
  const int n = opus_encode(state_, frame.data(), kFrameSamples, out.data(), static_cast<opus_int32>(out.size()));
  // A negative result is an Opus error code.
  if (n <= 0) return {};
  out.resize(static_cast<size_t>(n));
  return out;
}

Decoder::Decoder() {
  int error = 0;
  state_ = opus_decoder_create(kRate, 1, &error);
  if (error != OPUS_OK) state_ = nullptr;
}

Decoder::~Decoder() {
  if (state_ != nullptr) opus_decoder_destroy(state_);
}

bool Decoder::Decode(std::span<const uint8_t> packet, std::span<int16_t> out) {
  // Opus takes missing data as a lost packet and invents sound for it, so an empty packet is
  // refused first.
  if (state_ == nullptr || packet.empty() || out.size() != static_cast<size_t>(kFrameSamples)) return false;
  // A packet longer than one frame is refused by the decoder itself (the
  // buffer holds one frame), so a peer cannot make us write past it.
  const int n = opus_decode(state_, packet.data(), static_cast<opus_int32>(packet.size()), out.data(),
                            kFrameSamples, 0);
  // Shorter packets fail too: 10 ms decodes to 160 samples, not 320.
  return n == kFrameSamples;
}

void Decoder::Reset() {
  if (state_ != nullptr) opus_decoder_ctl(state_, OPUS_RESET_STATE);
}

}  // namespace plat::voice
