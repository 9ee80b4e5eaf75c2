/*
 * Supplies the lobby service for a system without a lobby: reading the settings yields nothing and
 * the other calls return false, so callers need no null check.
 */
#include "platform/dplay/lobby.h"

namespace plat::dplay {

namespace {

class NoLobby final : public LobbyService {
 public:
  std::optional<LobbyConnectionSettings> ReadConnectionSettings() override { return std::nullopt; }
  bool WriteConnectionSettings(const LobbyConnectionSettings&) override { return false; }
  bool Connect(uint32_t) override { return false; }
  bool SendLobbyMessage(std::span<const uint8_t>) override { return false; }
};

}  // namespace

std::unique_ptr<LobbyService> MakeSystemLobbyService() { return std::make_unique<NoLobby>(); }

}  // namespace plat::dplay
