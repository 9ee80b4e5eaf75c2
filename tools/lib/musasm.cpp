/*
 * Turns script text into an "SCR0" file, and such a file back into a readable listing.
 * AssembleMusic splits the source into Script records, BuildScript encodes each one twice through
 * the shared Assembler, first to place labels and then to resolve them, and the finished bodies
 * are joined behind a table of file offsets. One mnemonic table serves both directions, while
 * switch, run and byte are handled in code beside it. DisassembleMusic checks counts against the
 * file size before it walks the tables and the code. Both directions store their result only on
 * success and write to `error` without a null check.
 */
#include "tools/lib/musasm.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "platform/core/bytes.h"

namespace demo {
namespace {

// Operand kinds: b byte, p byte and a pad byte, w int32, c code target,
// s script target.
struct Mnemonic {
  const char* name;
  uint8_t op;
  const char* operands;
};
// switch (0x35), run (0x40 to 0x49) and byte have no row here; Encode and the listing loop deal
// with them separately. Names and opcodes must both stay unique, because the two lookups return
// the first match.
constexpr Mnemonic kMnemonics[] = {
    {"nop", 0x00, ""},     {"pushb", 0x01, "b"},   {"push", 0x02, "w"},    {"gload", 0x03, "b"},
    {"lload", 0x04, "b"},  {"gaddr", 0x05, "b"},   {"laddr", 0x06, "p"},   {"caddr", 0x07, "b"},
    {"gstore", 0x08, "b"}, {"lstore", 0x09, "b"},  {"gcopy", 0x0a, "bb"},  {"lcopy", 0x0b, "bb"},
    {"ctx", 0x0c, ""},     {"clear", 0x0f, ""},    {"add", 0x10, ""},      {"sub", 0x11, ""},
    {"mul", 0x12, ""},     {"div", 0x13, ""},      {"mod", 0x14, ""},      {"land", 0x15, ""},
    {"lor", 0x16, ""},     {"and", 0x17, ""},      {"or", 0x18, ""},       {"xor", 0x19, ""},
    {"neg", 0x1a, ""},     {"cpl", 0x1b, ""},      {"shl", 0x1c, ""},      {"shr", 0x1d, ""},
    {"not", 0x1e, ""},     {"eq", 0x20, ""},       {"ne", 0x21, ""},       {"ge", 0x22, ""},
    {"le", 0x23, ""},      {"gt", 0x24, ""},       {"lt", 0x25, ""},       {"ginc", 0x28, "b"},
    {"gdec", 0x29, "b"},   {"linc", 0x2a, "b"},    {"ldec", 0x2b, "b"},    {"jump", 0x30, "c"},
    {"jz", 0x31, "c"},     {"jnz", 0x32, "c"},     {"native", 0x33, "b"},  {"call", 0x34, "s"},
    {"args", 0x38, "b"},   {"ret", 0x39, ""},      {"yield", 0x3a, ""},    {"goentry", 0x3b, "b"},
    {"play", 0x3e, "b"},   {"restart", 0x3f, ""},
};
// Size of a script's fixed header: 8 zero bytes, a 16-byte name and twelve 32-bit words, 8 + 16 +
// 48 = 72. BuildScript has to write exactly this much, since the code starts here and the tables
// are placed after it.
constexpr uint32_t kHeader = 72;

const Mnemonic* FindMnemonic(const std::string& name) {
  for (const Mnemonic& m : kMnemonics)
    if (name == m.name) return &m;
  return nullptr;
}
// Null is an ordinary result here: the listing then shows the byte as a raw value.
const Mnemonic* FindOpcode(uint8_t op) {
  for (const Mnemonic& m : kMnemonics)
    if (m.op == op) return &m;
  return nullptr;
}

// Base 0 lets strtoll pick the radix from the prefix, so 0x10 is 16 and 010 is octal 8. Trailing
// characters make the whole word no number, which is how Encode tells a label from a numeric
// target.
std::optional<int64_t> Number(const std::string& t) {
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 0);
  if (*end != '\0') return std::nullopt;
  return v;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

struct Script {
  std::string name;
  uint32_t globals = 64, locals = 64, args = 0, initial = 0;
  std::vector<std::string> entries;
  std::vector<std::vector<int32_t>> constants;
  std::vector<std::string> code;  // instruction lines
  std::map<std::string, uint32_t> labels;  // code offsets
  // Source line of each item of `code`, index for index, so the two vectors must grow together;
  // labels have an entry too.
  std::vector<int> lineNumbers;
};

class Assembler {
 public:
  explicit Assembler(std::string* error) : error_(error) {}

