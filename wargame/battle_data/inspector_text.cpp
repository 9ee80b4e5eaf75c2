/*
 * Builds the text of the soldier, vehicle and team inspector panels as a stream of pieces. Each
 * panel function reads one record and calls a sink with a text and an advance flag; a true flag
 * ends the line. Small helpers turn codes into names, or send the pieces of an action, an order or
 * a row of values without knowing where they go. The sink decides that: InspectorLines gathers the
 * pieces into strings, while the Write functions print them at a panel position. The records are
 * taken as const, so the panels only read the battle state.
 */
#include "wargame/battle_data/inspector_text.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {

namespace {

// The attribute lets the compiler check arguments against the format string. That is why callers
// write long{...} for %ld: the braces widen a small integer type and reject a conversion that
// could lose bits.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // vsnprintf never writes past the buffer, so a longer text is cut to 511 characters.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

const char* ActionName(int code) {
  static constexpr std::array<const char*, 22> kNames = {
      nullptr,   "Rest   ", "Cowering", "Turning", "Prone  ", "Crouch ", "Stand  ", "Loader ",
      "Spotter", "Ammo   ", "Setting Up", "Aim    ", "Fire   ", "Surrender", "Load   ", "Reload ",
      "Repair ", "Drive  ", "Rotate ", "Sneak  ", "Move   ", "Run    "};
  // Entry 0 is null and must not reach the string code, so the test starts at 1.
  return code >= 1 && code <= 21 ? kNames[code] : "???    ";
}

const char* AmmoName(int kind) {
  static constexpr std::array<const char*, 5> kNames = {"AP", "HE", "HT", "SM", "SP"};
  if (kind >= 0 && kind < 5) return kNames[kind];
  return kind == 255 ? "" : "No";
}

const char* OrderName(int code) {
  switch (code) {
    case 1: return "Rest at ";
    case 2: return "Rout to ";
    case 3: return "Break ";
    case 4: return "Hide at ";
    case 5: return "Take Cover at ";
    case 6: return "Observe ";
    case 7: return "Smoke at ";
    case 10: return "Sneak to ";
    case 11: return "Defend at ";
    case 13: return "Move to ";
    case 14: return "Attack ";
    case 15: return "Run to ";
    case 16: return "Assault ";
    default: return "";
  }
}

const char* FireInfoName(int code) {
  static constexpr std::array<const char*, 29> kNames = {
      "None        ", "Aiming      ", "Loading     ", "Assisting   ", "Firing      ", "Firing Area ",
      "Firing Blind", "Resting     ", "No LOS      ", "Friendlies  ", "No Target   ", "Moving Prone",
      "Broken      ", "Suppressed  ", "Ambushing   ", "Hiding      ", "Bad Shot    ", "Moving      ",
      "In Building ", "No Weapon   ", "Repairing   ", "Open Ground ", "Wrong Facing", "Saving Ammo ",
      "Too Close   ", "Weapon Lost ", "No Ammo     ", "Unknown     ", "Steep Angle "};
  return code >= 0 && code <= 28 ? kNames[code] : "Unknown     ";
}

// Names the values first, first + 1 and so on, and returns an empty text for a value outside the
// list. With first = 1, a morale state of 4 picks the fourth name, "Normal ". A name added in the
// middle shifts the ones after it.
const char* Pick(int value, int first, std::initializer_list<const char*> names) {
  int i = first;
  for (const char* n : names) {
    if (i == value) return n;
    ++i;
  }
  return "";
}

const Team* TeamOf(const Soldier& s) {
  // The mask keeps the index at 0 or 1 whatever the side field holds.
  const auto& teams = Sides[s.side & 1].teams;
  return s.team >= 0 && s.team < static_cast<int>(teams.size()) ? &teams[s.team] : nullptr;
}

// Slot 0 shows the leg action and any other slot the hand action. No piece sent here ends the
// line, so callers can add more and must close it themselves.
void ActionPieces(const Soldier& s, int slot, const InspectorSink& out) {
  const ActionSlot& a = slot == 0 ? s.legAction : s.handAction;
  out(ActionName(a.code), false);
  std::string inner;
  const WeaponInstance* w =
      s.weaponSlot >= 0 && s.weaponSlot < 5 ? PoolWeapon(s.weapon[s.weaponSlot]) : nullptr;
  // Weapon and ammunition show only for the hand action, and not while driving (code 17).
  // Otherwise a nonzero waypoint is shown, and with neither the field is filled with 21 blanks.
  if (slot == 1 && a.code != 17 && w && s.ammoKind != 255) {
    const char* name = w->weaponType >= 0 && w->weaponType < static_cast<int>(WeaponTypes.size())
                           ? WeaponTypes[w->weaponType].name.c_str()
                           : "";
    // Five weapon slots can be in hand, but reserves are read only for slots 0..3 and ammunition
    // kinds below 5; anything else shows 0 held.
    const long held = s.weaponSlot < 4 && s.ammoKind < 5 ? s.ammo[s.weaponSlot][s.ammoKind] : 0;
    inner = Format(" %s Ammo:%s(%ld-%ld)  ", name, AmmoName(s.ammoKind), long{w->rounds}, held);
  } else if (s.waypoint != 0) {
    const Team* team = TeamOf(s);
    const int wp = s.waypoint;
    // The waypoint must be checked before it indexes the route. Without a team or with a number
    // past the route, the text shows tile -1 and element 255.
    const bool onRoute = team && wp >= 0 && wp < kRouteWaypoints;
    inner = Format(" WP %d, Map %d, Elem %d", wp, onRoute ? team->route[wp].tile : -1,
                   onRoute ? team->route[wp].subCell : 255);
  } else {
    inner = std::string(21, ' ');
  }
  out(Format("%s %ld of %ld    ", inner.c_str(), long{a.progress}, long{a.duration}), false);
}

void OrderPieces(const OrderRecord& order, const InspectorSink& out) {
  out(OrderName(order.code), false);
  const auto& teams = Sides[order.targetSide & 1].teams;
  // Only attack (14) and assault (16) name a target team. If its index isn't in the side's list,
  // the order falls back to its map point, and a tile of -1 adds nothing.
  if (order.targetTeam >= 0 && order.targetTeam < static_cast<int>(teams.size()) &&
      (order.code == 14 || order.code == 16)) {
    const Team& target = teams[order.targetTeam];
    out(target.forceData.name.data(), false);
    out(Format("-%ld", long{target.index}), false);
  } else if (order.tile != -1) {
    out(PointText(order.tile, order.subCell), false);
  }
}

void FireInfoPieces(int code, const Soldier& s, bool advance, const InspectorSink& out) {
  out(FireInfoName(code), false);
  const int h = COM_AttributeToScale128(s.lastShot[0]);
  const int c = COM_AttributeToScale128(s.lastShot[1]);
  // Both values are on a scale of 128, and the second takes its share off the first. With h = 64
  // and c = 32 that leaves 64 - 16 = 48, shown as 48 * 100 / 128 = 37 percent.
  const long hit = (h - h * c / 128) * 100 / 128;
  const long kill = StrengthRatioChance(s.lastShot[2], s.lastShot[3]) * 100 / 128;
  out(Format(" Hn:%3ld - Ht(%3ld,%3ld-%3ld%%) - Kl(%3ld,%3ld-%3ld%%)", long{s.hitPenalty},
             long{s.lastShot[0]}, long{s.lastShot[1]}, hit, long{s.lastShot[2]}, long{s.lastShot[3]}, kill),
      advance);
}

void DirectionPieces(int d, int side, bool advance, const InspectorSink& out) {
  static constexpr std::array<const char*, 8> kNames = {" N", "NE", " E", "SE", " S", "SW", " W", "NW"};
  if (d >= 0 && d < 8) out(kNames[d], false);
  if (d == 255) out("xx", false);
  // This piece is sent for every direction, even one without a name, so the advance flag is never
  // lost. Callers without a side pass -1 and get two blanks.
  out(side == 0 ? "-L" : side == 1 ? "-M" : side == 2 ? "-R" : "  ", advance);
}

void ValuesLine(const char* label, const std::array<int32_t, 10>& values, const InspectorSink& out) {
  out(label, false);
  for (int i = 0; i < 10; ++i) {
    std::string piece = Format("%3ld", long{values[i]});
    // A slash sets the first eight values apart from the last two, and nothing follows the tenth.
    if (i < 9) piece += i == 7 ? " / " : ", ";
    out(piece, false);
  }
  out(" ", true);
}

}  // namespace

