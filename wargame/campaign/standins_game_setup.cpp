// The game set-up screen's choice of list and entry until that screen is
// built: the file lists' rows read and change it.
#include "wargame/campaign/game_file_lists.h"

namespace hf4 {

// Stand-in: the record alone, as the set-up screen keeps it for the run.
GameSetupSelection& GetGameSetupSelection() {
  static GameSetupSelection selection;
  return selection;
}

}  // namespace hf4
