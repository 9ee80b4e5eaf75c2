/*
 * Synthesizes the demo sounds from formulas and packs them into two sound banks, a large common
 * one and a small second one. Make computes 16-bit samples, a wave writer, Pcm8 or Stored encodes
 * them, and the bytes join a bank's list of recordings. The bank's named sets then refer to those
 * recordings by position, through layers made by Layer, and Bank turns the finished bank into an
 * archive entry. The order of the recordings therefore has to agree with the numbers in the sets.
 * Nothing is kept between calls, and the noise starts from a constant, so the samples are the same
 * on every run.
 */
#include "tools/lib/demo_ks2_sounds.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/lib/pwf_writer.h"
#include "tools/lib/wave_writer.h"

namespace demo {
namespace {

// Tone and Chirp are sine waves computed from the time of each sample, while Noise depends on the
// sample before it and ignores the frequency, which is why the noise entries below pass 0 for it.
enum class Shape { Tone, Noise, Chirp };

// Samples of a fading sound: `hz` for a tone, the start of a rising chirp,
// or a noise burst from a fixed generator.
std::vector<int16_t> Make(Shape shape, double hz, double seconds, int rate, int amplitude) {
  // The product is cut to a whole number: 0.15 seconds at 22050 gives 3307.5 and so 3307 samples.
  // A length below one sample gives an empty sound, and the division by n in the loop is then
  // never reached.
  const int n = static_cast<int>(seconds * rate);
  std::vector<int16_t> s;
  // The generator restarts here on every call, so all noise bursts run through the same sequence.
  // They differ in their length, rate, loudness and encoding, not in the random values themselves.
  uint32_t noise = 0x1234567;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    // The fade is a straight line from 1 at the first sample to 1/n at the last, so a sound ends
    // almost silent instead of being cut off with a click.
    const double fade = 1.0 - double(i) / n;
    double v = 0;
    switch (shape) {
      case Shape::Tone: v = std::sin(2 * M_PI * hz * t); break;
      // The bracket is the phase in cycles, and its slope is the pitch heard: hz + 4 * hz * t /
      // seconds. The pitch thus climbs evenly from hz to five times hz, whatever the length. The
      // "cry" at 600 Hz over 0.5 seconds has reached 1800 Hz after 0.25 seconds and comes to 3000
      // Hz at its end.
      case Shape::Chirp: v = std::sin(2 * M_PI * (hz * t + hz * 2 * t * t / seconds)); break;
      case Shape::Noise:
        // The multiplication is meant to wrap at 32 bits, which is well defined for an unsigned
        // type; a signed one would overflow.
        noise = noise * 1664525u + 1013904223u;
        // The upper 16 bits are taken as a signed number, -32768 to 32767, and scaled to the range
        // from -1 up to just below 1. The lower bits of such a generator repeat after short
        // periods, so they are dropped.
        v = double(int32_t(noise) >> 16) / 32768.0;
        break;
    }
    // Both v and fade stay within 1 in size, so the amplitude is the peak and must not exceed
    // 32767, or the cast could leave the 16-bit range. The loudest sounds here use 30000.
    s.push_back(static_cast<int16_t>(v * fade * amplitude));
  }
  return s;
}

// Encodes the samples as an 8-bit wave file. The rate goes into the file only and nothing is
// resampled, so it must be the rate given to Make, or pitch and length change together.
std::vector<uint8_t> Pcm8(const std::vector<int16_t>& s, int rate) {
  std::vector<uint8_t> bytes;
  // Wave files hold 8-bit samples unsigned with silence at 128, so the high byte is kept and
  // shifted up by 128. Silence, 0, becomes 128; 28000 becomes 109 + 128 = 237 and -28000 becomes
  // -110 + 128 = 18. The full 16-bit range lands exactly on 0 to 255.
  for (int16_t v : s) bytes.push_back(static_cast<uint8_t>((v >> 8) + 128));
  return WaveFile(1, rate, 8, bytes);
}

// Builds a recording with a 16-byte header of its own in place of a wave header, followed by one
// unsigned byte per sample. It takes no sample rate, unlike the other encoders, and both sounds
// that use it are made at 22050.
std::vector<uint8_t> Stored(const std::vector<int16_t>& s) {
  // The vector starts zeroed, so the header bytes not set below, 12, 14 and 15, stay 0.
  std::vector<uint8_t> b(16);
  std::memcpy(b.data(), "SAMP", 4);
  // The count is of samples, which equals the number of bytes after the header. The "pickup" sound
  // has 3307 samples and so takes 16 + 3307 = 3323 bytes. Both numbers are copied in the byte
  // order of the machine that runs this.
  const uint32_t count = static_cast<uint32_t>(s.size()), step = 0x10000000;
  std::memcpy(b.data() + 4, &count, 4);
  std::memcpy(b.data() + 8, &step, 4);
  b[13] = 1;
  // The same conversion to unsigned bytes as in Pcm8, appended after the header is complete.
  for (int16_t v : s) b.push_back(static_cast<uint8_t>((v >> 8) + 128));
  return b;
}

// Bundles the members of one layer with its flags and distance. A flags argument replaces the
// default instead of adding to it, so callers that pass one repeat the 6: with 6 | 1 the layer
// gets 7, and the 16 of the default is gone. The sets that rely on the defaults are those with a
// distance of 0.
PwfLayer Layer(std::vector<PwfMember> members, uint32_t flags = 6 | 16, int32_t distance = 0) {
  PwfLayer l;
  l.flags = flags;
  l.distanceRange = distance;
  // The list was taken by value, so it can be moved into the layer without a second copy.
  l.members = std::move(members);
  return l;
}

// Serializes a bank and wraps the bytes as an archive entry under the given file name. The bank
// itself is only read, so it must be complete, recordings and sets both, before this is called.
PffFile Bank(const char* name, const PwfBank& bank) {
  std::vector<uint8_t> bytes;
  std::string error;
  BuildPwf(bank, &bytes, &error);
  return {name, std::move(bytes), false};
}

}  // namespace

