/*
 * Turns line-based text sources into binary resource entries and packs them into one resource
 * file. Each source compiler splits its text into lines, skips blank ones and those starting with
 * '#', and hands finished entries to a ResourceWriter, which keeps them sorted by type and id
 * until Bytes lays them out. A bad line stops the compile through Fail; strings and dialogs
 * finished before it stay in the writer, while accelerator tables are added only once their whole
 * text has passed. ProgramResources fills a writer without any source text.
 */
#include "tools/lib/hf4_resources.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "tools/lib/hf4_cursors.h"
#include "tools/lib/hf4_palette.h"
#include "wargame/Tools/resource_file.h"

namespace demo {

namespace {

// Only clears `ok`, so the caller must set it to true first. On failure the text decoded so far is
// returned and is not to be used.
std::string Unescape(std::string_view text, bool* ok) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) {
      *ok = false;
      return out;
    }
    switch (text[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {  // one byte of the code page by two hex digits (not NUL)
        auto hex = [](char c) {
          const int lower = std::tolower(static_cast<unsigned char>(c));
          return lower >= '0' && lower <= '9' ? lower - '0' : lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
        };
        // Both digits must lie inside the text, and 00 is refused. For \x41, high is 4 and low is
        // 1, which gives 65, the letter A.
        const int high = i + 2 < text.size() ? hex(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex(text[i + 2]) : -1;
        if (high < 0 || low < 0 || high + low == 0) {
          *ok = false;
          return out;
        }
        out += static_cast<char>(high * 16 + low);
        // Leaves `i` on the second digit; the loop's own ++i then steps past it.
        i += 2;
        break;
      }
      default: *ok = false; return out;
    }
  }
  return out;
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// Returns false in every case so that a caller can report and leave in one statement.
bool Fail(std::string* error, const char* what, int line, const std::string& text) {
  *error = std::string(what) + " line " + std::to_string(line) + ": " + text;
  return false;
}

// Windows virtual-key numbers of the key names the accelerator source uses.
int KeyCode(const std::string& name) {
  // Windows key codes of digits and letters equal their ASCII capitals, so both "a" and "A" give
  // 65. A lone "F" is taken here as the letter, before the function-key test.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return std::toupper(static_cast<unsigned char>(name[0]));
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    const int n = std::atoi(name.c_str() + 1);
    // F1 is 112 and F24 is 135. Other numbers fall through to the name table and end as -1.
    if (n >= 1 && n <= 24) return 111 + n;
  }
  static const std::pair<const char*, int> kNames[] = {
      {"Pause", 19}, {"Escape", 27}, {"Space", 32}, {"Enter", 13}, {"Tab", 9}, {"Backspace", 8},
      {"PageUp", 33}, {"PageDown", 34}, {"End", 35}, {"Home", 36}, {"Left", 37}, {"Up", 38},
      {"Right", 39}, {"Down", 40}, {"Insert", 45}, {"Delete", 46},
  };
  for (const auto& [text, code] : kNames)
    if (name == text) return code;
  return -1;
}

// Reads the rest of a line's words, keeping quoted texts whole.
std::vector<std::string> Words(const std::string& line, bool* ok) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      size_t j = i + 1;
      std::string raw;
      while (j < line.size() && line[j] != '"') {
        // Copies the backslash together with the character after it, so an escaped quote does not
        // end the text; Unescape resolves the pair later.
        if (line[j] == '\\' && j + 1 < line.size()) raw += line[j++];
        raw += line[j++];
      }
      if (j == line.size()) {
        *ok = false;
        return words;
      }
      // Pushed even when empty, so "" still counts as a word and the positions of the words after
      // it hold.
      words.push_back(Unescape(raw, ok));
      i = j + 1;
      continue;
    }
    size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

bool ParseInt(const std::string& s, long* out) {
  // Without digits strtol stops at the start, which for an empty text is already the terminator
  // and would pass as 0.
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtol(s.c_str(), &end, 10);
  return *end == '\0';
}

std::string ReadText(const std::string& path, bool* ok) {
  const auto bytes = plat::ReadWholeFile(path);
  if (!bytes) {
    *ok = false;
    return {};
  }
  return std::string(bytes->begin(), bytes->end());
}

void PutText(plat::ByteWriter& w, const std::string& text) {
  w.u16(static_cast<uint16_t>(text.size()));
  for (char c : text) w.u8(static_cast<uint8_t>(c));
}

}  // namespace

void ResourceWriter::Add(uint32_t type, uint32_t id, std::vector<uint8_t> bytes) {
  entries_[{type, id}] = std::move(bytes);
}

