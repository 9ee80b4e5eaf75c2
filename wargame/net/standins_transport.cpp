// Least bodies of what the transport calls of network play's later parts,
// until they are built.
#include "wargame/net/transport_services.h"

#include "wargame/Tools/TBX_Resource.h"

namespace hf4 {

// Stand-in: text 19531 comes with the turn manager's texts; the library's
// general waiting text stands for it until then.
const char* WaitingForPeerText() { return GetResString(2101); }

}  // namespace hf4
