// The libraries the transport uses until the session libraries over UDP
// are in. Stand-in: no session can be found, hosted or joined.
#pragma once

#include "shooter/net/transport_libraries.h"

namespace ks2 {

SessionLibrary& StandinSessionLibrary();
LanSessionLibrary& StandinLanSessionLibrary();

}  // namespace ks2
