#include "wargame/shell/help_texts.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr uint32_t kTextBadName = 5;
constexpr uint32_t kTextFileMissing = 7;
constexpr int kTextOpenFailed = 30934;
constexpr uint32_t kCaptionOpenFailed = 30935;
// Help texts up to this width (at size 12) stay one line.
constexpr int kOneLineWidth = 200;

std::unique_ptr<HelpText> g_help;

[[noreturn]] void EndWithText(uint32_t id) {
  const std::unique_ptr<char[]> text = LoadStringCopy(id);
  FatalErrorExit(text ? text.get() : "");
}

// The end of a quoted text starting at `from`: the first quote not followed
// by another (a doubled quote stays in the text), or the end of the line.
size_t QuotedEnd(std::string_view line, size_t from) {
  size_t i = from;
  while (i < line.size()) {
    if (line[i] == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        i += 2;
        continue;
      }
      return i;
    }
    ++i;
  }
  return line.size();
}

// One line of at most kHelpLineMax characters without its line end; the rest
// of a longer line is read and dropped. False at the end of the file.
bool ReadHelpLine(GameFile& file, std::string& line) {
  line.clear();
  int c = file.GetChar();
  if (c < 0) return false;
  for (; c >= 0 && c != '\n'; c = file.GetChar())
    if (line.size() < static_cast<size_t>(kHelpLineMax)) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The help text broken into the record's lines.
void AddHelpLines(std::string text, HelpHotSpot& spot) {
  qd_TextSize(12);
  // Measured whole: a 16-bit width would turn negative past 32 767 pixels.
  const plat::Font* face = CurrentPortFace();
  const int width = face != nullptr ? face->Width(text.data(), text.size()) : 0;
  if (width <= kOneLineWidth) {
    spot.lines.push_back(std::move(text));
    return;
  }
  int n = width / 20;
  n = 2 * n / 3;
  const int root = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
  std::vector<char> work(text.begin(), text.end());
  work.push_back('\0');
  std::array<char*, kHelpLinesMax> lines{};
  const int count = SplitHelpTextLines(work.data(), width / root, lines);
  for (int i = 0; i < count; ++i) spot.lines.emplace_back(lines[static_cast<size_t>(i)]);
}

}  // namespace

int ParseHotSpotRect(std::string_view line, plat::Rect& rect) {
  std::array<int32_t, 4> values{};
  size_t pos = 0;
  for (size_t k = 0; k < values.size(); ++k) {
    const size_t space = line.find(' ', pos);
    if (space == std::string_view::npos) return -1;
    // atol on the characters up to the space; an unreadable number is 0.
    const std::string token(line.substr(pos, std::min<size_t>(space - pos, 15)));
    values[k] = static_cast<int32_t>(std::strtol(token.c_str(), nullptr, 10));
    if (k == values.size() - 1) {
      rect = {values[0], values[1], values[2], values[3]};
      return static_cast<int>(space);
    }
    pos = space + 1;
  }
  return -1;
}

void ParseHelpText(GameFile& file, HelpText& help) {
  help.spots.clear();
  std::string line;
  while (ReadHelpLine(file, line)) {
    plat::Rect rect;
    const int fourth = ParseHotSpotRect(line, rect);
    if (fourth < 0) continue;
    if (help.spots.size() >= static_cast<size_t>(kHelpRecordMax)) continue;
    HelpHotSpot& spot = help.spots.emplace_back();
    spot.rect = rect;
    spot.noStatus = true;
    const std::string_view rest(line);
    size_t at = static_cast<size_t>(fourth) + 1;
    if (at < rest.size() && rest[at] != ' ') {
      // The status text, after its opening quote; then the separator.
      const size_t from = std::min(at + 1, rest.size());
      const size_t end = QuotedEnd(rest, from);
      spot.status.assign(rest.substr(from, end - from));
      spot.noStatus = false;
      at = end + 2;
    }
    if (at < rest.size() && rest[at] == '"') {
      const size_t end = QuotedEnd(rest, at + 1);
      AddHelpLines(std::string(rest.substr(at + 1, end - at - 1)), spot);
    }
  }
}

void LoadHelpText(std::string_view name) {
  const FolderId* folder = GetProgramFolder(ProgramFolder::Help);
  DataFilePtr probe;
  if (folder == nullptr || DataFile_Create(*folder, name, DataFile::kRead, &probe) != kFileOk)
    EndWithText(kTextBadName);
  const std::string path = probe->path;
  DataFile_Free(probe);
  g_help.reset();
  GameFile file;
  if (!file.Open(path, "r")) EndWithText(kTextFileMissing);
  auto help = std::make_unique<HelpText>();
  ParseHelpText(file, *help);
  file.Close();
  g_help = std::move(help);
}

void FreeHelpText() { g_help.reset(); }

const HelpText* CurrentHelpText() { return g_help.get(); }

void ReportFileOpenFailure(std::string_view path, int code) {
  if (code != 1) return;
  const std::string text = FormatResPath(kTextOpenFailed, path);
  if (text.empty()) return;
  ShowMessageBox(GetAppWindow(), text, GetResString(kCaptionOpenFailed), kMbIconWarning);
}

}  // namespace hf4
