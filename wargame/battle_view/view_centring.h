// Centring the battle view on a map location or a team (snapped to whole
// tiles, kept on the map), and the point where a team is shown.
#pragma once

namespace hf4 {

struct Team;

// Declared with the battle screen's parts: CenterViewOnLocation(column, row, subCell).
void CenterViewOnTeam(const Team* team);
// The mean sprite position of the team's fit soldiers the player sees, else
// of its down, captured or gone soldiers; false and (-1, -1) without any.
bool TeamViewPosition(const Team* team, int* x, int* y);

}  // namespace hf4
