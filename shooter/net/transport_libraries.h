// The two session libraries under the network transport: the session
// library (platform/lanwick: UDP sessions with its own result numbers) and
// the LAN session service (platform/ks2dplay: DirectPlay-style operations and
// result words). The records crossing here are typed; no pointer lives in a
// 32-bit field.
#pragma once

#include "platform/ks2dplay/ks2dplay.h"
#include "platform/lanwick/lanwick.h"

namespace ks2 {

using SessionGuid = plat::net::Guid;
using plat::net::kPlayerNameMax;
using plat::net::kSessionNameMax;
using plat::net::kSessionPasswordMax;
using plat::net::PlayerDescriptor;
using plat::net::SessionDescriptor;

using plat::lanwick::SessionLibrary;
using plat::lanwick::kLanwickOk;
using plat::lanwick::kLanwickFull;
using plat::lanwick::kLanwickConnecting;
using plat::lanwick::kLanwickNoAddress;
using plat::lanwick::kLanwickWrongPassword;
using plat::lanwick::kLanwickBusy;
using plat::lanwick::kLanwickPlayerJoined;
using plat::lanwick::kLanwickPlayerLeft;
using plat::lanwick::kLanwickServerGone;
using plat::lanwick::kLanwickNotice;

using plat::ks2dplay::LanSessionLibrary;
using plat::ks2dplay::LanConnection;
using plat::ks2dplay::SerialSettings;
using plat::ks2dplay::kDpOk;
using plat::ks2dplay::kDpErrInvalidParams;
using plat::ks2dplay::kDpErrAccessDenied;
using plat::ks2dplay::kDpErrBusy;
using plat::ks2dplay::kDpErrNoNewPlayers;
using plat::ks2dplay::kDpErrInvalidPassword;
using plat::ks2dplay::kDpErrConnecting;
using plat::ks2dplay::kDpErrUnavailable;
using plat::ks2dplay::kDpErrGeneric;
using plat::ks2dplay::kDpSysCreatePlayer;
using plat::ks2dplay::kDpSysDestroyPlayer;
using plat::ks2dplay::kDpSysSessionLost;

// The host's notice to a new player naming the server player: {0x4001, id}.
inline constexpr uint16_t kServerIdNotice = 0x4001;

// The libraries the transport's two tables call; null restores the real ones
// (plat::lanwick::DefaultLanwick, plat::ks2dplay::DefaultKs2DPlay).
void transport_UseLibraries(SessionLibrary* sessions, LanSessionLibrary* lan);

}  // namespace ks2
