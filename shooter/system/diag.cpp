/*
 * Shows message boxes, keeps a size-limited error log, gathers facts about the machine and writes
 * crash dumps. Every box raised here goes through sys_ShowBox, so one observer sees them all. The
 * log takes lines only after log_Enable has turned it on, and stops for good at its limit until
 * log_Enable is called again. A crash travels from the platform handler set by sys_ArmCrashFilter
 * through OnCrash to sys_CrashFilter, which runs once per arming, writes a text and a binary dump
 * from the same crash record, then resets the display, cursor and timer.
 */
#include "shooter/system/diag.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/core/bytes.h"
#include "platform/core/crash.h"
#include "platform/core/paths.h"
#include "platform/core/sysinfo.h"
#include "platform/ui/message_box.h"
#include "shooter/system/app.h"
#include "shooter/system/display.h"
#include "shooter/system/input.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/timer.h"
#include "shooter/system/window.h"

namespace ks2 {

// --- Boxes ----------------------------------------------------------------

namespace {
// Null means nobody is watching. It is called in addition to the box, not in place of it.
void (*g_boxObserver)(const char*, const char*) = nullptr;
}  // namespace

// Passing null removes the observer; a new one replaces the last.
void sys_SetBoxObserver(void (*observer)(const char* caption, const char* text)) { g_boxObserver = observer; }

void sys_ShowBox(const char* caption, const char* text, BoxIcon icon, bool owned) {
  // The observer runs before the platform box is asked for, and like the box it gets empty strings
  // in place of null.
  if (g_boxObserver) g_boxObserver(caption ? caption : "", text ? text : "");
  plat::MessageBoxRequest request;
  request.caption = caption ? caption : "";
  request.text = text ? text : "";
  request.icon = icon == BoxIcon::Error  ? plat::MessageIcon::Error
                 : icon == BoxIcon::Info ? plat::MessageIcon::Info
                                         : plat::MessageIcon::None;
  // With a null owner the box belongs to no window, so callers that may run without a main window
  // pass false.
  request.owner = owned ? sys_MainWindow() : nullptr;
  plat::ShowMessageBox(request);
}

void sys_FatalError(const char* text) {
  sys_ShowBox("Fatal Error", text, BoxIcon::Error, false);
  // Comes after the box, so the text is put up before the quit message is posted. Control then
  // returns to the caller, which must cope with going on for a while.
  sys_PostQuitMessage(1);
}

// Differs from sys_FatalError in that the box is owned by the main window and app_Shutdown is
// called directly instead of a quit message being posted.
void app_ProgramError(const char* text) {
  sys_ShowBox("Program Error", text, BoxIcon::None, true);
  app_Shutdown();
}

void app_ShowProgramError(const char* text) { app_ProgramError(text); }

// --- Early errors -----------------------------------------------------------

void app_ReadEarlyErrorLine(const char* fileName, int n, char* buffer) {
  // Covers a negative n too: the loop below then reads nothing and the caller still gets a
  // terminated, empty string. The buffer must hold kEarlyErrorLineSize characters.
  buffer[0] = '\0';
  std::FILE* f = std::fopen(plat::NativePath(fileName).c_str(), "r");
  if (!f) {
    std::snprintf(buffer, kEarlyErrorLineSize, "%s", "Error: Unable to open EARLYERR.TXT");
    return;
  }
  // Lines count from 0 and each pass overwrites the buffer: n = 2 reads three lines and leaves the
  // third. The line feed stays at its end.
  for (int i = 0; i <= n; ++i) {
    if (!std::fgets(buffer, kEarlyErrorLineSize, f)) {
      buffer[0] = '\0';  // the file has no such line
      break;
    }
    // A line longer than the buffer is cut; the rest of it is skipped so that
    // the next line is counted right.
    size_t len = std::strlen(buffer);
    // Read as text: a CR LF line end is a line feed.
    if (len >= 2 && buffer[len - 2] == '\r' && buffer[len - 1] == '\n') {
      // "ab\r\n" has length 4: index 2 becomes the line feed, index 3 the terminator, and the
      // length drops to 3. The length must follow, because the next test looks at the last
      // character.
      buffer[len - 2] = '\n';
      buffer[--len] = '\0';
    }
    // No line feed means either a cut line or a last line without a line end; for the latter the
    // skip loop meets the end of the file at once.
    if (len > 0 && buffer[len - 1] != '\n') {
      // An int, so that EOF stays distinct from every byte value.
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
    }
  }
  std::fclose(f);
}

void app_ShowEarlyError(int n) {
  char line[kEarlyErrorLineSize];
  app_ReadEarlyErrorLine("earlyerr.txt", n, line);
  // Captioned with the program's name: the box may come before any window
  // that would tell whose it is.
  sys_ShowBox("Kestrane 2", line, BoxIcon::None, sys_MainWindow() != nullptr);
}

// --- Error log --------------------------------------------------------------

namespace {

// Off until log_Enable is given a non-zero flag; until then log_Error returns 0 without touching
// the disk.
bool g_logOn = false;
bool g_logFull = false;  // the last line said the log is full

// The C library counts years from 1900 and months from 0, so both are shifted here. The values are
// copied out at once because localtime returns storage that its next call may overwrite.
LocalTime SystemLocalTime() {
  const std::time_t t = std::time(nullptr);
  const std::tm* tm = std::localtime(&t);
  if (!tm) return {};
  return {tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec};
}

// Never null: log_SetClock puts the system clock back when it is given null, so log_Error calls
// through it without a test.
LocalTime (*g_logClock)() = SystemLocalTime;

}  // namespace

void log_SetClock(LocalTime (*now)()) { g_logClock = now ? now : SystemLocalTime; }

// The old log is removed whichever flag is given, so turning logging off also deletes the file.
// Clearing the full mark lets an emptied log take lines again.
void log_Enable(int flag) {
  std::remove(plat::NativePath("errorlog.txt").c_str());
  g_logOn = flag != 0;
  g_logFull = false;
}

// Appends the text and then a time stamp, which brings the line feed. The file is opened and
// closed for each entry, so finished entries don't wait in a buffer. Returns 1 when the entry was
// written, and 0 when logging is off or full, the file can't be opened, or the entry doesn't fit.
int log_Error(const char* text) {
  if (!g_logOn || g_logFull) return 0;
  std::FILE* f = std::fopen(plat::NativePath("errorlog.txt").c_str(), "a");
  if (!f) return 0;
  const LocalTime t = g_logClock();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, " - %i/%i/%i, %i:%02i:%02i\n", t.month, t.day, t.year, t.hour, t.minute,
                t.second);
  if (!text) text = "";
  // Whatever a peer makes the program report, the log stays within its
  // limit: the line that would pass it is replaced by one saying so, and
  // the log takes nothing more until the next "/L".
  std::fseek(f, 0, SEEK_END);
  // The seek comes first because the starting position of a stream opened for appending is up to
  // the C library.
  const long size = std::ftell(f);
  // A failed ftell gives no room at all. The size is capped at the limit before the subtraction,
  // as an unsigned result would otherwise wrap to a huge number: a file 200 bytes past the limit
  // gives room 0.
  const size_t room = size < 0 ? 0 : kErrorLogLimit - std::min<size_t>(size_t(size), kErrorLogLimit);
  // An entry must leave kErrorLogLastLine bytes free behind it. That reserve is what lets the
  // closing notice fit later without passing the limit.
  if (std::strlen(text) + std::strlen(stamp) + kErrorLogLastLine > room) {
    g_logFull = true;
    char last[kErrorLogLastLine];
    std::snprintf(last, sizeof last, "errorlog.txt is full (%zu bytes): later lines are left out%s",
                  kErrorLogLimit, stamp);
    // Tested again because the file may already be so near the limit that even the notice would
    // pass it; the log is then closed without one.
    if (std::strlen(last) <= room) std::fputs(last, f);
    std::fclose(f);
    return 0;
  }
  // The text is written as it is: it may hold '%' and is never a format.
  std::fputs(text, f);
  std::fputs(stamp, f);
  // Buffered text may reach the disk only at the close, so its result decides whether the entry
  // counts as written.
  return std::fclose(f) == 0 ? 1 : 0;
}

