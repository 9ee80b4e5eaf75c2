// The deterministic back end: virtual clock, scripted events, recorded
// presentation, message boxes answered from a queue, a null sound device.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/backends/backend.h"
#include "platform/backends/headless/headless.h"
#include "platform/core/paths.h"
#include "platform/video/png.h"

namespace plat::headless {
namespace {

struct VirtualTimer {
  uint32_t period = 1;
  uint64_t next = 0;
  std::function<void()> tick;
};

class HeadlessAudio;

struct State {
  std::mutex mutex;
  std::condition_variable fired;  // a timer callback finished
  uint64_t now = 0;
  uint32_t idleStep = 1;
  // Once the script is used up a close request comes at most this often, so
  // a program that drains its queue before acting still finds it empty.
  static constexpr uint64_t kCloseIntervalMs = 50;
  uint64_t nextCloseAt = 0;
  std::deque<ScriptStep> script;
  std::deque<Event> own;  // what the program's own requests caused, due at once
  bool minimized = false;
  std::deque<MessageResult> answers;
  std::optional<MessageResult> defaultAnswer;
  std::string framePath;
  std::deque<FrameSnapshot> snapshots;  // by time
  // Boxes answered by default (the scripted answers used up) since the last
  // presented frame: a program asking the same question for ever.
  int boxesWithoutFrame = 0;
  Recording rec;
  // Timers by id; ids grow, so ties on a deadline fire in creation order.
  std::map<uint64_t, VirtualTimer> timers;
  uint64_t nextTimerId = 1;
  uint64_t firingTimer = 0;
  std::thread::id firingThread;
  // The audio device pulled with the clock: frames pulled since the origin.
  bool audioClock = false;
  uint64_t audioOrigin = 0;
  uint64_t audioFrames = 0;
  std::string audioPath;
  bool audioFails = false;  // opening the sound output fails
  bool desktopBoxFails = false;  // message boxes go to the dialog toolkit
  // Window input the script has built up.
  std::array<bool, 256> keys{};
  uint8_t buttons = 0;
  bool focused = true;
  // Real time: the clock is `realBase` plus the monotonic time since
  // `realOrigin`; one thread fires the timers as their deadlines pass.
  bool realTime = false;
  std::chrono::steady_clock::time_point realOrigin;
  uint64_t realBase = 0;
  std::thread timerThread;
  bool stopTimerThread = false;
  std::condition_variable timersChanged;  // a timer was added, or the thread is to stop
  int closeSignalsTaken = 0;              // SIGINT and SIGTERM turned into close requests
  // Real time: steps appended to this file while the program runs (a
  // test's input given as it sees the program reach a place).
  std::string followPath;
  uint64_t followRead = 0;     // bytes of the file taken so far
  uint64_t followCheckAt = 0;  // the clock's time of the next look
  struct sigaction oldInt {}, oldTerm {};

  ~State() { StopRealTimeThread(); }
  // Ends the timer thread (the lock not held).
  void StopRealTimeThread() {
    std::thread thread;
    {
      std::lock_guard lock(mutex);
      stopTimerThread = true;
      thread = std::move(timerThread);
    }
    timersChanged.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard lock(mutex);
    stopTimerThread = false;
  }
};

// SIGINT and SIGTERM received in real time, as a desktop turns them into a
// close request; only an atomic counter is touched inside the handler.
std::atomic<int> g_closeSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);
extern "C" void OnCloseSignal(int) { g_closeSignals.fetch_add(1, std::memory_order_relaxed); }

// Another thread asked the window thread's wait to end (real time only: a
// virtual wait takes no real time to be cut short).
std::atomic<bool> g_wake{false};

State& S() {
  static State state;
  return state;
}

std::mutex& AudioMutex() {
  static std::mutex m;
  return m;
}
HeadlessAudio*& OpenAudio() {
  static HeadlessAudio* device = nullptr;
  return device;
}

void CountIdleStep() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  ++s.rec.idleSteps;
}

// Pulls the open device up to virtual time `until` when the clock drives it.
// Called without the state lock: the program's pull may do anything but
// move the clock.
void PullAudioUntil(uint64_t until);

MessageResult FirstButton(MessageButtons b) {
  switch (b) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel: return MessageResult::Ok;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel: return MessageResult::Yes;
    case MessageButtons::AbortRetryIgnore: return MessageResult::Abort;
  }
  return MessageResult::Ok;
}

