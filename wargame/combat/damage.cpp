// Damage, wounds and explosions: a burst spreads over the 7 x 7 tiles of
// the cell rings, changes the ground it strikes, sets off secondary blasts
// and harms the men and the vehicle on every sub-cell it reaches; a hit on a
// man or a vehicle is rolled against its protection and credited to the
// firer.
#include "wargame/combat/damage.h"

#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/fire_common.h"
#include "wargame/combat/morale.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/value_scales.h"

namespace hf4 {

// A slot is free when its weaponType is 255. Slots in use lie below DelayedBlastCount, but free
// holes may lie between them, so every walk over the table has to test for 255.
std::array<DelayedBlast, kDelayedBlasts> DelayedBlasts{};
int16_t DelayedBlastCount = 0;

// The listener is handed out by reference so a caller can assign it. It starts empty, which is why
// Explode tests it before calling.
std::function<void(const ExplosionNote&)>& ExplosionListener() {
  static std::function<void(const ExplosionNote&)> listener;
  return listener;
}

namespace {

using namespace fire;

// The weapon type and kind a burst is evaluated with when it falls on
// ground that holds nothing (no cover in place): a plain shell burst.
constexpr int kShellBurstType = 2;
// No record field gives the range at which a blast's penetration is read
// nor an airburst flag: the penetration is the point-blank one, and no
// burst is an airburst.
constexpr int kBlastPenetrationRange = 0;
constexpr bool kAirburst = false;
// The spread of the smoke cloud of a smoke round that makes no blast.
constexpr int kSmokeCloudSpread = 1;

// Set while the table's own blasts run: a secondary blast sets off no
// further secondary blasts, or a burst on open ground would walk across the
// map for ever, one ring of tiles every five time units.
bool g_runningDelayed = false;

// A tile off the map gives code 0, so the tests below treat it like ground of code 0.
int TerrainCode(int tile, int subCell) { return OnMap(tile) ? SubCellTerrainCode(tile, subCell) : 0; }

bool IsVehicleCrewTeam(const Team* team) { return team && IsVehicleCrew(*team); }

// The soldier of the team filling `role` (0 first, 1 second, 2 third
// assistant, 3 leader), or null.
Soldier* RoleSoldier(const Team& team, int role) {
  // A negative index means the post is unfilled. A man who no longer takes part counts as absent
  // too, so credit passes on to the next role.
  const int index = role < 3 ? team.assistants[static_cast<size_t>(role)] : team.leader;
  Soldier* s = index < 0 ? nullptr : SoldierAt(team.side, index);
  return s && TakesPart(*s) ? s : nullptr;
}

// Gives `amount` to the firer's counter and shares it with a man of his
// team: the one who fired (three in n), the first assistant, the third, the
// second or the leader, the first present from the drawn role on.
void ShareCredit(Soldier& firer, Team& team, int amount, size_t counter) {
  firer.tallies[counter] = static_cast<int16_t>(firer.tallies[counter] + amount);
  // The size of the draw depends on who is present. Ten means 0-2 firer, 3-5 first assistant, 6-7
  // third assistant, 8-9 second assistant or leader; a smaller n cuts off the tail of that list.
  // With n = 3 the firer is the sole outcome, and no second man gains credit.
  const bool gunnerOnMainSlot = team.gunner == firer.index && firer.weaponSlot == 0;
  int n = 10;
  if (!gunnerOnMainSlot || !RoleSoldier(team, 0))
    n = 3;
  else if (!RoleSoldier(team, 2))
    n = 6;
  else if (!RoleSoldier(team, 1) && !RoleSoldier(team, 3))
    n = 8;
  const int x = RandMod(n);
  Soldier* pick = nullptr;
  if (x < 3) {
    pick = &firer;
  } else {
    // The roles from the drawn one on: first assistant, third, second, leader.
    static constexpr int kOrder[4] = {0, 2, 1, 3};
    const int start = x < 6 ? 0 : x < 8 ? 1 : 2;
    for (int i = start; i < 4 && !pick; ++i) pick = RoleSoldier(team, kOrder[i]);
  }
  // The firer got his amount at the top, so drawing him must not pay him twice.
  if (pick && pick != &firer) pick->tallies[counter] = static_cast<int16_t>(pick->tallies[counter] + amount);
}

// A hit from a direction (not from above or none): a grazing hit (0, 1)
// meets half the protection, a clean one (3) none, a perfect one (4) none
// and strikes half as hard again.
void ByHitQuality(int direction, int quality, int& p, int& q) {
  if (direction >= 8) return;
  if (quality == 0 || quality == 1) {
    // Half of q comes off p, and q itself stays in force for the later penetration roll. With p 40
    // and q 20, p becomes 30; if p does not exceed q it drops to 0. Quality 2 changes nothing.
    p = p > q ? p - q / 2 : 0;
  } else if (quality == 3) {
    q = 0;
  } else if (quality == 4) {
    p = p * 3 / 2;
    q = 0;
  }
}

}  // namespace

// Two draws settle the result: the first decides whether strength a gets through protection b, the
// second how bad the effect is, from 0 (none) to 3 (worst). A higher c, the target's toughness,
// widens the second draw and makes bad results rarer.
int PenetrationRoll(int a, int b, int c, int isVehicle, int type) {
  a = a + RandMod(7) - 3;
  if (a <= 0) return 0;
  // A negative b could bring the sum to zero or below, and the sum is the divisor of the next
  // step.
  const int64_t sum = int64_t{a} + b;
  if (sum <= 0) return 0;
  // x is the chance in 128. Equal values give 64, an even chance. From a = 1.5 b upwards it
  // reaches 128 and the hit is certain to get through, while at 7/8 of b or less it is 0. The two
  // formulas meet at a = b.
  const int64_t x = a < b ? (1024 * int64_t{a} - 896 * int64_t{b}) / sum : (384 * int64_t{a} - 256 * int64_t{b}) / sum;
  if (x <= 0 || RandMod(128) >= x) return 0;
  // Dividing by x needs the test above, which has already sent x <= 0 away.
  const int64_t vehicleTerm = (128 * int64_t{c} / x);
  // Example for a man: a 20, c 4, type 2 give n = 12 / 5 + 20 = 22. Draws 0-10 return 3, 11-20
  // return 2 and 21 returns 1. For a vehicle with a 40, b 20, c 60, x is 170 and the term 45, so n
  // is 51: up to 20 returns 3, up to 40 returns 2, up to 45 returns 1, and the rest do nothing.
  const int64_t n = isVehicle ? vehicleTerm / 4 + a : (5 - type) * int64_t{c} / 5 + a;
  const int m = n > 0 ? RandMod(static_cast<int>(std::min<int64_t>(n, 32767))) : 0;
  if (m <= a / 2) return 3;
  if (m <= a) return 2;
  if (m <= (isVehicle ? vehicleTerm / 8 : c / 2) + a) return 1;
  return 0;
}

// The result scale (2 for a flame weapon) is the wound's kind, which the
// wound rules take no part of: the credit is 1 for a man put out of action.
int DamageSoldier(Soldier* soldier, Soldier* attacker, int& p, int& q, int direction, int damageType, int) {
  // p and q are working values that this function overwrites, so a caller that needs its strength
  // afterwards must pass a copy. A null attacker is allowed and simply earns no credit.
  if (!soldier || soldier == attacker) return 0;
  Soldier& s = *soldier;
  const int i = std::clamp(direction, 0, 9);
  // Weapon slot 4 skips both the directional protection and the height test below, but body
  // protection still counts.
  const bool handToHand = attacker && attacker->weaponSlot == 4;
  q = handToHand ? 0 : s.protection[static_cast<size_t>(i)];
  ByHitQuality(i, damageType, p, q);
  // One draw serves both pieces of body protection, so at most one of them is added to a hit.
  const int x = RandMod(128);
  if (x < s.bodyProtectionChance[0])
    q = MoraleAdd(q, s.bodyProtection[0]);
  else if (x + s.bodyProtectionChance[0] < s.bodyProtectionChance[1])
    q = MoraleAdd(q, s.bodyProtection[1]);
  // A man inside a tall element is only reached through its openings.
  const ElementType* e = ElementOf(s.tile, s.subCell);
  // With heightUnits 3, one hit in three goes on to the rolls below; 0 or no element lets it
  // straight through.
  const int f = e ? e->heightUnits : 0;
  if (f > 0 && !handToHand && RandMod(f) != 0) return 0;
  Team* team = TeamOfMan(s);
  if (!team) return 0;
  int result = 0;
  // Either test turns the hit into suppression before any penetration roll. The second is for
  // grazing hits and favours higher stance values: stance 0 escapes one time in six, stance 2
  // three times in six.
  bool shaken = Roll2d256() < team->menExperience / 2 || (damageType == 1 && RandMod(6) - s.stance <= 0);
  if (!shaken) {
    // Result 1 wounds without credit, and results 2 and 3 score when WoundSoldier reports true. A
    // failed penetration joins the shaken path below.
    switch (PenetrationRoll(p, q, s.data.physical / 32 + 1, 0, damageType)) {
      case 1:
        WoundSoldier(team, &s, 2, nullptr);
        break;
      case 2:
        result = WoundSoldier(team, &s, 3, nullptr) ? 1 : 0;
        break;
      case 3:
        result = WoundSoldier(team, &s, 4, nullptr) ? 1 : 0;
        break;
      default:
        shaken = true;
        break;
    }
  }
  if (shaken) {
    // The p added here has already been through ByHitQuality, so a grazing hit suppresses less.
    // Returning 0 also lets BlastSoldier go on to its knock-down roll.
    s.suppressionValue = MoraleAdd(s.suppressionValue, p);
    SoldierSuppressionUpdate(&s, 0);
    return 0;
  }
  // Sides are compared by their lowest bit. Harm to a man of the same side stands but earns
  // nothing.
  if (attacker && (attacker->side & 1) != (s.side & 1) && result > 0) {
    Team* own = TeamOfMan(*attacker);
    const bool fleeing = s.status == 1 || s.status == 3 || s.status == 4 || s.status == 5;
    const size_t counter = fleeing ? 1 : 0;
    if (own) {
      // Bits 6 and 7 hold a small counter that stops at 3; one more step would carry into bit 8.
      const uint32_t level = (own->flags >> 6) & 3u;
      if (level < 3) own->flags = (own->flags & ~0xC0u) | ((level + 1) << 6);
      if (!TeamInAction(*team) && own->givenOrder.code != 14)
        PlayCombatSoundCue(IsVehicleCrew(*own) ? 21 : 20, own);
      ShareCredit(*attacker, *own, result, counter);
      if (own->kind == 4 && team->menCount > 0) PostBattleMessage(team, Battle().shell.text(28002), 2, 18);
    } else {
      attacker->tallies[counter] = static_cast<int16_t>(attacker->tallies[counter] + result);
    }
  }
  return result;
}

// Protection and armour are summed first, then PenetrationRoll gives a grade that is turned into
// damage calls, then credit is shared and the exposed crew take their part. The return is 1 when a
// damage call reports the vehicle knocked out, so a hit that merely damages it returns 0.
int ResolveVehicleHit(Vehicle* vehicle, Soldier* firer, int kind, int& p, int& q, int direction, int quality,
                      int part, int aspect, int elevation, int weaponType) {
  if (!vehicle) return 0;
  Vehicle& v = *vehicle;
  const VehicleType* vt = VehicleTypeOf(&v);
  Team* team = TeamAt(v.side, v.team);
  if (!vt || !team) return 0;
  // A team cannot hit its own vehicle. Other teams of the same side can, though they get no credit
  // for it.
  if (firer && (firer->side & 1) == (v.side & 1) && firer->team == v.team) return 0;
  const int d = std::clamp(direction, 0, 9);
  part = std::clamp(part, 0, 1);
  aspect = std::clamp(aspect, 0, 6);
  elevation = std::clamp(elevation, 0, 2);
  q = v.protection[static_cast<size_t>(firer && firer->fireMode == 1 ? 8 : d)];
  // Four perfect hits in five are reduced to clean ones, so the extra half of strength is rare
  // against vehicles.
  if (quality == 4 && RandMod(5) != 0) quality = 3;
  // This must come before the armour is added: a clean hit cancels the protection around the
  // vehicle but not its plate. With protection 20 and armour 50, quality 3 leaves q at 50, not 0.
  ByHitQuality(d, quality, p, q);
  int armour = vt->armour[part][aspect][elevation];
  const Soldier* gunner = team->gunner < 0 ? nullptr : SoldierAt(v.side, team->gunner);
  if (gunner && gunner->fireInfo == 28 && d < 8) armour /= 2;
  q += armour;
  if (part == 1 && aspect <= 1) {
    const TeamType* tt = TeamTypeOf(v.side & 1, team->forceData.teamType);
    const int c = tt ? tt->category : 0;
    if ((c == 11 || c == 12 || c == 13 || c == 19) && RandMod(4) == 0) q += 10;
  }
  if (vt->spacedArmour == 1 && kind == 2 && Rand() % 2 == 0 &&
      ((part == 1 && (aspect == 2 || aspect == 3)) || (part == 0 && aspect == 2)))
    p /= 2;
  const bool immobilised = (v.damage & kDamageImmobilised) != 0;
  if (!immobilised) {
    // A burst without a firer, such as a delayed blast, counts as far and so gives the driver his
    // chance to halve the strength.
    const bool far = !firer || MapDistance(firer->tile, firer->subCell, v.position.tile, v.position.subCell, 1) > 80;
    const Soldier* driver = SoldierAt(v.side, v.crewPost[1]);
    if (far && driver && TakesPart(*driver) && Roll2d256() < driver->data.experience / 2) p /= 2;
  }
  const WeaponType* w = WeaponTypeAt(weaponType);
  const int wClass = w ? w->weaponClass : -1;
  // The quality passed as the type has no effect here, since PenetrationRoll reads it in its
  // branch for men alone.
  int r = PenetrationRoll(p, q, vt->toughness, 1, quality);
  // Kind 0 is held back when weak. At p 25 or less against vehicle class 1, grades 2 and 3 become
  // 1 and grade 1 becomes 0; otherwise at p 50 or less grades 2 and 3 lose one step.
  if (p <= 25 && vt->vehicleClass == 1 && kind == 0)
    r = r >= 2 ? 1 : 0;
  else if (p <= 50 && kind == 0 && r > 1)
    --r;
  const bool crew = IsVehicleCrew(*team);
  const bool immobilisable = vt->acceleration != 0;
  auto damage = [&](int m, int code, int quiet) {
    RaiseVehicleDamageLevel(&v, code);
    return DamageVehicle(&v, m, code, quiet);
  };
  // Both calls are made, but the answer handed back is that of the first.
  auto twice = [&](int m) {
    const bool first = damage(m, 1, 1);
    damage(m, 1, 0);
    return first;
  };
  // A vehicle that is already immobilised, or has no acceleration to lose, takes two ordinary hits
  // on part 0 instead if it has a vehicle crew, and nothing otherwise.
  auto immobilise = [&]() {
    if (immobilised || !immobilisable) return crew ? twice(0) : false;
    return damage(0, 2, 0);
  };
  bool knockedOut = false;
  bool hit = true;
  switch (r) {
    case 1:
      knockedOut = d == 9 && !immobilised && crew && immobilisable ? damage(0, 2, 0) : damage(part, 1, 0);
      break;
    case 2:
      knockedOut = part == 0 && !immobilised && crew && immobilisable ? damage(0, 2, 0) : twice(part);
      break;
    case 3:
      knockedOut = damage(part, IsGunTeam(*team) ? 8 : 16, 0);
      break;
    default: {
      const bool apLike = kind == 0 || (kind == 4 && wClass == 9);
      // A failed penetration can still tell. At p 40 the chance is one in ten times 20 in 40, so
      // one in twenty.
      if (p > 30 && RandMod(10) == 0 && RandMod(p) >= 20) {
        knockedOut = part == 1 ? twice(1) : immobilise();
      } else if (part == 0 && (kind == 1 || kind == 2) && p >= 5 + RandMod(30) &&
                 (RandMod(5) == 0 ||
                  (firer && firer->targetRange <= 8 && firer->targetVehicle == v.index &&
                   (firer->targetSide & 1) == (v.side & 1) && firer->rushFlag))) {
        // Kinds 1 and 2 against part 0 come here. The strength test needs 5 to 34, so p 34 passes
        // each time; after it comes a one in five draw, unless the firer is rushing this very
        // vehicle from a range of 8 or less.
        knockedOut = immobilise();
      } else {
        hit = false;
        // The ricochet is shown when plate makes up more than three quarters of q: with q 100,
        // armour 80 qualifies and 75 does not.
        if (p > 30 && apLike && armour > 3 * (q - armour)) RicochetEffect(v.position.tile, v.position.subCell);
      }
      break;
    }
  }
  const int result = hit && knockedOut ? 1 : 0;
  if (firer && (firer->side & 1) != (v.side & 1) && result > 0) {
    const size_t counter = vt->vehicleClass == 4 ? 4 : vt->vehicleClass == 1 ? 2 : 3;
    if (Team* own = TeamOfMan(*firer)) {
      // A vehicle fills its three flag bits at once, unlike the step-by-step counter for men.
      own->flags |= 0x38u;
      if (!TeamInAction(*team) && own->givenOrder.code != 14)
        PlayCombatSoundCue(IsVehicleCrew(*own) ? 21 : 20, own);
      ShareCredit(*firer, *own, result, counter);
    }
  }
  // Men riding exposed at their posts share the hit.
  int shared = q;
  // This runs for misses as well as hits, so exposed men can be harmed while the vehicle is
  // untouched.
  for (int post = 0; post < 7; ++post) {
    Soldier* man = SoldierAt(v.side, v.crewPost[static_cast<size_t>(post)]);
    if (!man || !TakesPart(*man) || (man->team != v.team) || !v.crewExposed[static_cast<size_t>(post)]) continue;
    const bool upper = post == 0 || post == 2 || post == 3;
    // Posts 0, 2 and 3 belong to part 1 when there is more than one mount. With one mount or none,
    // all posts are reached through part 0 and a hit on part 1 reaches nobody.
    const bool reached = part == 1 ? upper && vt->mountCount > 1 : !upper || vt->mountCount <= 1;
    if (!reached) continue;
    // DamageSoldier changes the strength it is given, so each man gets a fresh copy.
    int pp = p, qq = 0;
    if (Roll2d256() <= man->cover[static_cast<size_t>(d)]) {
      qq = shared;
      if (Roll2d256() > vt->crewProtection[part][aspect]) shared -= armour;
    }
    DamageSoldier(man, firer, pp, qq, d, 2, 1);
  }
  // The crew may have been wounded just above, so the team's status is worked out after them.
  UpdateTeamStatus(team);
  return result;
}

// Returns the strength that reaches the target, or 0 when the burst misses it. The exact centre
// gets the full point-blank value without a roll; elsewhere a chance is drawn first, from weight
// for the hit and a against it.
int BlastEffect(int tile, int subCell, int centreTile, int centreSubCell, int range, int kind, int weaponType,
                int strength, int isVehicle, int h) {
  const WeaponType* w = WeaponTypeAt(weaponType);
  if (!w || kind < 0 || kind >= kAmmoKinds) return 0;
  int r = WeaponPenetrationAtRange(weaponType, kind, kBlastPenetrationRange);
  if (tile == centreTile && subCell == centreSubCell) return r;
  int t = MapDistance(tile, subCell, centreTile, centreSubCell, 0);
  int u = 2;
  const ElementType* own = ElementOf(tile, subCell);
  if (isVehicle) {
    // The vehicle's distance is shortened by two, so it feels a burst from further off than a man
    // does.
    if (t >= 2) t -= 2;
  } else {
    // Cover 1 counts as 2, while cover 0 skips the distance formula and keeps the flat weight of
    // 512.
    u = own ? own->coverInPlace : 0;
    if (u == 1) u = 2;
  }
  const ElementType* centre = ElementOf(centreTile, centreSubCell);
  const int v = centre ? centre->coverInPlace : 0;
  int64_t weight = 512;
  if (u > 0) {
    // Example: radius 6, distance 2 and u 2 give 50 * (6 - 1 + 1) = 300. Strength 100 at that
    // distance grows to 250, so a is 262 and the chance is 300 in 562. Once half the distance
    // exceeds the radius the weight is 0 or less and nothing arrives.
    weight = int64_t{100 / u} * (w->blastRadius[static_cast<size_t>(kind)] - t / 2 + 1);
    if (range > 40) weight /= (own ? own->heightUnits : 0) + 1;
  }
  if (weight <= 0) return 0;
  int m = strength;
  if (t > 0 && t < 5) m = m * 5 / t;
  // The cap of 450 keeps a at 62 or more, so some chance of a miss remains however strong the
  // exposure.
  int a = 512 - std::min(m, 450);
  const bool airburst = kAirburst && range > 40;
  if (airburst) a = std::max(0, a + 50 * v - 100);
  // Protection that point-blank penetration can beat, behind an obstacle at the centre, doubles
  // the weight. With r 60, e 10 and h 20, kinds 1 and 2 give 50 and the others 30.
  if (h > 0 && h < r && centre && centre->obstacleHeight > 1) {
    weight *= 2;
    const int e = WeaponEffectAtRange(weaponType, kind, t);
    r = kind == 1 || kind == 2 ? r + e - h : e + (r - h) / 2;
  } else {
    r = WeaponEffectAtRange(weaponType, kind, t);
  }
  const int64_t span = a + weight;
  if (RandMod(static_cast<int>(std::min<int64_t>(span, 32767))) >= weight || r <= 0) return 0;
  if (kind != 1) return r;
  const int code = TerrainCode(centreTile, centreSubCell);
  if (!airburst && code != 0 && code != 512) return r;
  // On ground of code 0 or 512, cover divides the effect of kind 1: u 2 leaves r unchanged, u 4
  // halves it, and no cover at all gives 512.
  r = u <= 0 ? 512 : 2 * r / u;
  if (v == 1 && airburst) r *= 2;
  return r;
}

int BlastSoldier(Soldier* soldier, int direction, int centre, int weaponType, int range, int kind, int destroying,
                 int, int centreCode, Soldier* firer) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  const WeaponType* w = WeaponTypeAt(weaponType);
  if (!w) return 0;
  // The centre packs tile and sub-cell as tile * 16 + sub-cell: 1605 is tile 100, sub-cell 5.
  const int ct = centre / 16, cs = centre % 16;
  const int own = TerrainCode(s.tile, s.subCell);
  const ElementType* ce = ElementOf(ct, cs);
  const bool roof = direction == 9 && ce && (ce->worksFlags & 0x08);
  // A burst coming from direction 8 on a structure that holds does not reach men standing on
  // ground of code 0 or 512.
  if (!destroying && centreCode != 0 && centreCode != 512 && (own == 0 || own == 512) && direction == 8) return 0;
  int d = direction;
  if (centreCode == 0 || centreCode == 512) {
    d = DirectionBetween(s.tile, s.subCell, ct, cs);
    if (d == 8) d = 9;
  }
  d = std::clamp(d, 0, 9);
  const bool onPoint = s.tile == ct && s.subCell == cs;
  // Exposure grows with stance: stance 2 gives 400, or 480 when the centre is being destroyed, and
  // a roof cuts that to a quarter. The 512 also marks a man on the exact point, which the choice
  // of type below relies on.
  int m = onPoint ? 512 : 150 * s.stance + 80 * destroying + 100;
  if (!onPoint && roof) m /= 4;
  int prot = s.protection[static_cast<size_t>(d)];
  int e = BlastEffect(s.tile, s.subCell, ct, cs, range, kind, weaponType, m, 0, prot);
  if (e <= 0) return 0;
  const int type = (destroying && centreCode != 0) || m == 512 ? 4 : 2;
  // DamageSoldier alters its argument, and the untouched e is still needed for the knock-down
  // roll.
  int pen = e;
  const int result = DamageSoldier(&s, firer, pen, prot, d, type, w->weaponClass == 5 ? 2 : 1);
  if (result == 0) {
    if (own == 256) e *= 2;
    if (IsVehicleCrewTeam(TeamOfMan(s))) e /= 2;
    // With physical 100 the draw is 0 to 3, so e 2 floors the man half the time and e 4 or more
    // does so for certain.
    if (RandMod(s.data.physical / 32 + 1) < e) {
      s.flags |= 0x02;
      s.suppressionState = 5;
    }
  }
  return result;
}

