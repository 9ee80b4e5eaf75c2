// Entry points of the menus and front end that the shell calls.
// Stand-in: the menus replace this file with their own modules.
#pragma once

#include <cstdint>
#include <span>

#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"

namespace ks2 {

struct StateRecord;


}  // namespace ks2
