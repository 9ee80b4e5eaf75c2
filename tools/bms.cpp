// bms: writes and prints the shooter's mission files (".BMS").
//   bms build DESC.txt OUT.BMS   a mission from a text description
//   bms dump FILE.BMS            every field the program reads
//
// The description has one statement a line ('#' starts a comment):
//   title|terrain|dialogue|strings|skymap|skygradient|briefing TEXT
//   version|scheme|flags|campaign|firemissions|water|fog|fogcolour|rain|windspeed|winddir N
//   loadout|win|lose N N N N
//   item|decoration|marker|organic KEY=N ...  (keys as bms dump prints them)
//   path N [flags=F] [count=C] NODE...  (count: written in place of the nodes' number)
//   group N TEXT | group N hex=BYTES   (the 32-byte group record)
//   name NUMBER TEXT
//   event|trigger|action KEY=N ...     (script records in file order)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "tools/lib/bms_writer.h"

namespace {

// The index of a name is also the index into BmsMission::tables, and in Dump the order of the four
// counts in the header and of the record blocks behind it. Reordering the names would put records
// in the wrong table or print them under the wrong label.
const char* const kTables[4] = {"item", "decoration", "marker", "organic"};

// One field of an object record: its name, offset and size (negative: signed).
struct Field {
  const char* name;
  int offset;
  int size;
};
// Offsets count from the start of a 96-byte object record. Bytes 77 to 83 and 92 to 95 have no
// entry, so dump does not show them. The names must stay equal to the slot names in
// SetObjectFields, or build refuses the lines that dump prints.
constexpr Field kFields[] = {
    {"id", 0, -4},         {"name", 4, -4},       {"serial", 8, -4},      {"placement", 12, 4},
    {"x", 16, -4},         {"y", 20, -4},         {"z", 24, -4},          {"radius", 28, -4},
    {"accuracy", 32, -4},  {"aggression", 36, -4}, {"extra", 40, -4},     {"near", 44, -4},
    {"hold", 48, -4},      {"heading", 52, -2},   {"pitch", 54, -2},      {"cone", 56, -2},
    {"movetime", 58, -2},  {"holdtime", 60, -2},  {"pause", 62, -2},      {"giveup", 64, -2},
    {"alert", 66, -1},     {"team", 67, -1},      {"most", 68, -1},       {"fewest", 69, -1},
    {"loadout", 70, -1},   {"order", 71, -1},     {"group", 72, -1},      {"path", 73, -1},
    {"node", 74, -1},      {"detour", 75, -1},    {"spawn", 76, -1},      {"blindfire", 84, -4},
    {"waypoint", 88, -4},
};

// Offsets inside the 24-byte event record; byte 23 has no entry. The names match the event slots
// in SetScriptRecord.
constexpr Field kEventFields[] = {
    {"flags", 0, 4},       {"trigger", 4, -4},     {"action", 8, -4},       {"repeatwait", 12, -2},
    {"repeatdelay", 14, -2}, {"actionwait", 16, -2}, {"actiondelay", 18, -2}, {"fired", 20, 1},
    {"triggers", 21, -1},  {"actions", 22, -1},
};
constexpr Field kTriggerFields[] = {
    {"flags", 0, 4}, {"kind", 4, -4}, {"subkind", 8, -4}, {"p1", 12, -4}, {"p2", 16, -4}, {"p3", 20, -4},
};
// The record is 32 bytes long and the first entry starts at offset 4, so the leading four bytes
// are not printed.
constexpr Field kActionFields[] = {
    {"kind", 4, -4}, {"subkind", 8, -4}, {"p1", 12, -4}, {"p2", 16, -4},
    {"p3", 20, -4},  {"p4", 24, -4},     {"p5", 28, -4},
};

// Where a build statement's KEY=N pair goes in the writer's record.
struct Slot {
  const char* name;
  void* p;
  // Must equal the byte width of the variable behind p, which is untyped: Store copies this many
  // bytes there, and a larger number would overwrite the neighbouring member.
  int size;
};

// Finds the key by linear search and narrows the value to the slot's width. With size 1, 200 is
// stored as the byte 0xC8, which dump prints as -56 for a signed field; building from -56 gives
// the same byte again.
bool Store(const Slot* slots, size_t n, const std::string& key, long v) {
  for (size_t i = 0; i < n; ++i) {
    const Slot& s = slots[i];
    if (key != s.name) continue;
    // Copying bytes lets one signed temporary serve both signed and unsigned members, since the
    // bit pattern is the same for either.
    if (s.size == 4) { int32_t x = static_cast<int32_t>(v); std::memcpy(s.p, &x, 4); }
    if (s.size == 2) { int16_t x = static_cast<int16_t>(v); std::memcpy(s.p, &x, 2); }
    if (s.size == 1) { int8_t x = static_cast<int8_t>(v); std::memcpy(s.p, &x, 1); }
    return true;
  }
  return false;
}

// Every KEY=N pair of the text into the slots; false at an unknown key.
template <size_t N>
bool StorePairs(const std::string& text, const Slot (&slots)[N]) {
  // Pairs are split at white space, so none may stand around the '='. Empty text is accepted and
  // leaves the record at its defaults; when a key occurs twice, the later value wins. Pairs before
  // a bad one are already stored when false comes back, so the caller has to give up the record.
  std::istringstream pairs(text);
  std::string pair;
  while (pairs >> pair) {
    // Base 0 lets the value's prefix choose the notation: 16 and 0x10 are the same number, while
    // 010 is octal and gives 8. A value that does not start with a number is stored as 0.
    const size_t eq = pair.find('=');
    if (eq == std::string::npos || !Store(slots, N, pair.substr(0, eq), std::strtol(pair.c_str() + eq + 1, nullptr, 0)))
      return false;
  }
  return true;
}

// One record's fields as KEY=N pairs, the form build takes back.
template <size_t N>
void PrintFields(const char* label, std::span<const uint8_t> rec, const Field (&fields)[N]) {
  std::printf("%s", label);
  for (const Field& f : fields) {
    // A new reader for each field makes every offset count from the record's start, so a table may
    // leave gaps between its entries.
    plat::ByteReader fr(rec);
    fr.Seek(f.offset);
    // The magnitude of size is the width in bytes and the sign tells signedness: -2 reads a signed
    // 16-bit value, 4 an unsigned 32-bit one. Whatever the tests do not name is read as one signed
    // byte, so a new width needs its own case here.
    const long v = f.size == -4 ? fr.i32() : f.size == 4 ? static_cast<long>(fr.u32())
                 : f.size == -2 ? fr.i16() : f.size == 1 ? fr.u8() : fr.i8();
    std::printf(" %s=%ld", f.name, v);
  }
  std::printf("\n");
}

int Usage() {
  std::fprintf(stderr, "usage: bms build DESC.txt OUT.BMS\n       bms dump FILE.BMS\n");
  // Exit code 2 stands for a wrong command line, which keeps it apart from 1, used when a file
  // cannot be read, parsed or written.
  return 2;
}

bool SetObjectFields(demo::BmsObject* o, const std::string& text) {
  // The slots point into the caller's object, so a key that the text leaves out keeps the value
  // the object had before.
  const Slot slots[] = {
      {"id", &o->itemId, 4},           {"name", &o->nameNumber, 4},       {"serial", &o->serial, 4},
      {"placement", &o->placement, 4}, {"x", &o->x, 4},                   {"y", &o->y, 4},
      {"z", &o->z, 4},                 {"radius", &o->radius, 4},         {"accuracy", &o->accuracy, 4},
      {"aggression", &o->aggression, 4}, {"extra", &o->extraPercent, 4},  {"near", &o->nearRange, 4},
      {"hold", &o->holdRange, 4},      {"heading", &o->heading, 2},       {"pitch", &o->pitch, 2},
      {"cone", &o->viewCone, 2},       {"movetime", &o->moveTime, 2},     {"holdtime", &o->holdTime, 2},
      {"pause", &o->pause, 2},         {"giveup", &o->giveUpTime, 2},     {"alert", &o->alert, 1},
      {"team", &o->team, 1},           {"most", &o->mostPlayers, 1},      {"fewest", &o->fewestPlayers, 1},
      {"loadout", &o->loadout, 1},     {"order", &o->missionOrder, 1},    {"group", &o->group, 1},
      {"path", &o->path, 1},           {"node", &o->node, 1},             {"detour", &o->detour, 1},
      {"spawn", &o->spawnNumber, 1},   {"blindfire", &o->blindFireTime, 4}, {"waypoint", &o->waypointNumber, 4}};
  return StorePairs(text, slots);
}

// Appends the record first and then fills it in place, so records keep the order of their
// statements. A false return leaves a partly filled record behind, which is why Build stops at
// once. Any key other than event or trigger is handled as an action, so the caller must check the
// key beforehand.
bool SetScriptRecord(demo::BmsMission* m, const std::string& key, const std::string& text) {
  if (key == "event") {
    demo::BmsEvent& e = m->events.emplace_back();
    const Slot slots[] = {{"flags", &e.flags, 4},          {"trigger", &e.firstTrigger, 4},
                          {"action", &e.firstAction, 4},   {"repeatwait", &e.repeatWait, 2},
                          {"repeatdelay", &e.repeatDelay, 2}, {"actionwait", &e.actionWait, 2},
                          {"actiondelay", &e.actionDelay, 2}, {"fired", &e.fired, 1},
                          {"triggers", &e.triggerCount, 1}, {"actions", &e.actionCount, 1}};
    return StorePairs(text, slots);
  }
  if (key == "trigger") {
    demo::BmsTrigger& t = m->triggers.emplace_back();
    const Slot slots[] = {{"flags", &t.flags, 4}, {"kind", &t.kind, 4}, {"subkind", &t.subkind, 4},
                          {"p1", &t.p1, 4},       {"p2", &t.p2, 4},     {"p3", &t.p3, 4}};
    return StorePairs(text, slots);
  }
  demo::BmsAction& a = m->actions.emplace_back();
  const Slot slots[] = {{"kind", &a.kind, 4}, {"subkind", &a.subkind, 4}, {"p1", &a.p[0], 4}, {"p2", &a.p[1], 4},
                        {"p3", &a.p[2], 4},   {"p4", &a.p[3], 4},         {"p5", &a.p[4], 4}};
  return StorePairs(text, slots);
}

// The group record from "TEXT" or "hex=BYTES"; false when it holds more than 32 bytes.
bool SetGroup(std::vector<uint8_t>* group, const std::string& text) {
  group->clear();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test; "hex=" further inside a text stays text.
  if (text.rfind("hex=", 0) == 0) {
    const std::string hex = text.substr(4);
    // Each byte takes two digits, so 64 digits fill the 32-byte record and an odd number would
    // leave half a byte.
    if (hex.size() % 2 != 0 || hex.size() > 64) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
      char* end = nullptr;
      const std::string digits = hex.substr(i, 2);
      const long v = std::strtol(digits.c_str(), &end, 16);
      // The conversion stops at the first character that is no hex digit: for "4g" end is left on
      // the 'g' and the record is refused.
      if (*end != '\0') return false;
      group->push_back(static_cast<uint8_t>(v));
    }
    return true;
  }
  group->assign(text.begin(), text.end());
  return group->size() <= 32;
}

