// Catching a program fault (an invalid memory access, an illegal
// instruction, an arithmetic fault) at the top: the handler gets what the
// system's signal context tells about the fault, may write its reports, and
// then the process still ends by the same signal, as it would have without
// the handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

enum class FaultKind : uint8_t {
  AccessViolation,        // read or write of an address that is not mapped or allowed
  Misaligned,             // a misaligned access the processor refused
  InPageError,            // a mapped page that could not be brought in
  IllegalInstruction,
  PrivilegedInstruction,
  IntegerDivideByZero,
  IntegerOverflow,
  FloatDivideByZero,
  FloatOverflow,
  FloatUnderflow,
  FloatInexact,
  FloatInvalid,
  ArrayBounds,            // a subscript-range trap
  Breakpoint,
  StackOverflow,
  Other,
};

struct CrashRegister {
  const char* name = "";
  uint64_t value = 0;
};

inline constexpr int kMaxCrashRegisters = 32;

struct CrashInfo {
  FaultKind kind = FaultKind::Other;
  int signal = 0;               // the signal number
  int signalCode = 0;           // its detail code
  bool hasAccess = false;       // for access faults: the direction is known
  bool isWrite = false;
  uint64_t faultAddress = 0;    // the data address of an access fault
  uint64_t instructionAddress = 0;
  uint64_t stackPointer = 0;
  // Every register the signal context holds, in the machine's own order.
  CrashRegister registers[kMaxCrashRegisters];
  int registerCount = 0;
};

using CrashHandler = void (*)(const CrashInfo& info);

// Installs `handler` for the fault signals, running on a stack of its own so
// that a stack overflow can still be reported. The handler runs at most
// once; after it returns the signal takes its default course (the process
// ends by it). False when the handlers cannot be installed.
bool InstallCrashHandler(CrashHandler handler);
void RemoveCrashHandler();

// Copies `count` bytes from `address` of this process without faulting;
// false (with nothing guaranteed in `out`) when any of them is unreadable.
bool ReadMemorySafely(uint64_t address, void* out, size_t count);

}  // namespace plat
