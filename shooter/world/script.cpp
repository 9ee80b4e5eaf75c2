// The mission script: loading with its checks and bindings, the event
// updates, the trigger tests and the actions.
#include "shooter/world/script.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/core/bytes.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/system/mem.h"
#include "shooter/system/dialogue.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/game.h"
#include "shooter/world/world.h"

namespace ks2 {

// Mission events are loaded from a byte block and then driven in steps: script_Read parses, checks
// and binds the records, event_Update decides when an event's condition has come true, and
// action_Run changes the world in response. Triggers read state that other code feeds in through
// the aware_ functions and the group counts, so reporting and testing meet in script_State instead
// of calling each other. Loading must come before the updates, because they index the arrays by
// ranges that script_Read has checked. The toggle starts at 1 and survives a reset, so the first
// load turns it to 0.
MissionScript script_State = [] {
  MissionScript s{};
  s.toggle = 1;
  return s;
}();

namespace {

constexpr int32_t kEventSize = 24, kTriggerSize = 32, kActionSize = 32;
// A slice takes every eighth event and runs on every 16th step, so 8 * 16 = 128 steps pass between
// two visits. The stride in event_UpdateSlice and this value must change together, or the delays
// stretch or shrink.
constexpr int32_t kSliceSteps = 128;  // steps between two updates of one event
constexpr int32_t kAreaMarker = 6013;
constexpr int32_t kPlaceMarker = 6088;
// This is 2^30, so both the value and its negation fit in an int32_t.
constexpr int32_t kAreaDepth = 16384 << 16;  // the z range of an area without heights
constexpr uint32_t kPlacedFlag = 0x20;

MissionScript& S() { return script_State; }

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

bool IsGroup(int32_t g) { return g >= 0 && g < kScriptGroups; }
// There is no range check here, unlike in SetBitAt: a and b must be 0..63, which TriggerSound has
// ensured by the time TestGroupTrigger calls this.
bool BitAt(const uint32_t (&matrix)[kScriptGroups][2], int32_t a, int32_t b) {
  return (matrix[a][b >> 5] >> (b & 31)) & 1;
}
// With a = 3 and b = 40 this sets bit 8 of word 1 in row 3. Bits are added but not taken away
// until script_Reset, so a trigger on such a pair stays true once it has been reported.
void SetBitAt(uint32_t (&matrix)[kScriptGroups][2], int32_t a, int32_t b) {
  if (IsGroup(a) && IsGroup(b)) matrix[a][b >> 5] |= 1u << (b & 31);
}

// Decorations, organics and items: every object a group can hold.
template <typename F>
void ForGroupTables(F&& f) {
  // Entries with a zero itemIndex are skipped, but destroyed objects are still passed on; a caller
  // that cares must test kDcbDestroyed itself, as group_CountAlive does.
  for (WorldTable t : {kDecorations, kOrganics, kItems})
    for (DCB& dcb : world_Used(t))
      if (dcb.itemIndex) f(dcb);
}

// The order of the reads is the file layout, so these statements cannot be rearranged. The two
// counts are signed bytes: a stored 200 arrives as -56 and RangeFits then rejects it.
MissionEvent ParseEvent(plat::ByteReader& r) {
  MissionEvent e{};
  e.flags = r.u32();
  e.firstTrigger = r.i32();
  e.firstAction = r.i32();
  e.repeatLeft = r.i16();
  e.repeatDelay = r.i16();
  e.delayLeft = r.i16();
  e.actionDelay = r.i16();
  e.fired = r.u8();
  e.triggerCount = r.i8();
  e.actionCount = r.i8();
  e.reserved = r.u8();
  return e;
}

MissionTrigger ParseTrigger(plat::ByteReader& r) {
  MissionTrigger t{};
  t.flags = r.u32();
  t.kind = r.i32();
  t.subkind = r.i32();
  t.p1 = r.i32();
  t.p2 = r.i32();
  t.p3 = r.i32();
  t.reserved[0] = r.i32();
  t.reserved[1] = r.i32();
  return t;
}

MissionAction ParseAction(plat::ByteReader& r) {
  MissionAction a{};
  a.reserved = r.i32();
  a.kind = r.i32();
  a.subkind = r.i32();
  a.p1 = r.i32();
  a.p2 = r.i32();
  a.p3 = r.i32();
  a.p4 = r.i32();
  a.p5 = r.i32();
  return a;
}

// A range of `count` records from `first` that the array of `size` holds.
bool RangeFits(int32_t first, int32_t count, int32_t size) {
  // The sum is taken in 64 bits so that a huge first index cannot wrap to a small one. An empty
  // range may start right at the end: first 5, count 0, size 5 fits.
  return first >= 0 && count >= 0 && static_cast<int64_t>(first) + count <= size;
}

// Every parameter a trigger uses as an index must fit its table; else the
// trigger is always false.
bool TriggerSound(const MissionTrigger& t, int32_t eventCount) {
  // Subkinds 10 and 11 fall to the default because they compare group numbers with those of
  // objects and index nothing by them.
  switch (t.kind) {
    case 1:
      switch (t.subkind) {
        case 1: case 2: case 13: return IsGroup(t.p1) && IsGroup(t.p2);
        case 3: case 4: case 5: case 6: case 9: case 12: return IsGroup(t.p1);
        case 7: return IsGroup(t.p1) && t.p2 >= 0 && t.p2 < kScriptPaths && t.p3 >= 0 && t.p3 < kScriptNodes;
        default: return true;
      }
    case 2: return t.p1 >= 0 && t.p1 < eventCount;
    default: return true;
  }
}

bool ActionSound(const MissionAction& a) {
  switch (a.kind) {
    case 1: return a.p2 >= 0 && a.p2 < kScriptPaths;
    case 3: return !(a.subkind == 5 || a.subkind == 6) || IsGroup(a.p1);
    case 17: return IsGroup(a.p2);
    default: return true;
  }
}

// The area trigger's two markers by key: the first and the last found after
// it; fewer than two make the trigger always false.
void BindAreaTrigger(MissionTrigger* t) {
  std::span<DCB> markers = world_Used(kMarkers);
  int32_t first = -1, last = -1;
  for (size_t i = 0; i < markers.size(); ++i) {
    const DCB& m = markers[i];
    // For these markers the speed field holds the area's key, which is compared with the key the
    // file put in p2.
    if (!m.itemIndex || !m.itemDef || m.itemDef->id != kAreaMarker || m.speed != t->p2) continue;
    if (first < 0) first = static_cast<int32_t>(i);
    else last = static_cast<int32_t>(i);
  }
  if (last < 0) {
    // Kind 0 has no case in trigger_Test, so the trigger yields 0 from now on.
    t->kind = 0;
    t->subkind = 0;
    return;
  }
  // The key in p2 is replaced by a marker index. With matches at 4, 9 and 12, p2 becomes 4 and p3
  // becomes 12, and the marker at 9 plays no part.
  t->p2 = first;
  t->p3 = last;
  // Heights count as soon as one of the two markers has a nonzero z; with both at zero the test
  // uses the full kAreaDepth range instead.
  if (markers[first].z != 0 || markers[last].z != 0) t->flags |= kTriggerHeight;
}

// The area action's rectangle around every marker of its key.
void BindAreaAction(MissionAction* a) {
  bool any = false;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const DCB& m : world_Used(kMarkers)) {
    if (!m.itemIndex || !m.itemDef || m.itemDef->id != kAreaMarker || m.speed != a->p1) continue;
    if (!any) {
      minX = maxX = m.x;
      minY = maxY = m.y;
      any = true;
    }
    minX = std::min(minX, m.x);
    maxX = std::max(maxX, m.x);
    minY = std::min(minY, m.y);
    maxY = std::max(maxY, m.y);
  }
  if (!any) {
    a->kind = 0;
    return;
  }
  // The key in p1 is overwritten by the left edge, while p2 keeps the property value for
  // ai_SetProperty. Since the bounds are inclusive, a single marker gives a rectangle of one
  // point.
  a->p1 = minX;
  a->p3 = minY;
  a->p4 = maxX;
  a->p5 = maxY;
}

template <typename T>
T* Allocate(int32_t count, int32_t size, const char* tag) {
  // Null is also the result for an empty array, so script_Read pairs each pointer with its count
  // to tell that case from a failed allocation.
  if (count == 0) return nullptr;
  return static_cast<T*>(mem_GetMemEx(static_cast<size_t>(count) * size, 16, 0, tag));
}

bool Between(int32_t v, int32_t a, int32_t b) { return v >= std::min(a, b) && v <= std::max(a, b); }

int TestGroupInArea(const MissionTrigger& t) {
  std::span<DCB> markers = world_Used(kMarkers);
  // The indexes were bound at load time and are compared here with the marker table as it is now.
  if (t.p2 < 0 || t.p3 < 0 || static_cast<size_t>(t.p2) >= markers.size() ||
      static_cast<size_t>(t.p3) >= markers.size())
    return 0;
  const DCB& a = markers[t.p2];
  const DCB& b = markers[t.p3];
  // Markers that share an x or a y enclose no area, and group 0 means no group, so either makes
  // the test false.
  if (!a.itemIndex || !b.itemIndex || a.x == b.x || a.y == b.y || t.p1 == 0) return 0;
  const bool height = t.flags & kTriggerHeight;
  // The corners can come in either order, since Between sorts its two bounds; z from 300 down to
  // 100 accepts 200.
  const int32_t zLow = height ? a.z : -kAreaDepth, zHigh = height ? b.z : kAreaDepth;
  for (WorldTable table : {kOrganics, kItems})
    for (const DCB& d : world_Used(table))
      if (d.itemIndex && d.group == t.p1 && Between(d.x, a.x, b.x) && Between(d.y, a.y, b.y) &&
          Between(d.z, zLow, zHigh))
        return 1;
  return 0;
}

int TestCarries(int32_t carrierGroup, int32_t carriedGroup) {
  for (const DCB& d : world_Used(kOrganics))
    if (d.itemIndex && d.group == carrierGroup && d.carried && d.carried->group == carriedGroup) return 1;
  return 0;
}

int TestGroupTrigger(const MissionTrigger& t) {
  const MissionScript& s = S();
  switch (t.subkind) {
    // The three matrices are directional: row p1 tells what group p1 did to group p2, and the
    // reverse pair is a separate bit.
    case 1: return BitAt(s.seen, t.p1, t.p2);
    case 2: return BitAt(s.engaged, t.p1, t.p2);
    case 3: return s.groups[t.p1].alertState == 2;
    // A group that had no members also passes, and so does group 0, whose count is forced to zero.
    case 4: return s.groups[t.p1].aliveCount <= 0;
    case 5: return s.groups[t.p1].aliveCount > 0;
    case 6:
      // Losses since the start count: 10 at the start and 7 alive passes for p2 = 3. The 64-bit
      // subtraction cannot overflow.
      return static_cast<int64_t>(s.groups[t.p1].startCount) - s.groups[t.p1].aliveCount >= t.p2;
    case 7: return (s.nodeReached[t.p1][t.p2] >> t.p3) & 1;
    // Rows 1 and 2 also receive the arrivals of players, which ai_plyr reports under the team
    // number.
    case 9: return s.groups[t.p1].startCount == s.groups[t.p1].aliveCount;
    case 10: return TestGroupInArea(t);
    case 11: return TestCarries(t.p1, t.p2);
    case 12: return s.groups[t.p1].aliveCount >= t.p2;
    case 13: return BitAt(s.hit, t.p1, t.p2);
    default: return 0;
  }
}

void SetFlag(AiState* ai, uint32_t flag, int32_t on) {
  if (on) ai->flags |= flag;
  else ai->flags &= ~flag;
}

void RunOnGroup(int32_t group, void (*what)(DCB&, const MissionAction&), const MissionAction& a) {
  ForGroupTables([&](DCB& d) {
    if (d.group == group) what(d, a);
  });
}

void RunOnTeamInArea(int32_t team, const MissionAction& a) {
  // The bounds are those BindAreaAction left behind: p1 and p4 for x, p3 and p5 for y, edges
  // included. Height is not looked at.
  for (DCB& d : world_Used(kOrganics))
    if (d.itemIndex && d.team == team && d.x >= a.p1 && d.x <= a.p4 && d.y >= a.p3 && d.y <= a.p5)
      ai_SetProperty(&d, a.subkind, a.p2);
}

void PlaceAtMarker(const MissionAction& a) {
  for (const DCB& m : world_Used(kMarkers)) {
    if (!m.itemIndex || !m.itemDef || m.itemDef->id != kPlaceMarker || m.group != a.p1 || m.speed != a.p2)
      continue;
    for (DCB& d : world_Used(kOrganics)) {
      // Every organic of the group lands on the same point with the same angles; nothing here
      // spreads them out.
      if (!d.itemIndex || d.group != m.group) continue;
      d.x = m.x;
      d.y = m.y;
      d.z = m.z;
      d.heading = m.heading;
      d.pitch = m.pitch;
      d.roll = m.roll;
      d.flags |= kPlacedFlag;
    }
    // The first matching marker decides, and later ones with the same group and key are not
    // considered.
    return;
  }
}

void RunActions(const MissionEvent& e) {
  for (int32_t i = 0; i < e.actionCount; ++i) action_Run(&S().actions[e.firstAction + i]);
}

template <typename Predicate>
void RunEvents(Predicate wanted) {
  for (int32_t i = 0; i < S().eventCount; ++i)
    if (wanted(S().events[i].flags)) event_Update(&S().events[i]);
}

}  // namespace

