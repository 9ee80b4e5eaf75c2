// The real back end: the machine's clock, timer threads, SDL message boxes,
// display modes and sound output.
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "platform/backends/sdl/sdl_common.h"

namespace plat::detail {
namespace {

// SDL shows a desktop box from a child process it forks for the purpose.
// Such a child must not outlive the program: killed while a box was up, the
// program would leave the box (and every socket it held, a listening port
// among them) behind. A child forked by the thread showing a box asks to
// end with its parent.
std::atomic<bool> g_boxShowing{false};
pthread_t g_boxThread{};
pid_t g_boxParent = 0;

void EndBoxChildWithParent() {
  if (!g_boxShowing.load() || !pthread_equal(pthread_self(), g_boxThread)) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != g_boxParent) _exit(1);  // the parent went before the request took
}

// Marks the calling thread as showing a box for the time of `show`.
template <typename Show>
int WithBoxChildTiedToParent(Show show) {
  static const bool registered = pthread_atfork(nullptr, nullptr, &EndBoxChildWithParent) == 0;
  (void)registered;
  g_boxThread = pthread_self();
  g_boxParent = getpid();
  g_boxShowing.store(true);
  const int result = show();
  g_boxShowing.store(false);
  return result;
}

std::mutex& SubsystemMutex() {
  static std::mutex m;
  return m;
}
int& SubsystemUsers() {
  static int users = 0;
  return users;
}

// A periodic timer on a thread of its own. The shared part outlives the
// driver when the timer is stopped from inside its own callback.
class ThreadTimer final : public TimerDriver {
 public:
  ThreadTimer(uint32_t periodMs, std::function<void()> tick) : shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([shared = shared_, periodMs, tick = std::move(tick)] {
      using Clock = std::chrono::steady_clock;
      const auto period = std::chrono::milliseconds(periodMs);
      auto next = Clock::now() + period;
      std::unique_lock lock(shared->mutex);
      while (!shared->stop) {
        if (shared->wake.wait_until(lock, next, [&] { return shared->stop; })) break;
        lock.unlock();
        tick();
        lock.lock();
        next += period;
        // After a long stall the timer resumes its rhythm instead of firing
        // a burst of late calls.
        if (auto now = Clock::now(); next < now) next = now;
      }
    });
  }
  ~ThreadTimer() override { Stop(); }

  void Stop() override {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stop = true;
    }
    shared_->wake.notify_all();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
  };
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// Opens an output (or with `capture` a recording) device for 16-bit samples
// in `format`; 0 and `error` on failure. No changes are allowed: SDL
// converts to whatever the card wants.
SDL_AudioDeviceID OpenSdlAudio(const SdlSubsystem& audio, const AudioFormat& format, const char* name,
                               bool capture, SDL_AudioCallback fill, void* self, std::string* error) {
  if (!audio.ok()) {
    if (error != nullptr) *error = audio.error();
    return 0;
  }
  SDL_AudioSpec want{};
  want.freq = format.rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = capture ? 512 : 1024;
  want.callback = fill;
  want.userdata = self;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, capture ? 1 : 0, &want, &have, 0);
  if (id == 0 && error != nullptr) *error = SDL_GetError();
  return id;
}

class SdlAudio final : public AudioDevice {
 public:
  SdlAudio(const AudioFormat& format, AudioPull pull) : AudioDevice(format), audio_(SDL_INIT_AUDIO),
                                                       pull_(std::move(pull)) {}
  ~SdlAudio() override {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
  }

  bool Open(std::string* error) {
    id_ = OpenSdlAudio(audio_, format_, nullptr, false, &SdlAudio::Fill, this, error);
    return id_ != 0;
  }

  void Start() override {
    SDL_PauseAudioDevice(id_, 0);
    started_ = true;
  }
  // Pausing takes the device's lock, so no fill is running once it returns.
  void Stop() override {
    SDL_PauseAudioDevice(id_, 1);
    started_ = false;
  }
  bool started() const override { return started_; }

 private:
  static void SDLCALL Fill(void* self, Uint8* stream, int len) {
    auto* device = static_cast<SdlAudio*>(self);
    device->pull_(std::span<int16_t>(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 2));
  }

