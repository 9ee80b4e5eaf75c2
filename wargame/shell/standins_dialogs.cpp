// The options sheet as the shell needs it until it is built.
#include <string>

#include "wargame/shell/dialogs.h"
#include "wargame/shell/trace.h"

namespace hf4 {

namespace {
bool g_optionsRequested = false;
}  // namespace

// Stand-in: the options sheet is not built yet; the request is recorded and
// the defaults stand.
void OpenOptionsSheet(int page) {
  g_optionsRequested = true;
  TraceStep("options sheet " + std::to_string(page));
}
bool WasOptionsSheetRequested() { return g_optionsRequested; }

}  // namespace hf4
