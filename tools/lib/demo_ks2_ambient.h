// The shooter's demo ambient sound and radio dialogue: "loop.def" with its
// looping samples, and the campaign mission's dialogue "D01M01.dbf" with its
// voice bank "D01M01.pwf" and subtitle table "D01M01.bin".
#pragma once

#include <string>
#include <vector>

#include "tools/lib/dlg_writer.h"
#include "tools/lib/pff_writer.h"
#include "tools/lib/text_writers.h"

namespace demo {

// The lines of "loop.def" before scrambling.
std::vector<std::string> Ks2LoopDefLines();
// "loop.def" (scrambled with the program's definition key) and its samples.
std::vector<PffFile> Ks2AmbientFiles();

// The campaign mission's dialogues: dlg001 of three lines with pauses 10,
// 25 and 5, and dlg002 sharing dlg001's first voice.
DlgFile Ks2DemoDialogue();
// The subtitle table: one section whose keys RADIO_0, RADIO_1, ... come in
// order, so RADIO_n is entry n.
StringSection Ks2DemoSubtitles();
std::vector<PffFile> Ks2DialogueFiles();

}  // namespace demo
