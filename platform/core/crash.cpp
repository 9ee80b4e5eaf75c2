/*
 * Turns a fatal signal into a CrashInfo, passes it to one installed handler and lets the signal
 * end the process. InstallCrashHandler publishes the handler, sets up the alternate stack and then
 * registers OnSignal; from there OnSignal fills the registers, classifies the fault and calls the
 * handler. The two atomics are what the installing code and the signal context share.
 * ReadMemorySafely stands apart from that path and lets the kernel test addresses that a direct
 * read might fault on.
 */
#include "platform/core/crash.h"

#include <signal.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace plat {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

std::atomic<CrashHandler> g_handler{nullptr};
// Set by the first signal that reaches the handler; a later one, from another thread or from
// inside the handler, then skips it. InstallCrashHandler clears it again.
std::atomic<bool> g_ran{false};
// Must stay allocated and unmoved once sigaltstack has its address, so it is sized a single time
// and never shrunk.
std::vector<char> g_altStack;

FaultKind KindOf(int sig, int code, uint64_t fault, uint64_t sp) {
  switch (sig) {
    // The window runs from 64 KiB below the stack pointer to 63 bytes above it. With sp at
    // 0x20000, faults from 0x10000 to 0x2003F count as stack overflow and 0xFFFF is an access
    // violation.
    case SIGSEGV:
      // A fault just below the stack pointer is the stack running out.
      if (fault + 65536 >= sp && fault < sp + 64) return FaultKind::StackOverflow;
      return FaultKind::AccessViolation;
    case SIGBUS:
      return code == BUS_ADRALN ? FaultKind::Misaligned : FaultKind::InPageError;
    case SIGILL:
      return code == ILL_PRVOPC || code == ILL_PRVREG ? FaultKind::PrivilegedInstruction
                                                      : FaultKind::IllegalInstruction;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return FaultKind::IntegerDivideByZero;
        case FPE_INTOVF: return FaultKind::IntegerOverflow;
        case FPE_FLTDIV: return FaultKind::FloatDivideByZero;
        case FPE_FLTOVF: return FaultKind::FloatOverflow;
        case FPE_FLTUND: return FaultKind::FloatUnderflow;
        case FPE_FLTRES: return FaultKind::FloatInexact;
        case FPE_FLTINV: return FaultKind::FloatInvalid;
        case FPE_FLTSUB: return FaultKind::ArrayBounds;
        default: return FaultKind::Other;
      }
    case SIGTRAP:
      return FaultKind::Breakpoint;
    default:
      return FaultKind::Other;
  }
}

// Registers beyond the array's capacity are dropped, so a longer table cannot write past it.
void Add(CrashInfo& info, const char* name, uint64_t value) {
  if (info.registerCount < kMaxCrashRegisters) info.registers[info.registerCount++] = {name, value};
}

void FillRegisters(CrashInfo& info, const ucontext_t* uc) {
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  static const struct {
    const char* name;
    int index;
  } kRegs[] = {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX},
               {"RSI", REG_RSI}, {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP},
               {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11},
               {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15},
               {"RIP", REG_RIP}, {"EFlags", REG_EFL}, {"CsGsFs", REG_CSGSFS},
               {"Err", REG_ERR}, {"TrapNo", REG_TRAPNO}, {"OldMask", REG_OLDMASK},
               {"CR2", REG_CR2}};
  for (const auto& r : kRegs) Add(info, r.name, static_cast<uint64_t>(g[r.index]));
  info.instructionAddress = static_cast<uint64_t>(g[REG_RIP]);
  info.stackPointer = static_cast<uint64_t>(g[REG_RSP]);
  // Page-fault error code: bit 1 set for a write.
  if (info.signal == SIGSEGV) {
    info.hasAccess = true;
    info.isWrite = (g[REG_ERR] & 2) != 0;
  }
