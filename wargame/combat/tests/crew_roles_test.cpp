// Crew-weapon roles, vehicle crew posts and carrying weapons.
#include <gtest/gtest.h>

#include <array>

#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/crew_roles.h"
#include "wargame/combat/soldier_cover.h"

namespace hf4::test {
namespace {

class CrewTest : public RosterTest {
 protected:
  // An MG team, all post 2: the gunner with the MG in slot 0 and two
  // loaders with rifles in slot 1.
  Team& MgTeam(int32_t gunnerExperience, int32_t loaderExperience) {
    ForceBlock f = EmptyForce(0);
    AddSoldier(f, 0, kGunner, 2, 0, gunnerExperience);
    AddSoldier(f, 1, kLoader, 2, 0, loaderExperience);
    AddSoldier(f, 2, kLoader, 2, 0, 0);
    AddTeam(f, 0, kMgTeam, {0, 1, 2});
    EXPECT_EQ(Build(0, f), 1);
    return T(0, 0);
  }
};

TEST_F(CrewTest, ExperienceZeroNeverRanks) {
  Team& team = MgTeam(0, 0);
  AssignTeamWeaponCrew(&team, -1);
  EXPECT_EQ(team.gunner, -1);
  EXPECT_EQ(team.assistants[0], -1);
  EXPECT_EQ(S(0, 0).data.soldierType, kGunner);
}

TEST_F(CrewTest, TheMostExperiencedManTakesTheCrewWeaponWithItsAmmunition) {
  Team& team = MgTeam(100, 300);
  // The builder ranked them: the loader of 300 (counted 600) took the gun.
  const Soldier& b = S(0, 1);
  const Soldier& h = S(0, 0);
  EXPECT_EQ(team.gunner, 1);
  EXPECT_EQ(team.assistants[0], 0);
  EXPECT_EQ(team.assistants[2], -1);  // no third man ranks and no leader
  EXPECT_EQ(b.data.soldierType, kGunner);
  EXPECT_EQ(h.data.soldierType, kLoader);
  ASSERT_GE(b.weapon[0], 0);
  EXPECT_EQ(WeaponPool[b.weapon[0]].weaponType, kMachineGun);
  EXPECT_EQ(WeaponPool[b.weapon[0]].ownerSoldier, 1);
  EXPECT_EQ(b.weapon[1], -1);
  ASSERT_GE(h.weapon[1], 0);
  EXPECT_EQ(WeaponPool[h.weapon[1]].weaponType, kRifle);
  EXPECT_EQ(h.weapon[0], -1);
  // Each row went with its weapon: 6 MG rounds less the chambered one,
  // 10 rifle rounds less the chambered one.
  EXPECT_EQ(b.ammo[0][0], 5);
  EXPECT_EQ(b.ammo[1][0], 0);
  EXPECT_EQ(h.ammo[1][0], 9);
  EXPECT_EQ(h.ammo[0][0], 0);
  EXPECT_EQ(b.data.crewRole, 4);
  EXPECT_EQ(h.data.crewRole, 6);
  for (uint8_t used : DroppedAmmo.inUse) EXPECT_EQ(used, 0);
  // Asked again, the holder is now the best man: nothing moves.
  AssignTeamWeaponCrew(&team, -1);
  EXPECT_EQ(S(0, 1).data.soldierType, kGunner);

  // The load follows: the gunner's MG rounds are spread over his helpers.
  EXPECT_EQ(b.encumbrance, 20 + 10 + 5 * 2);
  EXPECT_EQ(h.encumbrance, 20 + 10 + 9);
  SpreadCrewWeaponLoad(&team);
  EXPECT_EQ(b.fatigue, 40 - 10);
  EXPECT_EQ(h.fatigue, 39 + 10 / 2);
}

// Only men fit to serve, not excluded and within reach of the holder rank;
// when the holder himself drops out, the best of the others takes the gun.
TEST_F(CrewTest, CandidatesMustBeFitAndNearTheHolder) {
  struct Row {
    const char* what;
    int excluded;
    void (*set)(Soldier& holder, Soldier& loader);
    int gunner, firstAssistant;
  };
  const Row rows[] = {
      {"everybody serves", -1, [](Soldier&, Soldier&) {}, 0, 1},
      {"a wounded loader still serves", -1, [](Soldier&, Soldier& l) { l.healthState = 2; }, 0, 1},
      {"a heroic loader serves", -1, [](Soldier&, Soldier& l) { l.moraleState = 5; }, 0, 1},
      {"the loader out of reach", -1, [](Soldier&, Soldier& l) { l.tile = 143; }, 0, -1},
      {"the holder excluded", 0, [](Soldier&, Soldier&) {}, 1, -1},
      {"the holder incapacitated", -1, [](Soldier& h, Soldier&) { h.healthState = 3; }, 1, -1},
      {"the holder broken", -1, [](Soldier& h, Soldier&) { h.moraleState = 3; }, 1, -1},
      {"the holder stunned", -1, [](Soldier& h, Soldier&) { h.suppressionState = 5; }, 1, -1},
  };
  for (const Row& r : rows) {
    Team& team = MgTeam(300, 100);
    ASSERT_EQ(team.gunner, 0) << r.what;
    r.set(S(0, 0), S(0, 1));
    AssignTeamWeaponCrew(&team, r.excluded);
    EXPECT_EQ(team.gunner, r.gunner) << r.what;
    EXPECT_EQ(team.assistants[0], r.firstAssistant) << r.what;
    const int16_t gun = S(0, r.gunner).weapon[0];
    ASSERT_GE(gun, 0) << r.what;
    EXPECT_EQ(WeaponPool[gun].weaponType, kMachineGun) << r.what;
    EXPECT_EQ(S(0, r.gunner).data.soldierType, kGunner) << r.what;
    FreeBattleData();
    InstallOpenMap(12, 12);
  }
}

TEST_F(CrewTest, DroppedAmmunitionWaitsInTheStash) {
  Team& team = MgTeam(100, 50);
  Soldier& s = S(0, 1);
  WeaponInstance& rifle = WeaponPool[s.weapon[1]];
  DropWeapon(&s, &rifle, 1, 1);
  EXPECT_EQ(s.weapon[1], -1);
  EXPECT_EQ(rifle.ownerSoldier, -1);
  EXPECT_EQ(rifle.droppedTile, s.tile);
  EXPECT_EQ(rifle.stashSlot, 0);
  EXPECT_EQ(s.ammo[1][0], 0);
  EXPECT_EQ(s.encumbrance, 20);
  PickUpWeapon(&s, &rifle, 0);  // taken up into slot 0 this time
  EXPECT_EQ(s.ammo[0][0], 9);
  EXPECT_EQ(rifle.stashSlot, 255);
  EXPECT_EQ(rifle.ownerTeam, team.index);
  EXPECT_EQ(DroppedAmmo.inUse[0], 0);
  EXPECT_EQ(s.encumbrance, 20 + 10 + 9);
  // Slot 1 without keep loses its rounds; a full stash keeps nothing.
  PickUpWeapon(&s, &rifle, 1);
  s.ammo[1][0] = 4;
  DropWeapon(&s, &rifle, 1, 0);
  EXPECT_EQ(rifle.stashSlot, 255);
  EXPECT_EQ(s.ammo[1][0], 0);
  DroppedAmmo.inUse.fill(1);
  s.ammo[2][0] = 4;
  DropWeapon(&s, &rifle, 2, 1);
  EXPECT_EQ(rifle.stashSlot, 20);
  PickUpWeapon(&s, &rifle, 2);
  EXPECT_EQ(s.ammo[2][0], 0);
}

TEST_F(CrewTest, ASquadLeaderKeepsHisWeaponsWhenRolesAreRebuilt) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4, 5, 400);
  for (int i = 1; i < 5; ++i) AddSoldier(f, i, kRifleman, 0);
  AddSoldier(f, 5, kGunner, 2, 0, 100);
  AddTeam(f, 0, kSquad, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(Build(0, f), 1);
  Team& squad = T(0, 0);
  const int16_t rifle = S(0, 0).weapon[0];
  for (int round = 0; round < 3; ++round) {
    AssignTeamWeaponCrew(&squad, -1);
    EXPECT_EQ(squad.gunner, 5) << round;
    EXPECT_EQ(S(0, 0).data.soldierType, kRifleman) << round;
    EXPECT_EQ(S(0, 0).weapon[0], rifle) << round;
    EXPECT_EQ(WeaponPool[S(0, 5).weapon[0]].weaponType, kMachineGun) << round;
  }
  // The leader stands in as third assistant and keeps his role.
  EXPECT_EQ(squad.assistants[2], 0);
  EXPECT_EQ(S(0, 0).data.crewRole, 0);
}

TEST_F(CrewTest, ASingleFitManDrivesAOneMountVehicle) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kCrewman, 2);
  AddSoldier(f, 1, kCrewman, 2);
  AddVehicle(f, 0, kScoutCar);
  AddTeam(f, 0, kCarCrew, {0, 1}, 0);
  ASSERT_EQ(Build(0, f), 1);
  Vehicle& car = V(0, 0);
  EXPECT_EQ(car.crewPost[0], 0);
  EXPECT_EQ(car.crewPost[1], 1);
  // The commander holds the hull gun when the gunner post is empty.
  EXPECT_EQ(S(0, 0).weapon[0], car.mounts[0].mountWeapon[0]);
  S(0, 1).healthState = 4;
  ReassignVehicleCrew(&T(0, 0));
  EXPECT_EQ(car.crewPost[0], -1);
  EXPECT_EQ(car.crewPost[1], 0);  // the only fit man moved to the driver post
  EXPECT_EQ(car.crewPost[2], -1);
  EXPECT_EQ(S(0, 1).data.crewRole, -1);
  // At the driver post he keeps the hull gun as his second weapon.
  EXPECT_EQ(S(0, 0).weapon[1], car.mounts[0].mountWeapon[0]);
  EXPECT_EQ(S(0, 0).weapon[0], -1);
}

