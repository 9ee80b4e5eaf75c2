#include "wargame/campaign/lesson_script.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/campaign/boot_camp_screen.h"

namespace hf4 {
namespace {

// Header lines are read to 99 characters, entries and cues to 119.
constexpr size_t kHeaderChars = 99;
constexpr size_t kEntryChars = 119;
// A script is a few kilobytes; anything far larger is not one.
constexpr size_t kLargestScript = 1 << 20;

bool IsMarker(char c) { return c == '[' || c == '#' || c == '*' || c == '!' || c == '?'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct KeywordCode {
  const char* keyword;
  int code;
};

// Tested in this order: a token containing an earlier keyword never reaches
// a later one ("MOVE_FAST" before "MOVE", "REMOVE_ARROW" before "ARROW").
constexpr std::array<KeywordCode, 13> kActions{{{"MOVE_FAST", 1}, {"MOVE", 2}, {"SNEAK", 3}, {"FIRE", 4},
                                                {"FR_MV_MARKER", 5}, {"DEFEND", 7}, {"SMOKE", 6}, {"HIDE", 8},
                                                {"SELECT_TEAM", 9}, {"SCROLL_MAP", 10}, {"SPACE_BAR", 11},
                                                {"BARRAGE", 12}, {"AIR_STRIKE", 13}}};
constexpr std::array<KeywordCode, 13> kCues{{{"ARROW_TEAM", 2}, {"REMOVE_ARROW", 6}, {"ARROW", 1}, {"POPUP", 3},
                                             {"CENTER_TEAM", 5}, {"CENTER", 4}, {"TEAM_FIRE", 7},
                                             {"TEAM_MFAST", 8}, {"TEAM_SMOKE", 9}, {"TEAM_HIDE", 10},
                                             {"BARRAGE_ACTIVE", 11}, {"AIR_STRIKE_ACTIVE", 12},
                                             {"CHANGE_VL_CONTROL", 13}}};
constexpr std::array<KeywordCode, 5> kSections{{{"INTRO", kSectionIntro}, {"OUTTRO", kSectionOuttro},
                                                {"BEGIN LESSON", kSectionBeginLesson},
                                                {"END LESSON", kSectionEndLesson}, {"DEPLOY", kSectionDeploy}}};

template <size_t N>
int MatchKeyword(std::string_view text, const std::array<KeywordCode, N>& table) {
  for (const KeywordCode& entry : table)
    if (text.find(entry.keyword) != std::string_view::npos) return entry.code;
  return 0;
}

// Reads whitespace-separated decimal numbers from `text`; the first one
// that is missing or not a number ends the reading and it and the rest
// stay 0.
template <size_t N>
void ReadNumbers(std::string_view text, std::array<int32_t, N>& out) {
  out.fill(0);
  std::string copy(text);
  const char* at = copy.c_str();
  for (size_t i = 0; i < N; ++i) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(at, &end, 10);
    if (end == at) return;
    out[i] = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    at = end;
  }
}

// The first token of an entry or cue and the text after it.
std::string_view FirstToken(std::string_view text, std::string_view* rest) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  size_t end = start;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  *rest = text.substr(end);
  return text.substr(start, end - start);
}

template <size_t Bytes>
std::array<char, Bytes> LineBytes(std::string_view text) {
  std::array<char, Bytes> line{};
  std::memcpy(line.data(), text.data(), std::min(text.size(), Bytes - 1));
  return line;
}

}  // namespace

int LessonActionCode(std::string_view token) { return MatchKeyword(token, kActions); }
int LessonCueCode(std::string_view token) { return MatchKeyword(token, kCues); }

void LessonScript::StartText(std::string text) {
  text_ = std::move(text);
  pos_ = 0;
  pending_ = kSectionNone;
  deploying_ = false;
  // The first line is never read, whatever it holds.
  while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  NextItem();
  SkipComments();
  if (marker_ == '[') {
    ReadSectionHeader();
    if (pending_ == kSectionDeploy) {
      pending_ = kSectionNone;
      deploying_ = true;
    }
  }
}

void LessonScript::NextItem() {
  while (pos_ < text_.size() && !IsMarker(text_[pos_])) ++pos_;
  if (pos_ >= text_.size()) {
    marker_ = -1;
    return;
  }
  marker_ = static_cast<unsigned char>(text_[pos_]);
  ++pos_;
}

std::string LessonScript::ConsumeItem(size_t limit) {
  if (marker_ < 0) return {};
  std::string line;
  // Like a line read into a fixed buffer: what lies past the limit stays in
  // the file, where the next scan for a marker passes over it. The line's
  // end is kept when it fits (a carriage return before it read as in text
  // mode): popup texts are their lines joined as they stand, and the line
  // ends are what break them into lines on the box.
  while (pos_ < text_.size() && line.size() < limit) {
    const char c = text_[pos_++];
    if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') continue;
    line.push_back(c);
    if (c == '\n') break;
  }
  NextItem();
  return line;
}

void LessonScript::SkipComments() {
  while (marker_ == '#') ConsumeItem(kHeaderChars);
}

bool LessonScript::ReadDeployEntry() {
  if (!deploying_) return false;
  SkipComments();
  if (marker_ != '*') {
    deploying_ = false;
    return false;
  }
  std::array<int32_t, 4> numbers{};
  ReadNumbers(ConsumeItem(kEntryChars), numbers);
  lastDeploy_ = {numbers[0], numbers[1], numbers[2], numbers[3]};
  return true;
}