int BlastVehicle(Vehicle* vehicle, int direction, int centre, int weaponType, int range, int kind, int destroying,
                 int, int, Soldier* firer) {
  if (!vehicle) return 0;
  Vehicle& v = *vehicle;
  const VehicleType* vt = VehicleTypeOf(&v);
  const WeaponType* w = WeaponTypeAt(weaponType);
  if (!vt || !w) return 0;
  const int ct = centre / 16, cs = centre % 16;
  const int m = 8 * vt->sizeClass + 100;
  int d = std::clamp(direction, 0, 9);
  const Team* team = TeamAt(v.side, v.team);
  // Close to the burst the caller's direction is kept; beyond 3 it is taken from the vehicle's own
  // position.
  if (IsVehicleCrewTeam(team) && MapDistance(v.position.tile, v.position.subCell, ct, cs, 1) > 3) {
    d = DirectionBetween(v.position.tile, v.position.subCell, ct, cs);
    if (d == 8) d = 9;
  }
  int part = 0;
  if (vt->mountCount > 1) {
    // Direction 8 that fails this even draw still gets the one in four below, so part 1 is struck
    // five times in eight. Direction 9 stays on part 0.
    if (d == 8 && Rand() % 2 == 0)
      part = 1;
    else if (RandMod(4) == 0 || (d < 8 && VehicleScreenedInDirection(&v, d, 1)))
      part = d != 9 ? 1 : 0;
  }
  int prot = v.protection[static_cast<size_t>(d)];
  int e = BlastEffect(v.position.tile, v.position.subCell, ct, cs, range, kind, weaponType, m, 1, prot);
  if (e <= 0) return 0;
  if (d >= 8 || destroying) {
    const int aspect = d == 8 ? 5 : d == 9 ? 6 : VehicleHitAspect(&v, part, d);
    return ResolveVehicleHit(&v, firer, kind, e, prot, d, 3, part, aspect, 1, weaponType);
  }
  if (team && ((team->firedOnDirections >> d) & 1) && (kind == 0 || (kind == 4 && w->weaponClass == 9))) e /= 2;
  const int aspect = VehicleHitAspect(&v, part, d);
  return ResolveVehicleHit(&v, firer, kind, e, prot, d, 2, part, aspect, 1, weaponType);
}