int script_Read(std::span<const uint8_t> block) {
  MissionScript& s = S();
  script_Reset();
  // The flip follows script_Reset, which preserves the toggle, and comes ahead of the checks, so a
  // block that is then rejected inverts it too.
  s.toggle = !s.toggle;
  plat::ByteReader r(block);
  const int32_t events = r.i32(), triggers = r.i32(), actions = r.i32();
  // Two events, three triggers and four actions need 48 + 96 + 128 = 272 bytes. Negative counts
  // turn into huge unsigned products here, which is harmless because the next test rejects them by
  // sign.
  const uint64_t body = static_cast<uint64_t>(events) * kEventSize + static_cast<uint64_t>(triggers) * kTriggerSize +
                        static_cast<uint64_t>(actions) * kActionSize;
  if (r.failed() || events < 0 || triggers < 0 || actions < 0 || body > r.remaining()) return 1;

  s.events = Allocate<MissionEvent>(events, kEventSize, "Events");
  s.triggers = Allocate<MissionTrigger>(triggers, kTriggerSize, "Triggers");
  s.actions = Allocate<MissionAction>(actions, kActionSize, "Actions");
  // The pointers already sit in the state, so script_Reset can free whichever arrays were
  // obtained.
  if ((events && !s.events) || (triggers && !s.triggers) || (actions && !s.actions)) {
    script_Reset();
    return 0;
  }
  // The counts are set once all needed arrays exist, so a nonzero count always goes with a valid
  // pointer.
  s.eventCount = events;
  s.triggerCount = triggers;
  s.actionCount = actions;
  for (int32_t i = 0; i < events; ++i) s.events[i] = ParseEvent(r);
  for (int32_t i = 0; i < triggers; ++i) s.triggers[i] = ParseTrigger(r);
  for (int32_t i = 0; i < actions; ++i) s.actions[i] = ParseAction(r);

  // Indexes and parameters that leave their arrays are dropped here, so the
  // updates never look outside them.
  for (int32_t i = 0; i < triggers; ++i)
    if (!TriggerSound(s.triggers[i], events)) s.triggers[i].kind = s.triggers[i].subkind = 0;
  for (int32_t i = 0; i < actions; ++i)
    if (!ActionSound(s.actions[i])) s.actions[i].kind = 0;
  for (int32_t i = 0; i < events; ++i) {
    MissionEvent& e = s.events[i];
    // This has to come before the binding loops below, which walk the same ranges as indexes.
    if (!RangeFits(e.firstTrigger, e.triggerCount, triggers)) {
      e.firstTrigger = 0;
      e.triggerCount = 0;
    }
    if (!RangeFits(e.firstAction, e.actionCount, actions)) {
      e.firstAction = 0;
      e.actionCount = 0;
    }
    for (int32_t k = 0; k < e.triggerCount; ++k) {
      MissionTrigger& t = s.triggers[e.firstTrigger + k];
      if (t.kind == 1 && t.subkind == 10) BindAreaTrigger(&t);
    }
    for (int32_t k = 0; k < e.actionCount; ++k) {
      MissionAction& a = s.actions[e.firstAction + k];
      if (a.kind == 12 || a.kind == 13) BindAreaAction(&a);
    }
  }
  return 1;
}

