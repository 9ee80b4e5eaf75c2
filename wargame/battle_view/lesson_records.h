// The boot camp's lesson texts as the popup boxes read them: a lesson's
// title popup and the popups of its steps. The lesson runner fills them
// from the lesson scripts.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hf4 {

inline constexpr int kLessonLineBytes = 120;
inline constexpr int kLessonStepLineBytes = 80;
// A step popup whose placement is this kind is centred; others sit at the
// anchor the caller gives.
inline constexpr int32_t kLessonPlacementCentred = 4;

// A lesson's title popup: line 0 is the title, the rest its text. Lines
// need not end inside their bytes.
struct LessonPopupText {
  int16_t textSize = 10;
  int16_t titleSize = 24;
  int32_t lineCount = 0;
  std::vector<std::array<char, kLessonLineBytes>> lines;
};

// One step of a lesson: a cue with its four numbers and, for a popup cue,
// its text. A popup cue's first two numbers are its placement and text size.
struct LessonStep {
  int32_t cue = 0;
  int32_t arg1 = 0, arg2 = 0, arg3 = 0, arg4 = 0;
  int32_t placement = kLessonPlacementCentred;
  int16_t textSize = 10;
  int32_t lineCount = 0;
  std::vector<std::array<char, kLessonStepLineBytes>> lines;
};

inline constexpr int kLessonIntroSteps = 30;
inline constexpr int kLessonSuccessSteps = 10;
inline constexpr int kLessonRetrySteps = 10;
inline constexpr int kLessonSuccessBase = kLessonIntroSteps;
inline constexpr int kLessonRetryBase = kLessonIntroSteps + kLessonSuccessSteps;
inline constexpr int kLessonStepSlots = kLessonRetryBase + kLessonRetrySteps;

// One lesson: the action the player must perform with its four numbers, and
// three step lists in one table: the introduction steps (slots 0-29), the
// success steps (30-39) and the retry steps (40-49).
struct Lesson {
  int32_t action = 0;
  int32_t actionArg1 = 0, actionArg2 = 0, actionArg3 = 0, actionArg4 = 0;
  std::array<LessonStep, kLessonStepSlots> steps{};
  int32_t countA = 0, countB = 0, countC = 0;
};

}  // namespace hf4