// --- Machine information ------------------------------------------------------

void sysinfo_DecodeCacheDescriptors(uint32_t reg, int32_t* l1Data, int32_t* l1Code, int32_t* l2) {
  // The top bit marks a register that holds no descriptors, so its bytes must not be decoded.
  if (reg & 0x80000000u) return;
  for (int i = 0; i < 4; ++i) {
    // Takes the bytes from the lowest up. 0x00430C08 gives 08 (code 16), 0C (data 16), 43 (L2 512)
    // and 00, which matches nothing. Unmatched bytes leave the outputs alone, so results from
    // several registers add up in the same three variables.
    switch ((reg >> (8 * i)) & 0xFF) {
      case 0x06: *l1Code = 8; break;
      case 0x08: *l1Code = 16; break;
      case 0x0A: *l1Data = 8; break;
      case 0x0C: *l1Data = 16; break;
      case 0x40: *l2 = 0; break;
      case 0x41: *l2 = 128; break;
      case 0x42: *l2 = 256; break;
      case 0x43: *l2 = 512; break;
      case 0x44: *l2 = 1024; break;
      case 0x45: *l2 = 2048; break;
      default: break;
    }
  }
}

namespace {

// Splits the processor signature into its low fields: 0x683 gives type 0, family 6, model 8,
// stepping 3. Bits 14 and up are not read.
void FromSignature(MachineInfo* info, uint32_t eax) {
  info->type = static_cast<int32_t>((eax >> 12) & 3);
  info->family = static_cast<int32_t>((eax >> 8) & 15);
  info->model = static_cast<int32_t>((eax >> 4) & 15);
  info->stepping = static_cast<int32_t>(eax & 15);
}

}  // namespace

