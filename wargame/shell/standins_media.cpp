// Movie services as the shell needs them until the movie issue builds them.
#include "wargame/shell/media.h"

namespace hf4 {

// Stand-in: no movie list yet.
void InitMovies() {}
// Stand-in: no movies yet.
void ReleaseMovies() {}
// Stand-in: no movies yet.
void PauseMovie() {}

}  // namespace hf4
