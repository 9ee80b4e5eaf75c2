// The demo game's unit and terrain types: a small but complete palette so
// that every rule finds the kinds of ground, weapons, teams and vehicles it
// asks about.
#include <array>
#include <utility>
#include <string>

#include "tools/lib/hf4_adb_writer.h"

namespace demo {

namespace {

struct ElementSpec {
  int cover = 0;          // cover for every stance
  int protection = 0;     // protection for every stance
  int sight = 0;          // sight obstruction for every clearance class
  int moveCost = 10;      // 0 impassable
  // Per movement mode 0..4, where a mode crosses the ground otherwise than
  // on foot (0 impassable); -1 takes moveCost.
  std::array<int, 5> modeCost{-1, -1, -1, -1, -1};
  bool standable = true;  // every stance possible
  uint8_t obstacle = 0;
  int kind = 0;
  uint8_t los = 0;
  uint8_t works = 0;
  uint8_t works2 = 0;
  int heightUnits = 0;
  int feature = 0;
  // What a hit leaves: 1 open ground (the shell's own hole), 2 water (a
  // splash, no mark, nothing burns), 3 broken ground, 4 buildings (rubble),
  // 5 vegetation (scorched, burnt where it spreads).
  uint8_t damageKind = 1;
  uint8_t soft = 0;
};

hf4::ElementType MakeElement(const ElementSpec& s) {
  hf4::ElementType e;
  e.obstacleHeight = s.obstacle;
  for (int i = 0; i < 4; ++i) {
    e.coverByStance[i] = s.cover;
    e.protectionByStance[i] = s.protection;
    e.sightObstruction[i] = s.sight;
  }
  e.overheadProtection = s.heightUnits > 0 ? s.protection : 0;
  e.elementKind = s.kind;
  e.coverInPlace = s.cover / 40;
  for (int i = 0; i < 3; ++i) e.stanceAllowed[i] = s.standable ? 10 + i : 0;
  for (int i = 0; i < 5; ++i) e.moveCost[i] = s.modeCost[i] >= 0 ? s.modeCost[i] : s.moveCost;
  e.tileValueA = s.cover / 32;
  e.tileValueB = s.protection / 32;
  e.losFlags = s.los;
  e.worksFlags = s.works;
  e.worksFlags2 = s.works2;
  e.featureValue = s.feature;
  e.damageKind = s.damageKind;
  e.soft = s.soft;
  e.heightUnits = s.heightUnits;
  e.damagedElement = {element::kCrater, element::kRubble, element::kBurnt};
  e.viewValue = -1;  // no sprite on the map
  return e;
}

}  // namespace

std::vector<hf4::ElementType> DemoElementTypes() {
  using namespace element;
  std::vector<hf4::ElementType> types(kCount);
  const ElementSpec grass{.cover = 10, .protection = 5, .sight = 2, .works = hf4::kWorksDiggable};
  for (auto& t : types) t = MakeElement(grass);
  types[kGrass] = MakeElement(grass);
  types[kRoad] = MakeElement({.moveCost = 6});
  // Movement modes: 0 guns by hand, 1 wheels, 2 half-tracks and gun tractors,
  // 3 light wheels, 4 tracks.
  types[kRough] = MakeElement({.cover = 40, .protection = 20, .sight = 10, .moveCost = 18,
                               .modeCost = {26, 30, 22, 34, 20}, .obstacle = 1, .works = hf4::kWorksDiggable});
  types[kBrush] = MakeElement({.cover = 90, .protection = 10, .sight = 60, .moveCost = 16,
                               .obstacle = 2, .kind = 2, .works = hf4::kWorksDiggable, .soft = 1});
  types[kWoods] = MakeElement({.cover = 150, .protection = 80, .sight = 120, .moveCost = 24,
                               .modeCost = {40, 0, 48, 0, 34}, .obstacle = 6, .kind = 1, .los = hf4::kLosBlocksMid, .feature = 3, .damageKind = 5});
  types[kStoneWall] = MakeElement({.cover = 250, .protection = 300, .sight = 200, .moveCost = 30,
                                   .modeCost = {0, 0, 0, 0, 60}, .obstacle = 3, .kind = 3, .los = hf4::kLosBlocksEnds});
  types[kBuildingWall] = MakeElement({.cover = 400, .protection = 400, .sight = 511, .moveCost = 0,
                                      .standable = false, .obstacle = 2, .kind = 1,
                                      .los = hf4::kLosRaised | hf4::kLosBuildingPart | hf4::kLosBuilding |
                                             hf4::kLosBlocksMid,
                                      .heightUnits = 1, .damageKind = 4});
  types[kBuildingDoor] = MakeElement({.cover = 200, .protection = 150, .sight = 300, .moveCost = 20,
                                      .obstacle = 2, .kind = 1,
                                      .los = hf4::kLosRaised | hf4::kLosScreensVehicles | hf4::kLosBuildingPart |
                                             hf4::kLosBuilding,
                                      .heightUnits = 1, .damageKind = 4});
  types[kBuildingFloor] = MakeElement({.cover = 120, .protection = 150, .sight = 100, .moveCost = 12,
                                       .kind = 1, .los = hf4::kLosBuilding, .feature = 5});
  types[kWater] = MakeElement({.moveCost = 0, .standable = false, .damageKind = 2});
  types[kWater].damagedElement = {-1, -1, -1};  // water stays water
  types[kMine] = MakeElement({.cover = 10, .protection = 5, .sight = 2, .works = hf4::kWorksMine});
  types[kFoxhole] = MakeElement({.cover = 200, .protection = 250, .moveCost = 20, .kind = 4,
                                 .los = hf4::kLosFoxhole, .works = hf4::kWorksFoxhole});
  types[kGunPit] = MakeElement({.cover = 220, .protection = 260, .moveCost = 20, .obstacle = 1, .kind = 4,
                                .works = hf4::kWorksGunPit});
  types[kOldFoxhole] = MakeElement({.cover = 150, .protection = 200, .moveCost = 20, .kind = 4,
                                    .los = hf4::kLosFoxhole, .works = hf4::kWorksOldFoxhole});
  types[kOldGunPit] = MakeElement({.cover = 160, .protection = 200, .moveCost = 20, .kind = 4,
                                   .works2 = hf4::kWorks2OldGunPit});
  types[kWorksPlaceholder] = MakeElement({.cover = 10, .protection = 5,
                                          .works = hf4::kWorksFoxhole | hf4::kWorksGunPit});
  types[kHedge] = MakeElement({.cover = 120, .protection = 30, .sight = 250, .moveCost = 28,
                               .modeCost = {0, 0, 56, 0, 42}, .obstacle = 3,
                               .kind = 5, .los = hf4::kLosScreensVehicles | hf4::kLosBlocksEnds, .soft = 1});
  types[kTankTrap] = MakeElement({.cover = 60, .protection = 120, .sight = 5, .moveCost = 40, .obstacle = 1,
                                  .kind = 2, .works = hf4::kWorksVehicleObstacle});
  types[kRock] = MakeElement({.cover = 300, .protection = 400, .sight = 511, .moveCost = 0, .standable = false,
                              .obstacle = 8, .kind = 1, .los = hf4::kLosBlocksMid | hf4::kLosBlocksEnds});
  types[kRoof] = MakeElement({.cover = 300, .protection = 200, .sight = 150, .moveCost = 14, .kind = 1,
                              .los = hf4::kLosRaised | hf4::kLosBuildingPart | hf4::kLosBuilding,
                              .heightUnits = 1});
  types[kCrater] = MakeElement({.cover = 120, .protection = 100, .sight = 5, .moveCost = 22, .kind = 4,
                                .works = hf4::kWorksDiggable});
  types[kRubble] = MakeElement({.cover = 180, .protection = 160, .sight = 60, .moveCost = 30, .obstacle = 2,
                                .kind = 2});
  types[kBurnt] = MakeElement({.cover = 20, .protection = 5, .sight = 5, .moveCost = 12,
                               .works = hf4::kWorksDiggable});
  types[kWreck] = MakeElement({.cover = 250, .protection = 300, .sight = 200, .moveCost = 0, .obstacle = 4,
                               .kind = 3, .los = hf4::kLosBlocksEnds | hf4::kLosScreensVehicles});
  types[kCamouflage] = MakeElement({.cover = 60, .protection = 10, .sight = 150, .moveCost = 14,
                                    .works = hf4::kWorksConcealing});
  types[kConcreteWorks] = MakeElement({.cover = 280, .protection = 450, .sight = 300, .moveCost = 0,
                                       .standable = false, .obstacle = 3, .kind = 2, .works = 0x02});
  types[kCrawlway] = MakeElement({.cover = 100, .protection = 60, .sight = 40, .moveCost = 20, .obstacle = 2});
  types[kCrawlway].stanceAllowed = {14, 12, 0};  // prone and crouched only
  types[kBridge] = MakeElement({.moveCost = 8});
  types[kDeepWater] = MakeElement({.moveCost = 0, .standable = false, .damageKind = 2});
  types[kDeepWater].damagedElement = {-1, -1, -1};
  types[kCliff] = MakeElement({.cover = 300, .protection = 400, .sight = 511, .moveCost = 0, .standable = false,
                               .obstacle = 12, .kind = 1, .los = hf4::kLosBlocksMid | hf4::kLosBlocksEnds});
  // Sprites the map shows over the picture (images 78 + number of the
  // terrain sprites): trees, bushes, rocks.
  types[kWoods].viewValue = 0;
  types[kBrush].viewValue = 1;
  types[kRock].viewValue = 2;
  return types;
}

namespace {

hf4::WeaponType MakeWeapon(const char* name, int index, int weaponClass, int roundsPerLoad, int burst,
                           int loadTime = 10, int reloadTime = 30, int fireTime = 5) {
  hf4::WeaponType w;
  w.name = name;
  w.ownIndex = static_cast<uint8_t>(index);
  // Each weapon its own icon: image sets 374 onwards of the screens' gadgets.
  w.iconNumber = static_cast<int16_t>(index);
  w.weaponClass = weaponClass;
  w.loadTime = loadTime;
  w.reloadTime = reloadTime;
  w.fireTime = fireTime;
  w.roundsPerLoad = static_cast<int16_t>(roundsPerLoad);
  w.roundsPerBurst = static_cast<int16_t>(burst);
  w.weight = 4;
  w.ammoWeight = 1;
  w.cooling = 20;
  w.heatPerBurst = 10;
  w.reliability = 500;
  for (int k = 0; k < 5; ++k) {
    w.blastValue[k] = -1;
    w.fireMode[k] = -1;
    w.ammoValue[k] = 1;
  }
  return w;
}

// Gives the weapon an ammunition kind with range bands (distance units).
void AddKind(hf4::WeaponType& w, int kind, int mode, int accuracy, int reach, int penetration, int blast) {
  w.fireMode[kind] = mode;
  w.accuracy[kind] = accuracy;
  w.blastValue[kind] = blast;
  w.blastRadius[kind] = static_cast<int16_t>(blast > 0 ? 4 : 0);
  for (int i = 0; i < 4; ++i) {
    w.bandLimit[i][kind] = static_cast<int16_t>(reach * (i + 1) / 4);
    w.penetration[i][kind] = penetration * (4 - i) / 4;
    w.blastEffect[i][kind] = blast > 0 ? blast * (4 - i) / 4 : 0;
  }
}

}  // namespace

std::vector<hf4::WeaponType> DemoWeaponTypes() {
  std::vector<hf4::WeaponType> w;
  // 0..2: the shared instances (close combat, fires, off-map shells).
  w.push_back(MakeWeapon("Close combat", 0, 0, 1, 1));
  AddKind(w.back(), 4, 0, 300, 2, 10, -1);
  w.push_back(MakeWeapon("Fire", 1, 1, 1, 1));
  AddKind(w.back(), 1, 0, 500, 4, 20, 40);
  w.push_back(MakeWeapon("Shell", 2, 2, 1, 1));
  AddKind(w.back(), 1, 1, 300, 2000, 60, 150);
  w.push_back(MakeWeapon("Rifle", 3, 3, 5, 1, 8, 40, 6));
  w.back().fireFlags = 0x01;
  AddKind(w.back(), 4, 0, 250, 400, 15, -1);
  w.push_back(MakeWeapon("Machine gun", 4, 4, 50, 10, 6, 80, 4));
  w.back().fireFlags = 0x01;
  w.back().setUpTime = 20;
  w.back().reliability = 460;
  w.back().heatPerBurst = 40;
  w.back().cooling = 25;
  AddKind(w.back(), 4, 0, 200, 600, 20, -1);
  // An anti-armour weapon of class 4 (class 5 is the flame thrower's).
  w.push_back(MakeWeapon("Anti-tank rocket", 5, 4, 1, 1, 25, 45, 8));
  w.back().fireFlags = 0x02;
  w.back().reliability = 480;
  AddKind(w.back(), 2, 0, 180, 120, 180, 20);
  w.push_back(MakeWeapon("Tank gun", 6, 6, 1, 1, 30, 30, 7));
  w.back().fireFlags = 0x02;
  w.back().smokeRange = 40;
  w.back().heatPerBurst = 20;
  w.back().cooling = 10;
  AddKind(w.back(), 0, 0, 300, 1600, 150, -1);
  AddKind(w.back(), 1, 0, 250, 1600, 30, 80);
  AddKind(w.back(), 3, 0, 200, 1200, 0, 10);
  w.push_back(MakeWeapon("Anti-tank gun", 7, 7, 1, 1, 35, 35, 7));
  w.back().fireFlags = 0x02;
  w.back().setUpTime = 40;
  w.back().flags = 16;  // an HE round empties what is loaded
  w.back().reliability = 505;
  AddKind(w.back(), 0, 0, 320, 1600, 170, -1);
  AddKind(w.back(), 1, 0, 250, 1600, 30, 70);
  w.push_back(MakeWeapon("Mortar", 8, 8, 1, 1, 20, 20, 6));
  w.back().fireFlags = 0x04;
  w.back().setUpTime = 30;
  w.back().smokeRange = 60;
  AddKind(w.back(), 1, 1, 200, 1400, 20, 90);
  AddKind(w.back(), 3, 1, 200, 1400, 0, 10);
  w.back().minRange[1] = w.back().minRange[3] = 30;
  w.push_back(MakeWeapon("Smoke grenade", 9, 9, 1, 1, 12, 12, 4));
  AddKind(w.back(), 3, 0, 200, 40, 0, 5);
  w.push_back(MakeWeapon("Hand grenade", 10, 10, 1, 1, 12, 12, 4));
  w.back().fireFlags = 0x04;
  AddKind(w.back(), 1, 0, 200, 40, 10, 60);
  w.push_back(MakeWeapon("Submachine gun", 11, 11, 30, 6, 7, 50, 3));
  w.back().fireFlags = 0x01;
  w.back().flags = 0x01;  // fired on the move
  w.back().reliability = 440;
  w.back().heatPerBurst = 30;
  AddKind(w.back(), 4, 0, 220, 200, 10, -1);
  // 12: a flame thrower (class 5): its SP bursts set the ground alight.
  w.push_back(MakeWeapon("Flame thrower", 12, 5, 10, 2, 10, 60, 6));
  w.back().flags = 0x40;
  w.back().reliability = 420;
  AddKind(w.back(), 4, 0, 260, 60, 40, 6);
  // The blast value of an explosive kind is its size class 0-4, which also
  // picks how its hit shows on the map (the burst, its sound and its mark);
  // the harm it does comes from the blast effects above.
  const struct {
    int weapon, kind, size;
  } sizes[] = {{1, 1, 2}, {2, 1, 4}, {5, 2, 2}, {6, 1, 3}, {7, 1, 3}, {8, 1, 3}, {10, 1, 2}};
  for (const auto& s : sizes) w[static_cast<size_t>(s.weapon)].blastValue[static_cast<size_t>(s.kind)] = s.size;
  // What each shot shows (0 small flash, 1 large, 2 a gun's, 3 a flash
  // without a streak) and its sound, a chirp of the common bank.
  const struct {
    int picture, sound;
  } shots[] = {{-1, 30}, {-1, 30}, {-1, 30}, {0, 31}, {1, 32}, {2, 33}, {2, 34},
               {2, 34}, {3, 35}, {3, 36}, {3, 36}, {0, 37}, {0, 38}};
  for (size_t i = 0; i < w.size() && i < std::size(shots); ++i) {
    w[i].firePicture = shots[i].picture;
    w[i].fireSound = shots[i].sound;
  }
  return w;
}

std::vector<hf4::SoldierType> DemoSoldierTypes() {
  auto make = [](uint8_t w0, uint8_t w1, int16_t a0, int16_t a1, int value) {
    hf4::SoldierType t;
    t.bodyProtection = {20, 10};
    t.bodyProtectionChance = {30, 20};
    t.loadCapacity = 20;
    t.weaponType = {w0, w1, 255, 10};
    t.ammoAllowance[0][4] = a0;
    t.ammoAllowance[1][w1 == 9 ? 3 : 4] = a1;
    t.ammoAllowance[3][1] = 2;  // hand grenades
    t.baseValue = static_cast<int16_t>(value);
    t.fullAmmo = 100;
    return t;
  };
  std::vector<hf4::SoldierType> t;
  t.push_back(make(3, 9, 60, 2, 10));    // 0 rifleman
  t.push_back(make(4, 255, 250, 0, 14)); // 1 machine gunner
  t.push_back(make(5, 3, 4, 30, 16));    // 2 anti-tank soldier
  t.push_back(make(11, 255, 90, 0, 12)); // 3 crewman
  t.push_back(make(3, 255, 40, 0, 12));  // 4 engineer
  t.push_back(make(11, 9, 90, 2, 18));   // 5 leader
  t.push_back(make(8, 255, 0, 0, 15));   // 6 mortar gunner
  t[6].ammoAllowance[0][1] = 12;         // HE bombs
  t[6].ammoAllowance[0][3] = 4;          // smoke bombs
  t[2].ammoAllowance[0][2] = 4;          // rockets are HT rounds
  t[2].ammoAllowance[0][4] = 0;
  t[2].ammoAllowance[3][4] = 1;          // an anti-tank charge
  t[4].weaponType[1] = 12;               // the engineers' flame thrower
  t[4].ammoAllowance[1][4] = 3;
  return t;
}

std::vector<hf4::TeamType> DemoTeamTypes(int side) {
  const uint8_t nation = side == 0 ? 0 : 5;
  const uint8_t tank = side == 0 ? 0 : 3;
  const uint8_t gun = side == 0 ? 1 : 4;
  auto make = [&](const char* name, int kind, std::initializer_list<uint8_t> men,
                  std::initializer_list<int> posts, uint8_t vehicle) {
    hf4::TeamType t;
    t.shortName = name;
    t.displayName = std::string(side == 0 ? "Allied " : "Axis ") + name;
    t.nation = nation;
    t.kind = kind;
    t.threatWeight = 50;
    t.pictureNumber = 10;
    t.regularFlag = 1;
    // Teams on camouflaged works hide that well from the enemy.
    t.worksConcealment = 2;
    // Tanks cross as armour (category 11, tracks); guns as category 9.
    t.category = static_cast<uint8_t>(kind == 1 ? 11 : kind >= 13 ? 9 : 0);
    t.soldierType.fill(255);
    int i = 0;
    for (uint8_t m : men) t.soldierType[i++] = m;
    i = 0;
    for (int p : posts) t.post[i++] = p;
    t.fullMen = static_cast<int16_t>(men.size());
    t.vehicleType = vehicle;
    t.fullAmmo = static_cast<int16_t>(100 * men.size());
    return t;
  };
  std::vector<hf4::TeamType> t;
  // Kind 7, a foot team that takes orders (kind 3 is a crew that left its
  // vehicle, which the battle start's placement cannot order).
  t.push_back(make("Rifle squad", 7, {5, 0, 0, 1, 0, 0, 2, 0}, {1, 0, 0, 2, 3, 0, 0, 0}, 255));
  t.push_back(make("Anti-tank gun", 13, {5, 3, 3, 3}, {1, 2, 3, 4}, gun));
  t.push_back(make("Tank", 1, {5, 3, 3, 3, 3}, {0, 1, 2, 3, 4}, tank));
  t.push_back(make("Pioneers", 4, {5, 4, 4, 4, 4}, {1, 0, 0, 0, 0}, 255));
  t.back().mineClearing = 1;
  // Foot teams of the three surrender classes that can refuse to give up.
  t.push_back(make("Rifle section", 7, {5, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, 255));
  t.back().category = 1;
  t.push_back(make("Assault squad", 9, {5, 0, 0, 1, 0, 0}, {1, 0, 0, 2, 0, 0}, 255));
  t.back().category = 2;
  t.push_back(make("Reconnaissance", 6, {5, 0, 0, 0}, {1, 0, 0, 0}, 255));
  t.back().category = 6;
  // The crew-weapon team: a leader, the mortar's gunner and three men who
  // serve it with him (the gunner and his three assistants).
  t.push_back(make("Mortar", 12, {5, 6, 0, 0, 0}, {1, 2, 2, 2, 2}, 255));
  // The Axis heavy tank (vehicle type 6).
  if (side == 1) t.push_back(make("Heavy tank", 1, {5, 3, 3, 3, 3}, {0, 1, 2, 3, 4}, 6));
  // A vehicle crew: the heavy team the visibility files are computed with.
  t.push_back(make("Tank crew", 33, {5, 3, 3, 3, 3}, {0, 1, 2, 3, 4}, tank));
  t.back().category = 11;
  // Teams of the classes no force uses yet, so every class group has a type:
  // a sniper pair (class 4), a command team (class 17) and an emplaced gun
  // that cannot move (class 14).
  t.push_back(make("Snipers", 7, {5, 0}, {1, 0}, 255));
  t.back().category = 4;
  t.push_back(make("Headquarters", 7, {5, 0, 0}, {1, 0, 0}, 255));
  t.back().category = 17;
  t.push_back(make("Emplaced gun", 13, {5, 3, 3, 3}, {1, 2, 3, 4}, gun));
  t.back().category = 14;
  // Militia not used to winter: the winter rule weighs on it.
  t.push_back(make("Militia", 7, {5, 0, 0, 0}, {1, 0, 0, 0}, 255));
  t.back().regularFlag = 0;
  // An open-topped carrier: a commander, its driver and a machine gunner.
  t.push_back(make("Carrier", 2, {5, 3, 3}, {0, 1, 2}, side == 0 ? 7 : 8));
  t.back().category = 11;
  return t;
}

std::vector<hf4::VehicleType> DemoVehicleTypes() {
  // A type of the class with its names and every mount position empty.
  auto base = [](const char* name, int vehicleClass, uint8_t nation, const char* picture) {
    hf4::VehicleType v;
    v.name = name;
    v.vehicleClass = vehicleClass;
    v.nation = nation;
    v.pictureName = picture;
    v.turretName = "NONE";
    v.wreckName = std::string(picture) + "_wreck.tex";
    for (auto& m : v.weaponType)
      for (auto& p : m) p = 255;
    return v;
  };
  auto tank = [&](const char* name, uint8_t nation, const char* picture) {
    hf4::VehicleType v = base(name, 1, nation, picture);
    v.turretName = picture;
    v.weaponType[0][0] = 4;  // hull machine gun
    v.weaponType[1][0] = 6;  // main gun in the turret
    v.weaponType[1][1] = 4;  // coaxial machine gun
    v.ammo[0][0][4] = 1500;
    v.ammo[1][0][0] = 40;
    v.ammo[1][0][1] = 30;
    v.ammo[1][0][3] = 6;
    v.ammo[1][1][4] = 2000;
    v.arc[0][0] = 0x83;  // the hull gun bears ahead and half-left and half-right
    for (int m = 0; m < 2; ++m) {
      for (int a = 0; a < 7; ++a) {
        for (int e = 0; e < 3; ++e) v.armour[m][a][e] = a == 0 ? 80 : a <= 2 ? 50 : 30;
        v.crewProtection[m][a] = 100;
      }
      v.mountEnclosed[m] = 1;
      v.turnTime[m] = m == 1 ? 6 : 20;
      v.aimingMode[m] = 2;
    }
    v.turretMode = 1;
    v.mountCount = 2;
    v.acceleration = 10;
    v.topSpeed = 30;
    v.moveMode = 3;
    v.alertValue = 5;
    v.sizeClass = 2;
    v.toughness = 200;
    v.armourBonus = 10;
    v.mainMount = 1;
    v.mainPosition = 0;
    v.groundPressure = 2;
    v.value = 300;
    return v;
  };
  auto gun = [&](const char* name, uint8_t nation, const char* picture) {
    hf4::VehicleType v = base(name, 3, nation, picture);
    v.weaponType[0][0] = 7;
    v.openMount[0][0] = 1;
    v.arc[0][0] = 0x83;
    v.ammo[0][0][0] = 30;
    v.ammo[0][0][1] = 20;
    for (int a = 0; a < 7; ++a) {
      for (int e = 0; e < 3; ++e) v.armour[0][a][e] = a == 0 ? 12 : 0;
      v.crewProtection[0][a] = a == 0 ? 60 : 0;
    }
    v.turnTime[0] = 30;
    v.aimingMode[0] = 2;
    v.mountCount = 1;
    v.acceleration = 0;
    v.moveMode = 4;
    v.sizeClass = 1;
    v.toughness = 60;
    v.value = 120;
    return v;
  };
  auto aircraft = [&](const char* name, uint8_t nation, const char* picture) {
    hf4::VehicleType v = base(name, 6, nation, picture);
    v.weaponType[0][0] = 2;
    v.ammo[0][0][1] = 4;
    // Two machine guns strafe.
    v.weaponType[1][0] = 4;
    v.weaponType[1][1] = 4;
    v.ammo[1][0][4] = 400;
    v.ammo[1][1][4] = 400;
    v.mountCount = 1;
    v.acceleration = 10;
    v.topSpeed = 200;
    v.sizeClass = 2;
    v.toughness = 50;
    v.value = 200;
    return v;
  };
  // An open-topped carrier with one machine gun worked from its open mount.
  auto carrier = [&](const char* name, uint8_t nation, const char* picture) {
    hf4::VehicleType v = base(name, 2, nation, picture);
    v.weaponType[0][0] = 4;
    v.openMount[0][0] = 1;
    v.arc[0][0] = 0xFF;
    v.ammo[0][0][4] = 1000;
    for (int a = 0; a < 7; ++a)
      for (int e = 0; e < 3; ++e) v.armour[0][a][e] = a == 5 ? 0 : a == 0 ? 14 : 8;
    for (int a = 0; a < 7; ++a) v.crewProtection[0][a] = 40;
    v.turnTime[0] = 10;
    v.aimingMode[0] = 2;
    v.mountCount = 1;
    v.acceleration = 12;
    v.topSpeed = 40;
    v.moveMode = 3;
    v.alertValue = 3;
    v.sizeClass = 1;
    v.toughness = 80;
    v.groundPressure = 1;
    v.value = 150;
    return v;
  };
  // A long heavy tank whose hull is aimed apart from its turret.
  hf4::VehicleType heavy = tank("Heavy tank G", 5, "TankG");
  for (int m = 0; m < 2; ++m)
    for (int a = 0; a < 7; ++a)
      for (int e = 0; e < 3; ++e) heavy.armour[m][a][e] = a == 0 ? 120 : a <= 2 ? 80 : a == 5 ? 25 : 45;
  heavy.turretMode = 2;
  heavy.sizeClass = 3;
  heavy.acceleration = 8;
  heavy.topSpeed = 22;
  heavy.toughness = 280;
  heavy.value = 420;
  return {tank("Medium tank A", 0, "TankA"), gun("Anti-tank gun A", 0, "GunA"),
          aircraft("Fighter-bomber A", 0, "PlaneA"), tank("Medium tank G", 5, "TankG"),
          gun("Anti-tank gun G", 5, "GunG"), aircraft("Fighter-bomber G", 5, "PlaneG"), heavy,
          carrier("Carrier A", 0, "CarrierA"), carrier("Carrier G", 5, "CarrierG")};
}

}  // namespace demo
