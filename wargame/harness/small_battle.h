// A small battle for the network checks: two sides of three teams of four
// on a 30 x 30 map, with an operation whose sides have their air strikes
// and barrages ready and one battle group each (the group's two teams
// named). The client of a network game plays side 1. Both processes of a
// two-process check build it alike; the records it replaces are the
// battle's globals, so callers that must keep them save them first.
#pragma once

namespace hf4::harness {

inline constexpr int kSmallBattleTeams = 3;
inline constexpr int kSmallBattleMen = 4;
inline constexpr int kSmallBattleColumns = 30;

void MakeSmallBattle();

}  // namespace hf4::harness
