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

// One step's popup.
struct LessonStep {
  int32_t placement = kLessonPlacementCentred;
  int16_t textSize = 10;
  int32_t lineCount = 0;
  std::vector<std::array<char, kLessonStepLineBytes>> lines;
};

}  // namespace hf4
