// The front-end screens the screen manager makes, one object per class.
#include "wargame/shell/front_end_screens.h"

#include "wargame/campaign/battle_group_screen.h"
#include "wargame/campaign/boot_camp_screen.h"
#include "wargame/campaign/command_screen.h"
#include "wargame/campaign/debrief_screen.h"
#include "wargame/campaign/details_screen.h"
#include "wargame/campaign/main_screen.h"
#include "wargame/campaign/net_screen.h"
#include "wargame/campaign/map_screen.h"
#include "wargame/campaign/scenario_editor_screen.h"
#include "wargame/campaign/strategic_screen.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/hf_screen.h"
#include "wargame/shell/window.h"

namespace hf4 {

// Each call makes a new object and nothing here keeps a pointer to it, so the caller must see to
// its deletion. The switch has no default label, which lets a compiler that warns about unhandled
// enumerators point out a class added to ScreenClass without a case here.
HFScreen* CreateFrontEndScreen(ScreenClass screenClass) {
  switch (screenClass) {
    case ScreenClass::Main: return new MainScreen;
    case ScreenClass::Net: return new NetScreen;
    case ScreenClass::BMMain: return new BMMainScreen;
    case ScreenClass::Command: return new CommandScreen;
    case ScreenClass::Debrief: return new DebriefScreen;
    case ScreenClass::Details: return new DetailsScreen;
    case ScreenClass::Strategic: return new StrategicScreen;
    case ScreenClass::BattleGroup: return new BattleGroupScreen;
    case ScreenClass::BootCamp: return new BootCampScreen;
    case ScreenClass::Map: return new MapScreen;
    // Names no screen; it leaves the switch for the null return, as does a value outside the
    // enumerators, so callers must be ready for null.
    case ScreenClass::Count: break;
  }
  return nullptr;
}

}  // namespace hf4
