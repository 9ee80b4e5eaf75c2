// libFuzzer's start-up hook, linked into every fuzz program.
#include "fuzz/driver/no_desktop.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzdriver::LeaveTheDesktopAlone();
  return 0;
}
