/*
 * Turns the text of a battle scenario into a Scenario record, or stops at the first line it cannot
 * take. Lines are split at white space; timed events, old works and control rectangles are
 * appended to their lists, while the other known keys are accepted once for each setting they
 * name. Word counts are checked before words are read, and numbers pass through one bounded
 * reader. After the last line, the map and both force files must have been named.
 */
#include "wargame/harness/scenario.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>

namespace hf4::harness {
namespace {

// Takes the word only when the whole of it is a decimal number from low to high, both included.
// Trailing text as in "12x", a leading plus sign and a number too large for 32 bits are refused,
// and `out` then keeps its value.
bool Number(const std::string& word, int32_t low, int32_t high, int32_t& out) {
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < low || v > high) return false;
  out = v;
  return true;
}

struct Key {
  const char* name;
  int words;  // values after the key (sides and indexes included)
};

}  // namespace

// Slashes and colons are outside the accepted set, and the test of the first character refuses
// "..". The empty name is turned away first, so name[0] exists when it is read.
bool PlainName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  }) && name[0] != '.';
}

// Starts from a fresh record, so a key the text leaves out keeps its default. After a failure the
// record holds whatever was read before the bad line; after success `errorLine` and `error` are
// not touched.
bool ParseScenario(std::string_view text, Scenario& s, int& errorLine, std::string& error) {
  s = Scenario{};
  std::set<std::string> seen;
  std::istringstream in{std::string(text)};
  std::string raw;
  int line = 0;
  // Returns false itself, so a check can note the current line and the reason and leave in one
  // statement.
  auto fail = [&](const std::string& why) {
    errorLine = line;
    error = why;
    return false;
  };
  while (std::getline(in, raw)) {
    ++line;
    // getline leaves the carriage return of a CRLF line in place; it is dropped here.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // The empty test must come first, as a blank line has no w[0]. A '#' starts a comment only at
    // the first word; further along it counts as part of a value.
    if (w.empty() || w[0][0] == '#') continue;
    const std::string& key = w[0];
    const size_t n = w.size() - 1;
    // Tested before `num` in the conditions below, because `num` indexes the words without
    // checking that they exist.
    auto want = [&](size_t count) { return n == count; };
    auto num = [&](size_t i, int32_t low, int32_t high, int32_t& out) { return Number(w[i], low, high, out); };
    int32_t side = 0, v = 0, a = 0, b = 0, c = 0;
    // The key and, for per-side and per-index keys, its first value name one setting.
    std::string id = key;
    if (key == "at") {
      // An event's words are "at", the time and the verb, so its own values start at w[3]. The
      // verb is looked up in the table below for the number of values it takes.
      if (n < 2 || !num(1, 0, 36000000, v)) return fail("bad event time");
      ScenarioEvent e;
      e.time = v;
      e.verb = w[2];
      e.line = line;
      static const std::pair<const char*, size_t> kVerbs[] = {{"order", 5}, {"agree", 1}, {"end", 1},
                                                                 {"wound", 3}, {"split", 2}, {"stance", 3},
                                                                 {"turn", 3},  {"surrender", 3}, {"leave", 2}, {"assault", 3},
                                                                 {"hit-vehicle", 4}, {"effect", 5},
                                                                 {"place", 5}, {"morale", 3},
                                                                 {"suppress", 3}, {"threat", 3},
                                                                 {"player-order", 5},
                                                                 {"barrage", 3}, {"airstrike", 3}, {"call-in", 2}};
      const auto verb = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                     [&](const auto& k) { return e.verb == k.first; });
      if (verb == std::end(kVerbs)) return fail("unknown event \"" + e.verb + "\"");
      // A vehicle hit may end in "quiet": nobody is wounded for certain and nothing is shown.
      size_t values = w.size();
      // Dropping "quiet" from the count lets the table's 4 fit: "at 5 hit-vehicle 0 0 0 16 quiet"
      // has 8 words, `values` becomes 7, and 7 - 3 = 4. The word is also kept out of the number
      // loop.
      if (e.verb == "hit-vehicle" && n - 2 == 5 && w.back() == "quiet") --values;
      // A placement's mode may be left out: the deployment screen's 1.
      const bool placeDefault = e.verb == "place" && n - 2 == 4;
      // Counts the absent mode as if it were written, so four values pass the table's 5. The loop
      // below has to stop one short again, or it would read past the last word.
      if (placeDefault) ++values;
      // A move order may go on through more points, at most 20 in all.
      const bool morePoints = e.verb == "player-order" && values > 8 && values - 3 <= 5 + 2 * 19 &&
                              (values - 8) % 2 == 0 && (w[5] == "0" || w[5] == "1" || w[5] == "2");
      // Each further point adds two values: 7 values make 10 words, and (10 - 8) % 2 is 0. The
      // upper limit is 5 + 38 = 43 values, and w[5], the order's kind, must be 0, 1 or 2.
      if (values - 3 != verb->second && !morePoints)
        return fail("event \"" + e.verb + "\" takes " + std::to_string(verb->second) + " values");
      for (size_t i = 3; i < values - (placeDefault ? 1 : 0); ++i) {
        // A map effect ends with its kind: smoke (0) or fire (1).
        // A call-in ends with the mission: barrage (0) or airstrike (1).
        if (e.verb == "call-in" && i == 4) {
          if (w[i] != "barrage" && w[i] != "airstrike") return fail("bad mission \"" + w[i] + "\"");
          e.args.push_back(w[i] == "airstrike" ? 1 : 0);
          continue;
        }
        if (e.verb == "effect" && i == 7) {
          if (w[i] != "smoke" && w[i] != "fire") return fail("bad effect kind \"" + w[i] + "\"");
          e.args.push_back(w[i] == "fire" ? 1 : 0);
          continue;
        }
        // A wide range that suits every verb's numbers; the checks after the loop narrow it for
        // some verbs.
        if (!num(i, -1, 65535, v)) return fail("bad value \"" + w[i] + "\"");
        e.args.push_back(v);
      }
      // `values` is below the word count only when "quiet" was dropped, so a vehicle hit ends up
      // with five arguments either way: "0 2 1 16 quiet" gives 0, 2, 1, 16, 1.
      if (e.verb == "hit-vehicle") e.args.push_back(values < w.size() ? 1 : 0);
      if (placeDefault) e.args.push_back(1);
      // Runs after the default mode is appended, so args[4] exists for both forms. The count check
      // above likewise guarantees the arguments that the following checks index.
      if (e.verb == "place" && (e.args[0] < 0 || e.args[0] > 1 || e.args[1] < 0 || e.args[1] >= kScenarioTeams ||
                                e.args[2] < 0 || e.args[3] < 0 || e.args[3] > 15 || e.args[4] < 0 || e.args[4] > 255))
        return fail("bad placement");
      if ((e.verb == "barrage" || e.verb == "airstrike" || e.verb == "call-in") && (e.args[0] < 0 || e.args[0] > 1))
        return fail("bad side");
      if (e.verb == "morale" && (e.args[2] < 1 || e.args[2] > 7)) return fail("bad morale state");
      if (e.verb == "suppress" && (e.args[0] < 0 || e.args[0] > 1 || e.args[2] < 0 || e.args[2] > 511))
        return fail("bad suppression");
      if (e.verb == "threat" && (e.args[0] < 0 || e.args[1] < 0 || e.args[1] > 1 || e.args[2] < 0 || e.args[2] > 32767))
        return fail("bad threat");
      // Kinds 0 to 6, 11 and 12 are accepted. Only the side, team and kind are judged here; the
      // points have passed just the general range.
      if (e.verb == "player-order" &&
          (e.args[0] < 0 || e.args[0] > 1 || e.args[1] < 0 || e.args[1] >= kScenarioTeams || e.args[2] < 0 ||
           (e.args[2] > 6 && e.args[2] != 11 && e.args[2] != 12)))
        return fail("bad player order");
      // Events at the same time are allowed and keep their file order.
      if (!s.events.empty() && s.events.back().time > e.time) return fail("events out of time order");
      s.events.push_back(std::move(e));
      continue;
    }
    const bool perSide = key == "force" || key == "supply" || key == "air-strike" || key == "barrage" ||
                         key == "morale-free" || key == "no-reaction" || key == "readiness";
    if (perSide || key == "owner" || key == "deploy" || key == "no-route") {
      if (n < 1) return fail("\"" + key + "\" needs values");
      // The identity grows by the side or index, so "force 0" and "force 1" are separate settings,
      // and "deploy 1 3" clashes only with another deployment of that team.
      id += " " + w[1];
      if (key == "deploy" || key == "no-route") {
        if (n < 2) return fail("\"deploy\" needs a side and a team");
        id += " " + w[2];
      }
    }
    if (key == "old-works") {
      // Repeatable, as the operation records works; the battle start judges them.
      OldWorks works;
      if (!want(4) || !num(1, 0, 32767, works.tile) || !num(2, 0, 255, works.subCell) ||
          !num(3, 0, 255, works.facing) || !num(4, 0, 255, works.kind))
        return fail("bad old works");
      s.oldWorks.push_back(works);
      continue;
    }
    if (key == "control") {
      // Repeatable: later rectangles overwrite earlier ones.
      ControlRect r;
      // The order of these tests matters: column0 and row0 are read first and then serve as the
      // lower limits of column1 and row1. In "control 2 0 1 0 1" column1 is 1, below 2, so the
      // rectangle is refused.
      if (!want(5) || !num(1, 0, kControlBlocks - 1, r.column0) || !num(2, 0, kControlBlocks - 1, r.row0) ||
          !num(3, r.column0, kControlBlocks - 1, r.column1) || !num(4, r.row0, kControlBlocks - 1, r.row1) ||
          !num(5, 0, 2, r.holder))
        return fail("bad control rectangle");
      r.line = line;
      s.control.push_back(r);
      continue;
    }
    // Comes before the values are checked, so a second "map" line is reported as a duplicate even
    // when its name is bad too.
    if (!seen.insert(id).second) return fail("\"" + id + "\" given twice");
    if (perSide && !num(1, 0, 1, side)) return fail("bad side \"" + w[1] + "\"");
    const auto si = static_cast<size_t>(side);
    if (key == "map") {
      if (!want(1) || !PlainName(w[1])) return fail("bad map name");
      s.map = w[1];
    } else if (key == "force") {
      if (!want(2) || !PlainName(w[2])) return fail("bad force block file");
      s.force[si] = w[2];
    } else if (key == "supply") {
      if (!want(2) || !num(2, 0, 128, v)) return fail("bad supply");
      s.supply[si] = v;
    } else if (key == "owner") {
      // The range admits 0 to 255 and the last test removes 2 to 254, leaving side 0, side 1 and
      // 255, which is also the default.
      if (!want(2) || !num(1, 0, 9, a) || !num(2, 0, 255, b) || (b > 1 && b != 255)) return fail("bad owner");
      s.owners[static_cast<size_t>(a)] = static_cast<uint8_t>(b);
    } else if (key == "end-on-timer" || key == "sudden-death" || key == "sudden-death-warning" ||
               key == "end-on-morale" || key == "no-visibility" || key == "commander") {
      if (!want(1) || !num(1, 0, 1, v)) return fail("\"" + key + "\" takes 0 or 1");
      // "no-visibility" is the arm without a test. A key added to the condition above but not to
      // this chain would set `failVisibility`.
      uint8_t& flag = key == "end-on-timer"           ? s.endOnTimer
                      : key == "sudden-death"         ? s.suddenDeath
                      : key == "sudden-death-warning" ? s.suddenDeathWarning
                      : key == "end-on-morale"        ? s.endOnMorale
                      : key == "commander"            ? s.commander
                                                      : s.failVisibility;
      flag = static_cast<uint8_t>(v);
    } else if (key == "timer") {
      if (!want(1) || !num(1, 0, 36000000, v)) return fail("bad timer");
      s.timer = v;
    } else if (key == "air-strike") {
      // The time starts at 1, which keeps it apart from the 0 of a scenario without this key. A
      // target of -1 is accepted and equals the default.
      if (!want(3) || !num(2, 1, 36000000, a) || !num(3, -1, 5623, b)) return fail("bad air strike");
      s.airStrikeTime[si] = a;
      s.airStrikeTarget[si] = b;
    } else if (key == "barrage") {
      if (!want(4) || !num(2, 1, 36000000, a) || !num(3, -1, 5623, b) || !num(4, 1, 100, c)) return fail("bad barrage");
      s.barrageTime[si] = a;
      s.barrageTarget[si] = b;
      s.barrageRounds[si] = c;
    } else if (key == "morale-free" || key == "no-reaction") {
      if (!want(2) || !num(2, 0, 1, v)) return fail("\"" + key + "\" takes a side and 0 or 1");
      (key == "morale-free" ? s.moraleFree : s.noReaction)[si] = static_cast<uint8_t>(v);
    } else if (key == "readiness") {
      if (!want(2) || !num(2, 0, 2, v)) return fail("bad readiness");
      s.readiness[si] = static_cast<uint8_t>(v);
    } else if (key == "fortification-source" || key == "condition" || key == "battle-condition") {
      // As with the flags, the last arm takes what is not tested by name, here
      // "fortification-source".
      if (!want(1) || !num(1, 0, 255, v)) return fail("bad \"" + key + "\"");
      (key == "condition" ? s.condition : key == "battle-condition" ? s.battleCondition : s.fortificationSource) =
          static_cast<uint8_t>(v);
    } else if (key == "player-side" || key == "computer-side") {
      if (!want(1) || !num(1, 0, 1, v)) return fail("bad side");
      (key == "player-side" ? s.playerSide : s.computerSide) = v;
    } else if (key == "seed") {
      if (!want(1) || !num(1, 0, 2147483647, v)) return fail("bad seed");
      s.seed = v;
    } else if (key == "deploy") {
      // The side is read here because this key is not among the per-side ones checked above; its
      // limits also keep both array indexes in range.
      if (!want(4) || !num(1, 0, 1, side) || !num(2, 0, kScenarioTeams - 1, a) || !num(3, 0, 5623, b) ||
          !num(4, 0, 7, c))
        return fail("bad deployment");
      s.deploy[static_cast<size_t>(side)][static_cast<size_t>(a)] = Deployment{b, c};
    } else if (key == "no-route") {
      if (!want(2) || !num(1, 0, 1, side) || !num(2, 0, kScenarioTeams - 1, a)) return fail("bad no-route team");
      s.noRoute[static_cast<size_t>(side)][static_cast<size_t>(a)] = 1;
    } else {
      return fail("unknown key \"" + key + "\"");
    }
  }
  line = 0;
  if (s.map.empty()) return fail("no map");
  if (s.force[0].empty() || s.force[1].empty()) return fail("a side has no force block");
  return true;
}

}  // namespace hf4::harness