void sysinfo_Query(MachineInfo* info) {
  *info = MachineInfo{};
  uint32_t r[4];
  // Without CPUID the processor fields keep their initial values, while the memory and system
  // facts further down are still filled in.
  if (plat::Cpuid(0, 0, r)) {
    const uint32_t highest = r[0];
    // r holds EAX, EBX, ECX, EDX in that order, but the vendor text runs EBX, EDX, ECX: "Genu",
    // "ineI", "ntel". Hence index 3 before index 2.
    std::memcpy(info->vendor, &r[1], 4);
    std::memcpy(info->vendor + 4, &r[3], 4);
    std::memcpy(info->vendor + 8, &r[2], 4);
    info->vendor[12] = '\0';
    const bool intel = std::strcmp(info->vendor, "GenuineIntel") == 0;
    const bool amd = std::strcmp(info->vendor, "AuthenticAMD") == 0;
    if (intel || amd) {
      plat::Cpuid(1, 0, r);
      FromSignature(info, r[0]);
      // Feature bits from EDX of leaf 1, each reduced to 0 or 1.
      info->mmx = (r[3] >> 23) & 1;
      info->sse = (r[3] >> 25) & 1;
    }
    // Leaf 2 may be asked for only when leaf 0 reported it as available. For other vendors
    // cacheKnown stays unset and the text says "unknown".
    if (intel && highest >= 2) {
      info->cacheKnown = 1;
      plat::Cpuid(2, 0, r);
      // The low byte of EAX says how often leaf 2 must be run to get all descriptors. The first
      // result is already in r, so only later rounds ask again.
      const int rounds = static_cast<int>(r[0] & 0xFF);
      for (int i = 0; i < rounds; ++i) {
        if (i > 0) plat::Cpuid(2, 0, r);
        // That low byte is the round count and not a descriptor; left in place it could be taken
        // for a cache size.
        r[0] &= ~0xFFu;
        for (uint32_t reg : r) sysinfo_DecodeCacheDescriptors(reg, &info->l1DataKB, &info->l1CodeKB, &info->l2KB);
      }
    } else if (amd) {
      plat::Cpuid(0x80000001, 0, r);
      info->threeDNow = (r[3] >> 31) & 1;
      info->cacheKnown = 1;
      plat::Cpuid(0x80000005, 0, r);
      // Here the sizes come as plain numbers in kilobytes: the top byte of ECX for data and of EDX
      // for code.
      info->l1DataKB = static_cast<int32_t>(r[2] >> 24);
      info->l1CodeKB = static_cast<int32_t>(r[3] >> 24);
      plat::Cpuid(0x80000000, 0, r);
      // Leaf 0x80000000 returns the highest extended leaf. Below 0x80000006 there is no L2 size to
      // read and l2KB keeps its initial value.
      if (r[0] >= 0x80000006) {
        plat::Cpuid(0x80000006, 0, r);
        info->l2KB = static_cast<int32_t>(r[2] >> 16);
      }
    }
  }
  info->processorCount = plat::ProcessorCount();
  const plat::MemoryFacts m = plat::Memory();
  info->totalPhysical = m.totalPhysical;
  info->availablePhysical = m.availablePhysical;
  info->totalPageFile = m.totalSwap;
  info->availablePageFile = m.availableSwap;
  const plat::OsFacts os = plat::Os();
  info->platformId = kPlatformLinux;
  info->majorVersion = os.major;
  info->minorVersion = os.minor;
  info->buildNumber = os.build;
  // The system's release string takes the service pack's place and is cut to the field's size.
  std::snprintf(info->servicePack, sizeof info->servicePack, "%s", os.release.c_str());
}