void script_Reset() {
  MissionScript& s = S();
  for (void* block : {static_cast<void*>(s.events), static_cast<void*>(s.triggers), static_cast<void*>(s.actions)})
    if (block) mem_FreeMem(block);
  // The whole state is overwritten next, so the toggle is carried across by hand; the pointers
  // become null, which makes a second reset harmless.
  const int32_t toggle = s.toggle;
  s = MissionScript{};
  s.toggle = toggle;
}

void event_UpdateSlice() {
  MissionScript& s = S();
  // With 20 events, start 3 visits 3, 11 and 19, and start 4 visits 4 and 12. Start and end events
  // are left to their own runners.
  for (int32_t i = s.evaluationStart; i < s.eventCount; i += 8)
    if (!(s.events[i].flags & (kEventStart | kEventEnd))) event_Update(&s.events[i]);
  s.evaluationStart = (s.evaluationStart + 1) & 7;
}

void event_RunStartEvents() {
  RunEvents([](uint32_t flags) { return (flags & kEventStart) != 0; });
}

void event_RunEndEvents() {
  RunEvents([](uint32_t flags) { return (flags & kEventEnd) != 0; });
}

void event_Update(MissionEvent* e) {
  // An event is idle, waiting to run its actions (delayLeft), waiting to be armed again
  // (repeatLeft), or both. A fired event with neither timer running is finished.
  if (e->delayLeft == 0) {
    if (e->repeatLeft == 0) {
      if (e->fired || !event_TestTriggers(e)) return;
      e->fired = 1;
      // With a delay the actions do not run yet; the condition is tested again when the delay is
      // over.
      if (e->actionDelay != 0) e->delayLeft = e->actionDelay;
      else RunActions(*e);
      if (e->flags & kEventRepeatable) {
        // A repeat delay keeps the event marked as fired until it has run down. Without one the
        // mark is dropped at once, so a kind 2 trigger on this event does not get to see it.
        if (e->repeatDelay != 0) e->repeatLeft = e->repeatDelay;
        else e->fired = 0;
      }
      return;
    }
  } else {
    // A delay of 300 goes 172, 44, 0 and so ends on the third visit; delays are in effect rounded
    // up to multiples of 128 steps.
    const int32_t left = e->delayLeft - kSliceSteps;
    e->delayLeft = static_cast<int16_t>(left > 0 ? left : 0);
    if (left <= 0) {
      if (event_TestTriggers(e)) {
        RunActions(*e);
      } else {
        // The condition no longer holds, so the firing is called off. Clearing both fields returns
        // even a non-repeatable event to idle, ready to fire later.
        e->fired = 0;
        e->repeatLeft = 0;
      }
    }
  }
  // This is also reached right after the delay branch, so both timers count down on the same
  // visit.
  if (e->repeatLeft != 0) {
    const int32_t left = e->repeatLeft - kSliceSteps;
    e->repeatLeft = static_cast<int16_t>(left > 0 ? left : 0);
    if (left <= 0) e->fired = 0;
  }
}