void CopyFrame(const PixelView& view, Frame& frame) {
  frame.format = view.format;
  frame.width = view.width;
  frame.height = view.height;
  size_t row = static_cast<size_t>(view.RowBytes());
  frame.pixels.resize(row * static_cast<size_t>(view.height));
  for (int y = 0; y < view.height; ++y)
    std::copy_n(view.Row(y), row, frame.pixels.data() + row * static_cast<size_t>(y));
}

// In real time the clock follows the monotonic clock (the lock held).
// Takes the complete lines appended to the followed file since the last
// look, each step timed from now (the lock held).
void TakeFollowedSteps(State& s) {
  if (s.followPath.empty() || s.now < s.followCheckAt) return;
  s.followCheckAt = s.now + 20;
  std::FILE* f = std::fopen(s.followPath.c_str(), "rb");
  if (f == nullptr) return;
  std::string text;
  if (std::fseek(f, static_cast<long>(s.followRead), SEEK_SET) == 0) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  }
  std::fclose(f);
  const size_t complete = text.rfind('\n');
  if (complete == std::string::npos) return;
  s.followRead += complete + 1;
  std::string error;
  const std::optional<Script> more = ParseScript(std::string_view(text).substr(0, complete + 1), &error);
  if (!more) {
    std::fprintf(stderr, "headless: followed steps not taken: %s\n", error.c_str());
    return;
  }
  for (ScriptStep step : more->steps) {
    step.atMs += s.now + 1;
    auto at = std::upper_bound(s.script.begin(), s.script.end(), step,
                               [](const ScriptStep& a, const ScriptStep& b) { return a.atMs < b.atMs; });
    s.script.insert(at, step);
  }
  for (FrameSnapshot shot : more->snapshots) {
    shot.atMs += s.now + 1;
    auto at = std::upper_bound(s.snapshots.begin(), s.snapshots.end(), shot,
                               [](const FrameSnapshot& a, const FrameSnapshot& b) { return a.atMs < b.atMs; });
    s.snapshots.insert(at, shot);
  }
}

void SyncClock(State& s) {
  if (!s.realTime) return;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s.realOrigin);
  s.now = std::max(s.now, s.realBase + static_cast<uint64_t>(elapsed.count()));
  TakeFollowedSteps(s);
}

// Runs the callback of timer `id`, due now (the lock held; released while
// the callback runs, so it may read the clock, sleep or stop timers).
void FireTimer(State& s, std::unique_lock<std::mutex>& lock, uint64_t id) {
  VirtualTimer& timer = s.timers.at(id);
  timer.next += timer.period;
  std::function<void()> tick = timer.tick;
  // A callback that sleeps fires other timers inside it; the outer one is
  // still running when they are done.
  uint64_t outerTimer = std::exchange(s.firingTimer, id);
  std::thread::id outerThread = std::exchange(s.firingThread, std::this_thread::get_id());
  lock.unlock();
  tick();
  lock.lock();
  s.firingTimer = outerTimer;
  s.firingThread = outerThread;
  s.fired.notify_all();
}

// Writes the frame snapshots whose time has come (the lock not held).
void TakeSnapshots() {
  State& s = S();
  std::vector<std::string> snapshotPaths;
  Frame frame;
  {
    std::lock_guard lock(s.mutex);
    while (!s.snapshots.empty() && s.snapshots.front().atMs <= s.now) {
      snapshotPaths.push_back(s.snapshots.front().path);
      s.snapshots.pop_front();
    }
    if (!snapshotPaths.empty()) frame = s.rec.lastFrame;
  }
  for (const std::string& path : snapshotPaths)
    if (frame.pixels.empty() || !SavePng(frame.view(), path))
      std::fprintf(stderr, "frame %s: no frame to write or it cannot be written\n", path.c_str());
}

// Real time: the timers' thread. It wakes at the next deadline (or when a
// timer is added) and fires what is due, pulling the sound first when the
// clock drives it.
void RunRealTimeTimers() {
  State& s = S();
  std::unique_lock lock(s.mutex);
  while (!s.stopTimerThread) {
    SyncClock(s);
    if (s.audioClock) {
      const uint64_t now = s.now;
      lock.unlock();
      PullAudioUntil(now);
      lock.lock();
          }
    auto due = s.timers.end();
    for (auto it = s.timers.begin(); it != s.timers.end(); ++it)
      if (due == s.timers.end() || it->second.next < due->second.next) due = it;
    // The sound is pulled at least this often while the clock drives it.
    uint64_t wait = s.audioClock ? 10 : 100;
    if (due != s.timers.end()) {
      if (due->second.next <= s.now) {
        FireTimer(s, lock, due->first);
        continue;
      }
      wait = std::min(wait, due->second.next - s.now);
    }
    s.timersChanged.wait_for(lock, std::chrono::milliseconds(wait));
  }
}

