// Stand-in: the settings and profiles the shell and the game reach until
// their own modules land.
#include "shooter/menus/standins_menus.h"

#include "shooter/menus/menuengine.h"
#include "shooter/menus/menusnd.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/display.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/vblit.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"

namespace ks2 {


}  // namespace ks2