int event_TestTriggers(const MissionEvent* e) {
  // An event without triggers counts as true, so it fires on its first visit.
  if (e->triggerCount <= 0) return 1;
  const MissionTrigger* t = S().triggers + e->firstTrigger;
  // The negate flag is bit 0, so it can be XORed straight onto a result that is already 0 or 1.
  int result = (trigger_Test(&t[0]) != 0) ^ static_cast<int>(t[0].flags & kTriggerNegate);
  for (int32_t j = 1; j < e->triggerCount; ++j) {
    const int value = (trigger_Test(&t[j]) != 0) ^ static_cast<int>(t[j].flags & kTriggerNegate);
    // The join is stored on the trigger before the current one and works strictly left to right,
    // without precedence: A with the OR flag, then B, then C gives (A or B) and C. Without a flag
    // the join is AND.
    const uint32_t join = t[j - 1].flags;
    if (join & kTriggerOr) result |= value;
    else if (join & kTriggerXor) result ^= value;
    else result &= value;
  }
  return result;
}

int trigger_Test(const MissionTrigger* t) {
  // The check is repeated because this function can be called with a record that script_Read has
  // not filtered.
  if (!TriggerSound(*t, S().eventCount)) return 0;
  switch (t->kind) {
    case 1: return TestGroupTrigger(*t) ? 1 : 0;
    case 2: return S().events[t->p1].fired ? 1 : 0;
    // Bit numbers wrap at 32 here as in mission_SetBit, so 33 means bit 1 in both.
    case 3: return (game_MissionBits >> (t->p1 & 31)) & 1;
    case 4: return S().toggle ? 1 : 0;
    case 5: return !game_Setup.networkGame && !(game_Setup.gameFlags & 0x20);
    default: return 0;
  }
}

