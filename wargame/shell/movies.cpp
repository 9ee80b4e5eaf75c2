// Movie playback: one clip at a time from the videos folder, decoded by the
// platform's movie player into the movie surface and copied, centred, onto
// the primary surface at each screen tick of a movie mode.
#include "wargame/shell/movies.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/movie_player.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/sound.h"
#include "wargame/shell/surface_wrapper.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

// Slot 0 is null so that a clip's number is its index. Numbers 10 and 11 share one file, as do 15
// and 16.
constexpr std::array<const char*, kMovieCount + 1> kMovieFiles = {
    nullptr,
    "QuillfernLogo.avi",
    "Larkmoor_Logo_320b.avi",
    "intro_indeo5-50.avi",
    "Amer-attack.avi",
    "Germ-attack.avi",
    "meeting-engagement.avi",
    "battle-continues.avi",
    "night-turn.avi",
    "Amer-victory_total.avi",
    "Amer-victory_major.avi",
    "Amer-victory_major.avi",
    "Amer-draw.avi",
    "Amer-defeat.avi",
    "Germ-victory_total.avi",
    "Germ-victory_major.avi",
    "Germ-victory_major.avi",
    "Germ-draw.avi",
    "Germ-defeat.avi",
};

// Texts of the opening steps.
constexpr int kTextPlayer = 30249;
constexpr int kTextSetUp = 30250;
constexpr int kTextPicture = 30251;
constexpr int kTextSound = 30252;
constexpr int kTextFile = 30253;
constexpr int kTextDecoder = 30254;
constexpr int kTextSurface = 30255;
constexpr int kTextConverter = 30256;

std::array<std::string, kMovieCount + 1> g_list;  // empty until InitMovies
std::unique_ptr<plat::MoviePlayer> g_player;
// True only while g_player holds an opened clip and g_movieSurface its surface, so the functions
// below test it before using either.
bool g_loaded = false;
// Set by RunMovie and cleared by PauseMovie; ReleaseLoaded leaves it alone.
bool g_running = false;
SurfaceWrapper g_movieSurface;
plat::Rect g_source, g_destination;
int g_loadedIndex = 0;
std::string g_loadedPath;
plat::MovieOpenStep g_failAt = plat::MovieOpenStep::None;
bool g_failSurface = false;
std::function<void(std::string_view)> g_fatalForTest;

// With a test handler set, control comes back here, so callers must still clean up and return
// after the call.
void Fatal(int text) {
  if (g_fatalForTest) {
    g_fatalForTest(GetResString(text));
  } else {
    FatalError(GetResString(text));
  }
}

// The surface text has no case here because OpenMovie creates the surface itself and reports that
// failure directly.
int TextOf(plat::MovieOpenStep step) {
  switch (step) {
    case plat::MovieOpenStep::Player: return kTextPlayer;
    case plat::MovieOpenStep::SetUp: return kTextSetUp;
    case plat::MovieOpenStep::PictureStream: return kTextPicture;
    case plat::MovieOpenStep::SoundStream: return kTextSound;
    case plat::MovieOpenStep::File: return kTextFile;
    case plat::MovieOpenStep::Decoder: return kTextDecoder;
    case plat::MovieOpenStep::Converter: return kTextConverter;
    case plat::MovieOpenStep::None: break;
  }
  return kTextFile;
}

// The player goes first, so none is left to push sound when ClearMovieSound runs. The two
// rectangles keep their last values.
void ReleaseLoaded() {
  g_player.reset();
  if (g_movieSurface.surface) ReleaseSurface(g_movieSurface);
  g_movieSurface = SurfaceWrapper{};
  g_loaded = false;
  g_loadedIndex = 0;
  g_loadedPath.clear();
  ClearMovieSound();
}

// Copies the player's next frame into the movie surface.
plat::MovieWait TakeFrame() {
  if (!LockSurface(g_movieSurface)) return plat::MovieWait::Failed;
  // The view points straight into the locked surface, so the player writes the frame in place, and
  // the view must not be used after the unlock.
  const plat::PixelView view{reinterpret_cast<uint8_t*>(g_movieSurface.pixels), g_movieSurface.pitch,
                             g_movieSurface.width, g_movieSurface.height, DisplayPixelFormat()};
  const plat::MovieWait wait = g_player->WaitFrame(view);
  UnlockSurface(g_movieSurface);
  return wait;
}

}  // namespace

void InitMovies() {
  // Starts at 1 because building a string from the null in slot 0 would be undefined.
  for (int i = 1; i <= kMovieCount; ++i) g_list[static_cast<size_t>(i)] = kMovieFiles[static_cast<size_t>(i)];
  g_movieSurface = SurfaceWrapper{};
}