  // The instruction's bytes; labels resolve through `s` (a first pass sizes
  // with every label at 0).
  bool Encode(const Script& s, const std::vector<std::string>& w, bool final, std::vector<uint8_t>* out, int line) {
    if (w.empty()) return Fail(line, "empty instruction");
    if (w[0] == "switch") return EncodeSwitch(s, w, final, out, line);
    if (w[0] == "run" || w[0] == "byte") {
      const auto n = w.size() == 2 ? Number(w[1]) : std::nullopt;
      // run has the single-byte opcodes 0x40 to 0x49, so "run 3" becomes 0x43; byte puts out its
      // value unchanged, 0 to 255.
      if (!n || *n < 0 || *n > (w[0] == "run" ? 9 : 255)) return Fail(line, "bad operand for " + w[0]);
      out->push_back(static_cast<uint8_t>(w[0] == "run" ? 0x40 + *n : *n));
      return true;
    }
    const Mnemonic* m = FindMnemonic(w[0]);
    if (!m) return Fail(line, "unknown instruction " + w[0]);
    const std::string kinds = m->operands;
    const size_t expected = kinds == "p" ? 1 : kinds.size();
    if (w.size() - 1 != expected) return Fail(line, "wrong operand count for " + w[0]);
    out->push_back(m->op);
    for (size_t i = 0; i < kinds.size(); ++i) {
      const std::string& t = w[1 + (kinds == "p" ? 0 : i)];
      int64_t v = 0;
      if (kinds[i] == 'c' || kinds[i] == 's') {
        // Numbers win over labels and are stored as written, so a numeric call target must already
        // include the header.
        if (auto n = Number(t)) {
          v = *n;
        } else if (auto it = s.labels.find(t); it != s.labels.end()) {
          // Jumps count from the start of the code, calls from the start of the script: a label at
          // code offset 8 gives 8 for jump and 80 for call. In the sizing pass an unknown label
          // stays 0 and still takes four bytes.
          v = it->second + (kinds[i] == 's' ? kHeader : 0);
        } else if (final) {
          return Fail(line, "no label " + t);
        }
        plat::ByteWriter bw;
        bw.i32(static_cast<int32_t>(v));
        out->insert(out->end(), bw.bytes().begin(), bw.bytes().end());
        continue;
      }
      const auto n = Number(t);
      if (!n) return Fail(line, "not a number: " + t);
      if (kinds[i] == 'w') {
        plat::ByteWriter bw;
        // Only the low 32 bits are kept, so 0xFFFFFFFF is stored as -1.
        bw.i32(static_cast<int32_t>(*n));
        out->insert(out->end(), bw.bytes().begin(), bw.bytes().end());
      } else {
        if (*n < 0 || *n > 255) return Fail(line, "byte operand out of range: " + t);
        out->push_back(static_cast<uint8_t>(*n));
        if (kinds[i] == 'p') {
          // The pad byte belongs to the instruction; the listing skips two bytes for this kind, so
          // both sides must agree.
          out->push_back(0);
          break;
        }
      }
    }
    return true;
  }

