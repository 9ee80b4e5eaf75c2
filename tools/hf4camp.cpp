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

// "name[index]", built in place (GCC 12 warns falsely on the concatenated form).
std::string At(const char* name, size_t index) {
  char text[64];
  std::snprintf(text, sizeof text, "%s[%zu]", name, index);
  return text;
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
  for (size_t side = 0; side < 2; ++side) Line(At("briefing", side), Escaped(d.briefing[side]));
  for (size_t side = 0; side < 2; ++side) {
    Line(At("supportLevel", side), d.supportLevel[side]);
    Line(At("placementCount", side), static_cast<long long>(d.placements[side].size()));
    for (size_t k = 0; k < d.placements[side].size(); ++k) {
      const hf4::OpPlacement& p = d.placements[side][k];
      const std::string at = At(At("placement", side).c_str(), k) + ".";
      Line(at + "definition", p.definition);
      Line(at + "map", p.map);
      Line(at + "arrivalTurn", p.arrivalTurn);
      Line(at + "laterMap", p.laterMap);
    }
  }
  for (size_t map = 0; map < size_t(hf4::kOperationMaps); ++map) {
    if (d.mapState[map] == -1) continue;
    const std::string at = At("map", map) + ".";
    Line(at + "state", d.mapState[map]);
    Line(at + "startOwner", d.mapStartOwner[map]);
  }
  Line("startTurn", d.startTurn);
  for (size_t side = 0; side < 2; ++side) Line(At("resupplyLevel", side), d.resupplyLevel[side]);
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
