// KS2: the shooter program. Everything lives in ks2core.
#include "shooter/system/first_run.h"

int main() { return ks2::RunFirstWindow(); }
