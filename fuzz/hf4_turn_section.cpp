// The turn manager's section of a saved operation on any bytes, read over a
// three-area operation (maps 0, 1 and 6) with three groups a side. What
// loads is written again, sent as a turn block and applied as the peer's.
// Refusals are fine; reads outside a buffer and hangs are not.
#include <array>
#include <cstdint>
#include <memory>

#include "fuzz/hf4_fuzz_input.h"
#include "tools/lib/hf4_campaign_db_writer.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/area_graph.h"
#include "wargame/campaign/turn_manager.h"

namespace {

std::unique_ptr<hf4::OperationArea> ThreeAreas() {
  auto head = std::make_unique<hf4::OperationArea>(0);
  auto* valley = new hf4::OperationArea(1);
  auto* orchard = new hf4::OperationArea(6);
  head->next = valley;
  valley->previous = head.get();
  valley->next = orchard;
  orchard->previous = valley;
  head->neighbours[0] = valley;
  valley->neighbours[0] = head.get();
  valley->neighbours[1] = orchard;
  orchard->neighbours[0] = valley;
  head->neighbourCount = 1;
  valley->neighbourCount = 2;
  orchard->neighbourCount = 1;
  head->entrySide = 0;
  valley->entrySide = 1;
  return head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (hf4::BattleGroupDefs.empty())
    hf4::ParseBattleGroupDefs(demo::BattleGroupsAdb(demo::DemoBattleGroupDefs()), hf4::BattleGroupDefs);
  hf4::Operation* op = hf4::CreateOperation();
  op->definition.startTurn = 3;
  op->definition.turnCount = 4;
  for (int g = 0; g < 6; ++g) op->battleGroups.Add(g < 3 ? 21 + g : g - 3, -1, 0, 0);
  hf4::OperationTurnManager manager;
  manager.Reset(op);
  manager.SetAreasForTest(ThreeAreas());
  const std::string path = hf4fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  bool read = false;
  {
    hf4::GameFile file;
    if (file.Open(path, "rb")) read = manager.Read(file);
  }
  if (read) {
    {
      hf4::GameFile out;
      if (out.Open(path, "wb")) manager.Write(out);
    }
    auto block = manager.BuildTurnBlock();
    for (size_t k = 0; k < block.size() && k < size; ++k) block[k] ^= data[k];
    manager.ApplyPeerTurnBlock(block);
    manager.RefreshAreas();
    std::array<int, hf4::kAreaNeighbours> out;
    for (int g = 0; g < 6; ++g) manager.Destinations(g, out);
    for (const hf4::OperationArea* a = manager.Areas(); a; a = a->next) {
      a->ArrowKind(0);
      a->ArrowSlot(1);
    }
  }
  hf4fuzz::RemoveInput(path);
  hf4::FreeCurrentOperation();
  return 0;
}
