// The demo boot camp's lesson scripts ("boot0.txt", "boot1.txt") in the
// boot camp data folder, played over the boot camp battles boot0.op and
// boot1.op on the 12 x 12 hamlet map.
#pragma once

#include <string>

namespace demo {

// The text of lesson script n (0 or 1).
std::string DemoLessonScript(int n);
bool WriteHf4LessonScripts(const std::string& programFolder);

}  // namespace demo
