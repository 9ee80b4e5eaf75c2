// Sound files into the mixer's form: every sound the shooter plays reaches
// the mixer as a `MixSample` (mixer.h). 8- and 16-bit PCM WAVE files are
// converted in place (16-bit samples normalised to their peak), MS-ADPCM
// WAVE files are decoded by the platform's codec into a new block, and a
// file that already is a "SAMP" sample is used as it stands.
//
// Every routine takes the size of the loaded block with it and never reads
// or writes outside it: the chunk walk stays inside the file, a data chunk
// is clamped to the bytes present and a stored sample's count to its block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shooter/system/mixer.h"

namespace ks2 {

// The canonical PCM header: "fmt " of 16 bytes, then the data chunk.
inline constexpr int32_t kWavPcmHeaderSize = 44;
// The ADPCM format block starts at offset 20; the file must hold all of it.
inline constexpr int32_t kWavAdpcmHeaderSize = 70;

// Loads the whole file through the file layer and converts it; the loaded
// block is freed when the conversion made a new one or failed.
MixSample* snd_LoadSample(const char* fileName);
// The same block converted in place, a new block (ADPCM), or null when the
// sound cannot be used.
MixSample* snd_ConvertSample(void* block, int32_t size);
// The header (tag, size, then the data) of the first chunk among the first
// `limit` whose tag is `tag` or its lower-case form; null when there is none
// whose header lies inside the file or the file is no RIFF "WAVE".
const uint8_t* wav_FindChunk(const void* file, int32_t size, const char* tag, int limit);
// The decoded sample in a new block ("AUDIO ADPCM BUFFER") for an MS-ADPCM
// file, the file itself for any other format tag, or null.
void* wav_DecodeAdpcm(void* file, int32_t size);

// What the program makes of a WAVE file before any reduction to 8 bits, as
// 16-bit samples: MS-ADPCM decoded, 16-bit PCM as it stands, 8-bit PCM moved
// to 16 bits (the data clamped to the file in both). False with the reason
// when the file is refused. For the pwf tool.
bool wav_DecodeTo16(const void* file, int32_t size, std::vector<int16_t>* samples, std::string* reason);

// The rate relative to 22050 Hz in 4.28 fixed point, in steps of 1/16.
uint32_t wav_BaseStep(uint32_t rate);
// The reduction of a decoded 16-bit sample to the mixer's unsigned 8 bits.
inline uint8_t wav_To8Bit(int16_t s) { return static_cast<uint8_t>((s + 32768) >> 8); }

}  // namespace ks2
