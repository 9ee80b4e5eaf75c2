// The boot camp's lesson scripts ("boot0.txt", ...): a deployment that
// places the teams, an introduction popup, the lessons (each an action the
// player must perform and three step lists) and a closing popup. The file
// is made of items, each opened by a marker character at any place:
// '[' a section header, '#' a comment, '*' an entry, '!' a cue and '?' a
// separator. Its first line is never read. The lesson runner consumes the
// sections in file order through the reader below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wargame/battle_view/lesson_records.h"

namespace hf4 {

enum LessonSection : int { kSectionNone = 0, kSectionIntro = 1, kSectionOuttro = 2,
                           kSectionBeginLesson = 3, kSectionEndLesson = 4, kSectionDeploy = 5 };

inline constexpr int kLessonPopupLines = 30;
inline constexpr int kLessonStepLines = 10;

// The action and cue codes of a token: the first keyword (in the scripts'
// own order) that the token contains; 0 for none.
int LessonActionCode(std::string_view token);
int LessonCueCode(std::string_view token);

// One entry of the deployment section: a team of a side to a tile.
struct LessonDeployEntry {
  int32_t side = 0, team = 0, tile = 0, subCell = 0;
};

class LessonScript {
 public:
  // Starts on a script's text: skips its first line and the comments after
  // it and, when the first section is the deployment, reads its entries
  // (deploy is called for each). A deployment that is not the file's first
  // section is never applied.
  template <typename Deploy>
  void Begin(std::string text, Deploy&& deploy) {
    StartText(std::move(text));
    while (ReadDeployEntry()) deploy(lastDeploy_);
  }
  void Begin(std::string text) { Begin(std::move(text), [](const LessonDeployEntry&) {}); }

  // True when the next section is the introduction (outro false) or the
  // closing popup (outro true); it then fills `popup`. Otherwise the section
  // stays pending for the next call.
  bool ReadIntroOrOutro(LessonPopupText& popup, bool outro);
  // True when the next section is a lesson; it then fills `lesson`.
  bool ReadNextLesson(Lesson& lesson);
  // Reads a header item and makes its kind the pending one.
  void ReadSectionHeader();

  int PendingSection() const { return pending_; }
  bool AtEnd() const { return marker_ < 0; }

 private:
  void StartText(std::string text);
  bool ReadDeployEntry();
  // Scans to the next marker character and makes it the current item.
  void NextItem();
  // Reads the current item's text (at most `limit` characters of its line)
  // and moves on to the next item.
  std::string ConsumeItem(size_t limit);
  void SkipComments();
  void ReadSteps(Lesson& lesson, int base, int cap, int32_t& count);
  void ReadPopupStepText(LessonStep& step);

  std::string text_;
  size_t pos_ = 0;
  int marker_ = -1;  // the current item's marker, -1 at the end of the file
  int pending_ = kSectionNone;
  bool deploying_ = false;
  LessonDeployEntry lastDeploy_{};
};

// Whether a deployment entry names a team of the battle and a map tile.
bool LessonDeployEntryValid(const LessonDeployEntry& entry);

// The chosen mission's script, opened through the data files; its
// deployment moves the named teams. Entries naming no team or no tile of
// the battle are skipped. A script that cannot be opened reads as ended.
void OpenLessonFileAndDeploy();
LessonScript& CurrentLessonScript();
void CloseLessonFile();

}  // namespace hf4
