/*
 * Generates a soldier's animation sequences by formula and the text map that gives them their
 * names. Stride makes the moving sequences and Held the still ones; Ks2SoldierSequences places
 * them at the enum's indexes and then adjusts the jump and the death. Ks2SoldierMapLines writes
 * the same indexes beside the animation names, with many names sharing one sequence. The enum is
 * thus the link between the two files, which have to be built from the same values.
 */
#include "tools/lib/demo_ks2_anims.h"

#include <cmath>
#include <cstdio>

#include "shooter/system/sysmgr.h"
#include "tools/lib/text_writers.h"

namespace demo {

namespace {

// The sequences of the soldier's file, in this order.
enum : int {
  // The values are positions in soldier.ksa and the numbers written to soldier.anm. A set of
  // directions takes eight places, so running starts at 1 + 8 = 9 and crouched at 9 + 8 = 17; a
  // new entry must move those after it and kSequences.
  kStanding = 0,
  kWalking = 1,   // eight directions
  kRunning = 9,   // eight directions
  kCrouched = 17,
  kProne = 18,
  kJumping = 19,
  kSwimming = 20,
  kParachute = 21,
  kDeath = 22,
  kSequences = 23
};
constexpr int kFrames = 4;
constexpr int kDeathFrames = 6;

// A stride: the legs (parts 1 and 2) swing against each other, the body
// moves `speed` units a frame (1/4096) towards eighth `direction`.
KsaSequence Stride(int self, int direction, int speed, int8_t stepEvent) {
  KsaSequence s;
  // A sequence followed by itself loops.
  s.next = self;
  const double angle = direction * 3.14159265358979 / 4;
  for (int f = 0; f < kFrames; ++f) {
    KsaFrame frame;
    // Over the four frames this gives 0, 16, 32, 16, so the loop closes smoothly. Angles count 256
    // to a full turn, which makes 32 an eighth.
    const uint8_t swing = static_cast<uint8_t>(f < 2 ? 16 * f : 16 * (kFrames - f));
    frame.pose[0] = {static_cast<uint8_t>(32 * direction), 0, 0};
    frame.pose[1] = {0, swing, 0};
    // The opposite angle in a byte: a swing of 16 becomes 240, and 256 - 0 wraps to 0.
    frame.pose[2] = {0, static_cast<uint8_t>(256 - swing), 0};
    // Direction 1 at speed 300 moves 212 on both axes, direction 2 moves 0 and 300.
    frame.dx = static_cast<int16_t>(std::lround(std::cos(angle) * speed));
    frame.dy = static_cast<int16_t>(std::lround(std::sin(angle) * speed));
    // Two step events in each cycle, one on the way out and one on the way back.
    frame.event = f == 1 || f == 3 ? stepEvent : 0;
    s.frames.push_back(frame);
  }
  return s;
}

// A held pose of `frames` frames with the body pitched by `pitch`, foot
// height `foot` (x 256 is 16.16).
KsaSequence Held(int self, uint8_t pitch, int16_t foot, int frames = kFrames) {
  KsaSequence s;
  s.next = self;
  for (int f = 0; f < frames; ++f) {
    KsaFrame frame;
    frame.pose[0] = {0, pitch, 0};
    frame.footHeight = foot;
    s.frames.push_back(frame);
  }
  return s;
}

}  // namespace

std::vector<KsaSequence> Ks2SoldierSequences() {
  // Sized in advance so that the entries can be assigned by index; the code below fills all 23.
  std::vector<KsaSequence> s(kSequences);
  s[kStanding] = Held(kStanding, 0, 0);
  for (int d = 0; d < 8; ++d) {
    s[kWalking + d] = Stride(kWalking + d, d, 300, 1);
    s[kRunning + d] = Stride(kRunning + d, d, 700, 1);
  }
  // A pitch of 24 is about 34 degrees, and a foot height of -128 is -0.5 in 16.16 units. Prone's
  // 64 is a quarter turn and its -384 is -1.5.
  s[kCrouched] = Held(kCrouched, 24, -128);
  s[kProne] = Held(kProne, 64, -384);
  s[kJumping] = Held(kJumping, 0, 0);
  // Rises by 400 and 200, hangs for a frame, then sinks by 200.
  for (int f = 0; f < kFrames; ++f) s[kJumping].frames[static_cast<size_t>(f)].dz = static_cast<int16_t>(400 - 200 * f);
  // Held made the jump loop; this leads back to standing instead.
  s[kJumping].next = kStanding;
  s[kSwimming] = Stride(kSwimming, 0, 120, 2);
  s[kParachute] = Held(kParachute, 8, 0);
  // A fall that ends lying still: the last frame plays on.
  s[kDeath] = Held(kDeath, 0, 0, kDeathFrames);
  // Pitches 0, 12, 25, 38, 51 and 64: from upright to a quarter turn, reached exactly in the last
  // frame.
  for (int f = 0; f < kDeathFrames; ++f)
    s[kDeath].frames[static_cast<size_t>(f)].pose[0] = {0, static_cast<uint8_t>(f * 64 / (kDeathFrames - 1)), 0};
  s[kDeath].frames[0].event = 3;
  // The sequence still follows itself, but re-enters at frame 5, so neither the fall nor the event
  // on frame 0 repeats.
  s[kDeath].nextStart = kDeathFrames - 1;
  return s;
}

std::vector<std::string> Ks2SoldierMapLines() {
  std::vector<std::string> lines = {"// The soldier: animation name, sequence, speed"};
  // Without a speed the line ends after the sequence number.
  auto add = [&](const std::string& name, int sequence, const char* speed = nullptr) {
    lines.push_back(name + " " + std::to_string(sequence) + (speed ? std::string(" ") + speed : ""));
  };
  static const char* const kHolds[] = {"1HW", "2HW", "SLW", "SCW", "BIN", "SWTCH", "KNIFE"};
  for (const char* hold : kHolds) {
    add(std::string("Standing_") + hold, kStanding);
    add(std::string("Crouched_") + hold, kCrouched);
    add(std::string("Prone_") + hold, kProne);
  }
  for (const char* hold : {"1HW", "2HW", "SLW", "SCW", "KNIFE"}) add(std::string("Standing_S_") + hold, kStanding);
  for (const char* ladder : {"Ladder_Stand", "Ladder_Up", "Ladder_Down", "Ladder_Left", "Ladder_Right"})
    add(ladder, kStanding);
  // The empty family yields the plain names, Walking0 to Walking7. A direction's digit is also its
  // offset from the first sequence of the set.
  for (const char* family : {"", "_1HW", "_2HW", "_S_1HW", "_S_2HW"})
    for (int d = 0; d < 8; ++d) {
      add("Walking" + std::to_string(d) + family, kWalking + d, "1");
      add("Running" + std::to_string(d) + family, kRunning + d, "2.5");
    }
  for (int d = 0; d < 8; ++d) add("Crawling_CR" + std::to_string(d), kProne, "0.5");
  // The speed text may carry further words: this writes "Jumping_1HW 19 1 override".
  for (const char* jump : {"Jumping_1HW", "Jumping_2HW", "Jumping_S_1HW", "Jumping_S_2HW"}) add(jump, kJumping, "1 override");
  add("Floating", kSwimming, "0.2");
  add("Swimming", kSwimming, "1");
  add("Parachute", kParachute);
  static constexpr char kSides[] = {'F', 'L', 'B', 'R'};
  char name[32];
  for (int p = 1; p <= 15; ++p)
    for (char side : kSides) {
      // Two digits with a leading zero, as in Death_B_P01DF; all sixty names play the one death
      // sequence.
      std::snprintf(name, sizeof name, "Death_B_P%02dD%c", p, side);
      add(name, kDeath);
    }
  for (char side : kSides) add(std::string("Death_G_D") + side, kDeath);
  for (const char* death : {"Death_Water", "Death_Fire", "Death_Parachute", "Death_Splat"}) add(death, kDeath);
  return lines;
}

std::vector<PffFile> Ks2Animations() {
  return {{"soldier.ksa", WriteKsa(Ks2SoldierSequences()), false},
          {"soldier.anm", ScrambleDef(DefText(Ks2SoldierMapLines()), ks2::kDefinitionFileKey), false}};
}

}  // namespace demo
