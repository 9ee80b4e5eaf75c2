/*
 * Exercises the program's diagnostics against real files: the error log, the early error texts,
 * the machine description and the crash report with its binary dump. A test sets global state (the
 * log switch and clock, or the SysMgr fields), calls one entry point and compares the resulting
 * file, string or recorded message box with exact text. The log has to be enabled before a line
 * counts, and enabling it again discards the old file. Real faults are raised in a child process,
 * which leaves its report and dump on disk for the parent to read.
 */
#include "shooter/system/diag.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/bytes.h"
#include "platform/core/crash.h"
#include "shooter/system/tests/shell_fixture.h"
#include "tools/lib/demo_ks2_shell.h"

namespace ks2::testing {
namespace {

// Binary mode keeps line ends as they were written, so comparisons are byte for byte. A file that
// cannot be opened gives an empty string, not a failure here.
std::string ReadText(const std::string& name) {
  std::ifstream in(plat::NativePath(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using DiagTest = ShellTest;

// A fixed moment makes stamped lines comparable as whole strings. Its single digits show the
// padding: 9, 5, 4 is written 9:05:04, with minutes and seconds padded but not the hour, month or
// day.
LocalTime FixedTime() { return {2026, 3, 7, 9, 5, 4}; }

TEST_F(DiagTest, ErrorLogLinesAreTheTextAsItIsAndAStamp) {
  log_SetClock(FixedTime);
  EXPECT_EQ(log_Error("before"), 0);  // off until "/L"
  log_Enable(1);
  EXPECT_EQ(log_Error("Item Defs - Out of Memory!"), 1);
  // Per cent signs have to reach the file unchanged. Text used as a format string would read
  // arguments that were not passed, and %n would even write through one.
  EXPECT_EQ(log_Error("100% of %s %n %d"), 1);
  EXPECT_EQ(ReadText("errorlog.txt"),
            "Item Defs - Out of Memory! - 3/7/2026, 9:05:04\n"
            "100% of %s %n %d - 3/7/2026, 9:05:04\n");
  log_Enable(1);  // a second "/L" starts the log again
  // Enabling again removes the file itself and does not leave an empty one, so a log exists once a
  // line has been written.
  EXPECT_FALSE(plat::Exists("errorlog.txt"));
  log_Enable(0);
  log_SetClock(nullptr);
}

// However much is reported, the log ends at its limit with a line saying
// so; the next "/L" starts it again.
TEST_F(DiagTest, TheErrorLogStopsAtItsLimitWithALastLine) {
  log_SetClock(FixedTime);
  log_Enable(1);
  const std::string text(1000, 'x');
  size_t written = 0;
  // A logged line is 1000 + 21 = 1021 bytes, so 2000 of them would need 2042000 bytes, well past
  // the limit of 1048576. The results are 1 for a written line and 0 for a refused one, so their
  // sum is the number of full lines in the file.
  for (int i = 0; i < 2000; ++i) written += size_t(log_Error(text.c_str()));
  const std::string log = ReadText("errorlog.txt");
  const std::string line = text + " - 3/7/2026, 9:05:04\n";
  const std::string last = "errorlog.txt is full (1048576 bytes): later lines are left out - 3/7/2026, 9:05:04\n";
  EXPECT_LE(log.size(), kErrorLogLimit);
  // Room for the closing line is held back, so the log may stop short of the limit by up to that
  // reserve and one ordinary line, but by no more.
  EXPECT_GT(log.size(), kErrorLogLimit - kErrorLogLastLine - line.size());
  // The call that brings on the closing line returns 0 as well: its own text is dropped, and the
  // closing line is not part of the count.
  EXPECT_EQ(log.size(), written * line.size() + last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
  EXPECT_EQ(log_Error("short"), 0);  // nothing after the last line
  EXPECT_EQ(ReadText("errorlog.txt"), log);
  log_Enable(1);
  EXPECT_EQ(log_Error("again"), 1);
  EXPECT_EQ(ReadText("errorlog.txt"), "again - 3/7/2026, 9:05:04\n");
  log_Enable(0);
  log_SetClock(nullptr);
}

TEST_F(DiagTest, EarlyErrorLinesAreReadAsText) {
  std::ofstream("lines.txt", std::ios::binary) << "zero\r\none\n" << std::string(1500, 'x') << "\nthree";
  struct Case {
    const char* file;
    int line;
    std::string expected;
  } cases[] = {
      {"lines.txt", 0, "zero\n"},
      {"lines.txt", 1, "one\n"},
      {"lines.txt", 2, std::string(1023, 'x')},  // cut to the buffer
      {"lines.txt", 3, "three"},                 // the rest of the long line was skipped
      {"lines.txt", 4, ""},                      // no such line
      {"missing.txt", 0, "Error: Unable to open EARLYERR.TXT"},
      {"earlyerr.txt", 2, std::string(demo::kKs2EarlyErrorLines[2]) + "\n"},
  };
  for (const Case& c : cases) {
    char buffer[kEarlyErrorLineSize];
    // The filler exposes a buffer that was left alone: even for a line that does not exist, the
    // function has to store a terminator to give the expected empty string.
    std::memset(buffer, '?', sizeof buffer);
    app_ReadEarlyErrorLine(c.file, c.line, buffer);
    EXPECT_EQ(std::string(buffer), c.expected) << c.file << " " << c.line;
  }
  // Line numbers count from 0, so 3 shows the fourth text, with its newline kept in the box.
  app_ShowEarlyError(3);
  const auto boxes = plat::headless::Recorded().messageBoxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Kestrane 2");
  EXPECT_EQ(boxes[0].text, std::string(demo::kKs2EarlyErrorLines[3]) + "\n");
  EXPECT_FALSE(boxes[0].owned);  // no window yet
}

TEST_F(DiagTest, CacheDescriptorsAndTheInformationText) {
  // -1 is no possible cache size, so a value still at -1 afterwards was not written.
  int32_t data = -1, code = -1, l2 = -1;
  // Descriptors are taken from the low byte up: 06, 0C, 08, 43. Two of them give a code cache
  // size, and the later 08 replaces what 06 had set.
  sysinfo_DecodeCacheDescriptors(0x43080C06, &data, &code, &l2);
  EXPECT_EQ(data, 16);
  EXPECT_EQ(code, 16);  // 0x06 then 0x08 in byte order: the last one wins
  EXPECT_EQ(l2, 512);
  data = code = l2 = -1;
  // The top bit says that the register holds no valid descriptors, so the 0x41 in its low byte
  // must not be decoded and the outputs keep their -1.
  sysinfo_DecodeCacheDescriptors(0x80000041, &data, &code, &l2);  // no descriptors
  EXPECT_EQ(data, -1);
  EXPECT_EQ(l2, -1);

  MachineInfo unknown{};
  std::strcpy(unknown.vendor, "SomeVendor");
  unknown.processorCount = 2;
  unknown.totalPhysical = 64ull << 20;
  // With the platform id at zero the OS line is left empty, which is why the text begins with a
  // newline. Memory is given in K: 64 << 20 bytes are 65536K.
  EXPECT_EQ(app_SystemInfoText(unknown),
            "\nNum CPU's: 2\nCPU Vendor: SomeVendor\nCPU type/family/model/stepping: 0/0/0/0\n"
            "chip cache: unknown\nMMX/3DNow/SIMD: 0/0/0\nPhysical Mem: 65536K\n  Available: 0K\n"
            "Page File Mem: 0K\n  Available: 0K");
  // Starting from the copy, the platform id brings in the OS line and cacheKnown replaces
  // "unknown" by the sizes, with the code cache before the data cache.
  MachineInfo known = unknown;
  known.platformId = 2;
  known.majorVersion = 5;
  std::strcpy(known.servicePack, "SP1");
  known.cacheKnown = 1;
  known.l1CodeKB = 16;
  known.l1DataKB = 8;
  known.l2KB = 256;
  const std::string text = app_SystemInfoText(known);
  EXPECT_EQ(text.substr(0, 14), "OS: NT 5.0, SP");
  EXPECT_NE(text.find("L1 chip cache: 16K/8K (code/data)\nL2 chip cache: 256K"), std::string::npos);
}

TEST_F(DiagTest, ExceptionDescriptions) {
  char b[64];
  EXPECT_STREQ(sys_DescribeException(0xC0000005, b, sizeof b), "an access violation");
  EXPECT_STREQ(sys_DescribeException(0xC0000094, b, sizeof b), "an integer divide by zero");
  EXPECT_STREQ(sys_DescribeException(0xC00000FD, b, sizeof b), "a stack overflow");
  // An unlisted code is written in hex into the caller's buffer, so the buffer must still exist
  // while the returned text is in use.
  EXPECT_STREQ(sys_DescribeException(0x12345678, b, sizeof b), "an unknown exception: (12345678h)");
}

TEST_F(DiagTest, ReportGoesOnPastUnreadableCodeAndStack) {
  SysMgr.title = "Kestrane 2, ";
  SysMgr.version = "V1.04.19";
  SysMgr.dumpStackWords = 64;
  plat::CrashInfo info;
  info.kind = plat::FaultKind::IllegalInstruction;
  // Neither address is mapped in an ordinary process, so reading code bytes or stack words from
  // them directly would fault inside the reporter itself.
  info.instructionAddress = 0x10;
  info.stackPointer = 0x20;
  info.registers[0] = {"RAX", 0x1234};
  info.registers[1] = {"RBX", 0xFFFFFFFFFFFFFFFF};
  info.registers[2] = {"RIP", 0x10};
  info.registerCount = 3;
  sys_DumpException(info, "report.txt");
  const std::string report = ReadText("report.txt");
  // The title already ends in a space and the header adds another, hence the two spaces before the
  // bracket.
  EXPECT_EQ(report.find("Context dump of Kestrane 2,  (V1.04.19) on "), 0u);
  EXPECT_NE(report.find("This program has caused an illegal instruction exception at 00000010h\n\n"),
            std::string::npos);
  // Registers go two to a line. Small values are padded to eight digits, while a full 64-bit value
  // keeps its sixteen.
  EXPECT_NE(report.find("RAX: 00001234h\tRBX:ffffffffffffffffh\nRIP: 00000010h\n\n"), std::string::npos);
  EXPECT_NE(report.find("Code bytes before EIP:\n<IP ERROR>\nCode bytes at EIP:\n<IP ERROR>\n\nStack:\nSTACK ERROR\n"),
            std::string::npos);

  // A report that cannot be created shows its box and writes no dump.
  std::remove("sysdump.bin");
  sys_DumpException(info, "no such folder/report.txt");
  const auto boxes = plat::headless::Recorded().messageBoxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "SysMgr sys_DumpException");
  EXPECT_EQ(boxes[0].text, "System Dump file could not be opened.");
  EXPECT_FALSE(plat::Exists("sysdump.bin"));
}

// The address differs from the first fault's 0x10, so a report that still names 0x10 shows that
// the crash inside the hook did not take its place.
void CrashingHook() { *reinterpret_cast<volatile int*>(0x18) = 2; }

// In the child: the program's crash set-up, then a write to address 0x10.
void CrashAtAddress16(bool hookCrashesToo) {
  SysMgr.title = "Kestrane 2, ";
  SysMgr.version = "V1.04.19";
  SysMgr.dumpEnabled = 1;
  SysMgr.dumpStackWords = 64;
  SysMgr.crashHook = hookCrashesToo ? CrashingHook : nullptr;
  // Armed last, so the title, version, dump switch and hook are in place before a fault can reach
  // the handler.
  sys_ArmCrashFilter();
  *reinterpret_cast<volatile int*>(0x10) = 1;
}

TEST_F(DiagTest, FaultWritesReportAndDumpAndStillEndsByTheSignal) {
  for (bool hookCrashes : {false, true}) {
    std::remove("SYSDUMP.TXT");
    std::remove("sysdump.bin");
    // The child gets its own copy of SysMgr, so its settings do not reach the parent; the files
    // do. KilledBySignal demands that the handler lets the signal end the process instead of
    // exiting normally.
    EXPECT_EXIT(CrashAtAddress16(hookCrashes), ::testing::KilledBySignal(SIGSEGV), "");

    const std::string report = ReadText("SYSDUMP.TXT");
    EXPECT_EQ(report.find("Context dump of Kestrane 2,  (V1.04.19) on "), 0u) << report;
    EXPECT_NE(report.find("This program has caused an access violation exception at "), std::string::npos);
    EXPECT_NE(report.find("Attempting to write from 00000010h\n\n"), std::string::npos);
    EXPECT_NE(report.find("RIP: "), std::string::npos);
    EXPECT_NE(report.find("\nCode bytes at EIP:\n"), std::string::npos);
    // The stack is readable: 64 words, 8 a line.
    const size_t stack = report.find("Stack:\n");
    ASSERT_NE(stack, std::string::npos);
    EXPECT_EQ(report.find("STACK ERROR"), std::string::npos);
    // A line is a newline and eight words of 17 characters, 137 in all. Eight lines and "Stack:"
    // make 1102 characters, and the report must end there.
    EXPECT_EQ(report.size() - stack, std::string("Stack:").size() + 8 * (1 + 8 * 17));

    const std::string dump = ReadText("sysdump.bin");
    const std::string name = "Kestrane 2,  V1.04.19";
    ASSERT_GT(dump.size(), 1 + name.size() + 80 + 4);
    EXPECT_EQ(static_cast<uint8_t>(dump[0]), name.size());
    EXPECT_EQ(dump.substr(1, name.size()), name);
    // The reader starts behind the length byte and the name, so its offsets count from the
    // exception record.
    plat::ByteReader r(dump.data() + 1 + name.size(), dump.size() - 1 - name.size());
    EXPECT_EQ(r.u32(), 0xC0000005u);  // the exception record
    r.u32();
    r.u64();
    EXPECT_EQ(r.u32(), 2u);
    EXPECT_EQ(r.u32(), static_cast<uint32_t>(SIGSEGV));
    EXPECT_EQ(r.u64(), 1u);     // a write
    EXPECT_EQ(r.u64(), 0x10u);  // to 0x10
    // The fields read so far end at offset 40, but the record takes 80 bytes; the register count
    // follows it. With the 21-character name the fixed parts come to 106 + 512 + 512 = 1130 bytes,
    // plus 8 for each register.
    r.Seek(80);
    const uint32_t registers = r.u32();
    EXPECT_GT(registers, 0u);
    // Registers, 512 code bytes, 64 stack words.
    EXPECT_EQ(dump.size(), 1 + name.size() + 80 + 4 + 8 * registers + 512 + 64 * 8);
  }
}

}  // namespace
}  // namespace ks2::testing