// Advances the virtual clock to `target`, firing due timers in deadline
// order with the clock standing at each deadline. Callbacks run unlocked so
// they may read the clock, sleep or stop timers. In real time it sleeps
// until the clock has reached `target`, the timers' thread firing them.
void AdvanceTo(uint64_t target) {
  State& s = S();
  std::unique_lock lock(s.mutex);
  if (s.realTime) {
    for (SyncClock(s); s.now < target; SyncClock(s)) {
      const uint64_t left = target - s.now;
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(left));
      lock.lock();
    }
    lock.unlock();
    TakeSnapshots();
    return;
  }
  uint64_t audioUntil = 0;  // how far this call has pulled the sound
  for (;;) {
    auto due = s.timers.end();
    for (auto it = s.timers.begin(); it != s.timers.end(); ++it)
      if (it->second.next <= target && (due == s.timers.end() || it->second.next < due->second.next))
        due = it;
    if (due == s.timers.end()) break;
    uint64_t id = due->first;
    if (s.audioClock && audioUntil < due->second.next) {
      // The sound up to the deadline comes first, as a sound card keeps
      // playing while a timer waits for its turn; the timers may change
      // meanwhile, so the search starts again.
      audioUntil = due->second.next;
      lock.unlock();
      PullAudioUntil(audioUntil);
      lock.lock();
      continue;
    }
    s.now = std::max(s.now, due->second.next);
    FireTimer(s, lock, id);
  }
  s.now = std::max(s.now, target);
  const bool audio = s.audioClock;
  lock.unlock();
  TakeSnapshots();
  if (audio) PullAudioUntil(target);
}

class VirtualTimerDriver final : public detail::TimerDriver {
 public:
  explicit VirtualTimerDriver(uint64_t id) : id_(id) {}
  ~VirtualTimerDriver() override { Stop(); }
  void Stop() override {
    State& s = S();
    std::unique_lock lock(s.mutex);
    s.timers.erase(id_);
    // A callback running on another thread finishes before Stop returns; one
    // running on this thread is the caller itself.
    s.fired.wait(lock, [&] {
      return s.firingTimer != id_ || s.firingThread == std::this_thread::get_id();
    });
  }

 private:
  uint64_t id_;
};

class HeadlessAudio final : public AudioDevice {
 public:
  HeadlessAudio(const AudioFormat& format, AudioPull pull)
      : AudioDevice(format), device_(format, std::move(pull)) {
    std::lock_guard lock(AudioMutex());
    OpenAudio() = this;
    State& s = S();
    std::lock_guard stateLock(s.mutex);
    s.audioOrigin = s.now;
    s.audioFrames = 0;
  }
  ~HeadlessAudio() override {
    std::string path;
    {
      std::lock_guard lock(AudioMutex());
      if (OpenAudio() == this) OpenAudio() = nullptr;
      State& s = S();
      std::lock_guard stateLock(s.mutex);
      path = s.audioPath;
    }
    if (!path.empty()) WriteSamples(path, device_.TakeRecorded());
  }
  void Start() override { device_.Start(); }
  void Stop() override { device_.Stop(); }
  bool started() const override { return device_.started(); }
  NullAudioDevice& device() { return device_; }

 private:
  static void WriteSamples(const std::string& path, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t v : samples) {
      const auto u = static_cast<uint16_t>(v);
      bytes.push_back(static_cast<uint8_t>(u & 0xFF));
      bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    if (!WriteFileAtomic(path, bytes)) std::fprintf(stderr, "audio %s: cannot be written\n", path.c_str());
  }

  NullAudioDevice device_;
};

