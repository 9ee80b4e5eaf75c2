// KS2: the shooter program. Everything lives in ks2core.
#include "platform/video/backend.h"
#include "shooter/system/app.h"

int main(int argc, char** argv) {
  // Without a display the program could never be seen or ended by its user.
  if (!plat::RequireDisplay("KS2")) return 1;
  return ks2::WinMain(ks2::app_CommandLineOf(argc, argv), 1);
}