int Build(const char* descPath, const char* outPath) {
  std::ifstream in(descPath);
  if (!in) {
    std::fprintf(stderr, "bms: cannot read %s\n", descPath);
    return 1;
  }
  demo::BmsMission m;
  std::string line;
  int lineNo = 0;
  // Captures lineNo by reference, so the message names the line being read at the time of the
  // call. It returns 1 so that a caller can report and leave Build in one statement.
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "bms: %s:%d: %s\n", descPath, lineNo, what);
    return 1;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // Drops the carriage return of a file with Windows line ends, which would otherwise become
    // part of the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t hash = line.find('#');
    // The cut comes before the statement is recognised, so a '#' inside a title or briefing ends
    // that text too.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    std::string rest;
    // Blanks between the key and its value are skipped, while those inside the value are kept, as
    // a title or briefing needs them.
    std::getline(words >> std::ws, rest);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    std::string* text = key == "title" ? &m.title : key == "terrain" ? &m.terrain
                      : key == "dialogue" ? &m.dialogue : key == "strings" ? &m.stringTable
                      : key == "skymap" ? &m.skyMap : key == "skygradient" ? &m.skyGradient
                      : key == "briefing" ? &m.briefing : nullptr;
    if (text) { *text = rest; continue; }
    // Converted before the key is known to be numeric; statements that take no single number
    // simply do not use n.
    const long n = std::strtol(rest.c_str(), nullptr, 0);
    struct { const char* name; int32_t* p; } ints[] = {
        {"scheme", &m.colourScheme}, {"campaign", &m.campaignMask}, {"firemissions", &m.fireMissions},
        {"water", &m.waterLevel}, {"fog", &m.fogLevel}, {"rain", &m.precipitation},
        {"windspeed", &m.windSpeed}, {"winddir", &m.windDirection}};
    bool done = false;
    // A flag carries the match out, because continue in here would only go on with this inner
    // loop.
    for (auto& f : ints) if (key == f.name) { *f.p = static_cast<int32_t>(n); done = true; }
    if (done) continue;
    if (key == "version") { m.version = static_cast<uint8_t>(n); continue; }
    // Read as unsigned because a mask such as 0xffffffff does not fit a signed 32-bit long;
    // fogcolour is read the same way.
    if (key == "flags") { m.flags = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 0)); continue; }
    uint8_t* bytes4 = key == "loadout" ? m.loadout : key == "win" ? m.winConditions
                    : key == "lose" ? m.loseConditions : nullptr;
    if (bytes4) {
      std::istringstream nums(rest);
      for (int i = 0; i < 4; ++i) {
        long v;
        // Extraction is tested first, so v is compared only after a number was read. Fewer than
        // four numbers fail here; words after the fourth are not looked at.
        if (!(nums >> v) || v < 0 || v > 255) return fail("needs four numbers 0..255");
        bytes4[i] = static_cast<uint8_t>(v);
      }
      continue;
    }
    if (key == "fogcolour") { m.fogColour = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 0)); continue; }
    int table = -1;
    for (int i = 0; i < 4; ++i) if (key == kTables[i]) table = i;
    if (table >= 0) {
      demo::BmsObject o;
      if (!SetObjectFields(&o, rest)) return fail("unknown object field");
      // The object joins its table only after all its fields parsed, in the order of the
      // statements.
      m.tables[table].push_back(o);
      continue;
    }
    if (key == "path") {
      std::istringstream nums(rest);
      long index;
      if (!(nums >> index) || index < 0 || index >= 128) return fail("path number outside 0..127");
      std::string word;
      // Words may come in any order, and a word without a known prefix counts as a node. A second
      // statement for the same path adds its nodes to those already there instead of replacing
      // them.
      while (nums >> word) {
        if (word.rfind("flags=", 0) == 0) m.paths[index].flags = static_cast<uint32_t>(std::strtoul(word.c_str() + 6, nullptr, 0));
        else if (word.rfind("count=", 0) == 0) m.paths[index].nodeCount = static_cast<int32_t>(std::strtol(word.c_str() + 6, nullptr, 0));
        else m.paths[index].nodes.push_back(static_cast<int32_t>(std::strtol(word.c_str(), nullptr, 0)));
      }
      // Dump reads 32 node places for every path, so a longer list has no room in the record.
      if (m.paths[index].nodes.size() > 32) return fail("more than 32 nodes");
      continue;
    }
    if (key == "name") {
      std::istringstream parts(rest);
      long number;
      std::string name;
      if (!(parts >> number)) return fail("name needs a number");
      std::getline(parts >> std::ws, name);
      // Tested before the append, so the 32nd name is accepted and the 33rd refused; Dump reads
      // exactly 32 name entries.
      if (m.names.size() >= 32) return fail("more than 32 names");
      m.names.push_back({static_cast<int32_t>(number), name});
      continue;
    }
    if (key == "group") {
      std::istringstream parts(rest);
      long number;
      std::string content;
      if (!(parts >> number) || number < 0 || number >= 64) return fail("group number outside 0..63");
      std::getline(parts >> std::ws, content);
      if (!SetGroup(&m.groups[number], content)) return fail("group record over 32 bytes or bad hex");
      continue;
    }
    if (key == "event" || key == "trigger" || key == "action") {
      if (!SetScriptRecord(&m, key, rest)) return fail("unknown script record field");
      continue;
    }
    // The counts, debugbound, terrainvalues, colourtable and script lines of a dump also end up
    // here, so they have to be taken out before the dump is built again.
    return fail("unknown statement");
  }
  // Nothing is written until every line has parsed, so a faulty description leaves an existing
  // output file as it was.
  if (!plat::WriteFileAtomic(outPath, demo::BuildBms(m))) {
    std::fprintf(stderr, "bms: cannot write %s\n", outPath);
    return 1;
  }
  return 0;
}