void PullAudioUntil(uint64_t until) {
  std::lock_guard lock(AudioMutex());
  HeadlessAudio* device = OpenAudio();
  if (device == nullptr) return;
  uint64_t frames = 0;
  {
    State& s = S();
    std::lock_guard stateLock(s.mutex);
    if (!s.audioClock || until < s.audioOrigin) return;
    const uint64_t due = (until - s.audioOrigin) * static_cast<uint64_t>(device->format().rate) / 1000;
    if (due <= s.audioFrames) return;
    frames = due - s.audioFrames;
    s.audioFrames = due;
  }
  device->device().Run(frames);
}
class HeadlessWindow final
 : public detail::WindowDriver {
 public:
  explicit HeadlessWindow(const WindowOptions& options) : dialog_(options.dialog) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (dialog_) {
      s.rec.dialogWindowsOpened++;
      s.rec.dialogWindowOpen = true;
      s.rec.dialogWindow = options;
      return;
    }
    s.rec.windowsOpened++;
    s.rec.windowOpen = true;
    s.rec.window = options;
    s.rec.titles.push_back(options.title);
    s.rec.cursorVisible = true;
    s.rec.cursorSlot = kArrowCursor;
    s.keys.fill(false);
    s.buttons = 0;
    s.focused = true;
    s.own.clear();
    s.minimized = false;
    s.rec.windowHidden = false;
  }
  ~HeadlessWindow() override {
    std::string path;
    {
      State& s = S();
      std::lock_guard lock(s.mutex);
      if (dialog_) {
        s.rec.dialogWindowOpen = false;
        return;
      }
      s.rec.windowOpen = false;
      path = s.framePath;
    }
    if (!path.empty()) WriteLastFrame(path);
  }

  bool Poll(Event& out) override {
    State& s = S();
    Due due;
    {
      std::lock_guard lock(s.mutex);
      due = TakeDue(s, out);
    }
    // Time passes while the program spins on an empty queue or on close
    // requests it does not act on.
    if (due == Due::None) CountIdleStep();
    if (due != Due::Scripted && !RealTime()) Advance(s.idleStep);
    return due != Due::None;
  }

  bool WaitForEvent(uint32_t timeoutMs) override {
    State& s = S();
    if (RealTime()) return WaitForEventInRealTime(timeoutMs);
    g_wake.store(false);
    uint64_t target;
    bool arrives = false;
    {
      std::lock_guard lock(s.mutex);
      // Only what comes after now is new: an event already due stays for
      // the program's next poll and does not end the wait.
      target = s.now + timeoutMs;
      if (uint64_t next = NextArrival(s); next != 0 && next <= target) {
        target = next;
        arrives = true;
      }
    }
    AdvanceTo(target);
    return arrives;
  }

  bool Wait(Event& out, uint32_t timeoutMs) override {
    State& s = S();
    if (RealTime()) return WaitInRealTime(out, timeoutMs);
    uint64_t target;
    {
      std::lock_guard lock(s.mutex);
      target = s.now + timeoutMs;
      if (!s.script.empty()) target = std::min(target, std::max(s.now, s.script.front().atMs));
      if (s.script.empty()) target = std::min(target, std::max(s.now, s.nextCloseAt));
      if (!s.own.empty()) target = s.now;
    }
    AdvanceTo(target);
    Due due;
    {
      std::lock_guard lock(s.mutex);
      due = TakeDue(s, out);
    }
    if (due == Due::Closing) Advance(s.idleStep);
    return due != Due::None;
  }

  void Present(const PixelView& frame, std::span<const Rect> changed) override {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.boxesWithoutFrame = 0;
    if (dialog_) {
      CopyFrame(frame, s.rec.dialogFrame);
      return;
    }
    s.rec.framesPresented++;
    Frame& last = s.rec.lastFrame;
    if (last.width != frame.width || last.height != frame.height || last.format != frame.format ||
        last.pixels.empty()) {
      CopyFrame(frame, last);
      return;
    }
    // The rest of the picture is as presented last.
    const size_t bpp = static_cast<size_t>(BytesPerPixel(frame.format));
    const size_t row = static_cast<size_t>(frame.RowBytes());
    for (const Rect& r : changed) {
      const Rect c = r.Intersect(frame.Bounds());
      for (int y = c.top; y < c.bottom; ++y)
        std::copy_n(frame.Row(y) + static_cast<size_t>(c.left) * bpp, static_cast<size_t>(c.width()) * bpp,
                    last.pixels.data() + row * static_cast<size_t>(y) + static_cast<size_t>(c.left) * bpp);
    }
  }

  bool SetMode(const WindowOptions& options) override {
    State& s = S();
    std::lock_guard lock(s.mutex);
    (dialog_ ? s.rec.dialogWindow : s.rec.window) = options;
    return true;
  }
  void SetTitle(std::string_view title) override {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (dialog_) {
      s.rec.dialogWindow.title = std::string(title);
      return;
    }
    s.rec.window.title = std::string(title);
    s.rec.titles.emplace_back(title);
  }
  bool SetIcon(const IconImage& icon) override {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (dialog_) return true;
    s.rec.iconWidth = icon.width;
    s.rec.iconHeight = icon.height;
    s.rec.icon.assign(icon.pixels.begin(), icon.pixels.begin() + ptrdiff_t(icon.width) * icon.height);
    return true;
  }
  // The program's own requests come back as the events a desktop sends.
  void Minimize() override {
    if (dialog_) return;
    With([](State& s) {
      if (s.minimized) return;
      Event e;
      e.kind = EventKind::Minimize;
      s.own.push_back(e);
    });
  }
  void Restore() override {
    if (dialog_) return;
    With([](State& s) {
      if (!s.minimized) return;
      Event e;
      e.kind = EventKind::Restore;
      s.own.push_back(e);
    });
  }
  void SetVisible(bool visible) override {
    if (dialog_) return;
    With([&](State& s) {
      s.rec.windowHidden = !visible;
      s.rec.visibility.push_back(visible);
    });
  }
  void ShowCursor(bool visible) override { With([&](State& s) { s.rec.cursorVisible = visible; }); }
  bool DefineCursor(int, const CursorImage&) override { return true; }
  void SelectCursor(int slot) override { With([&](State& s) { s.rec.cursorSlot = slot; }); }
  Point CursorPosition() const override {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.rec.cursor;
  }
  void WarpCursor(Point p) override { With([&](State& s) { s.rec.cursor = p; }); }
  LiveInput Live() override {
    State& s = S();
    LiveInput live;
    {
      std::lock_guard lock(s.mutex);
      SyncClock(s);
      live.cursor = s.rec.cursor;
      live.buttons = s.buttons;
      live.keys = s.keys;
      live.focused = s.focused;
      // What the script has reached but the program has not taken yet.
      for (const ScriptStep& step : s.script) {
        if (step.atMs > s.now) break;
        const Event& e = step.event;
        if (e.kind == EventKind::KeyDown || e.kind == EventKind::KeyUp) live.keys[e.vk] = e.kind == EventKind::KeyDown;
        if (e.kind == EventKind::Activate) live.focused = true;
        if (e.kind == EventKind::Deactivate) {
          live.keys.fill(false);
          live.buttons = 0;
          live.focused = false;
        }
        if (e.kind == EventKind::MouseDown) live.buttons |= ButtonBit(e.button);
        if (e.kind == EventKind::MouseUp) live.buttons &= static_cast<uint8_t>(~ButtonBit(e.button));
        if (e.kind == EventKind::MouseMove || e.kind == EventKind::MouseDown || e.kind == EventKind::MouseUp ||
            e.kind == EventKind::MouseWheel)
          live.cursor = ClampToWindow(s, {e.x, e.y});
      }
    }
    CountIdleStep();
    if (!RealTime()) Advance(s.idleStep);
    return live;
  }
  void EnableTextInput(bool) override {}
  std::string ClipboardText() const override {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.rec.clipboard;
  }
  bool SetClipboardText(std::string_view text) override {
    With([&](State& s) { s.rec.clipboard = std::string(text); });
    return true;
  }

 private:
  template <class F>
  static void With(F f) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    f(s);
  }

  enum class Due { None, Scripted, Closing };

  bool dialog_ = false;

  // The time of the next event after now (0: none is coming): the next
  // scripted step, or the next close request once the script is used up
  // (the lock held).
  static uint64_t NextArrival(const State& s) {
    for (const ScriptStep& step : s.script)
      if (step.atMs > s.now) return step.atMs;
    if (s.script.empty() && !s.realTime && s.nextCloseAt > s.now) return s.nextCloseAt;
    return 0;
  }

  // Short real naps, so a signal, a scripted event or a wake-up is seen soon.
  static void NapToward(uint64_t target, uint64_t now) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(target - now, 2)));
  }

  // Real time: what is due now, else a short real nap, until the timeout or
  // a wake-up.
  static bool WaitInRealTime(Event& out, uint32_t timeoutMs) {
    State& s = S();
    uint64_t target;
    {
      std::lock_guard lock(s.mutex);
      SyncClock(s);
      target = s.now + timeoutMs;
    }
    for (;;) {
      uint64_t now;
      {
        std::lock_guard lock(s.mutex);
        if (TakeDue(s, out) != Due::None) return true;
        now = s.now;
      }
      if (now >= target || g_wake.exchange(false)) return false;
      NapToward(target, now);
    }
  }

  // Real time: naps until a scripted step or a signal arrives after the
  // call, a wake-up or the timeout.
  static bool WaitForEventInRealTime(uint32_t timeoutMs) {
    State& s = S();
    uint64_t start, target;
    int signals;
    {
      std::lock_guard lock(s.mutex);
      SyncClock(s);
      start = s.now;
      target = start + timeoutMs;
      signals = g_closeSignals.load(std::memory_order_relaxed);
    }
    for (;;) {
      uint64_t now;
      {
        std::lock_guard lock(s.mutex);
        SyncClock(s);
        now = s.now;
        if (g_closeSignals.load(std::memory_order_relaxed) != signals) return true;
        for (const ScriptStep& step : s.script)
          if (step.atMs > start && step.atMs <= now) return true;
      }
      if (now >= target || g_wake.exchange(false)) return false;
      NapToward(target, now);
    }
  }

  static Point ClampToWindow(const State& s, Point p) {
    return {std::clamp(p.x, 0, std::max(0, s.rec.window.width - 1)),
            std::clamp(p.y, 0, std::max(0, s.rec.window.height - 1))};
  }

  // The events the program's own requests caused, then the next scripted
  // event once its time has come; a close request once the script is used up.
  static Due TakeDue(State& s, Event& out) {
    SyncClock(s);
    const int signals = g_closeSignals.load(std::memory_order_relaxed);
    if (!s.own.empty()) {
      out = s.own.front();
      s.own.pop_front();
    } else if (s.realTime && signals > s.closeSignalsTaken) {
      // One close request for each signal.
      ++s.closeSignalsTaken;
      out = Event{};
      out.kind = EventKind::CloseRequest;
      return Due::Closing;
    } else if (s.script.empty()) {
      if (s.realTime) return Due::None;  // the program runs on, as on a desktop
      if (s.now < s.nextCloseAt) return Due::None;
      s.nextCloseAt = s.now + State::kCloseIntervalMs;
      out = Event{};
      out.kind = EventKind::CloseRequest;
      return Due::Closing;
    } else if (s.script.front().atMs <= s.now) {
      out = s.script.front().event;
      s.script.pop_front();
    } else {
      return Due::None;
    }
    Annotate(s, out);
    return Due::Scripted;
  }

  // Fills in what a desktop would: modifier flags from the keys held, the
  // button mask, and the cursor position.
  static void Annotate(State& s, Event& e) {
    if (e.kind == EventKind::KeyDown || e.kind == EventKind::KeyUp)
      s.keys[e.vk] = e.kind == EventKind::KeyDown;
    if (e.kind == EventKind::Minimize) s.minimized = true;
    if (e.kind == EventKind::Restore) s.minimized = false;
    if (e.kind == EventKind::Activate) s.focused = true;
    if (e.kind == EventKind::Deactivate) {
      s.keys.fill(false);
      s.buttons = 0;
      s.focused = false;
    }
    if (e.kind == EventKind::MouseDown) s.buttons |= ButtonBit(e.button);
    if (e.kind == EventKind::MouseUp) s.buttons &= static_cast<uint8_t>(~ButtonBit(e.button));
    bool mouse = e.kind == EventKind::MouseMove || e.kind == EventKind::MouseDown ||
                 e.kind == EventKind::MouseUp || e.kind == EventKind::MouseWheel;
    if (mouse) {
      const Point p = ClampToWindow(s, {e.x, e.y});
      e.x = p.x;
      e.y = p.y;
      s.rec.cursor = p;
      e.buttons = s.buttons;
    }
    e.mods = static_cast<uint8_t>(e.mods | detail::ModsHeld(s.keys));
  }
};

