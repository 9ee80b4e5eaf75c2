// HF4: the wargame program. Everything lives in hf4core.
int main() { return 0; }  // stand-in until the wargame's start-up lands
