// Movie services as the shell needs them until the movie issue builds them.
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"

namespace hf4 {

namespace {
int g_movie = 0;  // the loaded movie's index, 0 none
}  // namespace

// Stand-in: no movie list yet.
void InitMovies() { g_movie = 0; }
// Stand-in: no movies yet.
void ReleaseMovies() { g_movie = 0; }
// Stand-in: no movies yet.
void PauseMovie() {}
// Stand-in: the index alone; nothing is decoded.
void OpenMovie(int index) {
  if (g_movie == 0) g_movie = index;
}
// Stand-in: nothing to start.
void RunMovie() {}
// Stand-in: a loaded movie ends at its first tick, and the intro goes on as
// it does when a movie ends.
int MovieTick() {
  if (g_movie == 0) return 1;
  g_movie = 0;
  NextIntroMode();
  return 1;
}
// Stand-in: forgets the index.
void CloseMovie() { g_movie = 0; }

}  // namespace hf4