// Returns the common bank first and the second one after it. Each is filled in two steps, the
// recordings and then the sets that point into them; the numbers in a set count within its own
// bank.
std::vector<PffFile> Ks2SoundBanks() {
  PwfBank common;
  // The position in this list is the number the sets use: 0 is "shot1", 5 "boom", 9 "click" and
  // 21, the last, "snap". New recordings belong at the end, since one put in the middle would
  // shift the number of every later one and the sets would play the wrong sounds. Where an entry
  // names a rate twice, once for the encoder and once for Make, the two must agree.
  common.sounds = {
      {"shot1", WaveFile16(1, 22050, Make(Shape::Noise, 0, 0.15, 22050, 28000))},
      {"shot2", WaveFileMsAdpcm(1, 22050, 256, Make(Shape::Noise, 0, 0.2, 22050, 24000))},
      {"impact", Pcm8(Make(Shape::Noise, 0, 0.08, 11025, 20000), 11025)},
      {"step_l", Pcm8(Make(Shape::Tone, 90, 0.06, 11025, 16000), 11025)},
      {"step_r", Pcm8(Make(Shape::Tone, 110, 0.06, 11025, 16000), 11025)},
      {"boom", WaveFileMsAdpcm(2, 22050, 512, Make(Shape::Noise, 0, 0.6, 22050, 30000))},
      {"rumble", WaveFile16(1, 11025, Make(Shape::Tone, 45, 0.8, 11025, 20000))},
      {"cry", WaveFile16(1, 22050, Make(Shape::Chirp, 600, 0.5, 22050, 18000))},
      {"pickup", Stored(Make(Shape::Chirp, 880, 0.15, 22050, 20000))},
      {"click", Pcm8(Make(Shape::Tone, 1800, 0.03, 11025, 14000), 11025)},
      // Impacts, ricochets and the crack of a round passing by.
      {"splash", WaveFile16(1, 22050, Make(Shape::Noise, 0, 0.35, 22050, 16000))},
      {"ricochet", WaveFile16(1, 22050, Make(Shape::Chirp, 1400, 0.3, 22050, 18000))},
      {"thud", Pcm8(Make(Shape::Tone, 70, 0.12, 11025, 22000), 11025)},
      {"clank", WaveFile16(1, 22050, Make(Shape::Tone, 740, 0.2, 22050, 20000))},
      {"whiz", Stored(Make(Shape::Chirp, 2400, 0.18, 22050, 16000))},
      // The furniture: splintering wood, a bell, crickets, a frog, leaves.
      {"crack", WaveFile16(1, 22050, Make(Shape::Noise, 0, 0.25, 22050, 26000))},
      {"bell", WaveFile16(1, 22050, Make(Shape::Tone, 520, 1.2, 22050, 20000))},
      {"chirrup", Pcm8(Make(Shape::Chirp, 3800, 0.2, 11025, 12000), 11025)},
      {"croak", Pcm8(Make(Shape::Tone, 140, 0.3, 11025, 18000), 11025)},
      {"rustle", Pcm8(Make(Shape::Noise, 0, 0.5, 11025, 6000), 11025)},
      // The animals: a bird's squawk and a snap of teeth.
      {"squawk", WaveFile16(1, 22050, Make(Shape::Chirp, 900, 0.4, 22050, 20000))},
      {"snap", Pcm8(Make(Shape::Noise, 0, 0.1, 11025, 24000), 11025)},
  };
  common.triggerCount = 4;
  // A set can hold several members in one layer or several layers: "GS_M16_BURST" has recordings 0
  // and 1 in a single layer, "EXPLO_FRAGGRENADE" has 5 and 6 in two. The distance in the set
  // equals the largest distance of its layers, 800 for that explosion with layers of 800 and 600,
  // so change them together. Members given by number alone keep the defaults for the rest. The row
  // numbers in the notes below are not positions in this list: "TRAIN_HORN" is row 803, yet there
  // are far fewer sets than that.
  common.sets = {
      {"GS_UDPISTOL", 0x10000, 0x1000, 300, 0, {Layer({{0}, {1}}, 6 | 64, 300)}},
      {"BULLET_DIRT", 0x10000, 0x2000, 100, 0, {Layer({{2, 0x10000, 0x1000, 255, 255}}, 6 | 1, 100)}},
      {"FS_DIRT_L", 0x10000, 0, 40, 0, {Layer({{3}, {4}}, 6 | 16 | 1, 40)}},
      {"FS_DIRT_R", 0x10000, 0, 40, 0, {Layer({{4}, {3}}, 6 | 16 | 1, 40)}},
      {"EXPLO_FRAGGRENADE", 0x10000, 0, 800,
       0, {Layer({{5}}, 6 | 1 | 64, 800), Layer({{6, 0xc000, 0x2000, 200, 180}}, 6 | 1, 600)}},
      {"DEATH_WATER", 0xe000, 0x4000, 200, 0, {Layer({{7}, {7, 0x12000}, {7, 0x9000}}, 6 | 128 | 1, 200)}},
      {"PU_AMMO", 0x10000, 0, 0, 0, {Layer({{8}})}},
      // The demo kit's weapons (docs/ks2-weapons.md): the firing, cocking,
      // reload and empty sounds of their ammunition.
      {"GS_MP5_SHOT", 0xc000, 0x800, 150, 0, {Layer({{0, 0xc000}}, 6 | 64, 150)}},
      {"GS_M16_SHOT", 0x10000, 0x800, 300, 0, {Layer({{0}}, 6 | 64, 300)}},
      {"GS_M16_BURST", 0x10000, 0x800, 300, 0, {Layer({{0}, {1}}, 6 | 64, 300)}},
      {"GS_M203_SHOT", 0x8000, 0x800, 250, 0, {Layer({{5, 0x14000}}, 6 | 64, 250)}},
      {"GF_MP5_CHARGE", 0x10000, 0, 20, 0, {Layer({{9, 0x12000}}, 6 | 1, 20)}},
      {"GF_M16_CHARGE", 0x10000, 0, 20, 0, {Layer({{9}}, 6 | 1, 20)}},
      {"GF_MP5_RELOAD", 0x10000, 0, 20, 0, {Layer({{9, 0x9000}, {2, 0xc000}}, 6 | 1, 20)}},
      {"GF_M16_RELOAD", 0x10000, 0, 20, 0, {Layer({{9, 0x8000}, {2}}, 6 | 1, 20)}},
      {"GS_M203_RELOAD", 0x10000, 0, 20, 0, {Layer({{2, 0x8000}}, 6 | 1, 20)}},
      {"GF_MP5_DRYFIRE", 0x10000, 0, 10, 0, {Layer({{9, 0x16000}}, 6 | 1, 10)}},
      {"GF_M16_DRYFIRE", 0x10000, 0, 10, 0, {Layer({{9, 0x14000}}, 6 | 1, 10)}},
      {"GS_M203_DRYFIRE", 0x10000, 0, 10, 0, {Layer({{9, 0xa000}}, 6 | 1, 10)}},
      {"SATCHEL_SET", 0x10000, 0, 20, 0, {Layer({{2, 0x6000}}, 6 | 1, 20)}},
      {"GRENADE_LEVER", 0x10000, 0, 20, 0, {Layer({{9, 0x1a000}}, 6 | 1, 20)}},
      // The other weapons a kit can hold (every record of a loadout
      // category): their firing, cocking, reload and empty sounds.
      {"GS_M19_SHOT", 0xe000, 0x800, 200, 0, {Layer({{0, 0x14000}}, 6 | 64, 200)}},
      {"GS_HS22_SHOT", 0x10000, 0x800, 220, 0, {Layer({{0, 0xe000}}, 6 | 64, 220)}},
      {"GS_SAW_SHOT", 0x10000, 0x800, 350, 0, {Layer({{1, 0xe000}}, 6 | 64, 350)}},
      {"GS_762", 0x10000, 0x800, 350, 0, {Layer({{1, 0xd000}}, 6 | 64, 350)}},
      {"GS_AK47_BURST", 0x10000, 0x800, 300, 0, {Layer({{1, 0xf000}, {0, 0xf000}}, 6 | 64, 300)}},
      {"GS_AK74_BURST", 0x10000, 0x800, 300, 0, {Layer({{1, 0x11000}, {0, 0x11000}}, 6 | 64, 300)}},
      {"GS_BARRETT_SHOT", 0x10000, 0x800, 600, 0, {Layer({{1, 0x9000}}, 6 | 64, 600)}},
      {"GS_SHOTGUN_SHOT", 0x10000, 0x800, 250, 0, {Layer({{0, 0xa000}}, 6 | 64, 250)}},
      {"GS_LAW_SHOT", 0x10000, 0x800, 400, 0, {Layer({{5, 0x18000}, {14, 0x8000}}, 6 | 64, 400)}},
      {"GS_UDGUN", 0xc000, 0x800, 60, 0, {Layer({{10, 0x18000}}, 6 | 1, 60)}},
      {"GF_M19_CHARGE", 0x10000, 0, 20, 0, {Layer({{9, 0x13000}}, 6 | 1, 20)}},
      {"GF_HS22_CHARGE", 0x10000, 0, 20, 0, {Layer({{9, 0x11000}}, 6 | 1, 20)}},
      {"GF_SAW_CHARGE", 0x10000, 0, 20, 0, {Layer({{9, 0xa000}}, 6 | 1, 20)}},
      {"GF_BARRETT_CHARGE", 0x10000, 0, 20, 0, {Layer({{9, 0x9000}}, 6 | 1, 20)}},
      {"GF_M40_CHARGE", 0x10000, 0, 20, 0, {Layer({{9, 0xb000}, {9, 0xd000}}, 6 | 1, 20)}},
      {"GF_M19_RELOAD", 0x10000, 0, 20, 0, {Layer({{9, 0xa000}, {2, 0xe000}}, 6 | 1, 20)}},
      {"GF_HS22_RELOAD", 0x10000, 0, 20, 0, {Layer({{9, 0x9800}, {2, 0xd000}}, 6 | 1, 20)}},
      {"GF_SAW_RELOAD", 0x10000, 0, 20, 0, {Layer({{9, 0x7000}, {2, 0x9000}}, 6 | 1, 20)}},
      {"GF_BARRETT_RELOAD", 0x10000, 0, 20, 0, {Layer({{9, 0x7800}, {2, 0x8000}}, 6 | 1, 20)}},
      {"GF_M40_RELOAD", 0x10000, 0, 20, 0, {Layer({{9, 0x8800}, {2, 0xa000}}, 6 | 1, 20)}},
      {"GF_LAW_RELOAD", 0x10000, 0, 20, 0, {Layer({{2, 0x7000}}, 6 | 1, 20)}},
      {"GF_M19_DRYFIRE", 0x10000, 0, 10, 0, {Layer({{9, 0x15000}}, 6 | 1, 10)}},
      {"GF_HS22_DRYFIRE", 0x10000, 0, 10, 0, {Layer({{9, 0x13000}}, 6 | 1, 10)}},
      {"GF_SAW_DRYFIRE", 0x10000, 0, 10, 0, {Layer({{9, 0xe000}}, 6 | 1, 10)}},
      {"GF_BARRETT_DRYFIRE", 0x10000, 0, 10, 0, {Layer({{9, 0xc000}}, 6 | 1, 10)}},
      {"GF_M40_DRYFIRE", 0x10000, 0, 10, 0, {Layer({{9, 0x10000}}, 6 | 1, 10)}},
      {"GF_LAW_DRYFIRE", 0x10000, 0, 10, 0, {Layer({{9, 0x8000}}, 6 | 1, 10)}},
      {"CLAYMORE_SET", 0x10000, 0, 20, 0, {Layer({{2, 0x9000}, {9, 0xc000}}, 6 | 1, 20)}},
      // Network games: a flag taken (350-352) and captured (353-355) by the
      // local player, by his team at its place, by the other side there; the
      // fanfare of a won game (499).
      {"FLAG_PU_P", 0x10000, 0, 0, 0, {Layer({{8, 0x14000}})}},
      {"FLAG_PU_T", 0x10000, 0, 400, 0, {Layer({{8, 0x14000}}, 6 | 1, 400)}},
      {"FLAG_PU_O", 0x10000, 0, 400, 0, {Layer({{8, 0xc000}}, 6 | 1, 400)}},
      {"FLAG_DO_P", 0x10000, 0, 0, 0, {Layer({{8, 0x18000}, {9, 0x18000}})}},
      {"FLAG_DO_T", 0x10000, 0, 600, 0, {Layer({{8, 0x18000}}, 6 | 1, 600)}},
      {"FLAG_DO_O", 0x10000, 0, 600, 0, {Layer({{8, 0x9000}}, 6 | 1, 600)}},
      {"FANFARE", 0x10000, 0, 0, 0, {Layer({{7, 0x14000}, {8}})}},
      // The host's world rules: a first-aid pickup (357), the fire mission's
      // warning (435), the breath after a long dive (801) and the gasps
      // under water (802).
      {"HEALTH_PU", 0x10000, 0, 0, 0, {Layer({{8, 0x10000}})}},
      // The local player's radio call for a fire mission (430); the
      // detonator's click (124) is the satchel's set.
      {"AIVCOMD_ARTY_CALL", 0x10000, 0, 0, 0, {Layer({{9, 0x8000}, {7, 0x14000}})}},
      {"ARTY_DROP", 0x10000, 0, 1200, 0, {Layer({{11, 0x8000}}, 6 | 1, 1200)}},
      {"AIR_SUCK", 0x10000, 0, 100, 0, {Layer({{7, 0x18000}}, 6 | 1, 100)}},
      {"WATER_GAG", 0x10000, 0, 100, 0, {Layer({{10, 0x14000}}, 6 | 1, 100)}},
      // A train's start whistle (row 803), heard by everybody in the mission.
      {"TRAIN_HORN", 0x10000, 0, 1200, 0, {Layer({{7, 0x8000}, {14, 0x6000}}, 6 | 1, 1200)}},
      // The rounds' impacts by material, the blast in water, the whiz and
      // the fragments' ricochets (sound rows 53-65, 77 and 78).
      {"EXPLO_WATER", 0x10000, 0, 800,
       0, {Layer({{5, 0xc000}}, 6 | 1 | 64, 800), Layer({{10, 0xc000, 0x1000, 255, 255}}, 6 | 1, 600)}},
      {"BULLET_WOOD", 0x10000, 0x1000, 100, 0, {Layer({{2, 0xa000, 0x1000}, {12, 0x18000}}, 6 | 16 | 1, 100)}},
      {"BULLET_METAL", 0x10000, 0x1000, 150, 0, {Layer({{13}, {11, 0x12000}}, 6 | 16 | 1, 150)}},
      {"BULLET_BUSH", 0x10000, 0x2000, 60, 0, {Layer({{2, 0x14000, 0x2000, 120, 255}}, 6 | 1, 60)}},
      {"BULLET_FLESH", 0x10000, 0x1000, 60, 0, {Layer({{12}}, 6 | 1, 60)}},
      {"BULLET_SAND", 0x10000, 0x2000, 100, 0, {Layer({{2, 0x8000, 0x1000}}, 6 | 1, 100)}},
      {"BULLET_WATER", 0x10000, 0x2000, 100, 0, {Layer({{10, 0x14000, 0x2000}}, 6 | 1, 100)}},
      {"BULLET_STONE", 0x10000, 0x1000, 150, 0, {Layer({{2, 0x18000, 0x1000}, {11}}, 6 | 16 | 1, 150)}},
      {"BULLET_ARMOR", 0x10000, 0x800, 200, 0, {Layer({{13, 0xc000}, {11, 0xe000}}, 6 | 16 | 1, 200)}},
      {"BULLET_CANVAS", 0x10000, 0x1000, 60, 0, {Layer({{2, 0x6000, 0, 160, 255}}, 6 | 1, 60)}},
      {"BULLET_GRASS", 0x10000, 0x2000, 60, 0, {Layer({{2, 0x12000, 0x2000, 140, 255}}, 6 | 1, 60)}},
      {"BULLET_BY", 0x10000, 0x3000, 40, 0, {Layer({{14}}, 6 | 1, 40)}},
      {"SHRAPNEL_ARMOR", 0x10000, 0x2000, 150, 0, {Layer({{13, 0x8000, 0x2000}}, 6 | 1, 150)}},
      {"SHRAPNEL_STONE", 0x10000, 0x2000, 150, 0, {Layer({{2, 0x14000, 0x2000}, {11, 0x9000}}, 6 | 16 | 1, 150)}},
      // The explosions' blast (row 50), the footsteps in snow, water and
      // grass (rows 134-140) and a part breaking off (row 800).
      {"EXPLO_M240HE", 0x10000, 0x1000, 800,
       0, {Layer({{5, 0xe000}}, 6 | 1 | 64, 800), Layer({{6, 0xc000, 0x2000, 200, 180}}, 6 | 1, 600)}},
      {"FS_SNOW_R", 0x10000, 0x1000, 40, 0, {Layer({{4, 0x14000}, {2, 0x18000}}, 6 | 16 | 1, 40)}},
      {"FS_SNOW_L", 0x10000, 0x1000, 40, 0, {Layer({{3, 0x14000}, {2, 0x18000}}, 6 | 16 | 1, 40)}},
      {"FS_WATER_L", 0x10000, 0x2000, 40, 0, {Layer({{10, 0x18000, 0x2000, 120, 255}}, 6 | 1, 40)}},
      {"FS_WATER_SLOSH", 0x10000, 0x2000, 40, 0, {Layer({{10, 0xc000, 0x2000, 120, 255}}, 6 | 1, 40)}},
      {"FS_GRASS_L", 0x10000, 0x1000, 40, 0, {Layer({{3, 0x12000}, {2, 0x1c000, 0, 100, 255}}, 6 | 16 | 1, 40)}},
      {"GLASS_SMASH", 0x10000, 0x1000, 150, 0, {Layer({{11, 0x18000}, {2, 0x14000}}, 6 | 16 | 1, 150)}},
      // The soldiers' phrases (sound set 1, rows 150-154): a fallen friend
      // seen, alerted, an enemy spotted, covering talk, the target down.
      {"AIVPU1_ATTACK", 0x10000, 0, 300, 0, {Layer({{7, 0x16000}, {7, 0x12000}}, 6 | 1, 300)}},
      {"AIVPU1_SHOTAT", 0x10000, 0, 300, 0, {Layer({{7, 0x18000}}, 6 | 1, 300)}},
      {"AIVPU1_PERIM", 0x10000, 0, 300, 0, {Layer({{7, 0x14000}, {7, 0x18000}}, 6 | 1, 300)}},
      {"AIVPU1_WARN", 0x10000, 0, 300, 0, {Layer({{7, 0x10000}}, 6 | 1, 300)}},
      {"AIVPU1_GOTONE", 0x10000, 0, 300, 0, {Layer({{7, 0xc000}, {7, 0x10000}}, 6 | 1, 300)}},
      // The furniture breaking (rows 300-319, 325 and 326) and the sounds
      // of the emitters and trees (rows 2, 10, 15, 39 and 43).
      {"PALM_EXPLODE", 0x10000, 0x1000, 300, 0, {Layer({{15}, {19, 0xc000}}, 6 | 16 | 1, 300)}},
      {"PALM_FALL", 0x10000, 0x1000, 300, 0, {Layer({{12, 0x8000}, {19}}, 6 | 16 | 1, 300)}},
      {"PALM_TRUNK", 0x10000, 0x1000, 300, 0, {Layer({{15, 0x14000}}, 6 | 1, 300)}},
      {"PALM_TOP", 0x10000, 0x1000, 200, 0, {Layer({{12, 0xc000}}, 6 | 1, 200)}},
      {"CACTUS_EXPLODE", 0x10000, 0x1000, 300, 0, {Layer({{15, 0x18000}, {2}}, 6 | 16 | 1, 300)}},
      {"EXPLO_SATCHEL", 0x10000, 0x1000, 800, 0, {Layer({{5, 0xe000}}, 6 | 1 | 64, 800)}},
      {"EXPLO_CLAYMORE", 0x10000, 0x1000, 800, 0, {Layer({{5, 0x12000}}, 6 | 1 | 64, 800)}},
      {"EXPLO_COPPERHEAD", 0x10000, 0x1000, 800, 0, {Layer({{5, 0xc000}}, 6 | 1 | 64, 800)}},
      {"EXPLO_LAW", 0x10000, 0x1000, 800, 0, {Layer({{5, 0x10000}}, 6 | 1 | 64, 800)}},
      {"EXPLO_BARREL", 0x10000, 0x1000, 800, 0, {Layer({{5, 0xd000}, {13, 0x8000}}, 6 | 1 | 64, 800)}},
      {"EXPLO_BARRELS", 0x10000, 0x1000, 800, 0, {Layer({{5, 0xb000}, {13, 0x7000}}, 6 | 1 | 64, 800)}},
      {"EXPLO_DISH", 0x10000, 0x1000, 600, 0, {Layer({{13, 0xc000}, {5, 0x14000}}, 6 | 1, 600)}},
      {"EXPLO_GENERATOR", 0x10000, 0x1000, 700, 0, {Layer({{5}, {13, 0xa000}}, 6 | 1 | 64, 700)}},
      {"EXPLO_CRATE_SMALL", 0x10000, 0x1000, 300, 0, {Layer({{15, 0x14000}}, 6 | 1, 300)}},
      {"EXPLO_CRATE_MEDIUM", 0x10000, 0x1000, 400, 0, {Layer({{15, 0x10000}, {12}}, 6 | 16 | 1, 400)}},
      {"EXPLO_CRATE_LARGE", 0x10000, 0x1000, 500, 0, {Layer({{15, 0xc000}, {12, 0xc000}}, 6 | 16 | 1, 500)}},
      {"EXPLO_OILTANK", 0x10000, 0x1000, 900, 0, {Layer({{5, 0x9000}, {6}}, 6 | 1 | 64, 900)}},
      {"EXPLO_SA2", 0x10000, 0x1000, 900, 0, {Layer({{5, 0xa000}, {6, 0xc000}}, 6 | 1 | 64, 900)}},
      {"EXPLO_SILKWORM", 0x10000, 0x1000, 900, 0, {Layer({{5, 0xb000}, {6, 0xe000}}, 6 | 1 | 64, 900)}},
      {"EXPLO_RADARTRAILER", 0x10000, 0x1000, 700, 0, {Layer({{5, 0xe000}, {13}}, 6 | 1 | 64, 700)}},
      {"EXPLO_TOWERFALL", 0x10000, 0x1000, 900, 0, {Layer({{6, 0x8000}, {15, 0x8000}}, 6 | 16 | 1, 900)}},
      {"EXPLO_SIREN", 0x10000, 0, 900, 0, {Layer({{7, 0x8000}}, 6 | 1, 900)}},
      {"ENV_TOWER", 0x10000, 0, 800, 0, {Layer({{16}}, 6 | 1, 800)}},
      {"ENV_TREE_UZBEK", 0x10000, 0x2000, 150, 0, {Layer({{19}, {19, 0xc000}}, 6 | 16 | 1, 150)}},
      {"ENV_TREE_INDOT", 0x10000, 0x2000, 150, 0, {Layer({{19, 0x14000}}, 6 | 1, 150)}},
      {"ENV_CRICKETS1", 0x10000, 0x2000, 120, 0, {Layer({{17}, {17, 0x11000}}, 6 | 16 | 1, 120)}},
      {"ENV_FROG1", 0x10000, 0x2000, 150, 0, {Layer({{18}, {18, 0xe000}}, 6 | 16 | 1, 150)}},
      // The animals (rows 67-76 and 481): gulls crying and falling, the
      // vulture's call, the piranha's bite, the penguins' splashes and
      // death, birds taking off.
      {"ENV_SEAGULL_CALL", 0x10000, 0x2000, 300, 0, {Layer({{20}, {20, 0x14000}}, 6 | 16 | 1, 300)}},
      {"ENV_SEAGULL_DEATH", 0x10000, 0x1000, 200, 0, {Layer({{20, 0x8000}}, 6 | 1, 200)}},
      {"ENV_VULTURE_CALL", 0x10000, 0x1000, 400, 0, {Layer({{20, 0x9000}, {7, 0x8000}}, 6 | 16 | 1, 400)}},
      {"ENV_VULTURE_DEATH", 0x10000, 0x1000, 300, 0, {Layer({{7, 0x6000}}, 6 | 1, 300)}},
      {"ENV_VULTURE_CIRCLE", 0x10000, 0x1000, 400, 0, {Layer({{20, 0xa000}}, 6 | 1, 400)}},
      {"ENV_SEAGULL_THUD", 0x10000, 0x1000, 100, 0, {Layer({{12, 0x14000}}, 6 | 1, 100)}},
      {"ENV_PIRANHA_BITE", 0x10000, 0x2000, 60, 0, {Layer({{21}, {21, 0x12000}}, 6 | 16 | 1, 60)}},
      {"PENGUIN_INTO_WATER", 0x10000, 0x1000, 150, 0, {Layer({{10, 0x10000}}, 6 | 1, 150)}},
      {"PENGUIN_OUTOF_WTR", 0x10000, 0x1000, 150, 0, {Layer({{10, 0x14000}}, 6 | 1, 150)}},
      {"ENV_SPARROW_CALL", 0x10000, 0x2000, 200, 0, {Layer({{17, 0x8000}, {19, 0x14000}}, 6 | 1, 200)}},
      {"PENGUIN_DEATH", 0x10000, 0x1000, 200, 0, {Layer({{20, 0x6000}}, 6 | 1, 200)}},
  };

  // The second bank repeats two set names of the common bank with recordings of its own and
  // shorter distances, 250 against 300 and 700 against 800. A set renamed in one bank but not in
  // the other would break that pairing.
  PwfBank mission;
  // Numbering starts again at 0 here, so the sets of this bank can reach these two recordings but
  // none of the common ones.
  mission.sounds = {
      {"shot_m", WaveFileMsAdpcm(1, 11025, 128, Make(Shape::Noise, 0, 0.12, 11025, 26000))},
      {"boom_m", WaveFile16(2, 22050, Make(Shape::Chirp, 60, 0.5, 22050, 30000))},
  };
  // The explosion has a single layer here, where the common bank's set of the same name adds a
  // second one for the rumble.
  mission.sets = {
      {"GS_UDPISTOL", 0x10000, 0x800, 250, 0, {Layer({{0}}, 6 | 64, 250)}},
      {"EXPLO_FRAGGRENADE", 0x10000, 0, 700, 0, {Layer({{1}}, 6 | 1, 700)}},
  };
  // The entry names are fixed here, while the banks themselves carry none. The recordings are
  // built anew on each call, so a caller that needs the banks twice does better to keep the
  // result.
  return {Bank("ks2.pwf", common), Bank("new.pwf", mission)};
}

}  // namespace demo