class HeadlessBackend final : public detail::Backend {
 public:
  uint32_t Ms() override { return static_cast<uint32_t>(Now()); }
  uint64_t Counter() override { return Now() * 1000; }
  uint64_t CounterFrequency() override { return 1000000; }
  void Sleep(uint32_t ms) override {
    if (ms <= 1) CountIdleStep();
    Advance(ms);
  }

  std::unique_ptr<detail::TimerDriver> StartTimer(uint32_t periodMs, std::function<void()> tick) override {
    State& s = S();
    uint64_t id;
    {
      std::lock_guard lock(s.mutex);
      SyncClock(s);
      id = s.nextTimerId++;
      s.timers[id] = VirtualTimer{periodMs, s.now + periodMs, std::move(tick)};
    }
    s.timersChanged.notify_all();
    return std::make_unique<VirtualTimerDriver>(id);
  }

  std::unique_ptr<detail::WindowDriver> OpenWindow(const WindowOptions& options, std::string*) override {
    return std::make_unique<HeadlessWindow>(options);
  }

  std::vector<DisplayMode> DisplayModes() override { return FixedDisplayModes(); }
  bool DisplayUsable(std::string*) override { return true; }

  // The modifier keys held as of the script steps whose time has come,
  // delivered or not: a script that holds Ctrl at 0 ms starts the program
  // with Ctrl down.
  uint8_t HeldModifiers() override {
    State& s = S();
    std::lock_guard lock(s.mutex);
    SyncClock(s);
    std::array<bool, 256> keys = s.keys;
    for (const ScriptStep& step : s.script) {
      if (step.atMs > s.now) break;
      if (step.event.kind == EventKind::KeyDown || step.event.kind == EventKind::KeyUp)
        keys[step.event.vk] = step.event.kind == EventKind::KeyDown;
    }
    return detail::ModsHeld(keys);
  }

