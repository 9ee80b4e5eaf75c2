// Stand-in: the least of the screens that later work brings.
#include "shooter/menus/standins_screens.h"

#include "shooter/menus/mainmenu.h"
#include "shooter/system/state.h"

namespace ks2 {

}  // namespace ks2
