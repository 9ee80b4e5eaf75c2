// The spine of KS2: the program entry, the command line, the start-up
// sequence that brings every subsystem up in a fixed order, the display-mode
// table with the mode switch, the hardware rasteriser binding, and the
// ordered shutdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shooter/system/rastmill.h"

namespace ks2 {

struct StateRecord;

// The program entry: the command line as the system gives it (program name
// first), the show state of the window. Returns the exit code.
int WinMain(const std::string& commandLine, int showState);
// WinMain's first and last steps, for a program that runs KS2 its own way
// (tools/ks2net): the memory sizes, the command line, the window and the
// system timer (1 on success); then the timer stopped and the window closed
// and drained to the quit message, whose code it answers.
int app_OpenProgram(const std::string& commandLine, int showState);
int app_CloseProgram();
// The command line of main's arguments, each quoted when it holds a blank.
std::string app_CommandLineOf(int argc, const char* const* argv);

// 1 to go on, 0 to end the program (after "/sys" or "/?").
int app_PreInit(const char* commandLine);
void app_Main(char* commandLine);
void InitGame();
void app_Shutdown();
[[noreturn]] void sys_Abort();

// The first state the runner enters.
StateRecord* app_FirstState();

void* app_Malloc(size_t size);
void app_Free(void* block);
// Where the heap's blocks for the pools and app_Malloc come from: a routine
// returning memory that std::free releases, or null for the standard one.
// Tests use it to see the sizes asked for and to refuse them.
using HeapAlloc = void* (*)(size_t bytes, size_t alignment);
void sys_SetHeapAlloc(HeapAlloc routine);
void* sys_HeapAlloc(size_t bytes, size_t alignment);

// Display-mode availability by driver (0 software windowed, 1 software full
// screen, 2 hardware rasteriser) and size (1..7).
inline constexpr int kDriverCount = 3;
inline constexpr int kSizeSlots = 10;
struct ModeTableRecord {
  int32_t available[kDriverCount];
  int32_t sizes[kDriverCount][kSizeSlots];
  int32_t currentDriver;
  int32_t currentSize;
  int32_t pictureWidth;
  int32_t pictureHeight;
};
extern ModeTableRecord ModeTable;

int app_SetDisplayMode(int driver, int size, int step);
void app_ProbeDisplayModes();
void app_PresentFrame();
void app_CopyFrameRows(const uint8_t* source, uint8_t* destination, int destinationPitch, int firstRow,
                       int endRow);
void app_MessageBox(const char* caption, const char* text);

// The hardware rasteriser library: 0 loaded (its descriptor then in
// `rast_Library`), -2 not loadable, -3 without its descriptor entry, else
// the library's own answer.
int rast_Load(const char* libraryName);
// The library start-up loads: "Rastmill.DLL" beside the program (tests name
// another).
extern const char* rast_LibraryName;
int rast_Begin();
void rast_End();
extern int32_t rast_HardwareActive;

void app_ReadMediaRoot();
void app_LoadDefaultKeys();
void app_InitColourCurves();
// The two 256-byte shade ramps handed to the renderer.
extern uint8_t app_DarkRamp[256];
extern uint8_t app_BrightRamp[256];
void app_BindItemHandlers();
void app_ResetMenuFonts();

// The processor's MMX flag as the start-up probe found it.
extern int32_t app_HasMmx;

}  // namespace ks2
