// The display, drawing, font, sound, movie and picture services the shell
// brings up at start-up and releases at shutdown.
#pragma once

#include <cstdint>

namespace hf4 {

// Display device and modes.
int InitDirectDraw();
void ShutdownDirectDraw();
bool IsDisplayModeAvailable(int width, int height);
// False when no mode fits.
bool FindLargestModeUpTo800x600(int* width, int* height);
void RestoreAllSurfaces();

// Palette, cursors, ports, pens.
void LoadCursors();
void BuildPalette();
void FreePalette();
void ShowGameCursor();
void SelectCursor(int index);
void ShowArrowCursor();
void CreatePenBrushCaches();
void DeletePenBrushCaches();
void ReleaseAllPortDCs();
void ReleaseAllPortAccess();
void DisposeAllPorts();

// Fonts.
void InitFonts();
void ChooseDefaultFontFace();

// Status bar, chat overlay, gadget images, image archive, help texts.
void CreateStatusBar();
void DestroyStatusBar();
bool IsStatusBarVisible();
void CreateChatOverlay();
void DestroyChatOverlay();
bool IsChatOverlayOpen();
void ChatOverlayKey(uint32_t character);
bool IsPopupBoxShown();
bool IsPauseBoxShown();
void ClosePopupBox();
void ClearGadgetImages();
void LoadGadgetImages(int slot);
void UnloadGadgetImages();
void OpenImageArchive();
void FreeImageArchive();
void FreeHelpTexts();

// Sound and movies.
void CreateSoundThread();
void DestroySoundThread();
void PostSoundMessage(int message);
void CreateSoundListener();
void DestroySoundListener();
void PrepareSoundDevice();
void UnloadSoundBanks();
void InitMovies();
void ReleaseMovies();
void PauseMovie();

}  // namespace hf4
