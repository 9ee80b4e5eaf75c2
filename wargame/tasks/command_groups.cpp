// The side commander's five command groups a side: forming them at battle
// start from the battle group's class and each team's force slot, dealing
// the first orders and the plan's orders, the members' roles, the release of
// the reserves and the replan flags. Orders, states and roles keep "none"
// (255) as int8 -1.
#include "wargame/campaign/game_settings.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {

namespace {

bool IsSide(int side) { return side == 0 || side == 1; }
size_t At(int side) { return static_cast<size_t>(side); }
int Draw() { return ShellOps().randomNumber(); }
bool InRange(int v, int low, int high) { return v >= low && v <= high; }
bool Able(const TeamControl* t) { return t && t->ableToAct == 1; }

// The group of each force slot by side and (adjusted) battle-group class; -1 none.
constexpr int8_t kGroupOfSlot[2][8][15] = {
    {{1, 1, 3, 2, 4, 2, 2, 0, 0, 3, 3, 1, 1, 4, 2},
     {1, 2, 2, 0, 0, 2, 1, 2, 3, 3, 3, 4, 4, 1, 1},
     {1, 1, 1, 2, 2, 3, 1, 2, 3, 4, 2, 3, 3, 0, 4},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {1, 1, 1, 3, 3, 2, 2, 0, 2, 0, 3, 1, 4, 4, 4},
     {1, 1, 1, 3, 2, 2, 2, 0, 0, 3, 3, 3, 4, 1, 2},
     {1, 1, 1, 1, 4, 2, 2, 0, 0, 3, 3, 4, 4, 4, 2},
     {1, 1, 3, 3, 2, 2, 2, 0, 2, 0, 3, 1, 1, 4, 4}},
    {{1, 1, 2, 1, 2, 2, 3, 0, 2, 3, 3, 4, 1, 4, 4},
     {1, 3, 3, 2, 0, 2, 1, 2, 4, 3, 3, 1, 1, 2, 4},
     {1, 1, 1, 2, 3, 2, 1, 2, 3, 4, 3, 0, 4, 2, 4},
     {2, 1, 2, 2, 4, 3, 3, 3, 3, 4, 1, 1, 2, 0, 4},
     {1, 1, 2, 1, 2, 2, 3, 0, 2, 3, 3, 4, 4, 0, 1},
     {1, 1, 2, 1, 2, 2, 3, 0, 3, 3, 3, 4, 1, 4, 2},
     {1, 1, 2, 1, 2, 2, 3, 1, 2, 3, 3, 4, 0, 4, 4},
     {1, 1, 2, 1, 2, 2, 3, 3, 0, 2, 3, 4, 4, 0, 1}},
};

// The class of the team in the side's force slot; -1 without one.
int ClassInSlot(int slot, int side) {
  const TeamControl* t = FindTeamControlBySlot(slot, side);
  return t ? t->teamClass : -1;
}
bool HeavyGunClass(int c) { return InRange(c, 14, 16); }

// The side's battle-group class, adjusted by the teams in particular slots.
int GroupClassForSlots(int side) {
  int32_t groupClass = 0;
  std::array<uint8_t, 4> values{};
  int t = CampaignOps().sideGroupDefinition(side, groupClass, values) && InRange(groupClass, 0, 5) ? groupClass : 0;
  if (CampaignOps().gameMode() == 4) return t;
  if (side == 0) {
    if (t == 0 && (HeavyGunClass(ClassInSlot(11, 0)) || HeavyGunClass(ClassInSlot(12, 0)))) t = 6;
    else if (t == 4) {
      const int c = ClassInSlot(12, 0);
      if (InRange(c, 11, 13) || c == 19) t = 7;
    }
  } else {
    if (t == 0) {
      const int c14 = ClassInSlot(14, 1);
      if (c14 >= 0 && !HeavyGunClass(c14)) t = 5;
      else if (ClassInSlot(12, 1) == 0) t = 6;
    } else if (t == 4 && ClassInSlot(8, 1) == 2) {
      t = 7;
    }
  }
  return t;
}

}  // namespace

void AIGroup::RecountClasses() {
  classPresent = {};
  for (int i = 0; i < memberCount && i < kGroupMembers; ++i) {
    const TeamControl* m = members[static_cast<size_t>(i)];
    if (Able(m) && InRange(m->classGroup, 0, 3)) classPresent[static_cast<size_t>(m->classGroup)] = 1;
  }
}

bool AIGroup::AddMember(TeamControl* teamControl) {
  if (!teamControl || memberCount >= kGroupMembers) return false;
  members[static_cast<size_t>(memberCount++)] = teamControl;
  TeamControl_SetCommanderGroup(teamControl, id);
  RecountClasses();
  return true;
}