int TileBlast(int target, int centreTile, int centreSub, int weaponType, int range, int kind, int direction,
              Soldier* firer, int32_t due, int) {
  const WeaponType* w = WeaponTypeAt(weaponType);
  if (!w || kind < 0 || kind >= kAmmoKinds || !OnMap(target)) return 0;
  const ElementType* centre = ElementOf(centreTile, centreSub);
  const int secondary =
      w->weaponClass == 5 || w->weaponClass == 14 || (centre && centre->coverInPlace == 0 && centre->soft != 1) ? 1 : 0;
  const int code = TerrainCode(centreTile, centreSub);
  const int radius = w->blastRadius[static_cast<size_t>(kind)];
  const int blastValue = w->blastValue[static_cast<size_t>(kind)];
  const MapTile& tile = MapTiles[static_cast<size_t>(target)];
  const int centrePoint = BlastCentre(centreTile, centreSub);
  int result = 0;
  int destroying = 0;
  for (int s = 0; s < 16; ++s) {
    if (MapDistance(target, s, centreTile, centreSub, 0) > radius) continue;
    const ElementType* e = ElementOf(target, s);
    bool spFire = false;
    // A fire cell in the other directions burns one time in four, while those along the burst's
    // direction and its two neighbours are left alone. With direction 0 these are 7, 0 and 1,
    // hence the wrap by 8.
    if (kind == 4 && (w->flags & 0x40) && RandMod(4) == 0) {
      spFire = true;
      const int dir = DirectionBetween(centreTile, centreSub, target, s);
      if (dir != direction && dir != (direction + 1) % 8 && dir != (direction + 7) % 8)
        AddTerrainDamage(target, s, w->blastValue[4], 4, due, 1, 0, 0, 0, 1, 1, 0);
    } else if (target == centreTile && s == centreSub) {
      if (e) {
        int p = WeaponPenetrationAtRange(weaponType, kind, range);
        if (p == 0) p = WeaponEffectAtRange(weaponType, kind, 0);
        const int v = code != 0 && direction == 8 ? e->overheadProtection : e->protectionByStance[0];
        destroying = 0;
        // Whether the cover at the centre gives way: p more than double its protection is enough
        // by itself, so 41 beats 20 without the contest mattering.
        if (p > 1 && (kind == 1 || kind == 2) &&
            (COM_RandomContest(p, v) < 3 || e->coverInPlace == 0 || p > 2 * v || (e->soft == 1 && blastValue >= 2)))
          destroying = 1;
        if (e->worksFlags & 0x08) destroying = 1;
        // This comes last so that it overrules the lines above: soft cover holds against a blast
        // value below 2.
        if (e->soft == 1 && blastValue < 2) destroying = 0;
      }
      AddTerrainDamage(target, s, blastValue, kind, due, destroying, secondary, 0, 0, 0, 1, 0);
    } else if (target != centreTile && e && e->coverInPlace == 0 && !g_runningDelayed) {
      // Open ground on the neighbouring tiles gets a follow-up blast five units later.
      // QueueDelayedBlast drops those that crowd one already waiting.
      QueueDelayedBlast(kShellBurstType, 0, secondary ? 4 : 1, target, s, 9, due + 5);
    }
    // The skip spares the men on the sub-cell, not the vehicle, which is handled after the loop.
    if (!spFire && kind == 2 && centre && (centre->obstacleHeight <= 1 || centre->protectionByStance[1] <= 10))
      continue;
    // The masks spare a scan of both sides' soldiers for an empty sub-cell. They must therefore be
    // current, as a man whose bit is missing is not hurt.
    if ((((tile.soldierMask1 | tile.soldierMask2) >> s) & 1) == 0) continue;
    for (int side = 0; side < 2; ++side) {
      BattleSide& b = Sides[static_cast<size_t>(side)];
      const int count = std::min<int>(b.soldierCount, static_cast<int>(b.soldiers.size()));
      for (int i = 0; i < count; ++i) {
        Soldier& man = b.soldiers[static_cast<size_t>(i)];
        if (man.tile != target || man.subCell != s) continue;
        if (!TakesPart(man) && man.status != 6) continue;
        // Vehicle crews are reached through ResolveVehicleHit instead, or they would be struck
        // twice.
        if (IsVehicleCrewTeam(TeamOfMan(man))) continue;
        result = BlastSoldier(&man, direction, centrePoint, weaponType, range, kind, destroying, 0, code, firer);
      }
    }
  }
  if (tile.vehicleMask != 0) {
    for (int side = 0; side < 2; ++side) {
      BattleSide& b = Sides[static_cast<size_t>(side)];
      const int count = std::min<int>(b.vehicleCount, static_cast<int>(b.vehicles.size()));
      for (int i = 0; i < count; ++i) {
        Vehicle& v = b.vehicles[static_cast<size_t>(i)];
        if (v.forceData.type < 0 || v.position.tile != target) continue;
        const Team* team = TeamAt(v.side, v.team);
        if (!team || !IsVehicleBorne(*team)) continue;
        // The return ends the search, so at most one vehicle on a tile is struck, side 0 being
        // looked at first.
        return BlastVehicle(&v, direction, centrePoint, weaponType, range, kind, 0, 0, code, firer);
      }
    }
  }
  return result;
}

