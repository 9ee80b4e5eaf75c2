// Sound and movie services as the shell needs them until the sound and movie
// issues build them.
#include "wargame/shell/media.h"

namespace hf4 {

// Stand-in: no sound thread yet.
void CreateSoundThread() {}
// Stand-in: no sound thread yet.
void DestroySoundThread() {}
// Stand-in: no sound thread to take the message.
void PostSoundMessage(int) {}
// Stand-in: no sound listener yet.
void CreateSoundListener() {}
// Stand-in: no sound listener yet.
void DestroySoundListener() {}
// Stand-in: no sound device yet.
void PrepareSoundDevice() {}
// Stand-in: no sound banks yet.
void UnloadSoundBanks() {}
// Stand-in: no movie list yet.
void InitMovies() {}
// Stand-in: no movies yet.
void ReleaseMovies() {}
// Stand-in: no movies yet.
void PauseMovie() {}

}  // namespace hf4
