// What the operation turn manager asks of network play: the exchange of
// the phase's orders, the host's entry locations for the next battle and
// the state file handed over at the end of a phase.
#pragma once

#include <cstdint>

namespace hf4 {

inline constexpr int kTurnBlockSize = 860;

// Both machines swap their 860-byte turn blocks; the block is left as it
// was when the network game ends during the wait.
void net_ExchangeTurnBlock(uint8_t* block);
// The host sends the entry locations of the coming battle to its client.
void net_BroadcastEntryLocations(int side0Location, int side1Location);
// The client asks for the working file and waits for it: true when the
// game is still a network game afterwards.
bool net_RequestStateFile();
// Set when the host has announced that the state file of a phase without
// battles is ready (its control code 6).
bool net_StateFileAnnounced();
void net_SetStateFileAnnounced(bool flag);

}  // namespace hf4