void action_Run(const MissionAction* action) {
  const MissionAction& a = *action;
  MissionScript& s = S();
  if (!ActionSound(a)) return;
  const bool groupKinds = a.kind == 2 || a.kind == 3 || a.kind == 4 || a.kind == 16 || a.kind == 17;
  // Objects without a group carry number 0, so letting it through would hit every one of them.
  if (groupKinds && a.p1 == 0) return;
  switch (a.kind) {
    case 1:
      // Groups 0 to 2 cannot be sent on a path by this action.
      if (a.p1 < 3) return;
      for (WorldTable t : {kOrganics, kItems})
        for (DCB& d : world_Used(t)) {
          if (!d.itemIndex || d.group != a.p1 || !d.ai) continue;
          d.ai->pathMode = 1;
          d.ai->pathIndex = a.p2;
          d.ai->pathNode = world_Services.pathNearestNode ? world_Services.pathNearestNode(&d, a.p2) : 0;
        }
      break;
    case 2:
      RunOnGroup(a.p1, [](DCB& d, const MissionAction&) {
        // The object is not removed here: its own handler sees hit points at or below zero and
        // plays out the death. The hit globals are cleared first so the handler does not find
        // values from an earlier hit.
        d.hitPoints = -50;
        HitPart = 0;
        HitDamage = 0;
        if (d.aiHandler) d.aiHandler(&d, kAiDamaged);
      }, a);
      break;
    case 3:
      RunOnGroup(a.p1, [](DCB& d, const MissionAction& act) { ai_SetProperty(&d, act.subkind, act.p2); }, a);
      // ai_SetProperty changes the members one by one; the group's own alert state, which trigger
      // subkind 3 reads, has to follow separately.
      if (a.subkind == 5) aware_GroupAlerted(a.p1);
      if (a.subkind == 6) aware_GroupCalm(a.p1);
      break;
    case 4:
      RunOnGroup(a.p1, [](DCB& d, const MissionAction&) { server_RemoveObject(&d); }, a);
      break;
    case 5: mission_SetBit(a.p1, a.p2 != 0); break;
    case 6: game_ShowTriggeredText(a.p1); break;
    case 7: dlg_PlayNumber(a.p1); break;
    case 8: server_GameOver(1); break;
    case 9: server_GameOver(2); break;
    case 10: server_GameOver(0); break;
    case 11:
      if (IsGroup(a.p1)) s.groups[a.p1].speed = script_GroupSpeed(a.p2);
      break;
    case 12: RunOnTeamInArea(2, a); break;
    case 13: RunOnTeamInArea(1, a); break;
    case 14: s.winBits |= 1u << (a.p1 & 31); break;
    case 15: s.loseBits |= 1u << (a.p1 & 31); break;
    case 16:
      RunOnGroup(a.p1, [](DCB& d, const MissionAction& act) { d.team = static_cast<int16_t>(act.p2); }, a);
      break;
    case 17:
      RunOnGroup(a.p1, [](DCB& d, const MissionAction& act) { d.group = static_cast<int16_t>(act.p2); }, a);
      // Membership changed, so the living are counted anew. The start counts stay as they were: a
      // group that began with 5 and hands 2 living members away shows 3 alive, which subkind 6
      // takes as 2 losses.
      group_CountAlive();
      break;
    case 18: PlaceAtMarker(a); break;
    default: break;
  }
}