TEST_F(CrewTest, TankCrewPostsAndMountedWeapons) {
  ForceBlock f = EmptyForce(0);
  for (int i = 0; i < 4; ++i) AddSoldier(f, i, kCrewman, 2);
  AddVehicle(f, 0, kTank);
  AddTeam(f, 0, kTankCrew, {0, 1, 2, 3}, 0);
  ASSERT_EQ(Build(0, f), 1);
  const Vehicle& tank = V(0, 0);
  const Team& crew = T(0, 0);
  EXPECT_EQ(tank.crewPost[0], 0);
  EXPECT_EQ(tank.crewPost[3], 3);
  EXPECT_EQ(tank.crewPost[4], -1);
  // The gunner post takes the turret's main gun; the loader the turret's
  // second position if any, else the hull's position 1 (the hull gun).
  EXPECT_EQ(S(0, 2).weapon[0], tank.mounts[1].mountWeapon[0]);
  EXPECT_EQ(crew.gunner, 2);
  EXPECT_EQ(S(0, 3).weapon[1], tank.mounts[0].mountWeapon[1]);
  EXPECT_EQ(WeaponPool[tank.mounts[0].mountWeapon[1]].ownerSoldier, 3);
  EXPECT_EQ(crew.assistants[0], 3);
  EXPECT_EQ(crew.assistants[1], 1);
  EXPECT_EQ(crew.assistants[2], -1);  // the commander rides closed
  EXPECT_EQ(S(0, 0).data.crewRole, 1);
  EXPECT_EQ(S(0, 1).data.crewRole, 10);
  EXPECT_EQ(S(0, 2).data.crewRole, 4);
  EXPECT_EQ(S(0, 3).data.crewRole, 6);
}