  SdlSubsystem audio_;
  AudioPull pull_;
  SDL_AudioDeviceID id_ = 0;
  bool started_ = false;
};

// A recording device: SDL calls Fill on its audio thread with what it took.
class SdlAudioInput final : public AudioInput {
 public:
  SdlAudioInput(const AudioFormat& format, AudioPush push) : AudioInput(format), audio_(SDL_INIT_AUDIO),
                                                             push_(std::move(push)) {}
  ~SdlAudioInput() override {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
  }

  bool Open(int device, std::string* error) {
    const char* name = nullptr;
    if (device >= 0 && audio_.ok()) {
      name = SDL_GetAudioDeviceName(device, 1);
      if (name == nullptr) {
        if (error != nullptr) *error = "no such recording device";
        return false;
      }
    }
    id_ = OpenSdlAudio(audio_, format_, name, true, &SdlAudioInput::Fill, this, error);
    return id_ != 0;
  }
  void Start() override { SDL_PauseAudioDevice(id_, 0); }
  void Stop() override { SDL_PauseAudioDevice(id_, 1); }

 private:
  static void SDLCALL Fill(void* self, Uint8* stream, int len) {
    auto* device = static_cast<SdlAudioInput*>(self);
    device->push_(std::span<const int16_t>(reinterpret_cast<const int16_t*>(stream), static_cast<size_t>(len) / 2));
  }

  SdlSubsystem audio_;
  AudioPush push_;
  SDL_AudioDeviceID id_ = 0;
};

