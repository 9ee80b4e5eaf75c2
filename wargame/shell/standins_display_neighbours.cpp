// The least stand-ins for what the display layer needs of parts of the
// program that are not built yet.
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/display_neighbours.h"

namespace hf4 {


}  // namespace hf4
