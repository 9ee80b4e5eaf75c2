// The shooter's archives in the demo data set: "ks2.pff" (everything read
// after the archives open: the string tables and, as they arrive, the other
// data files) and "terrains.pff".
#pragma once

#include <string>
#include <vector>

#include "tools/lib/pff_writer.h"

namespace demo {

// The three string tables of start-up, built from our own texts:
// "ks2error.bin", "ks2game.bin" and "ks2wpn.bin".
std::vector<PffFile> Ks2StringTables();

// Writes programFolder/ks2.pff and programFolder/terrains.pff. False with a
// message on failure.
bool WriteKs2Archives(const std::string& programFolder, const std::vector<PffFile>& mainFiles,
                      const std::vector<PffFile>& terrainFiles);

}  // namespace demo