void ResourceWriter::AddText(uint32_t id, const std::string& text) {
  Add(hf4::kResString, id, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ResourceWriter::Bytes() const {
  plat::ByteWriter w;
  for (char c : hf4::kResourceMagic) w.u8(static_cast<uint8_t>(c));
  w.u32(hf4::kResourceVersion);
  w.u32(static_cast<uint32_t>(entries_.size()));
  // The data starts after a 16-byte header and one 16-byte record per entry. Two entries of 10 and
  // 5 bytes get the offsets 48 and 58.
  uint32_t offset = static_cast<uint32_t>(16 + 16 * entries_.size());
  for (const auto& [key, bytes] : entries_) {
    w.u32(key.first);
    w.u32(key.second);
    w.u32(offset);
    w.u32(static_cast<uint32_t>(bytes.size()));
    offset += static_cast<uint32_t>(bytes.size());
  }
  std::vector<uint8_t> out = w.bytes();
  // Must walk the map in the same order as the directory loop, or the offsets would point at other
  // entries' bytes.
  for (const auto& entry : entries_) out.insert(out.end(), entry.second.begin(), entry.second.end());
  return out;
}

bool CompileStrings(const std::string& text, ResourceWriter* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Trim would drop the carriage return from the value anyway; this keeps it out of the error
    // message.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const size_t space = trimmed.find_first_of(" \t");
    long id = 0;
    if (space == std::string::npos || !ParseInt(trimmed.substr(0, space), &id) || id <= 0 || id > 65535)
      return Fail(error, "strings", number, line);
    bool ok = true;
    // Trimming comes before unescaping, so a leading or trailing space survives when written as
    // \x20.
    const std::string value = Unescape(Trim(trimmed.substr(space)), &ok);
    if (!ok || value.empty() || value.size() > 511) return Fail(error, "strings", number, line);
    out->AddText(static_cast<uint32_t>(id), value);
  }
  return true;
}

bool CompileAccelerators(const std::string& text, ResourceWriter* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  std::map<long, std::vector<hf4::Accelerator>> tables;
  long table = -1;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    bool ok = true;
    const auto words = Words(trimmed, &ok);
    if (!ok) return Fail(error, "accelerators", number, line);
    if (words[0] == "table") {
      if (words.size() != 2 || !ParseInt(words[1], &table)) return Fail(error, "accelerators", number, line);
      // Creates the table even if no key follows, so it is still written, with a count of 0.
      // Naming a table again continues it.
      tables[table];
      continue;
    }
    long command = 0;
    if (table < 0 || words.size() != 2 || !ParseInt(words[1], &command))
      return Fail(error, "accelerators", number, line);
    hf4::Accelerator a;
    a.command = static_cast<uint16_t>(command);
    std::string spec = words[0];
    // Takes modifiers off the front one by one: "Ctrl+Shift+F5" sets both flags and leaves "F5",
    // key 116. A plus at the very end stops the loop and reaches KeyCode, which has no code for
    // it.
    for (;;) {
      const size_t plus = spec.find('+');
      if (plus == std::string::npos || plus + 1 == spec.size()) break;
      const std::string modifier = spec.substr(0, plus);
      if (modifier == "Ctrl") a.modifiers |= hf4::Accelerator::kCtrl;
      else if (modifier == "Shift") a.modifiers |= hf4::Accelerator::kShift;
      else if (modifier == "Alt") a.modifiers |= hf4::Accelerator::kAlt;
      else return Fail(error, "accelerators", number, line);
      spec = spec.substr(plus + 1);
    }
    const int key = KeyCode(spec);
    if (key < 0) return Fail(error, "accelerators", number, line);
    a.key = static_cast<uint16_t>(key);
    tables[table].push_back(a);
  }
  for (const auto& [id, entries] : tables) {
    plat::ByteWriter w;
    w.u32(static_cast<uint32_t>(entries.size()));
    for (const auto& a : entries) {
      w.u16(a.modifiers);
      w.u16(a.key);
      w.u16(a.command);
    }
    out->Add(hf4::kResAccelerators, static_cast<uint32_t>(id), w.bytes());
  }
  return true;
}