// Returns nothing, so callers check IsMovieLoaded for the outcome. A movie already loaded stays,
// and a number outside 1 to 18 or a list not yet filled opens nothing.
void OpenMovie(int index) {
  if (g_loaded) return;
  if (index < 1 || index > kMovieCount || g_list[static_cast<size_t>(index)].empty()) return;
  const FolderId* videos = GetProgramFolder(ProgramFolder::Videos);
  std::string path = videos != nullptr ? GetFolderPath(videos->index) : std::string();
  // An empty folder path gets the backslash too: without a videos folder, clip 8 becomes
  // "\night-turn.avi".
  if (path.empty() || path.back() != '\\') path += '\\';
  path += g_list[static_cast<size_t>(index)];

  plat::MovieOptions options;
  options.format = DisplayPixelFormat();
  options.sound = {&QueuedMovieSound, &PushMovieSound};
  options.failAt = g_failAt;
  // Kept local until every step has succeeded, so an early return destroys the player and leaves
  // g_loaded false.
  auto player = std::make_unique<plat::MoviePlayer>();
  // A path longer than the program builds counts as missing.
  const plat::MovieOpenStep step =
      path.size() > kMaxPath ? plat::MovieOpenStep::File : player->Open(path, std::move(options));
  if (step != plat::MovieOpenStep::None) {
    Fatal(TextOf(step));
    return;
  }
  const int width = player->info().width, height = player->info().height;
  if (g_failSurface || !CreateOffscreenSurface(g_movieSurface, width, height)) {
    Fatal(kTextSurface);
    // A forced test failure never creates a surface, hence the check.
    if (g_movieSurface.surface) ReleaseSurface(g_movieSurface);
    return;
  }
  int screenWidth = 0, screenHeight = 0;
  if (SurfaceWrapper* primary = GetPrimarySurfaceWrapper()) GetSurfaceSize(*primary, &screenWidth, &screenHeight);
  // Source and destination both have the clip's own size, so nothing is scaled: a 320 by 240 clip
  // on an 800 by 600 screen goes from (240, 180) to (560, 420).
  g_destination = {0, 0, width, height};
  CenterRectInRect(&g_destination, plat::Rect{0, 0, screenWidth, screenHeight});
  g_source = {0, 0, width, height};
  g_player = std::move(player);
  g_loaded = true;
  g_loadedIndex = index;
  g_loadedPath = path;
}

void RunMovie() {
  if (!g_loaded || g_running) return;
  g_running = true;
  PauseMovieSound(false);
  TraceStep("movie " + std::to_string(g_loadedIndex) + " runs at " + std::to_string(ClockMs()));
  g_player->Run();
}

// The clip stays loaded, and with g_running cleared a later RunMovie can resume it.
void PauseMovie() {
  if (!g_loaded) return;
  g_running = false;
  g_player->Pause();
  PauseMovieSound(true);
}

// Returns 0 only when the surface could not be locked or the player failed; an ended, paused or
// absent movie gives 1.
int MovieTick() {
  if (!g_loaded) return 1;
  switch (TakeFrame()) {
    case plat::MovieWait::End:
      TraceStep("movie " + std::to_string(g_loadedIndex) + " ends at " + std::to_string(ClockMs()));
      // In this mode the movie is closed here; in the others NextIntroMode takes over and this
      // function does not close it.
      if (GetCurrentMode() == kModeNothing19) {
        // Must precede CloseMovie: once nothing is loaded PauseMovie returns at once, g_running
        // would stay true and the next RunMovie would do nothing.
        PauseMovie();
        CloseMovie();
      } else {
        NextIntroMode();
      }
      return 1;
    case plat::MovieWait::Failed: return 0;
    case plat::MovieWait::Paused: return 1;
    case plat::MovieWait::Frame:
    case plat::MovieWait::Late: break;  // the last frame again
  }
  SurfaceWrapper* primary = GetPrimarySurfaceWrapper();
  // A late frame needs no special handling, since the movie surface still holds the previous
  // picture. The 0 means no colour key.
  if (primary != nullptr) BlitSurface(*primary, g_destination, g_movieSurface, g_source, 0);
  return 1;
}

void CloseMovie() {
  if (!g_loaded) return;
  ReleaseLoaded();
}

void ShutdownMovies() {
  if (g_loaded) ReleaseLoaded();
  g_loaded = false;
}

bool IsMovieLoaded() { return g_loaded; }
bool IsMovieRunning() { return g_running; }
int LoadedMovieIndex() { return g_loadedIndex; }
const std::string& LoadedMoviePath() { return g_loadedPath; }
const plat::Rect& MovieDestination() { return g_destination; }
int64_t ShownMovieFrame() { return g_player ? g_player->shownFrame() : -1; }

// The settings apply to each later OpenMovie until this is called again.
void SetMovieFailureForTest(plat::MovieOpenStep step, bool surface,
                            std::function<void(std::string_view text)> fatal) {
  g_failAt = step;
  g_failSurface = surface;
  g_fatalForTest = std::move(fatal);
}

// With the names cleared, OpenMovie does nothing until InitMovies fills the list again.
void ForgetMoviesForTest() {
  ShutdownMovies();
  g_running = false;
  for (auto& name : g_list) name.clear();
}

}  // namespace hf4
