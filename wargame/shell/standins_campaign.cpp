// The campaign side's entry points as the shell needs them until the
// operations, campaign and front-end screens are built.
#include <memory>
#include <utility>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/settings.h"

namespace hf4 {

namespace {
ChosenListEntry g_chosenEntry;
}  // namespace

// Stand-in: no game file lists yet; the entry a test chose, else none.
ChosenListEntry GetChosenListEntry() { return g_chosenEntry; }
void SetChosenListEntryForTest(ChosenListEntry entry) { g_chosenEntry = std::move(entry); }

// Stand-in: no file lists yet.
void DestroyGameFileLists() {}
// Stand-in: no command screen yet.
void CommandScreenOnActivate() {}
// Stand-in: no operation file loader yet.
void StampPlayerSideInOperationFile(const char*, int) {}

}  // namespace hf4
