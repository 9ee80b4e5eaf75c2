// HF4: the wargame program. Everything lives in hf4core.
#include "wargame/shell/first_run.h"

int main() { return hf4::RunFirstWindow(); }