int RingBlast(int weaponType, int range, int kind, int tile, int subCell, int direction, Soldier* firer,
              int32_t due, int extra) {
  if (!OnMap(tile) || Map.columns <= 0) return 0;
  // The rings are the map's cell rings; a battle set up without a map load
  // fills them here.
  if (CellRingOffsets[0].count == 0) FillTerrainTables();
  const int column = tile % Map.columns, row = tile / Map.columns;
  int hits = 0;
  for (const CellRing& ring : CellRingOffsets) {
    for (int i = 0; i < ring.count && i < static_cast<int>(ring.offsets.size()); ++i) {
      const int c = column + ring.offsets[static_cast<size_t>(i)][0];
      const int r = row + ring.offsets[static_cast<size_t>(i)][1];
      // Column and row are tested separately because a tile index would wrap: on a map 40 wide,
      // column 40 of row 2 is the index of column 0 in row 3.
      if (c < 0 || c >= Map.columns || r < 0 || r >= Map.rows) continue;
      hits += TileBlast(r * Map.columns + c, tile, subCell, weaponType, range, kind, direction, firer, due, extra);
    }
  }
  return hits;
}

// Returns 1 when something went off and 0 when the input or ammunition allows no burst. The harm
// done is added to hits, which the caller must have set beforehand.
int Explode(WeaponInstance* weapon, int range, int kind, int direction, int tile, int subCell, int mode,
            Soldier* firer, int& hits, int32_t due, int extra) {
  const WeaponType* w = TypeOf(weapon);
  if (!w || kind < 0 || kind >= kAmmoKinds || !OnMap(tile) || subCell < 0 || subCell > 15) return 0;
  int type = weapon->weaponType;
  ExplosionNote note{kind, tile, subCell, mode, 0};
  // A negative blast value means no burst. Kind 3 still lays its cloud, due ten units later, and
  // the other kinds end here.
  if (w->blastValue[static_cast<size_t>(kind)] < 0) {
    if (kind != 3) return 0;
    AddTerrainDamage(tile, subCell, kSmokeCloudSpread, 3, due + 10, 0, 0, 0, 0, 0, 1, 0);
    if (ExplosionListener()) ExplosionListener()(note);
    return 1;
  }
  int16_t t = static_cast<int16_t>(tile);
  int8_t s = static_cast<int8_t>(subCell);
  // In mode 1 the burst is moved one step along its direction before the ground is examined. The
  // note was filled earlier, so the listener is told the original cell and kind.
  if (mode == 1 && w->weaponClass != 8 && direction >= 0 && direction < 8) StepCell(direction, t, s, 1);
  const ElementType* e = ElementOf(t, s);
  if ((e && e->coverInPlace == 0 && kind != 3) || (w->flags & 0x08)) {
    type = kShellBurstType;
    kind = 1;
  }
  const int blasted = RingBlast(type, range, kind, t, s, direction, firer, due, extra);
  hits += blasted;
  note.hits = blasted;
  if (ExplosionListener()) ExplosionListener()(note);
  return 1;
}

