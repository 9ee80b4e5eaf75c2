// sbf: the shooter's music stream files.
//   sbf build DESC.txt OUT.SBF
// One line a segment ("#" starts a comment):
//   segment [chunk=4096] [left=0] [right=0] [tone=440] [ms=500] [chirp]
//   segment empty
// Each segment is generated 8-bit stereo audio: a tone on the left and its
// fifth on the right, rising over the segment with "chirp".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "tools/lib/sbf_writer.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "build") {
    std::fprintf(stderr, "usage: sbf build DESC.txt OUT.SBF\n");
    return 2;
  }
  std::ifstream in(argv[2]);
  if (!in) {
    std::fprintf(stderr, "sbf: cannot read %s\n", argv[2]);
    return 1;
  }
  std::vector<demo::SbfSegment> segments;
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    if (kind != "segment") {
      std::fprintf(stderr, "sbf: %s:%d: unknown line %s\n", argv[2], lineNo, kind.c_str());
      return 1;
    }
    demo::SbfSegment s;
    double hz = 440;
    long ms = 500;
    bool chirp = false, empty = false;
    for (std::string w; words >> w;) {
      const auto eq = w.find('=');
      if (w == "chirp" || w == "empty") {
        (w == "chirp" ? chirp : empty) = true;
        continue;
      }
      char* end = nullptr;
      const long v = eq == std::string::npos ? 0 : std::strtol(w.c_str() + eq + 1, &end, 0);
      const std::string key = w.substr(0, eq);
      if (eq == std::string::npos || *end != '\0' || v < 0) {
        std::fprintf(stderr, "sbf: %s:%d: bad option %s\n", argv[2], lineNo, w.c_str());
        return 1;
      }
      if (key == "chunk" && v >= 16 && v <= 16384) s.chunkSize = static_cast<int32_t>(v);
      else if (key == "left" && v < 32) s.leftShift = static_cast<uint8_t>(v);
      else if (key == "right" && v < 32) s.rightShift = static_cast<uint8_t>(v);
      else if (key == "tone" && v > 0 && v < 11025) hz = static_cast<double>(v);
      else if (key == "ms" && v <= 60000) ms = v;
      else {
        std::fprintf(stderr, "sbf: %s:%d: bad option %s\n", argv[2], lineNo, w.c_str());
        return 1;
      }
    }
    if (empty) s.chunkSize = 65536;
    else s.audio = demo::SbfTone(hz, static_cast<int>(ms), chirp);
    segments.push_back(s);
  }
  if (!plat::WriteFileAtomic(argv[3], demo::BuildSbf(segments))) {
    std::fprintf(stderr, "sbf: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
