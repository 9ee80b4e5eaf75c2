// Battle arrays start zero-filled, whatever defaults the record types give
// their fields; the reset routines then set what they name.
#pragma once

#include <cstring>
#include <type_traits>

namespace hf4 {

template <typename T>
T ZeroedRecord() {
  static_assert(std::is_trivially_copyable_v<T>);
  T record;
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  return record;
}

}  // namespace hf4
