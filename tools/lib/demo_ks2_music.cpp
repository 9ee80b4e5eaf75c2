#include "tools/lib/demo_ks2_music.h"

#include <cstddef>
#include <vector>

#include "tools/lib/musasm.h"
#include "tools/lib/sbf_writer.h"

namespace demo {

// Variable 1 (byte offset 4) is the menu cue: 0 the main menu, 1 to 10 the
// other screens. Each cue has its segments; the main menu's fade the level
// down and back through a call.
const char* const kKs2MusicScript = R"(
script KS2MENU globals=64 locals=32 args=0
entry start
start:
  pushb 230
  run 8              # level at once
loop:
  gload 4
  switch jump cue0 | jump cue1 | jump cue2 | jump cue3 | jump cue4 | jump cue5 | jump cue6 | jump cue7 | jump cue8 | jump cue9 | jump cue10
  play 0             # an unknown cue
  jump loop
cue0:
  play 1
  call dip
  play 2
  play 3
  pushb 230
  run 9
  play 4
  jump loop
cue1:
  play 5
  jump loop
cue2:
  play 6
  jump loop
cue3:
  play 7
  jump loop
cue4:
  play 8
  jump loop
cue5:
  play 9
  jump loop
cue6:
  play 10
  jump loop
cue7:
  play 11            # the empty segment
  play 2
  jump loop
cue8:
  play 3
  jump loop
cue9:
  play 4
  jump loop
cue10:
  play 99            # beyond the segments: segment 0
  jump loop
dip:
  pushb 120
  run 9              # the next segment glides down
  ret
end
)";

std::vector<uint8_t> Ks2MusicScripts() {
  std::vector<uint8_t> out;
  std::string error;
  AssembleMusic(kKs2MusicScript, &out, &error);
  return out;
}

namespace {

// A bar on `root`: four notes (the root, its third, its fifth, the third
// again) and a rest, so that a screen looping its one segment is heard as
// music playing rather than one held tone.
std::vector<uint8_t> Bar(double root, int noteMs, bool chirp) {
  std::vector<uint8_t> out;
  for (const double step : {1.0, 1.25, 1.5, 1.25}) {
    const std::vector<uint8_t> note = SbfTone(root * step, noteMs, chirp);
    out.insert(out.end(), note.begin(), note.end());
  }
  out.insert(out.end(), size_t{2} * 22050 * 200 / 1000, 128);  // 200 ms of silence, both sides
  return out;
}

}  // namespace

std::vector<uint8_t> Ks2MusicStream() {
  std::vector<SbfSegment> s;
  const double notes[] = {220, 262, 294, 330, 392, 440, 494, 523, 587, 659, 698};
  for (int i = 0; i < 11; ++i) {
    SbfSegment seg;
    // Segment 3 stays one short blip, shorter than its chunk.
    seg.audio = i == 3 ? SbfTone(notes[i], 40, false) : Bar(notes[i], 120 + 10 * (i % 4), i % 3 == 1);
    seg.chunkSize = i == 3 ? 8192 : (i % 2 ? 4096 : 8192);  // segment 3 is shorter than its chunk
    seg.leftShift = static_cast<uint8_t>(i % 2);
    seg.rightShift = static_cast<uint8_t>(i % 3 == 0 ? 1 : 0);
    s.push_back(seg);
  }
  SbfSegment empty;
  empty.chunkSize = 65536;
  s.push_back(empty);
  return BuildSbf(s);
}

}  // namespace demo