// Shows a tile as column, row and index, then the sub-cell, then the coarse cell of 3 x 3 tiles.
// On a map 30 columns wide, tile 128 with sub-cell 5 reads "T:8-4(128) E:5 M:2-1(12)", as the
// coarse index is 1 * 10 + 2.
std::string PointText(int tile, int subCell) {
  // One column stands in when no map is loaded, which avoids a division by zero.
  const int columns = Map.columns > 0 ? Map.columns : 1;
  const long column = tile >= 0 ? tile % columns : -1, row = tile >= 0 ? tile / columns : -1;
  // A negative tile has column and row -1, and -1 / 3 is 0 in integer division, so its coarse cell
  // reads 0-0(0). The tile part still shows -1.
  const long megatile = row / 3 * (columns / 3) + column / 3;
  return Format("T:%ld-%ld(%ld) E:%ld M:%ld-%ld(%ld)", column, row, long{tile}, long{subCell}, column / 3,
                row / 3, megatile);
}

void SoldierInspectorPieces(const Soldier& s, const InspectorSink& out) {
  const SoldierData& d = s.data;
  out(Format("Name:         %s (%ld) - P:%ld, I:%ld, L:%ld, E:%ld, BM:%ld  M:%ld     ", d.name.data(),
             long{s.index}, long{d.physical}, long{d.attrI}, long{d.leadership}, long{d.experience},
             long{d.baseMorale}, long{s.morale}),
      true);
  out("Lc-Mo-Str-Ld: ", false);
  out(PointText(s.tile, s.subCell), false);
  out(Format(" - %3ld - %3ld      ", long{s.morale}, long{s.suppressionValue}), true);
  out("Hand Action:  ", false);
  ActionPieces(s, 1, out);
  // ActionPieces leaves the line open, so this blank carries the advance flag.
  out(" ", true);
  out("Leg Action:   ", false);
  ActionPieces(s, 0, out);
  out(" ", true);
  out("Cond-Stat:    ", false);
  out(Pick(s.moraleState, 1, {"Routed ", "Panicky", "Broken ", "Normal ", "Heroic ", "Fanatic", "Berserk"}),
      false);
  // One field holds two counters: the high part goes with the morale state here and the low four
  // bits with the suppression state below. A value of 53 shows as 3 and 5.
  out(Format(" (%d) - ", s.stateCounters >> 4), false);
  out(Pick(s.suppressionState, 1, {"Good      ", "Suppressed", "Pinned    ", "Cowered   ", "Stunned   "}),
      false);
  out(Format(" (%d)      ", s.stateCounters & 15), true);
  out("Hlt-Stn-Fac:  ", false);
  out(Pick(s.healthState, 1, {"Healthy    ", "Wounded  ", "Incapped ", "Dead       "}), false);
  out(" - ", false);
  out(Pick(s.stance, 0, {"Prone   ", "Crouched", "Standing"}), false);
  out(" - ", false);
  DirectionPieces(s.facing, -1, true, out);
  out("Hand Target:  ", false);
  out(PointText(s.handAction.targetTile, s.handAction.targetSubCell), true);
  out("  Fire Info:  ", false);
  FireInfoPieces(s.fireInfo, s, true, out);
  out("Leg Mode:     ", false);
  const int mode = s.legMode;
  if (mode < 1 || mode > 6) {
    out("WAITING                    ", true);
  } else {
    out(Pick(mode, 1, {"RESTING                   ", "MOVING TO ", "LOOKING FOR BETTER COVER   ",
                       "MOVING TO COVER AT ", "IN COVER AT ", "IN BLIND COVER AT "}),
        false);
    // Modes 2, 4, 5 and 6 have names that end in "TO" or "AT" and need a point after them; 1 and 3
    // stand alone.
    if (mode == 2 || mode >= 4) out(PointText(s.moveTarget.tile, s.moveTarget.subCell), false);
    if (mode == 2) out(std::string(8, ' '), false);
  }
  // This ends the line for modes 1..6. After "WAITING", which has already advanced, it stands on a
  // line of its own.
  out(Format("Value %ld    ", long{s.pathValue}), true);
  std::string cover;
  // The lowest bit comes first, so flags of 5 read "YNYNNNNN".
  for (int b = 0; b < 8; ++b) cover += (s.flags >> b) & 1 ? 'Y' : 'N';
  out(Format("Enc-Fat-En:   %3ld (%3ld) - %3ld (%ld) - ", long{s.encumbrance}, long{s.fatigue}, long{s.stress},
             long{s.exertion}) +
          cover + std::string(6, ' '),
      true);
  ValuesLine("Cover:        ", s.cover, out);
  ValuesLine("Protection:   ", s.protection, out);
}

