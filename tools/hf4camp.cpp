// hf4camp: the wargame's campaign files as text.
//
//   hf4camp dump FILE   an operation definition, one "name = value" line a
//                       field (placements and map entries indexed)
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/core/paths.h"
#include "wargame/campaign/op_definition.h"

namespace {

// Line breaks and backslashes of the texts escaped, so each field is one line.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

void Line(const std::string& name, const std::string& value) { std::printf("%s = %s\n", name.c_str(), value.c_str()); }
void Line(const std::string& name, long long value) { Line(name, std::to_string(value)); }

void Dump(const hf4::OpDefinition& d) {
  Line("name", Escaped(d.name));
  Line("description", Escaped(d.description));
  Line("kind", d.kind);
  Line("version", d.version);
  Line("turnCount", d.turnCount);
  Line("option", d.option);
  Line("mapCount", d.mapCount);
  for (int side = 0; side < 2; ++side) Line("briefing[" + std::to_string(side) + "]", Escaped(d.briefing[size_t(side)]));
  for (int side = 0; side < 2; ++side) {
    const std::string s = "[" + std::to_string(side) + "]";
    Line("supportLevel" + s, d.supportLevel[size_t(side)]);
    Line("placementCount" + s, static_cast<long long>(d.placements[size_t(side)].size()));
    for (size_t k = 0; k < d.placements[size_t(side)].size(); ++k) {
      const hf4::OpPlacement& p = d.placements[size_t(side)][k];
      const std::string at = "placement" + s + "[" + std::to_string(k) + "].";
      Line(at + "definition", p.definition);
      Line(at + "map", p.map);
      Line(at + "arrivalTurn", p.arrivalTurn);
      Line(at + "laterMap", p.laterMap);
    }
  }
  for (int map = 0; map < hf4::kOperationMaps; ++map) {
    if (d.mapState[size_t(map)] == -1) continue;
    const std::string at = "map[" + std::to_string(map) + "].";
    Line(at + "state", d.mapState[size_t(map)]);
    Line(at + "startOwner", d.mapStartOwner[size_t(map)]);
  }
  Line("startTurn", d.startTurn);
  for (int side = 0; side < 2; ++side)
    Line("resupplyLevel[" + std::to_string(side) + "]", d.resupplyLevel[size_t(side)]);
}

int Usage() {
  std::fprintf(stderr, "usage: hf4camp dump FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "dump") return Usage();
  const auto bytes = plat::ReadWholeFile(argv[2]);
  if (!bytes) {
    std::fprintf(stderr, "hf4camp: cannot read %s\n", argv[2]);
    return 1;
  }
  hf4::OpDefinition definition;
  if (hf4::ParseOpDefinition(*bytes, definition) != 1) {
    std::fprintf(stderr, "hf4camp: %s is not an operation definition this game reads\n", argv[2]);
    return 1;
  }
  Dump(definition);
  return 0;
}
