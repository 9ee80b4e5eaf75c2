/*
 * Converts radio dialogues between three forms: the text description, the DlgFile structure and
 * the binary file. Parsing checks the grammar and the number ranges, while the length of names is
 * checked only when the binary is built. Both report failure by returning false with a message in
 * the error string.
 */
#include "tools/lib/dlg_writer.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/core/bytes.h"

namespace demo {
namespace {

// 23 characters and at least one closing zero.
constexpr size_t kField = 24;

// Refuses a text that is too long instead of cutting it, since a cut name or key would no longer
// match what it refers to.
bool PutText(plat::ByteWriter& w, const std::string& text, std::string* error) {
  if (text.size() >= kField) {
    *error = "\"" + text + "\" is longer than 23 characters";
    return false;
  }
  w.FixedString(text, kField);
  return true;
}

}  // namespace

bool BuildDlg(const DlgFile& file, std::vector<uint8_t>* out, std::string* error) {
  plat::ByteWriter w;
  const uint32_t idOffset = 28;
  // The dialogues follow the id definitions directly: with 2 definitions they start at 28 + 2 * 32
  // = 92. The zeros written below must take up exactly this space.
  const uint32_t dialogueOffset = idOffset + file.idDefCount * 32;
  w.Bytes("DLG0", 4);
  w.u32(0);
  w.u32(0);
  w.u32(file.idDefCount);
  w.u32(idOffset);
  w.u32(static_cast<uint32_t>(file.dialogues.size()));
  w.u32(dialogueOffset);
  w.Zeros(size_t{file.idDefCount} * 32);
  for (const DlgDialogue& d : file.dialogues) {
    w.u32(0);
    if (!PutText(w, d.name, error)) return false;
    w.u32(static_cast<uint32_t>(d.lines.size()));
    w.Zeros(20);
    for (const DlgLine& l : d.lines) {
      w.u32(0);
      if (!PutText(w, l.voice, error) || !PutText(w, l.key, error)) return false;
      w.u8(0);
      w.u8(l.pause);
      w.Zeros(14);
    }
  }
  *out = w.Take();
  return true;
}

// Replaces the whole of the file structure. After a failure it still holds what was read before
// the bad line.
bool ParseDlgText(const std::string& text, DlgFile* file, std::string* error) {
  *file = DlgFile{};
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '#') continue;
    auto count = [&](const std::string& s, long low, long high, long* value) {
      char* end = nullptr;
      *value = std::strtol(s.c_str(), &end, 10);
      // The whole word must be a number: "12x" stops at the x and fails. A value too large for
      // long is clamped by strtol and then fails the range test.
      return !s.empty() && *end == '\0' && *value >= low && *value <= high;
    };
    long value = 0;
    if (w[0] == "iddefs") {
      if (w.size() != 2 || !count(w[1], 0, 100000, &value)) return fail("iddefs COUNT");
      file->idDefCount = static_cast<uint32_t>(value);
    } else if (w[0] == "dialogue") {
      if (w.size() != 2) return fail("dialogue NAME");
      file->dialogues.push_back({w[1], {}});
    } else if (w[0] == "line") {
      if (file->dialogues.empty()) return fail("a line outside a dialogue");
      if (w.size() != 4 || !count(w[3], 0, 255, &value)) return fail("line VOICE KEY PAUSE (0..255)");
      // A line belongs to the dialogue opened last, so the order in the text is the order in the
      // file.
      file->dialogues.back().lines.push_back({w[1], w[2], static_cast<uint8_t>(value)});
    } else {
      return fail("unknown line: " + w[0]);
    }
  }
  return true;
}

std::string DlgText(const DlgFile& file) {
  std::string text = "iddefs " + std::to_string(file.idDefCount) + "\n";
  for (const DlgDialogue& d : file.dialogues) {
    text += "dialogue " + d.name + "\n";
    for (const DlgLine& l : d.lines) text += "line " + l.voice + " " + l.key + " " + std::to_string(l.pause) + "\n";
  }
  return text;
}

}  // namespace demo