#elif defined(__aarch64__)
  static const char* const kNames[31] = {
      "X0",  "X1",  "X2",  "X3",  "X4",  "X5",  "X6",  "X7",  "X8",  "X9",  "X10",
      "X11", "X12", "X13", "X14", "X15", "X16", "X17", "X18", "X19", "X20", "X21",
      "X22", "X23", "X24", "X25", "X26", "X27", "X28", "FP",  "LR"};
  // The limit of one below the capacity keeps a slot for SP: 31 general registers and SP fill
  // exactly 32 entries.
  for (int i = 0; i < 31 && info.registerCount < kMaxCrashRegisters - 1; ++i) {
    Add(info, kNames[i], uc->uc_mcontext.regs[i]);
  }
  Add(info, "SP", uc->uc_mcontext.sp);
  info.instructionAddress = uc->uc_mcontext.pc;
  info.stackPointer = uc->uc_mcontext.sp;
#else
  (void)uc;
#endif
}

void OnSignal(int sig, siginfo_t* si, void* context) {
  // Whatever happens next, this signal ends the process the default way.
  struct sigaction dfl {};
  // Restored before the handler runs, so the default action is in place however the handler fares.
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);

  CrashHandler handler = g_handler.load();
  // The exchange is one atomic step, so of two threads that crash together just one sees false and
  // goes on.
  if (handler && !g_ran.exchange(true)) {
    CrashInfo info;
    info.signal = sig;
    info.signalCode = si ? si->si_code : 0;
    info.faultAddress = si ? reinterpret_cast<uint64_t>(si->si_addr) : 0;
    // Has to come before KindOf, which compares the fault address with the stack pointer filled in
    // here.
    if (context) FillRegisters(info, static_cast<const ucontext_t*>(context));
    info.kind = KindOf(sig, info.signalCode, info.faultAddress, info.stackPointer);
    handler(info);
  }
  // A fault re-runs its instruction on return and ends the process then. A
  // trap (a breakpoint) has already moved past its instruction and a signal
  // that was sent rather than caused would not come again: both are raised
  // again, to end the process as the handler returns.
  if (!si || si->si_code <= 0 || sig == SIGTRAP) raise(sig);
}

}  // namespace

bool InstallCrashHandler(CrashHandler handler) {
  // Stored before the signals are registered, so a fault that arrives during installation already
  // finds the handler.
  g_handler.store(handler);
  g_ran.store(false);
  if (g_altStack.empty()) {
    g_altStack.resize(256 * 1024);
    stack_t ss{};
    // The kernel keeps an alternate stack per thread, so this one serves the thread that makes the
    // call.
    ss.ss_sp = g_altStack.data();
    ss.ss_size = g_altStack.size();
    if (sigaltstack(&ss, nullptr) != 0) return false;
  }
  struct sigaction sa {};
  sa.sa_sigaction = OnSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) {
    if (sigaction(sig, &sa, nullptr) != 0) return false;
  }
  return true;
}

void RemoveCrashHandler() {
  g_handler.store(nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : kSignals) sigaction(sig, &dfl, nullptr);
}

bool ReadMemorySafely(uint64_t address, void* out, size_t count) {
  if (count == 0) return true;
  // The kernel copies for us and answers EFAULT instead of faulting.
  iovec local{out, count};
  iovec remote{reinterpret_cast<void*>(address), count};
  const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  // A short count, or an error other than EFAULT such as a refused call, falls through to the
  // pipe.
  if (n == static_cast<ssize_t>(count)) return true;
  if (n < 0 && errno == EFAULT) return false;
  // Where that call is not allowed, a pipe does the same: writing from an
  // unreadable address fails with EFAULT.
  int fds[2];
  if (pipe(fds) != 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < count) {
    // Every chunk is read back before the next is written, so the pipe holds at most 4096 bytes
    // and the write does not block on a full pipe. For 10000 bytes the chunks are 4096, 4096 and
    // 1808.
    const size_t chunk = count - done < 4096 ? count - done : 4096;
    const ssize_t w = write(fds[1], reinterpret_cast<const void*>(address + done), chunk);
    // The read runs only after a complete write; after a failed one it would wait on an empty
    // pipe.
    ok = w == static_cast<ssize_t>(chunk) &&
         read(fds[0], static_cast<char*>(out) + done, chunk) == static_cast<ssize_t>(chunk);
    done += chunk;
  }
  close(fds[0]);
  close(fds[1]);
  return ok;
}

}  // namespace plat
