#include "shooter/system/app.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "platform/core/dynlib.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/admin.h"
#include "shooter/net/client.h"
#include "shooter/net/message_table.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/net/transport.h"
#include "shooter/render/rast.h"
#include "shooter/render/commands.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/terrain.h"
#include "shooter/system/diag.h"
#include "shooter/system/def.h"
#include "shooter/system/display.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "shooter/system/math.h"
#include "shooter/system/mem.h"
#include "shooter/system/sound.h"
#include "shooter/system/music.h"
#include "shooter/system/ambient.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/texttool.h"
#include "shooter/system/timer.h"
#include "shooter/system/util.h"
#include "shooter/system/window.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/graphics.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/weapons.h"

namespace ks2 {

ModeTableRecord ModeTable{};
int32_t rast_HardwareActive = 0;
int32_t app_HasMmx = 0;
uint8_t app_DarkRamp[256];
uint8_t app_BrightRamp[256];

// --- Heap -------------------------------------------------------------------

namespace {

void* StandardHeapAlloc(size_t bytes, size_t alignment) {
  if (alignment <= alignof(std::max_align_t)) return std::malloc(bytes ? bytes : 1);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded ? rounded : alignment);
}

HeapAlloc g_heapAlloc = StandardHeapAlloc;

}  // namespace

void sys_SetHeapAlloc(HeapAlloc routine) { g_heapAlloc = routine ? routine : StandardHeapAlloc; }
void* sys_HeapAlloc(size_t bytes, size_t alignment) { return g_heapAlloc(bytes, alignment); }
void* app_Malloc(size_t size) { return sys_HeapAlloc(size, alignof(std::max_align_t)); }
void app_Free(void* block) { std::free(block); }

// --- Command line -------------------------------------------------------------

std::string app_CommandLineOf(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i) line += ' ';
    const std::string arg = argv[i] ? argv[i] : "";
    if (arg.find_first_of(" \t,") != std::string::npos) {
      line += '"' + arg + '"';
    } else {
      line += arg;
    }
  }
  return line;
}

namespace {

bool SameSwitch(const char* token, const char* name) {
  for (; *token && *name; ++token, ++name) {
    if (std::toupper(static_cast<unsigned char>(*token)) != std::toupper(static_cast<unsigned char>(*name))) {
      return false;
    }
  }
  return *token == '\0' && *name == '\0';
}

// Copies the demo name with room for its ".ksr"; an over-long name is
// refused (the switch then stays off).
bool SetDemoName(const char* name) {
  const char* dot = std::strchr(name, '.');
  const size_t stem = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  if (stem + 4 >= kDemoNameSize) return false;
  std::memcpy(app_Switches.demoFileName, name, stem);
  app_Switches.demoFileName[stem] = '\0';
  util_SetExtension(app_Switches.demoFileName, "ksr");
  return true;
}

char g_title[256];
char g_version[256];

}  // namespace

int app_PreInit(const char* commandLine) {
  TokenList tokens;
  def_Tokenize(&tokens, commandLine);
  for (int i = 1; i < tokens.count; ++i) {
    const char* t = tokens.tokens[i];
    if (SameSwitch(t, "/D")) {
      app_Switches.preferDisk = 1;
    } else if (SameSwitch(t, "/R")) {
      app_Switches.recordDemo = 1;
    } else if (SameSwitch(t, "/P")) {
      if (i + 1 < tokens.count && SetDemoName(tokens.tokens[i + 1])) app_Switches.playDemo = 1;
    } else if (SameSwitch(t, "/L")) {
      log_Enable(1);
    } else if (SameSwitch(t, "/S")) {
      app_Switches.saveScores = 1;
    } else if (SameSwitch(t, "/sys")) {
      app_ShowSystemInfo();
      return 0;
    } else if (SameSwitch(t, "/?")) {
      app_ShowHelp();
      return 0;
    }
  }
  SysMgr.mainPoolSize = 0x3400000;
  SysMgr.tempPoolSize = 0x200000;
  SysMgr.sysPoolSize = 0x100000;
  SysMgr.timerPeriod = 50;
  SysMgr.timerEnabled = 1;
  sys_Timer.ticksPerCallback = 1;
  app_ShutDownFlag = 0;
  app_DefinitionKey = kDefinitionFileKey;

  std::snprintf(g_title, sizeof g_title, "%s", "Kestrane 2, ");
  std::snprintf(g_version, sizeof g_version, "V%i.%02i.%02i", 1, 4, 19);
  SysMgr.title = g_title;
  SysMgr.version = g_version;
  app_PackedVersion = kPackedVersion;

  MachineInfo info;
  sysinfo_Query(&info);
  app_PhysicalMemoryMB = static_cast<int32_t>((info.totalPhysical + 0x80000) >> 20);
  app_HasMmx = info.mmx;
  if (!info.mmx) app_ShowEarlyError(0);
  return 1;
}