// Formats only what the record holds and queries nothing itself. An unrecognised platformId leaves
// the first line blank instead of dropping it, and a known cache makes entry 4 two lines long.
std::string app_SystemInfoText(const MachineInfo& info) {
  char lines[10][256];
  if (info.platformId == 1) {
    std::snprintf(lines[0], 256, "OS: Windows %i.%i, %s", info.majorVersion, info.minorVersion, info.servicePack);
  } else if (info.platformId == 2) {
    std::snprintf(lines[0], 256, "OS: NT %i.%i, %s", info.majorVersion, info.minorVersion, info.servicePack);
  } else if (info.platformId == kPlatformLinux) {
    std::snprintf(lines[0], 256, "OS: Linux %i.%i, %s", info.majorVersion, info.minorVersion, info.servicePack);
  } else {
    lines[0][0] = '\0';
  }
  std::snprintf(lines[1], 256, "Num CPU's: %i", info.processorCount);
  std::snprintf(lines[2], 256, "CPU Vendor: %s", info.vendor);
  std::snprintf(lines[3], 256, "CPU type/family/model/stepping: %i/%i/%i/%i", info.type, info.family,
                info.model, info.stepping);
  if (info.cacheKnown) {
    std::snprintf(lines[4], 256, "L1 chip cache: %iK/%iK (code/data)\nL2 chip cache: %iK", info.l1CodeKB,
                  info.l1DataKB, info.l2KB);
  } else {
    std::snprintf(lines[4], 256, "chip cache: unknown");
  }
  std::snprintf(lines[5], 256, "MMX/3DNow/SIMD: %i/%i/%i", info.mmx, info.threeDNow, info.sse);
  // Shifting by 10 turns bytes into kilobytes, rounding down: 1048576 prints as 1024K.
  std::snprintf(lines[6], 256, "Physical Mem: %lluK", static_cast<unsigned long long>(info.totalPhysical >> 10));
  std::snprintf(lines[7], 256, "  Available: %lluK", static_cast<unsigned long long>(info.availablePhysical >> 10));
  std::snprintf(lines[8], 256, "Page File Mem: %lluK", static_cast<unsigned long long>(info.totalPageFile >> 10));
  std::snprintf(lines[9], 256, "  Available: %lluK", static_cast<unsigned long long>(info.availablePageFile >> 10));
  std::string text;
  for (int i = 0; i < 10; ++i) {
    // The line feed goes before every entry but the first, so the text does not end in one.
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

void app_ShowSystemInfo() {
  MachineInfo info;
  sysinfo_Query(&info);
  sys_ShowBox("System Information", app_SystemInfoText(info).c_str(), BoxIcon::None, false);
}

void app_ShowHelp() {
  static const char* const kLines[] = {
      "/d             - Read resources form directory instead of pff.",
      "/r             - Record demo (single player only)",
      "/p filename    - Playback demo.",
      "/l             - Turn on error log.",
      "/s             - Turn on save scores mode.",
      "/sys           - Get system information.",
      "/?             - Show this list.",
  };
  std::string text;
  for (const char* line : kLines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  sys_ShowBox("Command Line Parameters", text.c_str(), BoxIcon::None, false);
}

// --- Crash reports ----------------------------------------------------------

namespace {

// Set by the first crash handled and cleared only by sys_ArmCrashFilter.
bool g_filterRan = false;

// Adapts the platform's reference callback to sys_CrashFilter, which takes a pointer and accepts
// null.
void OnCrash(const plat::CrashInfo& info) { sys_CrashFilter(&info); }

}  // namespace

void sys_ArmCrashFilter() {
  // Cleared before the handler goes in, so a crash right after installation is not taken for a
  // repeat.
  g_filterRan = false;
  plat::InstallCrashHandler(OnCrash);
}

void sys_DisarmCrashFilter() { plat::RemoveCrashHandler(); }

// Translates the platform's fault kinds into Windows exception codes, which sys_DescribeException
// and both dumps use.
uint32_t sys_ExceptionCode(const plat::CrashInfo& info) {
  using plat::FaultKind;
  switch (info.kind) {
    case FaultKind::AccessViolation: return 0xC0000005;
    case FaultKind::Misaligned: return 0x80000002;
    case FaultKind::InPageError: return 0xC0000006;
    case FaultKind::IllegalInstruction: return 0xC000001D;
    case FaultKind::PrivilegedInstruction: return 0xC0000096;
    case FaultKind::IntegerDivideByZero: return 0xC0000094;
    case FaultKind::IntegerOverflow: return 0xC0000095;
    case FaultKind::FloatDivideByZero: return 0xC000008E;
    case FaultKind::FloatOverflow: return 0xC0000091;
    case FaultKind::FloatUnderflow: return 0xC0000093;
    case FaultKind::FloatInexact: return 0xC000008F;
    case FaultKind::FloatInvalid: return 0xC0000090;
    case FaultKind::ArrayBounds: return 0xC000008C;
    case FaultKind::Breakpoint: return 0x80000003;
    case FaultKind::StackOverflow: return 0xC00000FD;
    case FaultKind::Other: break;
  }
  // Other faults keep their signal number in the low byte: signal 6 gives 0xE0000006, which no
  // table entry matches, so it is described as unknown with the code in hex.
  return 0xE0000000u | static_cast<uint32_t>(info.signal & 0xFF);
}

// Fills the caller's buffer and returns it, so the result lives only as long as that buffer.
// `size` includes the terminator, and longer text is cut.
const char* sys_DescribeException(uint32_t code, char* buffer, int size) {
  // Holds some codes sys_ExceptionCode does not produce, such as the single step; they are found
  // only when another caller passes them.
  static const struct {
    uint32_t code;
    const char* text;
  } kCodes[] = {
      {0x80000002, "a datatype misalignment"},    {0x80000003, "a breakpoint"},
      {0x80000004, "a single step"},              {0xC0000005, "an access violation"},
      {0xC0000006, "an in page error"},           {0xC000001D, "an illegal instruction"},
      {0xC0000025, "a noncontinuable"},           {0xC0000026, "an invalid dispostion"},
      {0xC000008C, "an array bounds exceeded"},   {0xC000008D, "a denormal float operand"},
      {0xC000008E, "a floating-point divide by zero"}, {0xC000008F, "a floating-point inexact result"},
      {0xC0000090, "a floating-point invalid operation"}, {0xC0000091, "a floating-point overflow"},
      {0xC0000092, "a floating-point stack check"}, {0xC0000093, "a floating-point underflow"},
      {0xC0000094, "an integer divide by zero"},  {0xC0000095, "an integer overflow"},
      {0xC0000096, "a priv instruction"},         {0xC00000FD, "a stack overflow"},
  };
  for (const auto& c : kCodes) {
    if (c.code == code) {
      std::snprintf(buffer, static_cast<size_t>(size), "%s", c.text);
      return buffer;
    }
  }
  std::snprintf(buffer, static_cast<size_t>(size), "an unknown exception: (%08xh)", code);
  return buffer;
}

namespace {

// 128 bytes from `from`, 16 a line; "<IP ERROR>" where they stop being
// readable.
void WriteCodeBytes(std::FILE* f, uint64_t from) {
  for (int i = 0; i < 128; ++i) {
    uint8_t b;
    // Reads one byte at a time so that everything before the first unreadable address still gets
    // printed.
    if (!plat::ReadMemorySafely(from + static_cast<uint64_t>(i), &b, 1)) {
      std::fputs("<IP ERROR>", f);
      return;
    }
    std::fprintf(f, (i % 16) == 15 ? "%02x\n" : "%02x ", b);
  }
}

// The 80-byte exception record of "sysdump.bin": code, flags, address,
// parameter count, signal, the two access parameters, signal code.
void WriteExceptionRecord(plat::ByteWriter& w, const plat::CrashInfo& info, uint32_t code) {
  // The record doesn't start at offset 0, since the name comes before it; the padding must be
  // measured from here. The fields take 44 bytes, so 36 zeros follow.
  const size_t start = w.size();
  w.u32(code);
  w.u32(0);
  w.u64(info.instructionAddress);
  // The count tells a reader whether the two access values below mean anything; they are written
  // either way to keep the layout fixed.
  w.u32(info.hasAccess ? 2 : 0);
  w.u32(static_cast<uint32_t>(info.signal));
  w.u64(info.isWrite ? 1 : 0);
  w.u64(info.faultAddress);
  w.u32(static_cast<uint32_t>(info.signalCode));
  w.Zeros(80 - (w.size() - start));
}

void WriteBinaryDump(const plat::CrashInfo& info, uint32_t code) {
  std::FILE* f = std::fopen(plat::NativePath("sysdump.bin").c_str(), "wb");
  if (!f) return;  // skipped silently
  // At most 255 characters fit, so the length always fits the single byte written before the name.
  char name[256];
  std::snprintf(name, sizeof name, "%s %s", SysMgr.title ? SysMgr.title : "",
                SysMgr.version ? SysMgr.version : "");
  const size_t len = std::strlen(name);
  plat::ByteWriter w;
  w.u8(static_cast<uint8_t>(len));
  w.Bytes(name, len);
  WriteExceptionRecord(w, info, code);
  // The context record: the register count, then every register value.
  w.u32(static_cast<uint32_t>(info.registerCount));
  for (int i = 0; i < info.registerCount; ++i) w.u64(info.registers[i].value);
  bool readable = true;
  uint8_t code512[512];
  // The 512 bytes are centred on the faulting instruction, 256 on each side. If this read fails,
  // the stack words are left out too and the dump ends with the registers.
  readable = plat::ReadMemorySafely(info.instructionAddress - 256, code512, sizeof code512);
  if (readable) {
    w.Bytes(code512, sizeof code512);
    // No word count is stored: the stack part simply runs to the end of the file, shorter when a
    // word can't be read.
    for (int i = 0; i < SysMgr.dumpStackWords; ++i) {
      uint64_t word;
      if (!plat::ReadMemorySafely(info.stackPointer + 8 * static_cast<uint64_t>(i), &word, 8)) break;
      w.u64(word);
    }
  }
  std::fwrite(w.bytes().data(), 1, w.bytes().size(), f);
  std::fclose(f);
}

}  // namespace

void sys_DumpException(const plat::CrashInfo& info, const char* name) {
  // Overwrites an earlier dump of the same name. When this file can't be opened the function
  // returns early, so no binary dump is written either.
  std::FILE* f = std::fopen(plat::NativePath(name ? name : "SYSDUMP.TXT").c_str(), "w+");
  if (!f) {
    sys_ShowBox("SysMgr sys_DumpException", "System Dump file could not be opened.", BoxIcon::None, false);
    return;
  }
  const std::time_t now = std::time(nullptr);
  // The dump's date is in UTC, unlike the error log's local time; if the conversion fails it
  // prints as 0/0/0.
  const std::tm* utc = std::gmtime(&now);
  const uint32_t code = sys_ExceptionCode(info);
  char description[64];
  sys_DescribeException(code, description, sizeof description);

  std::fprintf(f, "Context dump of %s (%s) on %u/%u/%u \n\n", SysMgr.title ? SysMgr.title : "",
               SysMgr.version ? SysMgr.version : "", utc ? utc->tm_mon + 1 : 0, utc ? utc->tm_mday : 0,
               utc ? utc->tm_year + 1900 : 0);
  std::fprintf(f, "This program has caused %s exception at %08llxh\n", description,
               static_cast<unsigned long long>(info.instructionAddress));
  // Only an access violation with a known address gets this line; an in-page error, for example,
  // gets just the blank line.
  if (code == 0xC0000005 && info.hasAccess) {
    std::fprintf(f, "Attempting to %s from %08llxh\n\n", info.isWrite ? "write" : "read",
                 static_cast<unsigned long long>(info.faultAddress));
  } else {
    std::fputs("\n", f);
  }
  // The registers the signal context gives, two a line.
  for (int i = 0; i < info.registerCount; i += 2) {
    std::fprintf(f, "%s: %08llxh", info.registers[i].name,
                 static_cast<unsigned long long>(info.registers[i].value));
    // With an odd number of registers the last one stands alone on its line.
    if (i + 1 < info.registerCount) {
      std::fprintf(f, "\t%s:%08llxh", info.registers[i + 1].name,
                   static_cast<unsigned long long>(info.registers[i + 1].value));
    }
    std::fputs("\n", f);
  }
  std::fputs("\n", f);
  std::fputs("Code bytes before EIP:\n", f);
  // Starting 128 back and printing 128 bytes, this block ends right before the instruction, where
  // the next block begins.
  WriteCodeBytes(f, info.instructionAddress - 128);
  std::fputs("\n", f);
  std::fputs("Code bytes at EIP:\n", f);
  WriteCodeBytes(f, info.instructionAddress);
  std::fputs("\n\n", f);
  std::fputs("Stack:", f);
  for (int i = 0; i < SysMgr.dumpStackWords; ++i) {
    uint64_t word;
    if (!plat::ReadMemorySafely(info.stackPointer + 8 * static_cast<uint64_t>(i), &word, 8)) {
      std::fputs("\nSTACK ERROR\n", f);
      break;
    }
    // Breaks the line before words 0, 8, 16 and so on, so the first row starts below the "Stack:"
    // heading.
    if (i % 8 == 0) std::fputs("\n", f);
    std::fprintf(f, "%016llx ", static_cast<unsigned long long>(word));
  }
  WriteBinaryDump(info, code);
  std::fclose(f);
}

void sys_CrashFilter(const plat::CrashInfo* info) {
  if (g_filterRan) return;
  // Set before any work, so a second crash raised while dumping returns at once instead of
  // starting another dump.
  g_filterRan = true;
  // Only the dump depends on these conditions; the steps after it run in any case. It comes first,
  // so the crash is on record before the display is touched.
  if (info && SysMgr.dumpEnabled) sys_DumpException(*info, SysMgr.dumpFileName);
  disp_SetMode(640, 480, 1);
  mouse_ShowCursor();
  sys_StopTimer();
  sys_CallCrashHook();
}

void app_ShowDumpSaved() { sys_ShowBox("Program Error", "SYSDUMP.TXT saved", BoxIcon::None, true); }

// --- Debug entry points without a visible effect -------------------------------

void stub_DoNothing(...) {}
// Hands its argument straight back, so a caller using the result sees the section it passed.
int prof_Mark(int section) { return section; }
void console_Print(const char*, int) {}
void console_Draw() {}
void dbgscr_Print(const char*, int) {}
void dbgscr_PrintAt(int, int, const char*) {}
void dbgscr_Clear() {}
void dbgscr_SetWindow(int, int, int, int) {}
void dbgscr_ClearWindow() {}

}  // namespace ks2
