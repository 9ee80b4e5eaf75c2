// The unit inspector's text lines, built piece by piece: each piece goes to
// a sink with its advance flag (only the piece that ends a line advances).
// The inspector panels print them with PrintInfoPanelLine; the tests read
// them back as lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

using InspectorSink = std::function<void(const std::string& piece, bool advance)>;

void SoldierInspectorPieces(const Soldier& soldier, const InspectorSink& out);
void VehicleInspectorPieces(const Vehicle& vehicle, const InspectorSink& out);
void TeamInspectorPieces(const Team& team, const InspectorSink& out);
std::string PointText(int tile, int subCell);

// The pieces joined into lines (a line ends at each advancing piece).
std::vector<std::string> InspectorLines(const std::function<void(const InspectorSink&)>& write);

}  // namespace hf4
