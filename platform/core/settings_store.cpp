/*
 * Keeps named, typed values in text files, one file per key path. The constructor turns the
 * application and key path into a file path, which stays empty when a part is refused. Reads go
 * through Load, which parses the whole file into entries, and then pick one by name; writes load
 * the entries, merge the changes in and hand the formatted text to an atomic replacement. Parse
 * and Format are counterparts, so a change to how a value is written has to be made in both.
 * Nothing is cached between calls, and one process-wide mutex spans the load, merge and
 * replacement of a write.
 */
#include "platform/core/settings_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "platform/core/posix_util.h"

namespace plat {
namespace {

// Guards configOverride, which one thread may set while another works out its folder.
std::mutex configMutex;
std::string configOverride;

// One store's read-modify-write must not interleave with another's.
std::mutex writeMutex;

// Entries keep the file's order from Parse to Format, so a rewrite leaves values where they stood
// and adds new ones at the end. Comments and lines that did not parse are not entries and do not
// come through a rewrite.
struct Entry {
  std::string name;
  SettingValue value;
};

// Folds ASCII letters only, so the result does not depend on the locale: "Volume" equals "VOLUME",
// while bytes from 0x80 up must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const char kHex[] = "0123456789abcdef";

// A DWORD value's bytes as stored: little-endian.
std::vector<uint8_t> DwordBytes(uint32_t v) {
  ByteWriter w;
  w.u32(v);
  return w.Take();
}

// Gives -1 for a character that is no hex digit; callers must test for that before they combine
// digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Escapes the text so that it stays on one line and in printable ASCII: a carriage return becomes
// \x0d. ParseQuoted undoes these escapes, except that it refuses the \x00 a NUL would give, so
// SetAll keeps NULs out of names and texts.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up pass the range test as large values and c >> 4 stays a
    // valid index into kHex.
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

// Reads a quoted text at `pos` (just past its closing quote afterwards);
// nullopt for anything malformed, including a NUL.
std::optional<std::string> ParseQuoted(std::string_view line, size_t& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\0') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash at the very end of the line has nothing to escape.
    if (++pos >= line.size()) return std::nullopt;
    switch (line[pos]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // With pos on the x, the second digit is at pos + 2, which must still lie inside the line.
        if (pos + 2 >= line.size()) return std::nullopt;
        int hi = HexDigit(line[pos + 1]), lo = HexDigit(line[pos + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        // For \x1f, hi is 1 and lo is 15, which gives 1 * 16 + 15 = 31.
        out += static_cast<char>(hi * 16 + lo);
        // Lands on the second digit; the loop's own increment then steps past it.
        pos += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;  // no closing quote
}

void SkipSpaces(std::string_view line, size_t& pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
}

// pos may equal the line's length but not exceed it, or substr throws.
bool StartsWith(std::string_view line, size_t pos, std::string_view word) {
  return line.substr(pos, word.size()) == word;
}

// One line of the file, or nullopt for comments, headers and anything that
// does not read cleanly: a damaged line loses its value, never the others.
std::optional<Entry> ParseLine(std::string_view line) {
  size_t pos = 0;
  SkipSpaces(line, pos);
  auto name = ParseQuoted(line, pos);
  if (!name) return std::nullopt;
  SkipSpaces(line, pos);
  if (pos >= line.size() || line[pos++] != '=') return std::nullopt;
  SkipSpaces(line, pos);
  Entry e;
  e.name = std::move(*name);
  if (pos < line.size() && line[pos] == '"') {
    auto text = ParseQuoted(line, pos);
    if (!text) return std::nullopt;
    e.value.type = SettingType::Text;
    e.value.bytes.assign(text->begin(), text->end());
  } else if (StartsWith(line, pos, "dword:")) {
    pos += 6;
    uint32_t v = 0;
    // Takes exactly eight digits, the highest first, each moving the earlier ones up four bits:
    // 0000012c gives 0x12c, or 300. A ninth digit fails the end-of-line check below.
    for (int i = 0; i < 8; ++i, ++pos) {
      int d = pos < line.size() ? HexDigit(line[pos]) : -1;
      if (d < 0) return std::nullopt;
      v = (v << 4) | static_cast<uint32_t>(d);
    }
    e.value.type = SettingType::Dword;
    // 300 is kept as the bytes 2c 01 00 00.
    e.value.bytes = DwordBytes(v);
  } else if (StartsWith(line, pos, "hex:")) {
    pos += 4;
    e.value.type = SettingType::Binary;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') {
      // A comma is due once a byte has been read; for the first pair the short circuit leaves pos
      // alone. "0a,ff" gives 10 and 255, "hex:" alone gives an empty value, and a trailing comma
      // fails for want of digits.
      if (!e.value.bytes.empty() && line[pos++] != ',') return std::nullopt;
      // This bound covers both characters of the pair, so the low digit can be read without
      // another check.
      int hi = pos + 1 < line.size() ? HexDigit(line[pos]) : -1;
      int lo = hi >= 0 ? HexDigit(line[pos + 1]) : -1;
      if (lo < 0) return std::nullopt;
      e.value.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
      pos += 2;
    }
  } else {
    return std::nullopt;
  }
  SkipSpaces(line, pos);
  // Blanks may follow the value, but any other leftover makes the whole line count as damaged.
  if (pos != line.size()) return std::nullopt;
  return e;
}

std::vector<Entry> Parse(const std::vector<uint8_t>& bytes) {
  std::vector<Entry> entries;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  while (!text.empty()) {
    size_t end = text.find('\n');
    // Without a further newline, end is npos and substr takes the rest, so an unfinished last line
    // still counts.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Accepts files saved with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto e = ParseLine(line);
    if (!e) continue;
    // A repeated name: the later line wins, as it would have been written later.
    bool replaced = false;
    for (auto& old : entries) {
      if (SameName(old.name, e->name)) {
        // Keeps the earlier entry's place in the order but takes the later line's spelling of the
        // name.
        old = std::move(*e);
        replaced = true;
        break;
      }
    }
    if (!replaced) entries.push_back(std::move(*e));
  }
  return entries;
}

std::string Format(std::string_view keyPath, const std::vector<Entry>& entries) {
  std::string out = "; Settings of ";
  // A line break in the key path would end the comment line and let the rest be read as an entry,
  // so it becomes a blank.
  for (char c : keyPath) out += (c == '\n' || c == '\r') ? ' ' : c;
  out += ", kept by the program.\n";
  for (const auto& e : entries) {
    AppendQuoted(out, e.name);
    out += '=';
    const auto& b = e.value.bytes;
    switch (e.value.type) {
      case SettingType::Text: AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(b.data()), b.size())); break;
      case SettingType::Dword: {
        // A Dword of another size would be written as 0; SetAll refuses such values before they
        // get here.
        uint32_t v = b.size() == 4 ? ByteReader(b).u32() : 0;
        out += "dword:";
        // Goes from the top four bits down to the lowest, giving the eight digits ParseLine asks
        // for.
        for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 15];
        break;
      }
      case SettingType::Binary:
        out += "hex:";
        for (size_t i = 0; i < b.size(); ++i) {
          if (i) out += ',';
          out += kHex[b[i] >> 4];
          out += kHex[b[i] & 15];
        }
        break;
    }
    out += '\n';
  }
  return out;
}

// The entries now in the file: none when there is no file yet; nullopt when
// it is there but cannot be read.
std::optional<std::vector<Entry>> Load(const std::string& path) {
  // The comma operator calls Failed for its effect and then yields nullopt.
  if (path.empty()) return detail::Failed(EINVAL), std::nullopt;
  auto bytes = ReadWholeFile(path);
  if (!bytes) {
    // Only a missing file counts as empty. If other failures did too, the next write would replace
    // a file that could not be read with nothing but its own changes.
    if (detail::LastErrorCode() == ENOENT) return std::vector<Entry>();
    return std::nullopt;
  }
  return Parse(*bytes);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // getpwuid_r also returns 0 when the user has no entry, hence the test of found. The folder's
  // text lies in buffer, so it is copied into the returned string before buffer goes away.
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return {};
}

}  // namespace

