// The wargame's demo movies: one clip per file of the movie list, each
// showing its list index and frame number and carrying a tone of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/movie_player.h"

namespace demo {

struct Hf4DemoMovie {
  int index = 0;  // the first list entry that plays the file
  std::string file;
  double toneHz = 0;  // 0: no sound track
  plat::MovieClip clip;
};

// The 16 clips of the 18 list entries (10 and 11, 15 and 16 share a file).
std::vector<Hf4DemoMovie> Hf4DemoMovies();
// Frame `frame` of the clip of list index `index`: RGB rows, top first.
std::vector<uint8_t> Hf4MoviePicture(int index, int frame, int width, int height);
// Writes every clip into `folder` (the install medium's videos folder).
bool WriteHf4Movies(const std::string& folder);

}  // namespace demo