  void WakeWindowThread() override { g_wake.store(true); }

  std::optional<MessageResult> ShowMessageBox(const MessageBoxRequest& request) override {
    State& s = S();
    std::lock_guard lock(s.mutex);
    SyncClock(s);
    if (s.desktopBoxFails) return std::nullopt;
    MessageResult answer = FirstButton(request.buttons);
    if (!s.answers.empty()) {
      answer = s.answers.front();
      s.answers.pop_front();
      s.boxesWithoutFrame = 0;
    } else {
      if (s.defaultAnswer) answer = *s.defaultAnswer;
      if (++s.boxesWithoutFrame >= kMaxBoxesWithoutFrame) {
        // Nobody is left to answer: the run would go on for ever.
        std::fprintf(stderr,
                     "headless: %d message boxes in a row without a frame after the scripted answers ran "
                     "out; ending the run\n",
                     kMaxBoxesWithoutFrame);
        std::fflush(stderr);
        std::_Exit(kRunawayExitCode);
      }
    }
    if (!ButtonSetHas(request.buttons, answer)) answer = ClosedAnswer(request.buttons);
    s.rec.messageBoxes.push_back({std::string(request.caption), std::string(request.text), request.icon,
                                  request.buttons, answer, request.owner != nullptr, s.now});
    return answer;
  }

