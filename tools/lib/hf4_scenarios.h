// The battle harness's demo scenarios and the force blocks they name,
// written to <root>/Scenarios (outside the installation).
#pragma once

#include <string>
#include <vector>

namespace demo {

// The names of the demo scenarios ("<name>.txt" in the scenarios folder).
std::vector<std::string> DemoScenarioNames();
bool WriteHf4Scenarios(const std::string& folder);

}  // namespace demo
