// The help text services as the shell needs them until their
// parts are built.
#include "wargame/shell/media.h"

namespace hf4 {

// Stand-in: no help texts yet, so no screen has hot spots.
const HelpText* CurrentHelpText() { return nullptr; }
// Stand-in: no help texts yet.
void FreeHelpTexts() {}

}  // namespace hf4
