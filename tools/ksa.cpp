// ksa: writes and prints the shooter's ".ksa" animation files.
//   ksa build DESC.txt OUT.KSA
//   ksa dump FILE.KSA
// A description holds, one a line ('#' starts a comment):
//   sequence NEXT START          a new sequence, played on by NEXT at frame START
//   frame DX DY DZ EVENT VALUE FOOT   a frame of the last sequence
//   pose PART HEADING PITCH ROLL      the pose of a part (0..14) of the last frame
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "tools/lib/ks2_ksa_writer.h"

namespace {

// The order of lines carries the structure: a frame joins the last sequence and a pose the last
// frame, both through back(). Parsing stops at the first bad line with its number in *error, and
// *out then still holds what came before it, so a caller must drop it on false. Words after the
// expected ones on a line are ignored.
bool Parse(const std::string& text, std::vector<demo::KsaSequence>* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string word;
    // Blank and comment-only lines are passed over, but the loop header still counts them, so the
    // numbers in error messages match the file.
    if (!(words >> word)) continue;
    // Returns false so that a branch can report and leave in one statement.
    auto fail = [&](const char* what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (word == "sequence") {
      demo::KsaSequence s;
      if (!(words >> s.next >> s.nextStart)) return fail("sequence needs NEXT START");
      out->push_back(s);
    } else if (word == "frame") {
      if (out->empty()) return fail("frame before any sequence");
      // Read as int and narrowed afterwards, because >> into an int8_t would take a single
      // character: "12" would give the code of '1'.
      int dx, dy, dz, event, value, foot;
      if (!(words >> dx >> dy >> dz >> event >> value >> foot)) return fail("frame needs DX DY DZ EVENT VALUE FOOT");
      demo::KsaFrame f;
      f.dx = static_cast<int16_t>(dx);
      f.dy = static_cast<int16_t>(dy);
      f.dz = static_cast<int16_t>(dz);
      f.event = static_cast<int8_t>(event);
      f.value = value;
      f.footHeight = static_cast<int16_t>(foot);
      out->back().frames.push_back(f);
    } else if (word == "pose") {
      // Both tests are needed in this order, since back() on an empty vector is undefined. A new
      // sequence has no frames yet, so a pose right after it is refused.
      if (out->empty() || out->back().frames.empty()) return fail("pose before any frame");
      int part, h, p, r;
      // The range is checked while part is still signed; cast to size_t, -1 would become a huge
      // index.
      if (!(words >> part >> h >> p >> r) || part < 0 || part > 14) return fail("pose needs PART (0..14) H P R");
      // A second pose for the same part replaces the first. Angles keep their low 8 bits, so -1 is
      // stored as 255 and 256 as 0.
      out->back().frames.back().pose[static_cast<size_t>(part)] = {static_cast<uint8_t>(h), static_cast<uint8_t>(p),
                                                                   static_cast<uint8_t>(r)};
    } else {
      return fail("unknown word");
    }
  }
  return true;
}

// All sequence records stand before the first frame, so the first loop collects the frame counts
// and the second walks the frames with them.
int Dump(const std::vector<uint8_t>& bytes) {
  plat::ByteReader r(bytes);
  const uint8_t* b = bytes.data();
  // This check covers the direct reads of b[0] to b[2] and the header fields at 4, 44 and 52.
  if (bytes.size() < 100) {
    std::fprintf(stderr, "ksa: shorter than the 100-byte header\n");
    return 1;
  }
  r.Seek(4);
  const int32_t version = r.i32();
  r.Seek(44);
  const int32_t size = r.i32();
  r.Seek(52);
  const int32_t count = r.i32();
  std::printf("magic %c%c%c version %d data %d sequences %d\n", b[0], b[1], b[2], version, size, count);
  r.Seek(100);
  std::vector<int32_t> frames;
  // A record takes 28 bytes (four values, 4 and 12 skipped), so with two sequences the frames
  // start at 100 + 56 = 156. A count larger than the file can hold ends when the reader fails, and
  // a negative one reads nothing.
  for (int32_t i = 0; i < count && r.ok(); ++i) {
    const int32_t n = r.i32();
    r.Skip(4);
    const int32_t next = r.i32();
    const int32_t start = r.i32();
    r.Skip(12);
    // Leaves before printing, so a record cut short is neither shown nor added to frames.
    if (!r.ok()) break;
    std::printf("sequence %d: frames %d next %d start %d\n", i, n, next, start);
    frames.push_back(n);
  }
  for (size_t i = 0; i < frames.size(); ++i)
    for (int32_t f = 0; f < frames[i] && r.ok(); ++f) {
      // The whole frame is there before any of its bytes is read.
      const size_t at = r.pos();
      // The pose bytes are taken straight from b, past the reader's own bounds checks, so this
      // test alone keeps them inside the file.
      if (r.remaining() < static_cast<size_t>(demo::kKsaFrameSize)) {
        // Marks the reader as failed, which stops the outer loop's remaining frames too and leads
        // to the message at the end.
        r.Fail();
        break;
      }
      std::printf("  seq %zu frame %d pose", i, f);
      // Each part has 4 bytes, of which the first three are printed; part 14 sits at 56 to 58 of
      // the frame.
      for (int k = 0; k < 15; ++k) std::printf(" %u/%u/%u", b[at + 4 * k], b[at + 4 * k + 1], b[at + 4 * k + 2]);
      r.Seek(at + 68);
      const int16_t foot = r.i16();
      r.Seek(at + 72);
      const int16_t dx = r.i16(), dy = r.i16(), dz = r.i16();
      const int8_t event = r.i8();
      r.Seek(at + 84);
      // This is the last read of a frame and leaves the reader at at + 88, where the next pass
      // takes its start. A change to the reads has to keep the reader ending on the frame's end.
      const int32_t value = r.i32();
      if (!r.ok()) break;
      std::printf(" foot %d motion %d %d %d event %d value %d\n", foot, dx, dy, dz, event, value);
    }
  if (!r.ok()) {
    std::fprintf(stderr, "ksa: the file ends inside its data\n");
    return 1;
  }
  return 0;
}

}  // namespace

// The argument counts differ by mode, which guarantees argv[3] for build. Exit codes are 2 for
// wrong usage and 1 for any failure later on.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "build" && argc == 4) || (mode == "dump" && argc == 3))) {
    std::fprintf(stderr, "usage: ksa build DESC.txt OUT.KSA | ksa dump FILE.KSA\n");
    return 2;
  }
  auto source = plat::ReadWholeFile(argv[2]);
  if (!source) {
    std::fprintf(stderr, "ksa: cannot read %s: %s\n", argv[2], plat::LastErrorText().c_str());
    return 1;
  }
  if (mode == "dump") return Dump(*source);
  std::vector<demo::KsaSequence> sequences;
  std::string error;
  // The output is written only after the whole description has parsed, so a mistake in it leaves
  // an existing OUT.KSA as it was.
  if (!Parse(std::string(source->begin(), source->end()), &sequences, &error)) {
    std::fprintf(stderr, "ksa: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  if (!plat::WriteFileAtomic(argv[3], demo::WriteKsa(sequences))) {
    std::fprintf(stderr, "ksa: cannot write %s: %s\n", argv[3], plat::LastErrorText().c_str());
    return 1;
  }
  return 0;
}
