// The display, drawing, font, sound, movie and picture services the shell
// brings up at start-up and releases at shutdown.
#pragma once

#include <cstdint>

// The display device, surfaces, palette, cursors, ports and the image archive.
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/cursors.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/surface_wrapper.h"

namespace hf4 {

// Fonts: InitFonts and ChooseDefaultFontFace (qdText.h).

// Status bar, chat overlay, help texts.
void CreateStatusBar();
void DestroyStatusBar();
bool IsStatusBarVisible();
void CreateChatOverlay();
void DestroyChatOverlay();
bool IsChatOverlayOpen();
void ChatOverlayKey(uint32_t character);
bool IsPopupBoxShown();
bool IsPauseBoxShown();
// The popup box's current line height in pixels.
int GetPopupLineHeight();
void ClosePopupBox();
void FreeHelpTexts();

// Sound and movies.
void CreateSoundThread();
void DestroySoundThread();
void PostSoundMessage(int message);
// Plays an effect without position (from the music bank when the flag is set).
void PlaySoundEffect(int sound, int musicBank);
void CreateSoundListener();
void DestroySoundListener();
void PrepareSoundDevice();
void UnloadSoundBanks();
// Posting wrappers of the sound thread (window thread; nothing without the
// thread).
void PlaySoundAt(int sound, int x, int y);
void PlayVoice(int sound, int side);
void PlayBattleVoiceAt(int sound, int side, int x, int y);
void PlayBattleVoice(int sound, int side);
void RestartMusic();
void StopMusicTrack(int track);
void ResumeSound();
void PauseSound();
void TickAmbientSound();
void InitMovies();
void ReleaseMovies();
void PauseMovie();

}  // namespace hf4
