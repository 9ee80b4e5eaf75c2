// The demo installation's own games: a saved operation and a saved
// campaign in "Games/Save", written by the game's own saving as a new game
// starts them, and a battle of the player's own in "Games/Battles".
#pragma once

#include <string>

namespace demo {

// Writes them into ROOT/Program over the data set there, with the wargame's
// resource library at `library`; false (reason on standard error) when the
// data set cannot be loaded or a file cannot be written.
bool WriteHf4DemoSaves(const std::string& root, const std::string& library);

}  // namespace demo
