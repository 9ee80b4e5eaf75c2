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

struct ScreenInputEvent;
struct HelpText;

// Status bar, chat overlay, help texts.
void CreateStatusBar();
void DestroyStatusBar();
bool IsStatusBarVisible();
void CreateChatOverlay();
void DestroyChatOverlay();
bool IsChatOverlayOpen();
void ChatOverlayKey(uint32_t character);
void ShowChatOverlay(bool open);
// True when the overlay took the event.
bool ChatMouse(const ScreenInputEvent& event);
bool ChatKey(const ScreenInputEvent& event);
// A line in the chat history (sender null: none) in a palette colour.
void AddChatLine(const char* sender, const char* text, int colour);
// The current screen's right-click help text; null when it has none.
const HelpText* CurrentHelpText();
bool IsPopupBoxShown();
bool IsPauseBoxShown();
// The popup box's current line height in pixels.
int GetPopupLineHeight();
void ClosePopupBox();
void FreeHelpText();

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
void ShutdownMovies();
void PauseMovie();
// Loads the movie of the list (nothing when one is loaded).
void OpenMovie(int index);
// Starts the loaded movie when it is not running.
void RunMovie();
// The next frame or the end of the movie; 0 on a failed update, else 1.
int MovieTick();
void CloseMovie();

}  // namespace hf4
