// The interface input state machine: the one action under way that a press
// of a mouse button started and that lasts over many frames. The front-end
// screens use its gadget states (1: a push gadget held, 2: a toggle gadget
// held); the battle interface builds its other states around them. Window
// thread only.
#pragma once

#include <cstdint>

namespace hf4 {

struct Gadget;

inline constexpr int kInterfaceIdle = 0;
inline constexpr int kInterfacePushHeld = 1;
inline constexpr int kInterfaceToggleHeld = 2;
// A held gadget's repeat routine runs once the press is older than this.
inline constexpr uint32_t kGadgetRepeatDelayMs = 600;

int GetInterfaceState();
// The gadget whose press is under way (also while its callback runs), or null.
Gadget* GetPressedGadget();
// A gadget going away ends the press held on it, so no tick touches it again.
void ForgetPressedGadget(const Gadget* gadget);

}  // namespace hf4
