// HF4: the wargame program. Everything lives in hf4core.
#include "wargame/shell/main_loop.h"

int main() { return hf4::WinMain(); }
