// KS2: the shooter program. Everything lives in ks2core.
int main() { return 0; }  // stand-in until the shooter's start-up lands