// Whether SDL_VIDEODRIVER (a name or a comma-separated list) names `driver`.
bool DriverRequested(const std::string& driver) {
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  std::string_view list = hint != nullptr ? hint : "";
  while (!list.empty()) {
    const size_t comma = std::min(list.find(','), list.size());
    const std::string name(list.substr(0, comma));
    if (SDL_strcasecmp(name.c_str(), driver.c_str()) == 0) return true;
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return false;
}

class SdlBackend final : public Backend {
 public:
  uint32_t Ms() override {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  uint64_t Counter() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  uint64_t CounterFrequency() override { return 1000000000; }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  std::unique_ptr<TimerDriver> StartTimer(uint32_t periodMs, std::function<void()> tick) override {
    return std::make_unique<ThreadTimer>(periodMs, std::move(tick));
  }

  std::unique_ptr<WindowDriver> OpenWindow(const WindowOptions& options, std::string* error) override {
    return MakeSdlWindow(options, error);
  }

  void WakeWindowThread() override { PushWakeEvent(); }

  std::vector<DisplayMode> DisplayModes() override {
    SdlSubsystem video(SDL_INIT_VIDEO);
    std::vector<DisplayMode> modes;
    if (!video.ok()) return modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode m{};
      if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
      int bits = static_cast<int>(SDL_BITSPERPIXEL(m.format));
      modes.push_back({m.w, m.h, bits == 24 ? 32 : bits});
    }
    // Full screen scales the program's picture to the desktop, so every
    // classic size that fits the desktop is on offer too.
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
      static constexpr std::pair<int, int> kClassic[] = {{320, 240}, {400, 300},  {512, 384},  {640, 480},
                                                         {800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}};
      for (auto [w, h] : kClassic)
        if (w <= desktop.w && h <= desktop.h) modes.push_back({w, h, 32});
    }
    std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
      return std::tie(b.width, b.height, b.bitsPerPixel) < std::tie(a.width, a.height, a.bitsPerPixel);
    });
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    return modes;
  }

  bool DisplayUsable(std::string* error) override {
    SdlSubsystem video(SDL_INIT_VIDEO);
    if (!video.ok()) {
      *error = "no display could be opened (" + video.error() + ")";
      return false;
    }
    // With no desktop SDL falls back on a driver that shows nothing.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && !DriverRequested(driver)) {
      *error = "no display could be opened (only the " + driver + " video driver, which shows nothing)";
      return false;
    }
    return true;
  }

  uint8_t HeldModifiers() override {
    // SDL takes the keyboard's state when its video starts, so this answers
    // before the program has a window (on X11; elsewhere it may say none).
    SdlSubsystem video(SDL_INIT_VIDEO);
    if (!video.ok()) return 0;
    return Mods(static_cast<Uint16>(SDL_GetModState()));
  }

  std::optional<MessageResult> ShowMessageBox(const MessageBoxRequest& request) override {
    const std::vector<MessageButton> buttons = ButtonsOf(request.buttons);
    MessageResult closed = ClosedAnswer(request.buttons);
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
      Uint32 flags = 0;
      if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (buttons[i].result == closed) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      data.push_back({flags, static_cast<int>(buttons[i].result), buttons[i].label});
    }
    Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    switch (request.icon) {
      case MessageIcon::Error: flags |= SDL_MESSAGEBOX_ERROR; break;
      case MessageIcon::Warning: flags |= SDL_MESSAGEBOX_WARNING; break;
      case MessageIcon::Info:
      case MessageIcon::Question: flags |= SDL_MESSAGEBOX_INFORMATION; break;
      case MessageIcon::None: break;
    }
    std::string caption = AnsiToUtf8(request.caption);
    std::string text = AnsiToUtf8(request.text);
    SDL_MessageBoxData box{};
    box.flags = flags;
    box.window = request.owner != nullptr ? CurrentSdlWindow() : nullptr;
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    // A box is the program's own window: it takes the keyboard from the
    // program's window without another program becoming the active one, and
    // gives it back when it closes. The desktop sees two programs and may
    // leave the focus nowhere once the box has gone, so the window that had
    // the focus asks for it back, and the loss of the focus the box caused
    // never reaches the program (a full-screen program would minimise itself
    // on it and stay hidden).
    SDL_Window* program = CurrentSdlWindow();
    const bool giveFocusBack = program != nullptr && CurrentSdlWindowThread() == SDL_ThreadID() &&
                               (SDL_GetWindowFlags(program) & SDL_WINDOW_INPUT_FOCUS) != 0;
    int pressed = -1;
    const int shown = WithBoxChildTiedToParent([&] { return SDL_ShowMessageBox(&box, &pressed); });
    if (giveFocusBack) {
      SDL_RaiseWindow(program);
      HoldFocusLossAfterBox(program);
    }
    if (shown == 0) return pressed < 0 ? closed : static_cast<MessageResult>(pressed);
    // The desktop's box failed (an X server without the core fonts it
    // draws with, say). On a screen that shows windows the toolkit asks
    // instead; without one the text went to the terminal already.
    SdlSubsystem video(SDL_INIT_VIDEO);
    if (!video.ok()) return closed;
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (driver == "offscreen" || driver == "dummy") return closed;
    return std::nullopt;
  }

  std::unique_ptr<AudioDevice> OpenAudio(const AudioFormat& format, AudioPull pull, std::string* error) override {
    auto device = std::make_unique<SdlAudio>(format, std::move(pull));
    if (!device->Open(error)) return nullptr;
    return device;
  }
  std::vector<std::string> AudioInputNames() override {
    SdlSubsystem audio(SDL_INIT_AUDIO);
    std::vector<std::string> names;
    if (!audio.ok()) return names;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 1);
      names.emplace_back(name != nullptr ? name : "");
    }
    return names;
  }
  std::unique_ptr<AudioInput> OpenAudioInput(const AudioFormat& format, AudioPush push, int device,
                                             std::string* error) override {
    auto input = std::make_unique<SdlAudioInput>(format, std::move(push));
    if (!input->Open(device, error)) return nullptr;
    return input;
  }
};

}  // namespace

SdlSubsystem::SdlSubsystem(Uint32 flags) : flags_(flags) {
  std::lock_guard lock(SubsystemMutex());
  // Ctrl+C ends the program as usual, and closing the window is a request
  // the program answers, never an automatic quit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  ok_ = SDL_InitSubSystem(flags) == 0;
  if (!ok_) error_ = SDL_GetError();
  else ++SubsystemUsers();
}

SdlSubsystem::~SdlSubsystem() {
  if (!ok_) return;
  std::lock_guard lock(SubsystemMutex());
  SDL_QuitSubSystem(flags_);
  if (--SubsystemUsers() == 0) SDL_Quit();
}

SDL_Window*& CurrentSdlWindow() {
  static SDL_Window* window = nullptr;
  return window;
}

SDL_threadID& CurrentSdlWindowThread() {
  static SDL_threadID thread = 0;
  return thread;
}

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace plat::detail
