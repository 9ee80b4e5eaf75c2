// Movie playback: the list of the 18 clips and the one loaded movie, played
// into the movie surface and copied, centred, onto the primary surface. The
// entry points (InitMovies, OpenMovie, RunMovie, PauseMovie, MovieTick,
// CloseMovie, ShutdownMovies) are declared with the other media services in
// media.h. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/media/movie_player.h"
#include "platform/video/pixels.h"

namespace hf4 {

inline constexpr int kMovieCount = 18;

bool IsMovieLoaded();
bool IsMovieRunning();
int LoadedMovieIndex();
// The loaded clip's path as the program built it.
const std::string& LoadedMoviePath();
// Where the frames go on the primary surface.
const plat::Rect& MovieDestination();
// The number of the frame last shown (-1 none).
int64_t ShownMovieFrame();

// Tests: an opening step that fails on purpose (None: none), or the movie
// surface, with the fatal texts given to `fatal` in place of the fatal path
// (empty: the fatal path); and a return to the state before InitMovies.
void SetMovieFailureForTest(plat::MovieOpenStep step, bool surface = false,
                            std::function<void(std::string_view text)> fatal = {});
void ForgetMoviesForTest();

}  // namespace hf4