// --- Start-up -------------------------------------------------------------------

void app_ReadMediaRoot() {
  app_MediaRoot[0] = '\0';
  if (file_OpenDisk("ks2.cd") < 0) return;
  // The medium's root is a folder here: its name is the file's first line,
  // read within the buffer and without the line end.
  char buffer[kMediaRootSize] = {};
  const int32_t n = file_ReadDisk(buffer, kMediaRootSize - 1);
  file_CloseDisk();
  if (n <= 0) return;
  buffer[n] = '\0';
  buffer[std::strcspn(buffer, "\r\n")] = '\0';
  std::snprintf(app_MediaRoot, kMediaRootSize, "%s", buffer);
}

void app_LoadDefaultKeys() {
  if (file_OpenDisk("ks2.ksk") < 0) return;
  // 58 bindings of 12 bytes go to the profiles' default binding table.
  uint8_t bindings[696];
  const int32_t n = file_ReadDisk(bindings, sizeof bindings);
  file_CloseDisk();
  if (n == static_cast<int32_t>(sizeof bindings)) profile_SetDefaultBindings(bindings);
}

void app_InitColourCurves() {
  color_SetShadeRamps(app_DarkRamp, app_BrightRamp);
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    app_DarkRamp[i] = static_cast<uint8_t>(std::floor(255.0 * std::pow(x, 1.25) + 0.5));
    app_BrightRamp[i] = static_cast<uint8_t>(std::floor(255.0 * std::pow(x, 0.8) + 0.5));
  }
}

void app_BindItemHandlers() {
  ItemDef* items = itemdef_Table();
  for (int32_t i = 0; items && i < itemdef_Count(); ++i) {
    ItemDef& item = items[i];
    item.aiHandler = FindAiFunction(item.aiFunction[0] ? item.aiFunction : "Null");
    item.moveHandler = FindMoveFunction(item.moveFunction[0] ? item.moveFunction : "Null");
    for (int s = 0; s < 4; ++s) item.ambientDefs[s] = ambient_FindSound(item.ambientNames[s]);
  }
}

// The menus load their own fonts when they start; no font is cached by the
// shell between runs of the menus.
void app_ResetMenuFonts() {}

StateRecord* app_FirstState() { return &MainMenuState; }

namespace {

[[noreturn]] void EarlyAbort(int line) {
  app_ShowEarlyError(line);
  sys_Abort();
}

}  // namespace

void InitGame() {
  if (mem_Init() != 0) EarlyAbort(2);
  mem_InitTempPool();
  mem_InitSysPool();
  // The terrain caches are as vital as the main pool.
  if (!terrain_AllocCaches(app_PhysicalMemoryMB >= 90 ? 9 : 8, 0)) EarlyAbort(2);
  math_InitSineTable();
  kbd_Init();
  disp_Init();
  file_Init();
  joy_Init();
  sys_PumpMessages();
  anim_Reset();
  SortMessageTable();
  server_Init();
  com_InitClient();
  draw_InitWeaponGrip();
  draw_InitFlagGrip();
  app_ReadMediaRoot();
  app_LoadDefaultKeys();
  app_InitColourCurves();
  snd_Init();
  snd_SetEffect(3, 1);
  CommandTable_Arrange();
  SysMgr.blockScreenSaver = 1;
  char setupFolder[kMediaRootSize + 16];
  std::snprintf(setupFolder, sizeof setupFolder, "%s\\%s", app_MediaRoot, "KS2SETUP");
  if (file_OpenArchives("ks2.pff", "terrains.pff", setupFolder) != 0) EarlyAbort(3);
  file_SetErrorBoxes(1);
  if (app_Switches.preferDisk) file_SetPreferDisk(1);
  settings_Load();
  texttool_ErrorTable = texttool_Load("ks2error.bin");
  if (!texttool_ErrorTable) app_ShowEarlyError(4);
  texttool_GameTable = texttool_Load("ks2game.bin");
  texttool_WeaponTable = texttool_Load("ks2wpn.bin");
  ambient_LoadDefinitions("loop.def");
  if (!itemdef_Load("items.def", app_DefinitionKey)) stub_DoNothing("Unable to load items.def");
  itemdef_LoadNames(texttool_GameTable);
  stub_ReturnZero();
  weapons_Init();
  model_Init();
  model_SetTextureSharing(1);
  app_ResetMenuFonts();
  app_BindItemHandlers();
  scan_Init();
  rast_InitSpans();
  mesh_SetMmx(app_HasMmx);
  server_LoadTeamNames();
  cmap_Init();
  app_ProbeDisplayModes();
  sys_SetShutdownHook(app_Shutdown);
  sys_SetCrashHook(app_ShowDumpSaved);
  disp_SetDepth(32);
  app_SetDisplayMode(0, 4, 0);
  mouse_HideCursor();
}

