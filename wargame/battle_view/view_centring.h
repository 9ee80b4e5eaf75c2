// Centring the battle view on a map location or a team (snapped to whole
// tiles, kept on the map), and the point where a team is shown.
#pragma once

namespace hf4 {

struct Team;

// Declared with the battle screen's parts: CenterViewOnLocation(column, row, subCell).
void CenterViewOnTeam(const Team* team);
// Where the team is shown: for a crew inside its vehicle the vehicle's
// picture; otherwise the mean sprite position of its fit soldiers (in a team
// slot) the player sees, else of its down, captured, gone or slotless
// soldiers; false and (-1, -1) without any.
bool TeamViewPosition(const Team* team, int* x, int* y);

// Declared with the battle screen's parts: ApplyTeamMoveOrder(team, tile, subCell).
// While a team is being set down the window's pump and frame drawing stay
// out (declared with the shell's battle services: IsInterfaceBusy()).
// While Space is held (no chat line, popup box or status bar): the command
// radius of each of the player's teams in action as a circle on the view.
void DrawCommandCircles();
// The circles themselves, on the view surface, clipped to the map view.
void DrawTeamCommandCircles();
// The circle's colour of a command class.
int CommandCircleColour(int commandClass);

}  // namespace hf4
