// The battle harness's scenario text on any bytes: refusals are fine, reads
// outside the input, endless loops and a taken scenario with values out of
// range are not.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wargame/harness/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hf4::harness::Scenario scenario;
  int line = 0;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!hf4::harness::ParseScenario(text, scenario, line, error)) return 0;
  if (scenario.map.empty() || scenario.force[0].empty() || scenario.force[1].empty()) std::abort();
  for (int s = 0; s < 2; ++s)
    if (scenario.supply[s] < 0 || scenario.supply[s] > 128 || scenario.readiness[s] > 2) std::abort();
  for (size_t i = 1; i < scenario.events.size(); ++i)
    if (scenario.events[i - 1].time > scenario.events[i].time) std::abort();
  for (const hf4::harness::ControlRect& r : scenario.control)
    if (r.column0 < 0 || r.column0 > r.column1 || r.column1 >= hf4::harness::kControlBlocks || r.row0 < 0 ||
        r.row0 > r.row1 || r.row1 >= hf4::harness::kControlBlocks || r.holder < 0 || r.holder > 2)
      std::abort();
  for (const hf4::harness::ScenarioEvent& e : scenario.events)
    if (e.verb == "place" && (e.args.size() != 5 || e.args[0] < 0 || e.args[0] > 1 || e.args[3] < 0 || e.args[3] > 15))
      std::abort();
  return 0;
}
