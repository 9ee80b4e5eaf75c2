// The shooter's HUD data: "hud.def" with one section of positions for each
// display width, and generated placeholder art for the bars and sprites of
// every width ("DHT%iG.pcx", "DHB%iG.pcx", "weap%i.pcx" with 22 frames,
// "pos%i.pcx" with 3, "itm%i.pcx" with 7 and "rad%i.pcx").
#pragma once

#include <string>
#include <vector>

#include "tools/lib/pff_writer.h"

namespace demo {

inline constexpr int kKs2HudWidths[] = {320, 400, 512, 640, 800, 1024, 1280};

// The "begin WIDTH" .. "end" section of "hud.def" for one width: the 640
// layout scaled with the width.
std::string Ks2HudSection(int width);
// The whole file (CR LF lines), every width above.
std::string Ks2HudDef();
// "hud.def" and the pictures of every width, as entries of "ks2.pff".
std::vector<PffFile> Ks2HudFiles();

}  // namespace demo