  std::unique_ptr<AudioDevice> OpenAudio(const AudioFormat& format, AudioPull pull, std::string* error) override {
    {
      State& s = S();
      std::lock_guard lock(s.mutex);
      if (s.audioFails) {
        if (error != nullptr) *error = "no sound output (headless)";
        return nullptr;
      }
    }
    return std::make_unique<HeadlessAudio>(format, std::move(pull));
  }
};

}  // namespace

PixelView Frame::view() {
  return PixelView{pixels.empty() ? nullptr : pixels.data(), width * BytesPerPixel(format), width, height,
                   format};
}

uint64_t Now() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  SyncClock(s);
  return s.now;
}

void UseRealTime(bool on) {
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    if (s.realTime == on) return;
    if (on) {
      s.realTime = true;
      s.realOrigin = std::chrono::steady_clock::now();
      s.realBase = s.now;
      s.closeSignalsTaken = g_closeSignals.load();
      struct sigaction action {};
      action.sa_handler = OnCloseSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(SIGINT, &action, &s.oldInt);
      sigaction(SIGTERM, &action, &s.oldTerm);
      s.timerThread = std::thread(RunRealTimeTimers);
      return;
    }
    SyncClock(s);
    s.realTime = false;
    sigaction(SIGINT, &s.oldInt, nullptr);
    sigaction(SIGTERM, &s.oldTerm, nullptr);
  }
  s.StopRealTimeThread();
}

bool RealTime() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.realTime;
}

void Advance(uint32_t ms) { AdvanceTo(Now() + ms); }

void SetIdleStep(uint32_t ms) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.idleStep = ms;
}

void SetScript(std::vector<ScriptStep> steps) {
  std::stable_sort(steps.begin(), steps.end(),
                   [](const ScriptStep& a, const ScriptStep& b) { return a.atMs < b.atMs; });
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.script.assign(steps.begin(), steps.end());
}