void LessonScript::ReadSectionHeader() {
  SkipComments();
  if (marker_ != '[') {
    pending_ = kSectionNone;
    ConsumeItem(kHeaderChars);
    return;
  }
  const int kind = MatchKeyword(ConsumeItem(kHeaderChars), kSections);
  if (kind != kSectionNone) pending_ = kind;
}

bool LessonScript::ReadIntroOrOutro(LessonPopupText& popup, bool outro) {
  deploying_ = false;
  if (pending_ == kSectionNone) {
    if (marker_ < 0) return false;
    ReadSectionHeader();
  }
  if (pending_ != (outro ? kSectionOuttro : kSectionIntro)) return false;
  pending_ = kSectionNone;
  popup = LessonPopupText{};
  bool fonts = true;
  for (;;) {
    SkipComments();
    if (marker_ != '*') break;
    const std::string line = ConsumeItem(kEntryChars);
    if (fonts) {
      std::array<int32_t, 2> numbers{};
      ReadNumbers(line, numbers);
      popup.titleSize = static_cast<int16_t>(numbers[0]);
      popup.textSize = static_cast<int16_t>(numbers[1]);
      fonts = false;
    } else if (popup.lineCount < kLessonPopupLines) {
      popup.lines.push_back(LineBytes<kLessonLineBytes>(line));
      ++popup.lineCount;
    }
  }
  return true;
}

void LessonScript::ReadPopupStepText(LessonStep& step) {
  for (;;) {
    SkipComments();
    if (marker_ != '*') return;
    const std::string line = ConsumeItem(kEntryChars);
    if (step.lineCount >= kLessonStepLines) continue;
    step.lines.push_back(LineBytes<kLessonStepLineBytes>(line));
    ++step.lineCount;
  }
}

void LessonScript::ReadSteps(Lesson& lesson, int base, int cap, int32_t& count) {
  for (;;) {
    SkipComments();
    if (marker_ != '!') return;
    std::string_view rest;
    const std::string text = ConsumeItem(kEntryChars);
    const std::string_view token = FirstToken(text, &rest);
    LessonStep step;
    step.cue = LessonCueCode(token);
    std::array<int32_t, 4> numbers{};
    ReadNumbers(rest, numbers);
    step.arg1 = numbers[0];
    step.arg2 = numbers[1];
    step.arg3 = numbers[2];
    step.arg4 = numbers[3];
    if (step.cue == 3) {
      step.placement = step.arg1;
      step.textSize = static_cast<int16_t>(step.arg2);
      ReadPopupStepText(step);
    }
    // Steps past the list's room are read and dropped.
    if (count < cap) lesson.steps[static_cast<size_t>(base + count++)] = std::move(step);
  }
}

bool LessonScript::ReadNextLesson(Lesson& lesson) {
  deploying_ = false;
  if (pending_ == kSectionNone) {
    if (marker_ < 0) return false;
    ReadSectionHeader();
  }
  if (pending_ != kSectionBeginLesson) return false;
  pending_ = kSectionNone;
  lesson = Lesson{};
  ConsumeItem(kEntryChars);  // the lesson's title line, whatever its marker
  while (marker_ == '#' || marker_ == '*') {
    const bool action = marker_ == '*';
    const std::string text = ConsumeItem(kEntryChars);
    if (!action) continue;
    std::string_view rest;
    lesson.action = LessonActionCode(FirstToken(text, &rest));
    std::array<int32_t, 4> numbers{};
    ReadNumbers(rest, numbers);
    lesson.actionArg1 = numbers[0];
    lesson.actionArg2 = numbers[1];
    lesson.actionArg3 = numbers[2];
    lesson.actionArg4 = numbers[3];
  }
  ConsumeItem(kEntryChars);  // separator
  ReadSteps(lesson, 0, kLessonIntroSteps, lesson.countA);
  ConsumeItem(kEntryChars);  // separator
  ReadSteps(lesson, kLessonSuccessBase, kLessonSuccessSteps, lesson.countB);
  ConsumeItem(kEntryChars);  // separator
  ReadSteps(lesson, kLessonRetryBase, kLessonRetrySteps, lesson.countC);
  ConsumeItem(kEntryChars);  // the lesson's closing header
  SkipComments();
  if (marker_ == '[') ReadSectionHeader();
  return true;
}

bool LessonDeployEntryValid(const LessonDeployEntry& entry) {
  if (entry.side != 0 && entry.side != 1) return false;
  const BattleSide& side = Sides[static_cast<size_t>(entry.side)];
  const int teams = std::min<int>(side.teamCount, static_cast<int>(side.teams.size()));
  return entry.team >= 0 && entry.team < teams && entry.tile >= 0 && entry.tile < Map.tileCount;
}

namespace {
LessonScript g_script;
}  // namespace

LessonScript& CurrentLessonScript() { return g_script; }

void OpenLessonFileAndDeploy() {
  std::string path;
  BootCampScreen_GetLessonTextPath(&path);
  std::string text;
  GameFile file;
  if (file.Open(path, "r")) {
    char chunk[4096];
    for (;;) {
      const size_t got = file.Read(chunk, sizeof chunk);
      text.append(chunk, got);
      if (got < sizeof chunk || text.size() > kLargestScript) break;
    }
    // A file far larger than any script is not one: it reads as ended.
    if (text.size() > kLargestScript) text.clear();
  }
  g_script.Begin(std::move(text), [](const LessonDeployEntry& entry) {
    if (!LessonDeployEntryValid(entry)) return;
    ApplyTeamMoveOrder(&Sides[static_cast<size_t>(entry.side)].teams[static_cast<size_t>(entry.team)], entry.tile,
                       entry.subCell);
  });
}

void CloseLessonFile() { g_script.Begin(std::string{}); }

}  // namespace hf4
