// The shooter's demo front end: the menu resource file "ks2.mnu" with the
// menu "Main", the menu string tables, the menu pictures (background, button
// looks, crosshair cursor, team icons) and the menu sounds, all our own.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/pff_writer.h"

namespace demo {

// "ks2.mnu" as text, every line ended by CR LF.
std::string Ks2MenuResourceText();

// Every file of the demo front end as entries of "ks2.pff" (pictures and
// sounds stored as they are).
std::vector<PffFile> Ks2MenuFiles();

}  // namespace demo