std::string ConfigFolder() {
  {
    std::lock_guard lock(configMutex);
    if (!configOverride.empty()) return configOverride;
  }
  if (const char* dir = std::getenv("HFKS_CONFIG_DIR"); dir && *dir) return dir;
  // The XDG rule: only an absolute folder counts.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

// A store works out its path once, in its constructor, so the override must be set before the
// store is created.
void SetConfigFolderForTests(std::string_view folder) {
  std::lock_guard lock(configMutex);
  configOverride = folder;
}

// Each part of the key path but the last becomes a folder, and the last names the file:
// application App with key path Software\Tool\4.00 gives App/Software/Tool/4.00.settings. A
// refused join empties folder, which ends the loop and leaves path_ empty.
SettingsStore::SettingsStore(std::string_view app, std::string_view keyPath) : keyPath_(keyPath) {
  // Every part goes through the guarded join, so a key path can only ever
  // name a file below the application's folder.
  std::string root = ConfigFolder();
  std::optional<std::string> folder = root.empty() ? std::nullopt : JoinGuarded(root, app);
  std::string_view rest = keyPath;
  std::string_view last;
  while (folder) {
    size_t sep = rest.find('\\');
    last = rest.substr(0, sep);
    // Leaves before the join, so the last part does not become a folder as well.
    if (sep == std::string_view::npos) break;
    folder = JoinGuarded(*folder, last);
    rest.remove_prefix(sep + 1);
  }
  std::optional<std::string> path = folder ? JoinGuarded(*folder, std::string(last) + ".settings") : std::nullopt;
  // The test of last catches a key path that is empty or ends in a backslash, which would
  // otherwise name a file called just .settings.
  if (!path || last.empty()) return;  // Open() and every read and write fail
  folder_ = *folder;
  path_ = NativePath(*path);
}

// Reads and writes do not depend on this call: Get loads by path alone, and SetAll makes the
// folder itself.
bool SettingsStore::Open() {
  if (path_.empty()) return detail::Failed(EINVAL);
  if (!CreateFolders(folder_)) return false;
  return Load(path_).has_value();
}

std::optional<SettingValue> SettingsStore::Get(std::string_view name) const {
  auto entries = Load(path_);
  if (!entries) return std::nullopt;
  for (auto& e : *entries)
    if (SameName(e.name, name)) return std::move(e.value);
  // Sets the error apart from that of a file that could not be read, since both return nullopt.
  detail::Failed(ENOENT);
  return std::nullopt;
}

std::optional<uint32_t> SettingsStore::GetDword(std::string_view name) const {
  auto v = Get(name);
  if (!v || v->type != SettingType::Dword || v->bytes.size() != 4) return std::nullopt;
  return ByteReader(v->bytes).u32();
}

std::optional<std::vector<uint8_t>> SettingsStore::GetBinary(std::string_view name) const {
  auto v = Get(name);
  if (!v || v->type != SettingType::Binary) return std::nullopt;
  return std::move(v->bytes);
}

// The size must match exactly: a stored value of 12 bytes asked for as 16 is missing, not padded.
std::optional<std::vector<uint8_t>> SettingsStore::GetBinary(std::string_view name, size_t size) const {
  auto v = GetBinary(name);
  if (!v || v->size() != size) return std::nullopt;
  return v;
}

std::optional<std::string> SettingsStore::GetText(std::string_view name) const {
  auto v = Get(name);
  if (!v || v->type != SettingType::Text) return std::nullopt;
  return std::string(v->bytes.begin(), v->bytes.end());
}

bool SettingsStore::Set(std::string_view name, const SettingValue& value) {
  const std::pair<std::string, SettingValue> one{std::string(name), value};
  // The span points at the local pair; SetAll copies what it keeps.
  return SetAll({&one, 1});
}

// Checks and copies the values before it takes the lock or touches the file, so one bad value
// anywhere in the span leaves the file as it was.
bool SettingsStore::SetAll(std::span<const std::pair<std::string, SettingValue>> values) {
  std::vector<Entry> changes;
  changes.reserve(values.size());
  for (const auto& [name, value] : values) {
    if (value.type == SettingType::Dword && value.bytes.size() != 4) return detail::Failed(EINVAL);
    // ParseQuoted would refuse such a name, and the value could not be read back.
    if (name.find('\0') != std::string::npos) return detail::Failed(EINVAL);
    Entry change{name, value};
    if (change.value.type == SettingType::Text) {
      auto& bytes = change.value.bytes;
      // Cuts the text at its first NUL; when there is none, find returns the end and nothing is
      // erased.
      bytes.erase(std::find(bytes.begin(), bytes.end(), uint8_t{0}), bytes.end());
    }
    changes.push_back(std::move(change));
  }
  std::lock_guard lock(writeMutex);
  if (path_.empty()) return detail::Failed(EINVAL);
  if (!CreateFolders(folder_)) return false;
  // Must be loaded under the lock: entries read earlier could miss another store's write and undo
  // it.
  auto entries = Load(path_);
  if (!entries) return false;
  for (Entry& change : changes) {
    auto same = std::find_if(entries->begin(), entries->end(),
                             [&](const Entry& e) { return SameName(e.name, change.name); });
    // A known name keeps its spelling in the file and takes the new type and bytes. Entries added
    // by this loop are searched too, so a name given twice in one call ends with the later value.
    if (same != entries->end()) same->value = std::move(change.value);
    else entries->push_back(std::move(change));
  }
  std::string text = Format(keyPath_, *entries);
  return WriteFileAtomic(path_, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool SettingsStore::SetDword(std::string_view name, uint32_t value) {
  return Set(name, {SettingType::Dword, DwordBytes(value)});
}

bool SettingsStore::SetBinary(std::string_view name, std::span<const uint8_t> bytes) {
  return Set(name, {SettingType::Binary, std::vector<uint8_t>(bytes.begin(), bytes.end())});
}

bool SettingsStore::SetText(std::string_view name, std::string_view text) {
  return Set(name, {SettingType::Text, std::vector<uint8_t>(text.begin(), text.end())});
}

}  // namespace plat