void QueueDelayedBlast(int weaponType, int range, int kind, int tile, int subCell, int direction, int32_t due) {
  if (DelayedBlastCount < 0) return;
  int free = -1;
  // The scan goes one slot past the count, so a fresh slot is found when there are no holes. When
  // the table is full the blast is silently dropped.
  const int last = std::min<int>(DelayedBlastCount, kDelayedBlasts - 1);
  for (int i = 0; i <= last; ++i) {
    const DelayedBlast& r = DelayedBlasts[static_cast<size_t>(i)];
    if (r.weaponType == 255) {
      if (free < 0) free = i;
      continue;
    }
    const int distance = MapDistance(r.tile, r.subCell, tile, subCell, 0);
    // A waiting blast on the same tile within 3 makes the new one redundant. One further than 8
    // away with the same due time also turns it down.
    if ((r.tile == tile && distance <= 3) || (distance > 8 && r.due == due)) return;
  }
  if (free < 0) return;
  DelayedBlast& r = DelayedBlasts[static_cast<size_t>(free)];
  r.weaponType = static_cast<uint8_t>(weaponType);
  r.range = static_cast<int16_t>(range);
  r.kind = static_cast<uint8_t>(kind);
  r.tile = static_cast<int16_t>(tile);
  r.subCell = static_cast<uint8_t>(subCell);
  r.direction = static_cast<uint8_t>(direction);
  r.due = due;
  // Filling a hole leaves the count alone; taking the slot at the end raises it.
  if (free >= DelayedBlastCount) DelayedBlastCount = static_cast<int16_t>(free + 1);
}

