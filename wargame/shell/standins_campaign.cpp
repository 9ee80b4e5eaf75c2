// The campaign side's entry points as the shell needs them until the
// operations, campaign and front-end screens are built.
#include <memory>
#include <utility>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/settings.h"

namespace hf4 {

}  // namespace hf4