void VehicleInspectorPieces(const Vehicle& v, const InspectorSink& out) {
  const auto& soldiers = Sides[v.side & 1].soldiers;
  // Counts the filled posts; a negative entry means an empty one. Fitness plays no part, so
  // wounded or dead men still in a post are included.
  int crew = 0;
  for (int16_t post : v.crewPost)
    if (post >= 0) ++crew;
  out(Format("Name-Crew-Lc: %s (%ld) - %ld - ", v.forceData.name.data(), long{v.index}, long{crew}), false);
  out(PointText(v.position.tile, v.position.subCell), false);
  out(std::string(9, ' '), true);
  out("Move To-Dest: ", false);
  out(PointText(v.nextPoint.tile, v.nextPoint.subCell), false);
  out(" - ", false);
  out(PointText(v.driveTarget.tile, v.driveTarget.subCell), false);
  out(Format(" (%ld)   ", long{v.coverSearchResult}), true);
  out(Format("Turret Dir: %ld to %ld,  Hull Dir: %ld to %ld,  Drive Dir: %ld      ", long{v.mounts[1].facing},
             long{v.mounts[1].wantedFacing}, long{v.mounts[0].facing}, long{v.mounts[0].wantedFacing},
             long{v.driveAngle}),
      true);
  out("Cond-Drv-Spd: ", false);
  if (v.damage == 0) {
    out("Good        ", false);
  } else if (v.damage & 0x78) {
    out(v.damage & 0x40 ? "Burned Out" : v.damage & 0x20 ? "Exploded" : v.damage & 0x10 ? "Burning" : "Destroyed",
        false);
  } else {
    if (v.damage & 0x04) out("Abandoned ", false);
    if (v.damage & 0x02) out("Immobilized ", false);
    if (v.damage & 0x01) out("Minor", false);
  }
  out(Pick(v.driveState, 0, {" - NONE        ", " - REVERSING   ", " - STOPPED     ", " - MOVING SLOW ",
                             " - MOVING      ", " - MOVING FAST "}),
      false);
  out(Format(" - %ld     ", long{v.speed}) + std::string(4, ' '), true);
  static constexpr std::array<const char*, 7> kPosts = {"Cmdr Action:  ", "Driver Act:   ", "Gunner Act:   ",
                                                        "Loader Act:   ", "Assist Act:   ", "Ast Gun Act:  ",
                                                        "Ast Ld Act:   "};
  // kPosts and crewPost share this index, so the labels must keep the order of the posts.
  for (int k = 0; k < 7; ++k) {
    const int index = v.crewPost[k];
    if (index < 0 || index >= static_cast<int>(soldiers.size())) continue;
    const Soldier& c = soldiers[index];
    out(kPosts[k], false);
    // A fit man shows his hand action and whether he is exposed; for the others the health state
    // takes its place.
    if (IsFitSoldier(c)) {
      ActionPieces(c, 1, out);
      out(" - ", false);
      out(v.crewExposed[k] ? "Exp    " : "Cvd    ", true);
    } else if (c.healthState >= 1 && c.healthState <= 4) {
      out(Pick(c.healthState, 1, {"Healthy   ", "Wounded   ", "Incapacitated", "Dead      "}), true);
    }
    // Fire information depends on the weapon slot alone, so it also appears for a man who is no
    // longer fit.
    if (c.weaponSlot >= 0 && c.weaponSlot <= 2) {
      out("  Fire Info:  ", false);
      FireInfoPieces(c.fireInfo, c, true, out);
    }
  }
  ValuesLine("Cover:        ", v.cover, out);
  ValuesLine("Protection:   ", v.protection, out);
  out(Format("Fire Dir Turret: %ld,  Hull:  %ld", long{v.mounts[1].fireDirection}, long{v.mounts[0].fireDirection}),
      false);
  out(Format("    Threat rating of %ld, dir %ld: ", long{v.threatRating}, long{v.threatAngle}), true);
  out(std::string(5, ' '), true);
}

