// The boot camp (mode 20): five lesson buttons over picture 2 and two
// buttons back to the main menu. A lesson is a one-battle game built from
// its definition in the boot camp folder and played through battle
// loading; its script is found by the lesson runner through
// BootCampScreen_GetLessonTextPath. While the screen is shown the game
// settings hold the boot camp's values (no aids, difficulty 1, the battle
// ends on death only); leaving puts the player's own back.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "wargame/shell/gadgets.h"
#include "wargame/shell/hf_screen.h"

namespace hf4 {

inline constexpr int kBootCampLessons = 5;
enum BootCampSlot : int { kBcLeave = 5, kBcLeave2 = 6, kBcSlotCount = 7 };

const ScreenLayoutTable& BootCampScreenLayout();

// The player's values the screen keeps aside: difficulty and the aid bytes
// of see enemy, full info, obey and initiative for both indexes (fear is
// left alone).
struct BootCampSavedSettings {
  int32_t difficulty = 0;
  std::array<uint8_t, 8> aid{};
};

class BootCampScreen final : public HFScreen {
 public:
  BootCampScreen();
  ~BootCampScreen() override;
  void Open() override;
  void Close() override;
  void Redraw() override;
  void Command(int index, int button) override;
  void Key(ScreenInputEvent* event) override;
  void Mouse(ScreenInputEvent* event) override;
  void Tick() override;

  // Builds lesson n's game and enters battle loading; false (the screen
  // stays, the failure reported) when its definition cannot be built.
  bool StartLesson(int lesson);
  // The player's aids, difficulty, end options and side back in the record.
  void RestoreSettings();

  const BootCampSavedSettings& SavedSettings() const { return saved_; }

 private:
  BootCampSavedSettings saved_;
};

BootCampScreen* GetBootCampScreen();
// The lesson last started (0..4).
int GetBootCampLesson();
// The boot camp folder's path followed by the current lesson's script name.
void BootCampScreen_GetLessonTextPath(std::string* path);

}  // namespace hf4