int32_t script_GroupSpeed(int32_t kmh) {
  // 36 km/h goes 9216000, 153600, 39321600, 655360, which is 10.0 per second in 16.16. The mask
  // drops the sign, so a negative speed becomes a very large one and saturates.
  const int64_t v = static_cast<int64_t>(kmh & 0x1FFFFF) * 256000 / 60 * 256 / 60;
  return Saturate(v);
}

void ai_SetProperty(DCB* object, int32_t subkind, int32_t v) {
  AiState* ai = object->ai;
  if (!ai) return;
  switch (subkind) {
    case 1: {
      std::span<const int32_t> table =
          world_Services.loadoutTable ? world_Services.loadoutTable() : std::span<const int32_t>{};
      // A missing table or an index outside it gives weapon 0.
      ai->weapon = v >= 0 && static_cast<size_t>(v) < table.size() ? table[v] : 0;
      break;
    }
    // The raw masks in these cases are the kAi flag bits of soldier.h, for example 0x2 for
    // kAiHoldGround and 0x100 for kAiSilent, and must stay in step with them.
    case 2: SetFlag(ai, 0x2, v); break;
    case 3: SetFlag(ai, 0x10, v); break;
    case 4: SetFlag(ai, 0x20, v); break;
    case 5: ai->alert = 2; break;
    case 6: ai->alert = 0; break;
    // Degrees become units of 65536 to the turn: 90 gives 16384.
    case 7: ai->viewCone = Saturate(static_cast<int64_t>(v) * 65536 / 360); break;
    case 8:
      // The stored value is the inverse of the percentage, so 50 gives 131072 (2.0) and 200 gives
      // 32768 (0.5). Zero would divide by zero and leaves the old value.
      if (v != 0) ai->accuracy = Saturate(int64_t{65536} * 100 / v);
      break;
    case 9: ai->aggression = Saturate(static_cast<int64_t>(v) * 65536 / 100); break;
    case 10: ai->moveTime = Saturate(static_cast<int64_t>(v) * 62); break;
    case 11: ai->holdTime = Saturate(static_cast<int64_t>(v) * 62); break;
    case 12: ai->giveUpTime = Saturate(static_cast<int64_t>(v) * 62); break;
    case 13: {
      // Limiting the value to 24 bits keeps the multiplication by 256 within int32_t. The result
      // counts 256 to the turn, so 90 becomes 64.
      const int32_t angle = static_cast<int32_t>(static_cast<uint32_t>(v) << 8) >> 8;  // 24-bit signed
      ai->detourAngle = angle * 256 / 360;
      break;
    }
    case 14: SetFlag(ai, 0x100, v); break;
    case 15: SetFlag(ai, 0x1, v); break;
    case 16: SetFlag(ai, 0x200, v); break;
    case 17: SetFlag(ai, 0x400, v); break;
    case 18: SetFlag(ai, 0x800, v); break;
    case 19: SetFlag(ai, 0x1000, v); break;
    default: break;
  }
}

