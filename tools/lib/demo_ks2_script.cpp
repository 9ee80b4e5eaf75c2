#include "tools/lib/demo_ks2_script.h"

#include <string>

#include "tools/lib/text_writers.h"

namespace demo {

namespace {
constexpr int32_t kBridgeKey = 1;  // the key of the mission's two area markers
}  // namespace

void AddKs2DemoScript(BmsMission* m) {
  m->stringTable = kKs2DemoMissionStrings;
  // Event 0 (start): the radio dialogue 1 and mission bit 3.
  // Event 1: bit 3 shows triggered text 1, meets win condition 0 and sets bit 4.
  // Event 2 (repeatable, waits 2000 steps to re-arm, acts 1000 steps after
  //   firing): (the bridge patrol in the bridge area OR the mast guard alive)
  //   XOR bit 31; sends the mast guard along path 1 and shows text 2.
  // Event 3: event 2 has fired AND bit 4: the mission is won.
  // Event 4 (end): bit 7.
  m->events = {ScriptEvent(0x2, 0, 0, 0, 2), ScriptEvent(0, 0, 1, 2, 3), ScriptEvent(0x1, 1, 3, 5, 2),
               ScriptEvent(0, 4, 2, 7, 1), ScriptEvent(0x4, 0, 0, 8, 1)};
  m->events[2].repeatDelay = 2000;
  m->events[2].actionDelay = 1000;
  m->triggers = {
      {0, 3, 0, 3, 0, 0},               // bit 3
      {0x2, 1, 10, 2, kBridgeKey, 0},   // group 2 in the bridge area, OR
      {0x4, 1, 5, 3, 0, 0},             // group 3 has a member alive, XOR
      {0, 3, 0, 31, 0, 0},              // bit 31
      {0, 2, 0, 2, 0, 0},               // event 2 has fired, AND
      {0, 3, 0, 4, 0, 0},               // bit 4
  };
  m->actions = {
      {7, 0, {1}},    {5, 0, {3, 1}},  // dialogue 1, bit 3
      {6, 0, {1}},    {14, 0, {1}},    {5, 0, {4, 1}},  // text 1, win condition 0, bit 4
      {1, 0, {3, 1}}, {6, 0, {2}},     // group 3 on path 1, text 2
      {8, 0, {}},                      // won
      {5, 0, {7, 1}},                  // bit 7
  };
}

PffFile Ks2MissionStrings() {
  const StringSection texts{"Triggered Text",
                            {{"ID001", "The radio net is up. Move on the bridge."},
                             {"ID002", "The mast guard is moving down to the road."}}};
  return {std::string(kKs2DemoMissionStrings) + ".bin", BuildStringTable({&texts, 1}), false};
}

}  // namespace demo