void TeamInspectorPieces(const Team& t, const InspectorSink& out) {
  out("Team:         ", false);
  // Only states 0 and 1 show the team's name; in other states a word for its fate replaces it.
  if (t.state == 0 || t.state == 1)
    out(t.forceData.name.data(), false);
  else
    out(t.state == 2 ? "Prisoner" : t.state == 3 ? "Abandoned" : t.state == 5 ? "Dead" : "Unknown", false);
  out(Format(" - (%ld)", long{t.index}), false);
  // Kinds 3..12 are named by position in the list, where the empty text holds the place of kind 8.
  // Without it, kind 9 would get the name that belongs to kind 10.
  if (t.kind >= 0 && t.kind <= 2) out(" - CMD  ", false);
  else if (t.kind >= 13 && t.kind <= 21) out(" - GNC  ", false);
  else if (t.kind >= 22 && t.kind <= 38) out(" - TNK  ", false);
  else if (t.kind != 8) out(Pick(t.kind, 3, {" - CRW  ", " - SNP  ", " - AT   ", " - REC  ", " - RFL  ", "",
                                             " - ASL  ", " - ENG  ", " - MG   ", " - MRT  "}),
                            false);
  out(TeamControlInspectorText(t), true);
  // Bits 24..27 of the stress flags hold a small number, not causes of stress, and are shifted
  // down to 0..15.
  out(Format("Num-Cmp-Act:  %ld - %ld  (%d)   ", long{t.menCount}, long{t.arrivalCount},
             static_cast<int>((t.stressFlags >> 24) & 15)),
      false);
  // Three order records follow one after the other: the current one closes this line, the given
  // one stands under "Orders" and the executing one under "Alt Orders".
  OrderPieces(t.currentOrder, out);
  out(std::string(7, ' '), true);
  out("Orders:       ", false);
  OrderPieces(t.givenOrder, out);
  out(std::string(13, ' '), true);
  out("Alt Orders:   ", false);
  OrderPieces(t.executingOrder, out);
  out(std::string(13, ' '), true);
  out("Near-In-Seen: ", false);
  out(NearestEnemiesText(t), true);
  out("Scan-Arc-Obs: ", false);
  DirectionPieces(t.facing, -1, false, out);
  out(Pick(t.watchLevel, 1, {" - 0   - ", " - 90  - ", " - 180 - ", " - 270 - ", " - 360 - "}), false);
  out(Pick(t.spottedLevel, 0, {"Hidden   ", "Concealed", "Covered  ", "Seen     ", "Exposed  "}), false);
  out(Format(" (%ld)    - CurWP %d", long{t.exposure}, t.routeIndex), true);
  const int megatile = MegatileOfTile(t.position.tile);
  // A team position outside the grid gives a null pointer, and the lines below then show a threat
  // of 0 and no fire directions.
  const Megatile* m = megatile >= 0 && megatile < static_cast<int>(Megatiles.size()) ? &Megatiles[megatile] : nullptr;
  const int side = t.side & 1;
  out("Loc-Dest-Supp: ", false);
  out(PointText(t.position.tile, t.position.subCell), false);
  out(" - ", false);
  out(PointText(t.destination.tile, t.destination.subCell), false);
  out(Format(" - %d", m ? m->threat[side] : 0), true);
  // Direction 0 comes first, so a mask of 0x81 reads "YNNNNNNY".
  auto mask = [](uint8_t bits) {
    std::string text;
    for (int b = 0; b < 8; ++b) text += (bits >> b) & 1 ? 'Y' : 'N';
    return text;
  };
  // Threat is read at the team's own side, but the fire directions at the opposite one, side ^ 1.
  out("In-Area-Enmy: " + mask(t.firedOnDirections) + " - " + mask(m ? m->fireDirections[side ^ 1] : 0) + " - " +
          mask(t.spottedEnemyDirs) + std::string(4, ' ') + "    Exp/Mor: ",
      false);
  out(Format("%ld / %ld", long{t.menExperience}, long{t.menMorale}), true);
  ValuesLine("Cover:        ", t.cover, out);
  ValuesLine("Protection:   ", t.protection, out);
  out("Stress Bd-Gd: ", false);
  // Each cause covers a group of bits, and any one of them is enough to name it. Several causes
  // can follow each other: 0x00000005 prints both "Gun Attack, " and "Ambushed,   ". The bits in
  // 0x00000700 and 0x00030000 are favourable and are tested apart, after the dash.
  static constexpr struct {
    uint32_t bits;
    const char* text;
  } kBad[] = {{0x00000003u, "Gun Attack, "}, {0x0000000Cu, "Ambushed,   "}, {0x00000070u, "Outnumbered,"},
              {0x00003800u, "Tank Attack,"}, {0x0000C000u, "Encircled,  "}, {0x000C0000u, "Exposed,    "},
              {0x00700000u, "Team Loss,  "}};
  bool bad = false;
  for (const auto& b : kBad)
    if (t.stressFlags & b.bits) {
      out(b.text, false);
      bad = true;
    }
  out(bad ? " - " : "No Problem   - ", false);
  const bool outnumber = t.stressFlags & 0x00000700u, ambushing = t.stressFlags & 0x00030000u;
  if (outnumber) out("Outnumber          ", false);
  if (ambushing) out("Ambushing          ", false);
  // The line is closed here in either case: with blanks after a favourable entry, or with
  // "Average" when there is none.
  out(outnumber || ambushing ? std::string(19, ' ') : std::string("Average            "), true);
  out(Format("Cohesion for Team/Side:  %ld / %ld   Command / Leadership:  %ld / %ld    ", long{t.cohesion},
             long{SideCohesion[side]}, long{t.commandValue}, long{t.commandLevel}),
      true);
}