void aware_Sees(int32_t a, int32_t b) { SetBitAt(S().seen, a, b); }
void aware_Engages(int32_t a, int32_t b) { SetBitAt(S().engaged, a, b); }
void aware_Hits(int32_t a, int32_t b) { SetBitAt(S().hit, a, b); }
void aware_NodeReached(int32_t group, int32_t path, int32_t node) {
  // The node check also protects the shift, which is undefined for 32 or more.
  if (IsGroup(group) && path >= 0 && path < kScriptPaths && node >= 0 && node < kScriptNodes)
    S().nodeReached[group][path] |= 1u << node;
}
void aware_GroupAlerted(int32_t group) {
  if (IsGroup(group)) S().groups[group].alertState = 2;
}
void aware_GroupCalm(int32_t group) {
  if (IsGroup(group)) S().groups[group].alertState = 0;
}

void group_ResetCounts() {
  MissionGroup* groups = S().groups;
  // Everything present counts as a starting member, destroyed or not, and the living are set
  // equal. Later calls to group_CountAlive lower just the second number.
  for (int g = 0; g < kScriptGroups; ++g) groups[g].startCount = groups[g].aliveCount = 0;
  ForGroupTables([&](DCB& d) {
    if (IsGroup(d.group)) ++groups[d.group].startCount;
  });
  groups[0].startCount = 0;
  for (int g = 0; g < kScriptGroups; ++g) groups[g].aliveCount = groups[g].startCount;
}

void group_CountAlive() {
  MissionGroup* groups = S().groups;
  for (int g = 0; g < kScriptGroups; ++g) groups[g].aliveCount = 0;
  ForGroupTables([&](DCB& d) {
    if (IsGroup(d.group) && !(d.flags & kDcbDestroyed)) ++groups[d.group].aliveCount;
  });
  // Objects without a group were tallied under 0 as well; the slot is cleared so that no trigger
  // takes them for a group.
  groups[0].aliveCount = 0;
}

void objective_GetBits(uint32_t* win, uint32_t* lose) {
  if (win) *win = S().winBits;
  if (lose) *lose = S().loseBits;
}

void mission_SetBit(int32_t bit, int on) {
  const uint32_t mask = 1u << (bit & 31);
  if (on) game_MissionBits |= mask;
  else game_MissionBits &= ~mask;
}

}  // namespace ks2
