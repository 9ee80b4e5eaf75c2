// HF4: the wargame program. Everything lives in hf4core.
#include "platform/video/backend.h"
#include "wargame/shell/main_loop.h"

int main() {
  // Without a display the program could never be seen or ended by its user,
  // so it ends before it claims anything (the one-per-user lock included).
  if (!plat::RequireDisplay("HF4")) return 1;
  return hf4::WinMain();
}