  // Splits the words at each "|" and encodes every case through Encode, so a case may be any
  // instruction with its usual operands. The bars must stand apart with spaces, because Words
  // splits at white space only. A case without words, as after a trailing bar, fails as an empty
  // instruction.
  bool EncodeSwitch(const Script& s, const std::vector<std::string>& w, bool final, std::vector<uint8_t>* out,
                    int line) {
    std::vector<std::vector<uint8_t>> entries;
    std::vector<std::string> current;
    auto flush = [&] {
      std::vector<uint8_t> e;
      if (current.size() == 1 && current[0] == "-") {
        // An empty case is kept as zero bytes for now, because the common size is known only after
        // all cases are encoded.
        entries.push_back({});
      } else {
        if (!Encode(s, current, final, &e, line)) return false;
        entries.push_back(e);
      }
      current.clear();
      return true;
    };
    for (size_t i = 1; i < w.size(); ++i) {
      if (w[i] == "|") {
        if (!flush()) return false;
      } else {
        current.push_back(w[i]);
      }
    }
    if (!flush()) return false;
    size_t size = 0;
    for (const auto& e : entries) size = std::max(size, e.size());
    for (const auto& e : entries)
      if (!e.empty() && e.size() != size) return Fail(line, "switch entries of different lengths");
    const size_t length = 5 + entries.size() * size;
    // Count, case size and total length are stored in one byte each. A size of 0 means that every
    // case was "-", which leaves no length to give them.
    if (entries.size() > 255 || size == 0 || length > 255) return Fail(line, "switch too large");
    // "switch push 1 | - | push 2" has three cases of 5 bytes, so the length is 5 + 3 * 5 = 20 and
    // the head is 0x35, 3, 0, 5, 20. The length counts these five bytes as well.
    out->insert(out->end(), {0x35, static_cast<uint8_t>(entries.size()), 0, static_cast<uint8_t>(size),
                             static_cast<uint8_t>(length)});
    for (auto& e : entries) {
      // Fills only the "-" cases with zeros; the others already have this size.
      e.resize(size, 0);
      out->insert(out->end(), e.begin(), e.end());
    }
    return true;
  }

  // Always returns false, so that a caller can report and leave in one statement.
  bool Fail(int line, const std::string& why) {
    *error_ = "line " + std::to_string(line) + ": " + why;
    return false;
  }