std::string Text(std::span<const uint8_t> bytes) {
  std::string s(bytes.begin(), bytes.end());
  // Without a zero byte find returns npos and the whole field is taken, so a 16-byte name that
  // fills its field is still read in full.
  return s.substr(0, s.find('\0'));
}

int Dump(const char* path) {
  const auto file = plat::ReadWholeFile(path);
  if (!file) {
    std::fprintf(stderr, "bms: cannot read %s\n", path);
    return 1;
  }
  const std::vector<uint8_t>& bytes = *file;
  plat::ByteReader r(bytes);
  // The header is 520 bytes long, and its last field, the briefing, covers bytes 264 to 519.
  // Testing the size first keeps the memcmp and all the fixed offsets below inside the file.
  if (bytes.size() < 520 || std::memcmp(bytes.data(), "BMS", 3) != 0) {
    std::fprintf(stderr, "bms: %s is not a mission file\n", path);
    return 1;
  }
  // Works on its own reader, so looking up header values does not move r, which walks through the
  // rest of the file.
  auto at32 = [&](size_t off) { plat::ByteReader h(bytes); h.Seek(off); return h.i32(); };
  auto text = [&](size_t off, size_t n) { return Text(std::span<const uint8_t>(bytes).subspan(off, n)); };
  std::printf("version %u\ntitle %s\nterrain %s\ndialogue %s\nstrings %s\n", bytes[3], text(4, 64).c_str(),
              text(68, 16).c_str(), text(84, 16).c_str(), text(100, 16).c_str());
  std::printf("scheme %d\nflags 0x%x\ncampaign %d\nfiremissions %d\nwater %d\nfog %d\nfogcolour 0x%x\n",
              at32(116), static_cast<unsigned>(at32(120)), at32(124), at32(132), at32(136), at32(140),
              static_cast<unsigned>(at32(144)));
  std::printf("loadout %u %u %u %u\n", bytes[148], bytes[149], bytes[150], bytes[151]);
  std::printf("counts %d %d %d %d\ndebugbound %d\nrain %d\n", at32(152), at32(156), at32(160), at32(164),
              at32(168), at32(172));
  std::printf("win %u %u %u %u\nlose %u %u %u %u\n", bytes[176], bytes[177], bytes[178], bytes[179], bytes[180],
              bytes[181], bytes[182], bytes[183]);
  std::printf("skymap %s\nskygradient %s\nterrainvalues %d %d\ncolourtable %u %u %u %u %u\n",
              text(184, 16).c_str(), text(200, 16).c_str(), at32(216), at32(220), bytes[224], bytes[225],
              bytes[226], bytes[227], bytes[228]);
  std::printf("windspeed %d\nwinddir %d\nbriefing %s\n", at32(232), at32(236), text(264, 256).c_str());
  // From here on r must consume each block completely and in file order: objects, paths, groups,
  // names, the script counts and the script records. One read too few would shift everything
  // behind it.
  r.Seek(520);
  for (int t = 0; t < 4; ++t) {
    // The counts are four bytes apart from offset 152, so markers, with t = 2, use the one at 160.
    // A zero or negative count prints no record.
    const int32_t count = at32(152 + 4 * t);
    for (int32_t k = 0; k < count; ++k) {
      const auto rec = r.Span(96);
      // A short block means that the file ended early, so a count larger than the file can hold
      // stops here with exit code 1.
      if (rec.size() != 96) {
        std::fprintf(stderr, "bms: %s ends inside the %s records\n", path, kTables[t]);
        return 1;
      }
      PrintFields(kTables[t], rec, kFields);
    }
  }
  for (int p = 0; p < 128; ++p) {
    const uint32_t flags = r.u32();
    const int32_t n = r.i32();
    int32_t nodes[32];
    // All 32 places are read whatever n says, because each path takes 8 + 32 * 4 = 136 bytes and
    // the next one starts right behind.
    for (int32_t& node : nodes) node = r.i32();
    if (r.failed()) break;
    if (n == 0 && flags == 0) continue;
    std::printf("path %d flags=0x%x count=%d", p, flags, n);
    // The stored count is printed unchanged, but at most 32 nodes follow: a count of 40 prints
    // count=40 and 32 numbers. Build takes count= as it stands, so such a value can be written
    // back.
    for (int32_t i = 0; i < n && i < 32; ++i) std::printf(" %d", nodes[i]);
    std::printf("\n");
  }
  for (int g = 0; g < 64; ++g) {
    const auto rec = r.Span(32);
    if (rec.size() != 32) break;
    // Trailing zero bytes are treated as padding and dropped; a record of nothing but zeros is not
    // printed at all.
    size_t used = 32;
    while (used > 0 && rec[used - 1] == 0) --used;
    if (used == 0) continue;
    bool text = true;
    for (size_t i = 0; i < used; ++i) text = text && rec[i] >= 0x20 && rec[i] < 0x7f;
    // Build strips blanks at both ends and would decode a leading "hex=" as bytes, so records of
    // these kinds are printed in hex instead. At least one byte is left here, which makes rec[0]
    // and rec[used - 1] valid.
    if (text && rec[0] != ' ' && rec[used - 1] != ' ' && std::string(rec.begin(), rec.begin() + used).rfind("hex=", 0) != 0) {
      std::printf("group %d %s\n", g, std::string(rec.begin(), rec.begin() + used).c_str());
    } else {
      std::printf("group %d hex=", g);
      // Two digits for every byte, since SetGroup reads them in pairs: the value 5 has to appear
      // as 05.
      for (size_t i = 0; i < used; ++i) std::printf("%02x", rec[i]);
      std::printf("\n");
    }
  }
  for (int i = 0; i < 32; ++i) {
    const int32_t number = r.i32();
    const std::string name = Text(r.Span(16));
    // An entry is left out only when its number is zero and its name is empty; either one alone is
    // enough to print it.
    if (r.ok() && (number || !name.empty())) std::printf("name %d %s\n", number, name.c_str());
  }
  // Declarators are evaluated from left to right, so the three counts are read in file order; as
  // arguments of one call their order would not be fixed.
  const int32_t e = r.i32(), tr = r.i32(), a = r.i32();
  if (r.failed()) {
    std::fprintf(stderr, "bms: %s ends before its script\n", path);
    return 1;
  }
  std::printf("script %d %d %d\n", e, tr, a);
  const struct {
    const char* label;
    int32_t count;
    size_t size;
  } parts[] = {{"event", e, 24}, {"trigger", tr, 32}, {"action", a, 32}};
  for (const auto& part : parts) {
    for (int32_t k = 0; k < part.count; ++k) {
      const auto rec = r.Span(part.size);
      if (rec.size() != part.size) {
        std::fprintf(stderr, "bms: %s ends inside the %s records\n", path, part.label);
        return 1;
      }
      // The size alone identifies events. Triggers and actions both take 32 bytes, so the first
      // letter of the label separates them; another record kind of 24 or 32 bytes would need a
      // different test.
      if (part.size == 24) PrintFields(part.label, rec, kEventFields);
      else if (part.label[0] == 't') PrintFields(part.label, rec, kTriggerFields);
      else PrintFields(part.label, rec, kActionFields);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // argc includes the program's name, so build needs exactly two paths after its verb and dump
  // exactly one; any other form prints the usage.
  if (argc == 4 && std::strcmp(argv[1], "build") == 0) return Build(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
  return Usage();
}
