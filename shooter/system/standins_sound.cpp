// Stand-in: ambient sound; the program plays no ambient loops until it lands.
#include "shooter/system/standins_sound.h"

namespace ks2 {

int ambient_LoadDefinitions(const char*) { return 1; }  // Stand-in: no definitions.
int32_t ambient_FindSound(const char*) { return 0; }    // Stand-in: no sound matches.

}  // namespace ks2