// Runs a writer with a sink that collects text. Pieces join the last line until one advances,
// which opens a new empty line, so "a" and then "b" with advance give the single line "ab". The
// empty line left after a final advance is dropped, and a writer that sends nothing gives an empty
// list.
std::vector<std::string> InspectorLines(const std::function<void(const InspectorSink&)>& write) {
  std::vector<std::string> lines(1);
  write([&](const std::string& piece, bool advance) {
    lines.back() += piece;
    if (advance) lines.emplace_back();
  });
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// The inspector panels' entry points: each piece printed at the pen.
void WriteSoldierInspectorLines(const Soldier* soldier, int x, int& y) {
  // Without a soldier nothing is printed and y keeps its value; the vehicle and team versions do
  // the same.
  if (!soldier) return;
  SoldierInspectorPieces(*soldier, [&](const std::string& piece, bool advance) {
    PrintInfoPanelLine(piece.c_str(), x, y, advance ? 1 : 0);
  });
}

void WriteVehicleInspectorLines(const Vehicle* vehicle, int x, int& y) {
  if (!vehicle) return;
  VehicleInspectorPieces(*vehicle, [&](const std::string& piece, bool advance) {
    PrintInfoPanelLine(piece.c_str(), x, y, advance ? 1 : 0);
  });
}

void WriteTeamInspectorLines(const Team* team, int x, int& y) {
  if (!team) return;
  TeamInspectorPieces(*team, [&](const std::string& piece, bool advance) {
    PrintInfoPanelLine(piece.c_str(), x, y, advance ? 1 : 0);
  });
}

// Gives a short code for a task, with its target cell where the kind has one. The live flag is
// tested before the target is read, so a dead task shows "INVD" whatever its kind. A live task
// without a target shows -1, -1.
std::string TaskAbbreviation(const TeamTask* task) {
  if (!task) return "NONE";
  if (!(task->flags & kTaskLive)) return "INVD";
  const long column = task->target ? task->target->column : -1;
  const long row = task->target ? task->target->row : -1;
  switch (task->kind) {
    case 1: return Format("TM %ld, %ld", column, row);
    case 2: return Format("SM %ld, %ld", column, row);
    case 3: return "WT";
    case 4: return Format("FU %ld, %ld", column, row);
    case 5: return Format("FS %ld, %ld", column, row);
    case 6: return Format("HN %ld, %ld", column, row);
    case 7: return "AB";
    case 8: return "CM";
    case 12: return Format("SF %ld, %ld", column, row);
    default: return "??";
  }
}

void TaskText(const TeamTask* task, int x, int& y) { PrintInfoPanelLine(TaskAbbreviation(task).c_str(), x, y, 0); }

// Sums up a team's control record: its cell, then cohesion, strength and maximum strength, then
// one letter for each flag that is set, with a blank in its place otherwise. The main task and the
// move task follow, parted by a colon.
std::string TeamControlInspectorText(const Team& team) {
  const TeamControl* control = team.control;
  if (!control) return "No Order      ";
  std::string text = Format("%ld, %ld %ld/%ld/%ld ", long{TeamControl_GetCellColumn(control)},
                            long{TeamControl_GetCellRow(control)}, long{control->cohesion}, long{control->strength},
                            long{control->maxStrength});
  text += team.automaticOrder ? "O" : " ";
  text += team.firstOrder ? "P" : " ";
  text += (control->sightFlags & kSightSeen) ? "S " : "  ";
  // Either task may be null; TaskAbbreviation turns that into "NONE", so no test is needed here.
  text += TaskAbbreviation(control->task.get()) + ":" + TaskAbbreviation(control->moveTask.get());
  text += Format(" LT: %ld          ", long{PlannerTurn()});
  return text;
}

}  // namespace hf4