void UseScript(const Script& script) {
  if (script.realTime) UseRealTime(true);
  SetScript(script.steps);
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.answers.assign(script.answers.begin(), script.answers.end());
  s.framePath = script.framePath;
  std::vector<FrameSnapshot> snapshots = script.snapshots;
  std::stable_sort(snapshots.begin(), snapshots.end(),
                   [](const FrameSnapshot& a, const FrameSnapshot& b) { return a.atMs < b.atMs; });
  s.snapshots.assign(snapshots.begin(), snapshots.end());
  s.audioPath = script.audioPath;
  s.audioFails = script.noAudio;
  s.desktopBoxFails = script.noDesktopBox;
  // Real time: steps that a test appends while the program runs, to the
  // file named in HFKS_SCRIPT_FOLLOW, are taken too, each line's time
  // counted from when it is read (complete lines only). The test gives its
  // input once it has seen the program reach a place.
  const char* follow = std::getenv("HFKS_SCRIPT_FOLLOW");
  s.followPath = follow != nullptr ? follow : "";
  s.followRead = 0;
  s.followCheckAt = 0;
  if (!script.audioPath.empty()) {
    s.audioClock = true;
    s.audioOrigin = s.now;
    s.audioFrames = 0;
  }
}

void QueueAnswer(MessageResult answer) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.answers.push_back(answer);
}

void SetDefaultAnswer(std::optional<MessageResult> answer) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.defaultAnswer = answer;
}

Recording Recorded() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.rec;
}

std::vector<DisplayMode> FixedDisplayModes() {
  return {{1280, 1024, 32}, {1280, 960, 32}, {1024, 768, 32}, {800, 600, 32}, {640, 480, 32}};
}

size_t RunAudio(size_t frames) {
  std::lock_guard lock(AudioMutex());
  return OpenAudio() == nullptr ? 0 : OpenAudio()->device().Run(frames);
}

std::vector<int16_t> TakeAudio() {
  std::lock_guard lock(AudioMutex());
  return OpenAudio() == nullptr ? std::vector<int16_t>{} : OpenAudio()->device().TakeRecorded();
}

void SetDesktopBoxFails(bool fails) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.desktopBoxFails = fails;
}

void SetAudioFails(bool fails) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.audioFails = fails;
}

void SetAudioClock(bool on) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (on && !s.audioClock) {
    s.audioOrigin = s.now;
    s.audioFrames = 0;
  }
  s.audioClock = on;
}

bool AudioOpen() {
  std::lock_guard lock(AudioMutex());
  return OpenAudio() != nullptr;
}

void Reset() {
  UseRealTime(false);
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.now = 0;
  s.idleStep = 1;
  s.nextCloseAt = 0;
  s.script.clear();
  s.answers.clear();
  s.defaultAnswer.reset();
  s.framePath.clear();
  s.snapshots.clear();
  s.boxesWithoutFrame = 0;
  s.audioClock = false;
  s.audioPath.clear();
  s.audioFails = false;
  s.desktopBoxFails = false;
  s.followPath.clear();
  s.followRead = 0;
  s.followCheckAt = 0;
  s.audioOrigin = 0;
  s.audioFrames = 0;
  bool open = s.rec.windowOpen;
  WindowOptions window = s.rec.window;
  s.rec = Recording{};
  s.rec.windowOpen = open;
  s.rec.window = window;
  for (auto& [id, timer] : s.timers) timer.next = timer.period;
  s.keys.fill(false);
  s.buttons = 0;
  s.own.clear();
  s.minimized = false;
}

bool WriteLastFrame(const std::string& path) {
  Frame frame = Recorded().lastFrame;
  return !frame.pixels.empty() && SavePng(frame.view(), path);
}

}  // namespace plat::headless

namespace plat::detail {

std::unique_ptr<Backend> MakeHeadlessBackend() {
  // Made now, so it outlives a device that the program closes at its exit.
  headless::AudioMutex();
  // A scripted run of a whole program names its script in HFKS_SCRIPT.
  if (const char* path = std::getenv("HFKS_SCRIPT"); path != nullptr && *path != 0) {
    const auto bytes = ReadWholeFile(path);
    std::string error = "cannot be read";
    const auto script =
        bytes ? headless::ParseScript({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, &error)
              : std::nullopt;
    if (!script) {
      std::fprintf(stderr, "HFKS_SCRIPT %s: %s\n", path, error.c_str());
      std::exit(2);
    }
    headless::UseScript(*script);
  }
  return std::make_unique<headless::HeadlessBackend>();
}

void ResetHeadless() { headless::Reset(); }

}  // namespace plat::detail
