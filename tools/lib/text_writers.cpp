// Definition files, their scrambling, and Texttool string tables.
#include "tools/lib/text_writers.h"

#include <algorithm>

#include "platform/core/bytes.h"
#include "shooter/system/math.h"

namespace demo {

namespace {
// Turns text into the forms the game data uses: definition files with CRLF line ends, their
// scrambled form, and binary string tables built from a KEY = text source. Scrambling XORs the
// bytes with the low byte of a generator's successive states, then reverses them behind a tag, and
// unscrambling undoes these steps in the opposite order. ParseStringSource fills the sections that
// BuildStringTable lays out, and their order decides the number of each text.
void XorStream(std::span<uint8_t> bytes, uint32_t key) {
  uint32_t state = key;
  for (uint8_t& b : bytes) {
    state = ks2::math_NextState(state);
    b = static_cast<uint8_t>(b ^ (state & 0xFF));
  }
}

// A carriage return is dropped at the end of the view only, which lets CRLF sources parse. The
// result points into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}
}  // namespace

std::vector<uint8_t> DefText(std::span<const std::string> lines) {
  std::vector<uint8_t> out;
  for (const std::string& line : lines) {
    out.insert(out.end(), line.begin(), line.end());
    out.push_back('\r');
    out.push_back('\n');
  }
  return out;
}

std::vector<uint8_t> ScrambleDef(std::span<const uint8_t> plain, uint32_t key) {
  std::vector<uint8_t> body(plain.begin(), plain.end());
  XorStream(body, key);
  // The key stream runs in plain-text order, so the reversal has to follow it. The first plain
  // byte, XORed with the first state, ends up last in the file.
  std::reverse(body.begin(), body.end());
  std::vector<uint8_t> out(std::begin(kScrambledDefTag), std::end(kScrambledDefTag));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Fails only on input shorter than the tag, leaving *plain untouched; a tag alone gives empty
// text. Neither the tag's bytes nor the key is verified here.
bool UnscrambleDef(std::span<const uint8_t> scrambled, uint32_t key, std::vector<uint8_t>* plain) {
  if (scrambled.size() < sizeof kScrambledDefTag) return false;
  plain->assign(scrambled.begin() + sizeof kScrambledDefTag, scrambled.end());
  std::reverse(plain->begin(), plain->end());
  XorStream(*plain, key);
  return true;
}

// Texts are numbered through all sections in order, and equal texts are stored separately. One
// section "A" with K = hi has 3 bytes of text, so its index starts at 16 + 16 + 3 = 35, and its
// key list at 35 + 4 + 10 = 49.
std::vector<uint8_t> BuildStringTable(std::span<const StringSection> sections) {
  std::vector<std::string> texts;
  for (const StringSection& s : sections)
    for (const auto& [key, text] : s.keys) texts.push_back(text);
  const auto count = static_cast<uint32_t>(texts.size());

  // Texts, one after another; each entry holds its offset into them.
  plat::ByteWriter area;
  std::vector<uint32_t> textOffsets;
  for (const std::string& t : texts) {
    textOffsets.push_back(static_cast<uint32_t>(area.size()));
    area.Bytes(t.data(), t.size());
    area.u8(0);
  }
  // Section index: count, {key-list offset from index + 4, key count}, names, key lists.
  plat::ByteWriter names, lists;
  std::vector<uint32_t> listOffsets;
  for (const StringSection& s : sections) {
    names.Bytes(s.name.data(), s.name.size());
    names.u8(0);
  }
  // Key lists follow the 8-byte section records and all the names, so both sizes must be known
  // before the first list offset is taken.
  const size_t listBase = sections.size() * 8 + names.size();
  for (const StringSection& s : sections) {
    listOffsets.push_back(static_cast<uint32_t>(listBase + lists.size()));
    for (const auto& [key, text] : s.keys) {
      lists.Bytes(key.data(), key.size());
      lists.u8(0);
    }
  }

  plat::ByteWriter w;
  // Counts the 16-byte header, 16 bytes per entry and the texts. The writes below must keep this
  // order and these sizes, or the stored offsets point elsewhere.
  const uint32_t indexOffset = static_cast<uint32_t>(16 + size_t{count} * 16 + area.size());
  w.u32(1);  // format version
  w.u32(indexOffset);
  w.u32(static_cast<uint32_t>(area.size()));
  w.u32(count);
  for (uint32_t i = 0; i < count; ++i) {
    w.u32(textOffsets[i]);
    w.u32(i);  // the entry's number; not read by the program
    w.u32(0);
    w.u32(0);
  }
  w.Bytes(area.bytes());
  w.u32(static_cast<uint32_t>(sections.size()));
  for (size_t s = 0; s < sections.size(); ++s) {
    w.u32(listOffsets[s]);
    w.u32(static_cast<uint32_t>(sections[s].keys.size()));
  }
  // Names precede lists, as listBase assumes. No offset is stored for a name, so its place in the
  // sequence ties it to its section.
  w.Bytes(names.bytes());
  w.Bytes(lists.bytes());
  return w.Take();
}

// Stops at the first bad line, with the sections read so far left in *out; error may be null.
// Repeated sections and keys are kept as separate items, not merged.
bool ParseStringSource(std::string_view source, std::vector<StringSection>* out, std::string* error) {
  out->clear();
  int lineNumber = 0;
  while (!source.empty()) {
    const size_t end = source.find('\n');
    std::string_view line = Trim(source.substr(0, end));
    // A last line without a newline empties the source and so ends the loop.
    source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    ++lineNumber;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Refuses "[]" as well, since a name needs at least one character. Blanks inside the
      // brackets stay part of the name.
      if (line.back() != ']' || line.size() < 3) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": section name expected in [ ]";
        return false;
      }
      out->push_back({std::string(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    // The first equals sign splits the line, so the text may contain more of them; "K =" gives an
    // empty text.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || out->empty() || Trim(line.substr(0, equals)).empty()) {
      if (error) *error = "line " + std::to_string(lineNumber) + ": KEY = text inside a section expected";
      return false;
    }
    std::string text;
    std::string_view raw = Trim(line.substr(equals + 1));
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == 'n' || raw[i + 1] == '\\')) {
        // Stepping past the second character keeps an escaped backslash from starting another
        // escape: two backslashes and an n give one backslash and an n, not a line break. A
        // backslash before another character stays as it is.
        text += raw[++i] == 'n' ? '\n' : '\\';
      } else {
        text += raw[i];
      }
    }
    out->back().keys.emplace_back(std::string(Trim(line.substr(0, equals))), text);
  }
  return true;
}

}  // namespace demo