void app_Main(char* commandLine) {
  for (char* p = commandLine; p && *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  InitGame();
  state_Run(app_FirstState());
  settings_Save();
  app_Shutdown();
}

void app_Shutdown() {
  profile_Save();
  snd_StopAll();
  music_CloseStream();
  sys_Sleep(500);
  snd_Shutdown();
  sys_Sleep(500);
  disp_SetMode(640, 480, 1);
  disp_Restore();
  transport_Close();
  server_WriteBanList();
  terrain_FreeCaches();
  mouse_ShowCursor();
  app_ShutDownFlag = 1;
}

[[noreturn]] void sys_Abort() {
  sys_DestroyWindow();
  std::fflush(nullptr);
  std::_Exit(-1);
}

// --- Display modes ---------------------------------------------------------------

namespace {

struct SizeDims {
  int width, height;
};
// Sizes 1..7 as the display is set for the software drivers; size 7 is a
// 1280x640 display.
constexpr SizeDims kSoftwareSizes[8] = {{0, 0},   {320, 240}, {400, 300},  {512, 384},
                                        {640, 480}, {800, 600}, {1024, 768}, {1280, 640}};

void ProbeModeCallback(const DisplayModeInfo* mode) {
  if (mode->depth != 32) return;
  int32_t* sizes = ModeTable.sizes[1];
  const int w = mode->width, h = mode->height;
  if (w == 320 && h == 240) sizes[1] = 1;
  if (w == 400 && h == 300) sizes[2] = 1;
  if (w == 512 && h == 384) sizes[2] = sizes[3] = 1;
  if (w == 640 && h == 480) sizes[2] = sizes[3] = sizes[4] = 1;
  if (w == 800 && h == 600) sizes[5] = 1;
  if (w == 1024 && h == 768) sizes[6] = 1;
  if (w == 1280 && h == 960) sizes[7] = 1;
}

// The hardware rasteriser library, when one was loaded. A library that
// once answered stays loaded for the rest of the process: its OpenGL
// driver may keep threads and handlers that must not lose their code.
struct Rastmill {
  plat::DynamicLibrary library;
  std::string name;
  RastmillDescriptor descriptor;
};
Rastmill g_rast;
bool g_rastLoaded = false;
std::vector<plat::DynamicLibrary>& KeptLibraries() {
  static std::vector<plat::DynamicLibrary> kept;
  return kept;
}

// The library's present: its finished frame goes into the display's frame
// buffer and out by the software drivers' path, so the window, screenshots
// and frame capture see it as they see theirs.
void ShowLibraryFrame(void*, const void* pixels, int32_t width, int32_t height, int32_t pitchBytes) {
  uint8_t* frame = disp_GetFrameBuffer();
  if (!frame || !pixels || disp_State.depth != 32 || width <= 0 || height <= 0 || pitchBytes < width * 4) return;
  const int32_t rows = std::min(height, disp_State.modeHeight);
  const size_t bytes = size_t(std::min(width, disp_State.modeWidth)) * 4;
  const size_t framePitch = size_t(disp_State.modeWidth) * 4;
  for (int32_t row = 0; row < rows; ++row)
    std::memcpy(frame + size_t(row) * framePitch, static_cast<const uint8_t*>(pixels) + size_t(row) * size_t(pitchBytes),
                bytes);
  disp_Present();
}

const RastmillHost kRastmillHost{sizeof(RastmillHost), nullptr, ShowLibraryFrame};

// The display size of a hardware mode: the picture's own, also for size 7.
SizeDims HardwareSize(int size) { return size == 7 ? SizeDims{1280, 960} : kSoftwareSizes[size]; }

}  // namespace

RastmillDescriptor* rast_Library = nullptr;
const char* rast_LibraryName = "Rastmill.DLL";

int rast_Load(const char* libraryName) {
  const std::string name = libraryName ? libraryName : "";
  if (g_rastLoaded && name == g_rast.name) {
    rast_Library = &g_rast.descriptor;
    return 0;
  }
  rast_Library = nullptr;
  g_rastLoaded = false;
  plat::DynamicLibrary library;
  if (!library.Open(name)) return -2;
  auto* entry = library.FindFunction<RastmillGetDescriptor>("rastmill_GetDescriptor");
  if (!entry) return -3;
  RastmillDescriptor descriptor;
  int32_t size = kRastmillDescriptorSize;
  descriptor.size = size;
  if (const int answer = entry(&kRastmillHost, &descriptor, &size, kRastmillVersion); answer != 0) return answer;
  if (auto* init = library.FindFunction<RastmillInitOnce>("rastmill_InitOnce")) {
    if (const int answer = init(); answer != 0) return answer;
  }
  if (g_rast.library.IsOpen()) KeptLibraries().push_back(std::move(g_rast.library));
  g_rast.library = std::move(library);
  g_rast.name = name;
  g_rast.descriptor = descriptor;
  g_rastLoaded = true;
  rast_Library = &g_rast.descriptor;
  return 0;
}

int rast_Begin() {
  if (!g_rastLoaded) return -1;
  return g_rast.descriptor.init ? g_rast.descriptor.init() : 0;
}

void rast_End() {
  if (g_rastLoaded && g_rast.descriptor.shutdown) g_rast.descriptor.shutdown();
  rast_HardwareActive = 0;
}

void app_ProbeDisplayModes() {
  for (auto& row : ModeTable.sizes) {
    for (int32_t& flag : row) flag = 0;
  }
  ModeTable.available[0] = 1;
  for (int s = 1; s <= 6; ++s) ModeTable.sizes[0][s] = 1;
  disp_EnumModes(ProbeModeCallback);
  ModeTable.available[1] = 0;
  for (int s = 1; s <= 7; ++s) ModeTable.available[1] |= ModeTable.sizes[1][s];
  // Driver 2: the sizes the hardware rasteriser library says it can take.
  ModeTable.available[2] = 0;
  if (rast_Load(rast_LibraryName) == 0 && rast_Library->probeMode) {
    for (int s = 4; s <= 6; ++s)
      if (rast_Library->probeMode(kSoftwareSizes[s].width, kSoftwareSizes[s].height, 32, 1) == 0)
        ModeTable.sizes[2][s] = 1;
  }
  for (int s = 1; s <= 7; ++s) ModeTable.available[2] |= ModeTable.sizes[2][s];
}

namespace {

// The hardware case of the mode switch: the library takes the mode first,
// then the display the same size, so that the display, the library and the
// picture always have one size. The library draws off the screen and its
// finished frames are shown by this display, so the display takes the full
// screen that the hardware driver stands for (a window where the size
// cannot be had full screen). On failure the previous mode stays (a
// library mode being replaced is asked back).
int SetHardwareMode(int size) {
  RastmillDescriptor* lib = rast_Library;
  if (!g_rastLoaded || !lib || !lib->setMode) return 0;
  const bool wasHardware = ModeTable.currentDriver == 2;
  const SizeDims dims = HardwareSize(size);
  if (rast_Begin() != 0) return 0;
  if (lib->setMode(dims.width, dims.height, 32, 1) != 0 ||
      (disp_SetMode(dims.width, dims.height, 0) != 0 && disp_SetMode(dims.width, dims.height, 1) != 0)) {
    if (wasHardware) {
      lib->setMode(ModeTable.pictureWidth, ModeTable.pictureHeight, 32, 1);
    } else {
      rast_End();
    }
    return 0;
  }
  if (lib->setDepthValue) lib->setDepthValue(-1024);
  if (!wasHardware) {
    if (lib->setModeValue) lib->setModeValue(49);
    if (lib->setModePair) lib->setModePair(6, 1);
    const uint32_t fog = terrain_Def.fogColor;
    if (lib->setFogColour) lib->setFogColour(int32_t((fog >> 16) & 0xFF), int32_t((fog >> 8) & 0xFF), int32_t(fog & 0xFF));
  }
  rast_HardwareActive = 1;
  return 1;
}

}  // namespace

int app_SetDisplayMode(int driver, int size, int step) {
  if (driver == ModeTable.currentDriver && size == ModeTable.currentSize) return 1;
  if (size == 0) return 0;
  if (driver < 0 || driver >= kDriverCount || size < 1 || size > 7) return 0;
  if (driver != ModeTable.currentDriver && !ModeTable.available[driver]) return 0;
  if (step == 0 && !ModeTable.sizes[driver][size]) return 0;
  if (driver == 2) {
    if (!SetHardwareMode(size)) return 0;
  } else {
    const SizeDims dims = kSoftwareSizes[size];
    // The table changes only when the display took the mode; the library
    // lets its mode go only then.
    if (disp_SetMode(dims.width, dims.height, driver == 0 ? 1 : 0) != 0) return 0;
    if (ModeTable.currentDriver == 2) rast_End();
  }
  ModeTable.currentDriver = driver;
  ModeTable.currentSize = size;
  ModeTable.pictureWidth = disp_State.pictureWidth;
  ModeTable.pictureHeight = disp_State.pictureHeight;
  return 1;
}

void app_CopyFrameRows(const uint8_t* source, uint8_t* destination, int destinationPitch, int firstRow,
                       int endRow) {
  if (!source || !destination || endRow <= firstRow) return;
  const size_t rowBytes = static_cast<size_t>(ModeTable.pictureWidth) * 4;
  for (int row = firstRow; row < endRow; ++row) {
    std::memcpy(destination + static_cast<size_t>(row) * destinationPitch,
                source + static_cast<size_t>(row) * rowBytes, rowBytes);
  }
}

void app_PresentFrame() {
  if (ModeTable.currentDriver == 0 || ModeTable.currentDriver == 1) {
    disp_Present();
    return;
  }
  RastmillDescriptor* lib = rast_Library;
  const uint8_t* frame = disp_GetFrameBuffer();
  if (ModeTable.currentDriver != 2 || !lib || !frame) return;
  RastmillSurface surface{};
  if (lib->lockColour && lib->lockColour(&surface) == 0 && surface.pixels) {
    // The picture is cut to the locked surface, which may be smaller.
    const int32_t width = ModeTable.pictureWidth;
    const int32_t rows = std::min(ModeTable.pictureHeight, surface.height);
    auto* destination = static_cast<uint8_t*>(surface.pixels);
    if (surface.width >= width && surface.pitchBytes >= width * 4) {
      app_CopyFrameRows(frame, destination, surface.pitchBytes, 0, rows);
    } else if (surface.width > 0 && surface.pitchBytes >= surface.width * 4) {
      for (int32_t row = 0; row < rows; ++row)
        std::memcpy(destination + size_t(row) * size_t(surface.pitchBytes), frame + size_t(row) * size_t(width) * 4,
                    size_t(surface.width) * 4);
    }
    if (lib->unlockColour) lib->unlockColour();
  }
  if (lib->present) lib->present();
}

void app_MessageBox(const char* caption, const char* text) {
  // The box is shown over a window of the current size, then the previous
  // display comes back.
  const int32_t driver = ModeTable.currentDriver;
  const int32_t size = ModeTable.currentSize;
  const bool exclusive = !disp_State.windowed && disp_State.modeSet;
  if (exclusive) disp_SetMode(disp_State.pictureWidth, disp_State.pictureHeight, 1);
  sys_ShowBox(caption, text, BoxIcon::None, true);
  if (exclusive) {
    ModeTable.currentDriver = 0;
    ModeTable.currentSize = 0;
    if (!app_SetDisplayMode(driver, size, 1)) {
      ModeTable.currentDriver = driver;
      ModeTable.currentSize = size;
    }
  }
}

}  // namespace ks2