void AIGroup::ClearObjective() {
  order = -1;
  replan = 0;
  objective.reset();
  routeStep = nullptr;
  route.reset();
}

void AIGroup::AssignRoles() {
  roles = {-1, -1, -1, -1};
  const int o = static_cast<uint8_t>(order);
  if (o > 8 || o == 3 || o == 7 || memberCount <= 0) return;
  const int count = memberCount < kGroupMembers ? memberCount : kGroupMembers;
  const auto member = [&](int i) { return members[static_cast<size_t>(i)]; };
  const auto role = [&](int i) -> int8_t& { return roles[static_cast<size_t>(i)]; };
  if (count == 1) {
    if (member(0)) role(0) = 1;
    return;
  }
  for (int i = 0; i < count; ++i)
    if (member(i) && InRange(member(i)->teamClass, 17, 19)) {
      role(i) = 4;
      break;
    }
  // The lead: a plain foot team first, then anti-tank foot, then any foot
  // team but class 6, then anyone without a role.
  using Fits = bool (*)(int);
  const Fits passes[] = {
      [](int c) { return c < 4 || c > 7; },
      [](int c) { return c == 4; },
      [](int c) { return c != 6; },
      [](int) { return true; },
  };
  int lead = -1;
  for (size_t pass = 0; pass < 4 && lead < 0; ++pass)
    for (int i = 0; i < count && lead < 0; ++i)
      if (member(i) && role(i) == -1 && (pass == 3 || member(i)->classGroup == 0) && passes[pass](member(i)->teamClass))
        lead = i;
  if (lead >= 0) role(lead) = static_cast<int8_t>(o == 1 ? 1 : 0);
  // The next two flank the lead in random order; any further one backs it.
  int given = 0, first = 2;
  for (int i = 0; i < count; ++i) {
    if (!member(i) || role(i) != -1) continue;
    if (given == 0) first = Draw() % 2 == 0 ? 2 : 3;
    role(i) = static_cast<int8_t>(given == 0 ? first : given == 1 ? 5 - first : 1);
    ++given;
  }
}

void AICommander::FormGroups() {
  for (int s = 0; s < 2; ++s) {
    for (int k = 0; k < kGroupsPerSide; ++k) {
      AIGroup& group = groups[At(kGroupsPerSide * s + k)];
      group.Reset();
      group.id = static_cast<int8_t>(k);
    }
    const int t = GroupClassForSlots(s);
    for (TeamControl* team = TeamControl_FirstOfSide(s); team; team = team->nextInSideTeams) {
      // A slot outside the table puts the team in no group.
      if (!InRange(team->forceSlot, 0, 14)) continue;
      const int g = kGroupOfSlot[s][t][team->forceSlot];
      if (g < 0) continue;
      groups[At(kGroupsPerSide * s + g)].AddMember(team);
      if (g == 0) team->state |= kControlKeptBack;
    }
    reservesReleased[At(s)] = ordersSevenCount[At(s)] = mainGroupCount[At(s)] = heldGroupCount[At(s)] = 0;
  }
}

int AICommander::RoleOfTeam(const TeamControl* teamControl) const {
  if (!teamControl || teamControl->commanderGroup > 4 || !IsSide(teamControl->side)) return 255;
  const AIGroup& group = groups[At(kGroupsPerSide * teamControl->side + teamControl->commanderGroup)];
  const int index = group.IndexOfMember(teamControl);
  if (index == 255) return 255;
  const int role = group.roles[static_cast<size_t>(index)];
  return InRange(role, -1, 4) ? role : 255;
}

void AICommander::DistributeGroups(int side) {
  if (!IsSide(side)) return;
  AIGroup* g = &groups[At(kGroupsPerSide * side)];
  g[4].ClearObjective();
  g[4].order = 3;
  const int v = static_cast<int8_t>(permissions[At(side)].planTempo + Draw() % 4);
  // Orders of groups 0..3 (10 main body, 11 held back), then the counts of
  // order 7, main and held groups.
  struct Deal {
    int8_t orders[4];
    int8_t sevens, main, held;
  };
  const Deal deal = v <= -3 ? Deal{{7, 10, 10, 10}, 1, 3, 0}
                  : v <= 2  ? Deal{{7, 10, 10, 11}, 1, 2, 1}
                  : v <= 4  ? Deal{{7, 10, 11, 10}, 1, 2, 1}
                  : v == 5  ? Deal{{7, 11, 10, 10}, 1, 2, 1}
                  : v == 6  ? Deal{{7, 10, 11, 11}, 1, 1, 2}
                  : v == 7  ? Deal{{7, 11, 10, 11}, 1, 1, 2}
                  : v == 8  ? Deal{{7, 11, 11, 10}, 1, 1, 2}
                            : Deal{{10, 11, 11, 11}, 0, 1, 3};
  for (int k = 0; k < 4; ++k) {
    g[k].ClearObjective();
    g[k].order = deal.orders[k];
    if (deal.orders[k] == 11) g[k].held = 1;
  }
  ordersSevenCount[At(side)] = deal.sevens;
  mainGroupCount[At(side)] = deal.main;
  heldGroupCount[At(side)] = deal.held;
}