bool CompileDialogs(const std::string& text, ResourceWriter* out, std::string* error) {
  static const std::pair<const char*, uint16_t> kKinds[] = {
      {"text", 0}, {"button", 1}, {"default", 2}, {"edit", 3}, {"check", 4}, {"radio", 5}, {"group", 6},
      {"list", 7}, {"combo", 8}, {"picture", 9},
  };
  std::istringstream in(text);
  std::string line;
  long dialogId = -1;
  // Buffered apart from the dialog because the count stands before the controls in the entry and
  // is known only at "end".
  plat::ByteWriter controls;
  uint16_t controlCount = 0;
  std::string title;
  long width = 0, height = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    bool ok = true;
    const auto words = Words(trimmed, &ok);
    if (!ok) return Fail(error, "dialogs", number, line);
    if (words[0] == "dialog") {
      // A dialog cannot open inside another: dialogId stays at 0 or above until "end" resets it.
      if (dialogId >= 0 || words.size() != 5 || !ParseInt(words[1], &dialogId) || !ParseInt(words[3], &width) ||
          !ParseInt(words[4], &height))
        return Fail(error, "dialogs", number, line);
      title = words[2];
      controls = plat::ByteWriter();
      controlCount = 0;
      continue;
    }
    if (words[0] == "end") {
      if (dialogId < 0) return Fail(error, "dialogs", number, line);
      plat::ByteWriter w;
      w.u16(static_cast<uint16_t>(width));
      w.u16(static_cast<uint16_t>(height));
      PutText(w, title);
      w.u16(controlCount);
      std::vector<uint8_t> bytes = w.bytes();
      bytes.insert(bytes.end(), controls.bytes().begin(), controls.bytes().end());
      out->Add(hf4::kResDialog, static_cast<uint32_t>(dialogId), std::move(bytes));
      dialogId = -1;
      continue;
    }
    // kind id x y w h "text" [limit]
    int kind = -1;
    for (const auto& [name, code] : kKinds)
      if (words[0] == name) kind = code;
    long v[5] = {}, limit = 0;
    // Seven words are the kind, five numbers and the text; an eighth is the limit, which otherwise
    // stays 0. A text with spaces counts as one word because it is quoted.
    if (dialogId < 0 || kind < 0 || words.size() < 7 || words.size() > 8) return Fail(error, "dialogs", number, line);
    for (int i = 0; i < 5; ++i)
      if (!ParseInt(words[1 + i], &v[i])) return Fail(error, "dialogs", number, line);
    if (words.size() == 8 && !ParseInt(words[7], &limit)) return Fail(error, "dialogs", number, line);
    controls.u16(static_cast<uint16_t>(kind));
    controls.i16(static_cast<int16_t>(v[0]));
    for (int i = 1; i < 5; ++i) controls.i16(static_cast<int16_t>(v[i]));
    controls.u16(static_cast<uint16_t>(limit));
    PutText(controls, words[6]);
    ++controlCount;
  }
  if (dialogId >= 0) return Fail(error, "dialogs", 0, "dialog without end");
  return true;
}

bool CompileResourceLibrary(const std::string& sourceFolder, ResourceWriter* out, std::string* error) {
  // One flag serves the three reads since ReadText only ever clears it. Nothing is compiled unless
  // all of them succeed.
  bool ok = true;
  const std::string strings = ReadText(sourceFolder + "/strings.txt", &ok);
  const std::string accelerators = ReadText(sourceFolder + "/accelerators.txt", &ok);
  const std::string dialogs = ReadText(sourceFolder + "/dialogs.txt", &ok);
  if (!ok) {
    *error = "cannot read the sources in " + sourceFolder;
    return false;
  }
  return CompileStrings(strings, out, error) && CompileAccelerators(accelerators, out, error) &&
         CompileDialogs(dialogs, out, error);
}

ResourceWriter ProgramResources() {
  ResourceWriter out;
  out.Add(hf4::kResPalette, 1000, Hf4Palette());
  // Cursors: the ids the program carries (tools/lib/hf4_cursors.h).
  for (auto& [id, bytes] : Hf4Cursors()) out.Add(hf4::kResCursor, id, std::move(bytes));
  // Icon 101: 32 x 32 RGBA, an olive square with a dark border.
  plat::ByteWriter icon;
  icon.u16(32);
  icon.u16(32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // The border is two pixels wide: rows and columns 0, 1, 30 and 31. The whole entry takes 4 +
      // 32 * 32 * 4 = 4100 bytes.
      const bool border = x < 2 || y < 2 || x > 29 || y > 29;
      icon.u8(border ? 32 : 96);
      icon.u8(border ? 36 : 112);
      icon.u8(border ? 20 : 56);
      icon.u8(255);
    }
  }
  out.Add(hf4::kResIcon, 101, icon.bytes());
  return out;
}

}  // namespace demo
