// A boot camp lesson script on any bytes, read section by section as the
// lesson runner reads it: every list, line count and text stays within its
// limits, and the reading ends.
#include <cstdint>
#include <string>

#include "wargame/campaign/lesson_script.h"

namespace {

bool BootCampPopupFits(const hf4::LessonPopupText& popup) {
  return popup.lineCount <= hf4::kLessonPopupLines && popup.lines.size() == static_cast<size_t>(popup.lineCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hf4::LessonScript script;
  script.Begin(std::string(reinterpret_cast<const char*>(data), size));
  hf4::LessonPopupText popup;
  if (script.ReadIntroOrOutro(popup, false) && !BootCampPopupFits(popup)) __builtin_trap();
  hf4::Lesson lesson;
  size_t lessons = 0;
  while (script.ReadNextLesson(lesson)) {
    // Every lesson consumes at least its header item.
    if (++lessons > size + 1) __builtin_trap();
    if (lesson.countA > hf4::kLessonIntroSteps || lesson.countB > hf4::kLessonSuccessSteps ||
        lesson.countC > hf4::kLessonRetrySteps)
      __builtin_trap();
    for (const hf4::LessonStep& step : lesson.steps)
      if (step.lineCount > hf4::kLessonStepLines || step.lines.size() != static_cast<size_t>(step.lineCount))
        __builtin_trap();
  }
  if (script.ReadIntroOrOutro(popup, true) && !BootCampPopupFits(popup)) __builtin_trap();
  return 0;
}