namespace {

// The first (or last) of the side's five groups with the order; one found
// in group 4 is not changed, so it counts as none.
AIGroup* FirstWithOrder(AIGroup* g, int order) {
  for (int k = 0; k < kGroupsPerSide; ++k)
    if (g[k].order == order) return k < 4 ? &g[k] : nullptr;
  return nullptr;
}
AIGroup* LastWithOrder(AIGroup* g, int order) {
  for (int k = kGroupsPerSide - 1; k >= 0; --k)
    if (g[k].order == order) return k < 4 ? &g[k] : nullptr;
  return nullptr;
}
void GiveOrder(AIGroup* group, int order) {
  if (!group) return;
  group->ClearObjective();
  group->order = static_cast<int8_t>(order);
}
void Convert(AIGroup* g, int count, int from, int to) {
  for (int n = 0; n < count; ++n) GiveOrder(FirstWithOrder(g, from), to);
}

}  // namespace

void AICommander::ApplyPlanToGroups(int side) {
  if (!IsSide(side)) return;
  AIGroup* g = &groups[At(kGroupsPerSide * side)];
  const int k = static_cast<uint8_t>(planKind[At(side)]);
  int8_t& m = mainGroupCount[At(side)];
  int8_t& h = heldGroupCount[At(side)];
  // A held group brought forward joins the main body.
  const auto bringForward = [&](int order) {
    AIGroup* held = LastWithOrder(g, 11);
    GiveOrder(held, order);
    if (held) held->held = 0;
    ++m;
    --h;
  };
  if (k <= 6 && k != 5) {
    Convert(g, m, 10, 0);
    Convert(g, h, 11, 1);
  } else if (k == 5 || k == 7) {
    Convert(g, m, 10, k == 5 ? 1 : 2);
    Convert(g, h, 11, 1);
  } else if (k <= 12) {
    Convert(g, m, 10, k == 12 ? 5 : 4);
    Convert(g, h, 11, 0);
  } else if (k == 14) {
    // With one main group or none the last held group joins the attack.
    Convert(g, m, 10, 5);
    if (m <= 1) bringForward(5);
    Convert(g, h, 11, 0);
  } else if (k <= 17) {
    const int special = k == 13 ? 8 : k == 16 ? 0 : 4;
    const int main = k == 17 ? 4 : 5;
    if (m > 1) GiveOrder(LastWithOrder(g, 10), special);
    else bringForward(special);
    Convert(g, m - 1, 10, main);
    Convert(g, h, 11, 0);
  }
}

bool AICommander::ShouldReleaseReserves(int side) {
  if (!IsSide(side)) return false;
  if (victoryPoints.currentPoints[At(side)] <= 0) return true;
  const int32_t now = CombatOps().battleTime();
  const int32_t end = CombatOps().battleEndTime();
  if (end != 0 && end - now <= 3000) return true;
  const PlanPermissions& p = permissions[At(side)];
  const int loss = SideLossPercent(startTally[At(side)], currentTally[At(side)]);
  const int32_t d = 25 * p.planTempo + 300 - 25 * (loss / 5) - (posture[At(side)] != startPosture[At(side)] ? 100 : 0);
  const int32_t limit = CampaignOps().endOption(kEndTimer) ? CampaignOps().timerValue() : 18000;
  const int64_t release = static_cast<int64_t>(d) * limit / 1000;
  if (now <= release) return false;
  return Draw() % 100 < 2 * (15 - p.planTempo);
}

void AICommander::ReleaseReserves(int side) {
  if (!IsSide(side)) return;
  reservesReleased[At(side)] = 1;
  for (int k = 0; k < kGroupsPerSide; ++k) {
    AIGroup& group = groups[At(kGroupsPerSide * side + k)];
    if (!group.held) continue;
    group.held = 0;
    group.ClearObjective();
    group.order = 12;
    group.replan = 1;
    --heldGroupCount[At(side)];
    ++mainGroupCount[At(side)];
  }
}

void AICommander::FlagGroupsForReplan() {
  if (!IsSide(aiSide)) return;
  for (int k = 0; k < 4; ++k) {
    AIGroup& group = groups[At(kGroupsPerSide * aiSide + k)];
    if (group.held || group.order == 7) continue;
    bool able = false;
    for (int i = 0; i < group.memberCount && i < kGroupMembers; ++i) able = able || Able(group.members[At(i)]);
    if (able) group.replan = 1;
  }
}

}  // namespace hf4