void RunDueDelayedBlasts(int32_t now) {
  // The old value is put back at the end, so a nested call does not clear the flag while the outer
  // run is still going.
  const bool outer = g_runningDelayed;
  g_runningDelayed = true;
  for (int i = 0; i < DelayedBlastCount && i < kDelayedBlasts; ++i) {
    DelayedBlast& r = DelayedBlasts[static_cast<size_t>(i)];
    if (r.weaponType == 255 || r.due > now) continue;
    // r refers into the table and the next line wipes it, so the blast is copied out first. It
    // then runs with its own due time, not now, and without a firer, so nobody is credited.
    const DelayedBlast blast = r;
    r = DelayedBlast{};
    RingBlast(blast.weaponType, blast.range, blast.kind, blast.tile, blast.subCell, blast.direction, nullptr,
              blast.due, 0);
    // The count shrinks when the last slot has run, taking any holes beneath it along. With slot 1
    // already free, running slot 2 brings the count from 3 to 1.
    if (i == DelayedBlastCount - 1)
      while (DelayedBlastCount > 0 && DelayedBlasts[static_cast<size_t>(DelayedBlastCount - 1)].weaponType == 255)
        --DelayedBlastCount;
  }
  g_runningDelayed = outer;
}

void ClearDelayedBlasts() {
  // The whole table is reset, not just the part below the count, since QueueDelayedBlast also
  // looks at the slot just past it.
  DelayedBlasts.fill(DelayedBlast{});
  for (DelayedBlast& r : DelayedBlasts) r.tile = 0;
  DelayedBlastCount = 0;
}

}  // namespace hf4