// The tank's weapons when posts drop out: the commander stands in for a
// fallen gunner, the driver takes the hull gun nobody else holds, and a
// gunless crew has no assistants.
TEST_F(CrewTest, MountedWeaponsGoToTheAblePosts) {
  struct Row {
    const char* what;
    void (*set)(Vehicle&);
    std::array<int, 2> fallen;  // slots of men put out of action (-1 none)
    int gunner;                 // post whose man holds the main gun in slot 0, -1 nobody
    int hullGunPost;            // post whose man holds the hull gun in slot 1
    std::array<int16_t, 3> assistants;
  };
  const Row rows[] = {
      {"a full crew", [](Vehicle&) {}, {-1, -1}, 2, 3, {3, 1, -1}},
      // The commander puts his head out when the driver has his out.
      {"the commander rides exposed", [](Vehicle& v) { v.crewExposed[1] = 1; }, {-1, -1}, 2, 3, {3, 1, 0}},
      {"gunner and loader down", [](Vehicle&) {}, {2, 3}, 0, 1, {3, 1, -1}},
      {"the main gun out of action",
       [](Vehicle& v) { WeaponPool[v.mounts[1].mountWeapon[0]].flags |= kWeaponOutOfAction; }, {-1, -1}, -1, 3,
       {-1, -1, -1}},
  };
  // A closed tank: a man at its guns rides closed up.
  VehicleTypes[kTank].mountEnclosed = {1, 1};
  for (const Row& r : rows) {
    ForceBlock f = EmptyForce(0);
    for (int i = 0; i < 4; ++i) AddSoldier(f, i, kCrewman, 2);
    AddVehicle(f, 0, kTank);
    AddTeam(f, 0, kTankCrew, {0, 1, 2, 3}, 0);
    ASSERT_EQ(Build(0, f), 1) << r.what;
    Vehicle& tank = V(0, 0);
    Team& crew = T(0, 0);
    r.set(tank);
    for (int slot : r.fallen)
      if (slot >= 0) S(0, slot).healthState = 4;
    ReassignVehicleCrew(&crew);
    EXPECT_EQ(tank.crewPost[2], 2) << r.what;  // the fallen keep their posts behind the fit
    const int16_t mainGun = tank.mounts[1].mountWeapon[0];
    const int16_t hullGun = tank.mounts[0].mountWeapon[1];
    EXPECT_EQ(crew.gunner, r.gunner < 0 ? -1 : tank.crewPost[r.gunner]) << r.what;
    for (int k = 0; k < 4; ++k) {
      const Soldier& man = S(0, tank.crewPost[k]);
      EXPECT_EQ(man.weapon[0], k == r.gunner ? mainGun : -1) << r.what << " post " << k;
      EXPECT_EQ(man.weapon[1], k == r.hullGunPost ? hullGun : -1) << r.what << " post " << k;
    }
    EXPECT_EQ(WeaponPool[hullGun].ownerSoldier, tank.crewPost[r.hullGunPost]) << r.what;
    EXPECT_EQ(crew.assistants, r.assistants) << r.what;
    FreeBattleData();
    InstallOpenMap(12, 12);
  }
}

}  // namespace
}  // namespace hf4::test
