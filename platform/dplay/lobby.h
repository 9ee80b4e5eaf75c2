// The lobby service: a program another program (a lobby) started after it
// had matched two players reads how it was started from here, connects
// through it and reports the game's state and result to it. This platform
// has no lobby, so the system's service always answers "not launched";
// tests give the program a fake one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace plat::dplay {

// The connection settings a lobby hands over.
struct LobbyConnectionSettings {
  uint32_t flags = 0;  // 2: create the session (host), 1: join it (client)
  std::string playerShortName;
  uint32_t sessionFlags = 0;
  uint32_t maxPlayers = 0;
};

class LobbyService {
 public:
  virtual ~LobbyService() = default;
  // The settings the program was started with; nullopt when no lobby
  // started it.
  virtual std::optional<LobbyConnectionSettings> ReadConnectionSettings() = 0;
  // Writes the settings back (the program narrows the session to two).
  virtual bool WriteConnectionSettings(const LobbyConnectionSettings& settings) = 0;
  // Connects as the settings say; false when it cannot (yet).
  virtual bool Connect(uint32_t flags) = 0;
  // Sends one lobby message (bytes as laid out by the caller).
  virtual bool SendLobbyMessage(std::span<const uint8_t> message) = 0;
};

// The system's lobby service: never a launch, nothing to connect or tell.
std::unique_ptr<LobbyService> MakeSystemLobbyService();

}  // namespace plat::dplay
