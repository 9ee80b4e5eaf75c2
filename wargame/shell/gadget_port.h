// Shared by the gadget sources: making a port current for a scope.
#pragma once

#include "wargame/Tools/qdPenBrush.h"

namespace hf4 {

// Makes a port current for the life of the object and restores the previous one.
class ScopedCurrentPort {
 public:
  explicit ScopedCurrentPort(DrawPort* port) {
    qd_GetGWorld(&previous_);
    qd_SetGWorld(port);
  }
  ~ScopedCurrentPort() { qd_SetGWorld(previous_); }
  ScopedCurrentPort(const ScopedCurrentPort&) = delete;
  ScopedCurrentPort& operator=(const ScopedCurrentPort&) = delete;

 private:
  DrawPort* previous_ = nullptr;
};

}  // namespace hf4
