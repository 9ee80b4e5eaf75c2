#include "wargame/tasks/task_services.h"

namespace hf4 {

// Stand-in: the coarse grid recomputes its cell values once it exists.
void RefreshCellTerrainValues(int, int) {}

}  // namespace hf4