 private:
  std::string* error_;
};

// Lays out one script: header, padded code, entry table, constant table, constant words. Operand
// widths do not depend on label values, so both passes produce the same sizes and forward jumps
// resolve correctly. An encoding whose size changed with `final` would break the offsets recorded
// in pass 1.
bool BuildScript(Script& s, Assembler& as, std::vector<uint8_t>* out) {
  // Pass 1: sizes and labels.
  std::vector<uint8_t> code;
  std::vector<std::pair<std::string, uint32_t>> pending;
  for (size_t i = 0; i < s.code.size(); ++i) {
    const std::string& line = s.code[i];
    // back() needs a non-empty line, which AssembleMusic ensures by skipping blank ones.
    if (line.back() == ':') {
      // A label takes no space and records the bytes encoded before it. A name used twice keeps
      // the later place.
      s.labels[line.substr(0, line.size() - 1)] = static_cast<uint32_t>(code.size());
      continue;
    }
    if (!as.Encode(s, Words(line), false, &code, s.lineNumbers[i])) return false;
  }
  code.clear();
  for (size_t i = 0; i < s.code.size(); ++i) {
    const std::string& line = s.code[i];
    if (line.back() == ':') continue;
    if (!as.Encode(s, Words(line), true, &code, s.lineNumbers[i])) return false;
  }
  while (code.size() % 4) code.push_back(0);
  // Ten bytes of code are padded to 12, so the entry table is at 72 + 12 = 84; two entries put the
  // constant table at 92, and one constant puts its words at 96. All count from the script's
  // start, so a body can be placed anywhere in the file.
  const uint32_t entryTable = kHeader + static_cast<uint32_t>(code.size());
  const uint32_t constTable = entryTable + 4 * static_cast<uint32_t>(s.entries.size());
  uint32_t constData = constTable + 4 * static_cast<uint32_t>(s.constants.size());
  plat::ByteWriter w;
  w.Zeros(8);
  w.FixedString(s.name, 16);
  w.u32(s.globals);
  w.u32(s.locals);
  w.u32(kHeader);
  w.u32(entryTable);
  w.u32(static_cast<uint32_t>(s.entries.size()));
  w.u32(s.initial);
  w.u32(constTable);
  w.u32(static_cast<uint32_t>(s.constants.size()));
  w.u32(0);
  w.u32(s.args);
  w.u32(0);
  w.u32(0);
  w.Bytes(code);
  for (const std::string& e : s.entries) {
    const auto it = s.labels.find(e);
    if (it == s.labels.end()) return as.Fail(0, "no entry label " + e + " in " + s.name);
    w.u32(kHeader + it->second);
  }
  for (const auto& c : s.constants) {
    w.u32(constData);
    constData += 4 * static_cast<uint32_t>(c.size());
  }
  for (const auto& c : s.constants)
    for (int32_t v : c) w.i32(v);
  *out = w.Take();
  return true;
}

}  // namespace

bool AssembleMusic(const std::string& source, std::vector<uint8_t>* out, std::string* error) {
  Assembler as(error);
  std::vector<Script> scripts;
  // Points into `scripts`, whose growth may move the elements. That is harmless because a script
  // is added only while this is null, and the pointer is taken again afterwards.
  Script* open = nullptr;
  std::istringstream in(source);
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const auto w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "script") {
      if (open || w.size() < 2) return as.Fail(lineNo, "script NAME [options] inside no other script");
      scripts.push_back({});
      open = &scripts.back();
      open->name = w[1];
      // Leaves room for a closing zero in the 16-byte name field.
      if (open->name.size() > 15) return as.Fail(lineNo, "script name longer than 15 characters");
      for (size_t i = 2; i < w.size(); ++i) {
        const auto eq = w[i].find('=');
        const auto v = eq == std::string::npos ? std::nullopt : Number(w[i].substr(eq + 1));
        if (!v || *v < 0) return as.Fail(lineNo, "bad option " + w[i]);
        const std::string key = w[i].substr(0, eq);
        if (key == "globals") open->globals = static_cast<uint32_t>(*v);
        else if (key == "locals") open->locals = static_cast<uint32_t>(*v);
        else if (key == "args") open->args = static_cast<uint32_t>(*v);
        else return as.Fail(lineNo, "unknown option " + key);
      }
      continue;
    }
    if (!open) return as.Fail(lineNo, "outside a script");
    if (w[0] == "end") {
      open = nullptr;
    } else if (w[0] == "entry" && w.size() == 2) {
      open->entries.push_back(w[1]);
    } else if (w[0] == "initial" && w.size() == 2) {
      const auto v = Number(w[1]);
      if (!v || *v < 0) return as.Fail(lineNo, "bad initial entry");
      open->initial = static_cast<uint32_t>(*v);
    } else if (w[0] == "const") {
      std::vector<int32_t> words;
      for (size_t i = 1; i < w.size(); ++i) {
        const auto v = Number(w[i]);
        if (!v) return as.Fail(lineNo, "not a number: " + w[i]);
        words.push_back(static_cast<int32_t>(*v));
      }
      open->constants.push_back(words);
    } else if (w.size() == 1 && w[0].back() == ':') {
      open->code.push_back(w[0]);
      open->lineNumbers.push_back(lineNo);
    } else {
      std::string joined;
      for (const auto& x : w) joined += x + " ";
      joined.pop_back();
      open->code.push_back(joined);
      open->lineNumbers.push_back(lineNo);
    }
  }
  if (open) return as.Fail(lineNo, "script " + open->name + " has no end");
  std::vector<std::vector<uint8_t>> bodies;
  for (Script& s : scripts) {
    bodies.emplace_back();
    if (!BuildScript(s, as, &bodies.back())) return false;
  }
  plat::ByteWriter w;
  w.Bytes("SCR0", 4);
  w.u32(0);
  w.u32(static_cast<uint32_t>(scripts.size()));
  w.u32(16);
  // Offsets count from the start of the file, after the 16-byte header and one word per script:
  // with two scripts the first body is at 24.
  uint32_t at = 16 + 4 * static_cast<uint32_t>(scripts.size());
  for (const auto& b : bodies) {
    w.u32(at);
    at += static_cast<uint32_t>(b.size());
  }
  for (const auto& b : bodies) w.Bytes(b);
  *out = w.Take();
  return true;
}

