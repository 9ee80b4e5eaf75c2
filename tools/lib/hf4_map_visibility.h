// The demo maps' visibility files, computed by the program's own code on a
// battle of the visibility test forces (hf4grid los and demodata).
#pragma once

#include <functional>
#include <string>

namespace demo {

// Computes HOME/Maps/MAP.los with one visibility test force per side; false
// with the reason in `err` when the file was not written.
bool WriteMapVisibility(const std::string& home, const std::string& map,
                        const std::function<void(const char* line)>& progress, std::string& err);
// The visibility files of every demo operation map, in ROOT/Program/Maps.
bool WriteHf4VisibilityFiles(const std::string& root);

}  // namespace demo
