// KS2: the shooter program. Everything lives in ks2core.
#include "shooter/system/app.h"

int main(int argc, char** argv) {
  return ks2::WinMain(ks2::app_CommandLineOf(argc, argv), 1);
}