// The result is for reading, not for assembling again: it carries code offsets, shows constants by
// their place only and does not expand switch cases.
bool DisassembleMusic(std::span<const uint8_t> file, std::string* listing, std::string* error) {
  plat::ByteReader r(file);
  char tag[4];
  r.Bytes(tag, 4);
  r.u32();
  const uint32_t count = r.u32(), table = r.u32();
  if (!r.ok() || std::string(tag, 4) != "SCR0") return *error = "not an SCR0 file", false;
  // Counts are refused before any loop when their tables cannot be in the
  // file: a damaged count would otherwise list entries until memory ran out.
  auto fits = [&](uint64_t offset, uint64_t words) { return offset + 4 * words <= file.size(); };
  if (!fits(table, count)) return *error = "script count " + std::to_string(count) + " does not fit the file", false;
  std::ostringstream out;
  out << "scripts " << count << "\n";
  for (uint32_t i = 0; i < count; ++i) {
    r.Seek(uint64_t{table} + 4 * uint64_t{i});
    const uint32_t at = r.u32();
    if (!r.Seek(at)) return *error = "script " + std::to_string(i) + " lies outside the file", false;
    r.Skip(8);
    // One byte more than the field, so a name that fills all 16 is still terminated.
    char name[17] = {};
    r.Bytes(name, 16);
    const uint32_t globals = r.u32(), locals = r.u32(), code = r.u32(), entries = r.u32(), entryCount = r.u32(),
                   initial = r.u32(), consts = r.u32(), constCount = r.u32();
    r.u32();
    const uint32_t args = r.u32();
    if (!r.ok()) return *error = "script " + std::to_string(i) + " is cut short", false;
    if (!fits(uint64_t{at} + entries, entryCount))
      return *error = "script " + std::to_string(i) + ": entry count " + std::to_string(entryCount) +
                      " does not fit the file",
             false;
    if (!fits(uint64_t{at} + consts, constCount))
      return *error = "script " + std::to_string(i) + ": constant count " + std::to_string(constCount) +
                      " does not fit the file",
             false;
    out << "script " << name << " globals=" << globals << " locals=" << locals << " args=" << args << "\n";
    out << "  initial " << initial << "\n";
    for (uint32_t e = 0; e < entryCount; ++e) {
      r.Seek(uint64_t{at} + entries + 4 * uint64_t{e});
      // Entries are stored from the script's start; taking off the code offset makes them match
      // the numbers in front of the instructions, so 80 prints as 8.
      out << "  entry " << r.u32() - code << "\n";
    }
    for (uint32_t k = 0; k < constCount; ++k) {
      r.Seek(uint64_t{at} + consts + 4 * uint64_t{k});
      out << "  const at " << r.u32() << "\n";
    }
    if (!r.ok()) return *error = "script " + std::to_string(i) + " has tables outside the file", false;
    // The code runs up to the next table.
    uint64_t end = file.size();
    for (uint64_t o : {uint64_t{at} + entries, uint64_t{at} + consts})
      if (o > uint64_t{at} + code && o < end) end = o;
    uint64_t pos = uint64_t{at} + code;
    while (pos < end) {
      const uint8_t op = file[pos];
      char text[128];
      const uint64_t offset = pos - at - code;
      auto need = [&](uint64_t n) { return pos + 1 + n <= end; };
      auto i32 = [&](uint64_t p) {
        // Reads four bytes, low byte first, without a check of its own; need() has to pass before.
        return static_cast<int32_t>(file[p] | file[p + 1] << 8 | file[p + 2] << 16 | uint32_t{file[p + 3]} << 24);
      };
      const Mnemonic* m = FindOpcode(op);
      if (op == 0x35 && need(4)) {
        std::snprintf(text, sizeof text, "switch cases=%u entry=%u length=%u", file[pos + 1], file[pos + 3],
                      file[pos + 4]);
        out << "  " << offset << ": " << text << "\n";
        // Steps over the cases by the stored length, but by at least the five head bytes, so a
        // damaged length of 0 cannot stall the loop.
        pos += std::max<uint32_t>(file[pos + 4], 5);
        continue;
      }
      if (op >= 0x40 && op <= 0x49) {
        std::snprintf(text, sizeof text, "run %d", op - 0x40);
        pos += 1;
      } else if (!m) {
        std::snprintf(text, sizeof text, "byte 0x%02x", op);
        pos += 1;
      } else {
        const std::string kinds = m->operands;
        uint64_t n = 0;
        for (char k : kinds) n += (k == 'b') ? 1 : (k == 'p') ? 2 : 4;
        // An operand that would run past the code ends this script's listing; the next script is
        // still read.
        if (!need(n)) {
          out << "  " << offset << ": (cut) byte " << int(op) << "\n";
          break;
        }
        std::string ops;
        uint64_t p = pos + 1;
        for (char k : kinds) {
          if (k == 'b' || k == 'p') {
            ops.push_back(' ');
            ops.append(std::to_string(file[p]));
            p += k == 'b' ? 1 : 2;
          } else {
            ops.push_back(' ');
            ops.append(std::to_string(i32(p)));
            p += 4;
          }
        }
        std::snprintf(text, sizeof text, "%s%s", m->name, ops.c_str());
        pos = p;
      }
      out << "  " << offset << ": " << text << "\n";
    }
    out << "end\n";
  }
  *listing = out.str();
  return true;
}

}  // namespace demo
