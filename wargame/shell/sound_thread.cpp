/*
 * Runs the sound work on its own thread, fed by a message queue. The free functions at the end
 * work out pan and volume on the caller's thread and post a request; Run takes messages in order
 * and Handle turns them into bank, channel and device calls. state_ and usable_ follow the device,
 * and most play requests are dropped unless the state is kSoundReady. The listener and the map
 * size are shared between threads and have their own mutexes.
 */
#include "wargame/shell/sound_thread.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "wargame/shell/media.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"

namespace hf4 {

namespace {

std::unique_ptr<SoundThread> g_thread;
std::unique_ptr<SoundListener> g_listener;
SoundThreadServices g_testServices;
uint32_t g_lastAmbientPost = 0;

// Guards the map size, which the sound thread reads in AmbientTick while other threads may set it.
std::mutex g_mapMutex;
int g_mapRight = 0;
int g_mapBottom = 0;

bool SoundsOn() { return GetSetting(kSetPlaySounds) != 0; }
bool MusicOn() { return GetSetting(kSetPlayMusic) != 0; }

// Built at compile time, one flag for each voice from 0 to 110. Both ends of a range are included:
// 13 to 15 are set and 16 is not.
constexpr auto kOwnSideOnly = [] {
  std::array<bool, 111> flags{};
  auto set = [&](int from, int to) {
    for (int v = from; v <= to; ++v) flags[static_cast<size_t>(v)] = true;
  };
  set(13, 15);
  set(31, 31);
  set(33, 48);
  set(52, 81);
  set(91, 96);
  set(98, 98);
  set(100, 100);
  return flags;
}();

bool Ready() { return g_thread && g_thread->state() == kSoundReady; }

// Needs g_thread to exist; callers check that first, directly or through Ready.
void PostRequest(int message, int sound, int side, int musicBank, const SoundRecord& record, int64_t value = 0) {
  auto r = std::make_unique<SoundRequest>();
  r->sound = sound;
  r->side = side;
  r->musicBank = musicBank != 0 ? 1 : 0;
  r->record = record;
  g_thread->Post(message, std::move(r), value);
}

// The coordinates -1 make Compute return its default: centred and at full volume.
SoundRecord Unplaced() { return g_listener ? g_listener->Compute(-1, -1, false) : SoundRecord{}; }

}  // namespace

// ThreadObject

ThreadObject::~ThreadObject() { Join(); }

void ThreadObject::Post(int message, std::unique_ptr<SoundRequest> request, int64_t value) {
  // Numbers outside the sound messages are dropped without a sign to the caller.
  if (message < kSoundFirst || message > kSoundLast) return;
  std::lock_guard lock(mutex_);
  queue_.push_back(Message{message, std::move(request), value});
  // Wakes all waiters, because GetMessage and WaitUntilIdle share this condition; waking just one
  // could pick the wrong one.
  arrived_.notify_all();
}

void ThreadObject::Start() {
  // The queue is the object's own, so it exists before the thread runs.
  thread_ = std::thread([this] { Run(); });
}

void ThreadObject::Join() {
  if (thread_.joinable()) thread_.join();
}

ThreadObject::Message ThreadObject::GetMessage() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [&] { return !queue_.empty(); });
  Message m = std::move(queue_.front());
  queue_.pop_front();
  // Set under the same lock as the removal, so WaitUntilIdle cannot see an empty queue and take
  // the thread for idle while a message is being handled.
  busy_ = true;
  return m;
}

// Must follow each GetMessage, or WaitUntilIdle would wait forever.
void ThreadObject::FinishMessage() {
  std::lock_guard lock(mutex_);
  busy_ = false;
  arrived_.notify_all();
}

void ThreadObject::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

// Looks only at what is still queued, as the current message has been removed. With an effect, a
// music request and a pause queued, the first two are skipped and the pause is handled.
bool ThreadObject::StopOrPauseWaiting() {
  std::lock_guard lock(mutex_);
  for (const Message& m : queue_)
    if (m.message == kSoundStopMsg || m.message == kSoundPauseMsg) return true;
  return false;
}

// SoundThread

SoundThread::SoundThread(SoundThreadServices services) : services_(std::move(services)) {
  // Made on the window thread: the first ambient delay is its draw; the
  // thread's own generator starts from a second draw, so its later draws
  // never move the window thread's sequence.
  ambientDelay_ = (services_.rand ? services_.rand() : ProgramRandom().Next()) % 5000 + 1000;
  random_.Seed(static_cast<uint32_t>(ProgramRandom().Next()));
  // Comes after the delay and the generator are set, since the thread uses both.
  Start();
  Post(kSoundOpenMsg);
}

// The waiting stop makes Run skip what is queued before it, so the join waits for little more than
// the message in hand. Joining here matters: in the base destructor the members that Run uses
// would already be gone.
SoundThread::~SoundThread() {
  Post(kSoundStopMsg);
  Join();
}

int SoundThread::Rand() { return services_.rand ? services_.rand() : random_.Next(); }
int SoundThread::Mode() { return services_.currentMode ? services_.currentMode() : GetCurrentMode(); }
uint32_t SoundThread::Now() { return services_.clockMs ? services_.clockMs() : ClockMs(); }

int SoundThread::Run() {
  SetSoundThreadId(std::this_thread::get_id());
  for (;;) {
    Message m = GetMessage();
    if (m.message == kSoundStopMsg) {
      // Changed before the teardown, so that Ready turns false and the wrappers stop posting play
      // requests.
      state_ = kSoundNoDevice;
      ShutdownSound();
      SetSoundThreadId({});
      FinishMessage();
      return 0;
    }
    // After the fatal path only the stop is waited for; a waiting stop or
    // pause drops what came before it.
    if (!SoundFatalTaken() && !StopOrPauseWaiting()) Handle(m);
    // Freed before the thread reports itself idle.
    m.request.reset();
    FinishMessage();
  }
}

// Closes the device but leaves music_ alone, so that a resume knows whether to start the music
// again.
void SoundThread::Pause() {
  if (state_ != kSoundPaused && usable_) {
    usable_ = CloseSoundDevice();
    state_ = usable_ ? kSoundPaused : kSoundNoDevice;
  }
}

void SoundThread::RestartMusicHere() {
  if (state_ != kSoundReady) return;
  // Silences effects and voices too, not just the music.
  StopAllChannels();
  if (usable_ && MusicOn() && (Mode() == 8 || Mode() == 19)) {
    music_ = true;
    PlayBankSound(kMusicBank, 0, nullptr, true);
  }
}

void SoundThread::PlayEffect(const SoundRequest& r, bool looping) {
  if (!usable_ || state_ != kSoundReady || !SoundsOn()) return;
  PlayBankSound(r.musicBank ? kMusicBank : kEffectsBank, r.sound, &r.record, looping);
  // Sounds below 73 push the next ambient sound back to between 11000 and 15999 ms from now. A
  // draw of 7123 gives 2123 + 11000 = 13123.
  if (r.sound < 73) {
    lastAmbient_ = Now();
    ambientDelay_ = Rand() % 5000 + 11000;
  }
}

// Some numbers stand for a group of variants, and an offset picks one: 5 plays 5 to 8, 23 plays 23
// to 32, and 3 plays 3 or 4 in turn. Both counters move on with each request that passes the first
// check, even when its number does not use them.
void SoundThread::PlayVoiceRequest(const SoundRequest& r) {
  if (!usable_ || state_ != kSoundReady || !SoundsOn()) return;
  int voice = r.sound;
  switch (r.sound) {
    case 3: case 9: case 11: case 20: case 46: case 48: case 55: case 65: case 70: case 74: case 90:
      voice += alternating_;
      break;
    case 5:
      voice += Rand() % 4;
      break;
    case 14: case 17: case 37: case 40: case 43: case 50: case 67:
      voice += threeStep_;
      break;
    case 23:
      voice += Rand() % 10;
      break;
    default:
      break;
  }
  // The posted record is not used; voices play centred and at full volume.
  const SoundRecord centred{};
  PlayBankSound(r.side != 0 ? kSecondVoiceBank : kFirstVoiceBank, voice, &centred, false);
  alternating_ = (alternating_ + 1) % 2;
  threeStep_ = (threeStep_ + 1) % 3;
}

void SoundThread::AmbientTick() {
  if (!usable_ || state_ != kSoundReady || !SoundsOn()) return;
  if (!(services_.battleClockRunning ? services_.battleClockRunning() : IsBattleClockRunning())) return;
  const uint32_t now = Now();
  if (lastAmbient_ + static_cast<uint32_t>(ambientDelay_) >= now) return;
  // One draw decides place, sound and next delay. With r = 1234 on a 3100 by 3100 map, x is 100 *
  // 25 = 2500, y is 100 * 10 = 1000, the sound is 84 + 4 = 88 and the delay is 2234 ms.
  const int r = Rand();
  int w = 0, h = 0;
  GetSoundMapSize(&w, &h);
  const int x = std::min(w, (w / 31) * (r % 31));
  const int y = std::min(h, (h / 31) * (r % 17));
  const SoundRecord record = g_listener ? g_listener->Compute(x, y, false) : SoundRecord{};
  PlayBankSound(kEffectsBank, 84 + r % 15, &record, false);
  ambientDelay_ = r % 5000 + 1000;
  lastAmbient_ = now;
}

void SoundThread::Handle(Message& m) {
  const SoundRequest* r = m.request.get();
  switch (m.message) {
    case kSoundResumeMsg:
      if (usable_ && state_ == kSoundPaused) {
        usable_ = ReopenSoundDevice();
        if (usable_) {
          state_ = kSoundReady;
          if (music_) RestartMusicHere();
        } else {
          state_ = kSoundNoDevice;
        }
      }
      break;
    case kSoundPauseMsg:
      Pause();
      break;
    case kSoundOpenMsg:
      // Uses the device opened by PrepareSoundDevice if there was a probe, and creates one
      // otherwise.
      usable_ = InitSound(false);
      state_ = usable_ ? kSoundReady : kSoundNoDevice;
      break;
    case kSoundPlaySoundsMsg:
      SetSetting(kSetPlaySounds, static_cast<int32_t>(m.value));
      if (m.value != 0) {
        // Returns true at once when the device is already open, as it is when music was on.
        usable_ = ReopenSoundDevice();
        if (usable_) {
          state_ = kSoundReady;
          if (music_) RestartMusicHere();
        }
      } else if (!MusicOn()) {
        // The device is closed only once both sounds and music are off.
        Pause();
      }
      if (!usable_) SetSetting(kSetPlaySounds, 0);
      break;
    case kSoundPlayMusicMsg:
      SetSetting(kSetPlayMusic, static_cast<int32_t>(m.value));
      if (m.value != 0) {
        usable_ = ReopenSoundDevice();
        if (usable_) {
          // A paused thread stays paused, so RestartMusicHere below returns without playing.
          if (state_ != kSoundPaused) state_ = kSoundReady;
          if (music_ || Mode() == 8) RestartMusicHere();
        } else {
          state_ = kSoundNoDevice;
        }
      } else {
        // Queued rather than done here, so it runs after this message. If the device is closed
        // meanwhile, it still clears music_.
        Post(kSoundMusicMsg, std::make_unique<SoundRequest>(), 0);
        if (!SoundsOn() && state_ != kSoundPaused) {
          if (!usable_) {
            SetSetting(kSetPlayMusic, 0);
            break;
          }
          Pause();
        }
      }
      if (!usable_) SetSetting(kSetPlayMusic, 0);
      break;
    case kSoundMusicMsg:
      if (m.value == 0) {
        // Cleared even without a usable device, so that a later resume does not bring the music
        // back.
        music_ = false;
        if (usable_ && r) FreeBankSound(kMusicBank, r->sound);
      } else if (usable_ && state_ == kSoundReady && MusicOn() && (Mode() == 8 || Mode() == 19) && r) {
        music_ = true;
        PlayBankSound(kMusicBank, r->sound, nullptr, true);
      }
      break;
    case kSoundBattleBanksMsg:
      LoadBattleSoundBanks();
      break;
    case kSoundEffectMsg:
      if (r) PlayEffect(*r, false);
      break;
    case kSoundVoiceMsg:
      if (r) PlayVoiceRequest(*r);
      break;
    case kSoundLoopMsg:
      if (!r) break;
      if (m.value == 1) {
        PlayEffect(*r, true);
      } else if (usable_ && state_ == kSoundReady && SoundsOn()) {
        StopBankSound(kEffectsBank, r->sound);
      }
      break;
    case kSoundMenuBanksMsg:
      // Emptied first, so that no channel keeps a voice from the banks closed next.
      FreeAllChannels();
      LoadMenuSoundBanks();
      break;
    case kSoundAmbientMsg:
      AmbientTick();
      break;
    case kSoundStopAllMsg:
      StopAllChannels();
      break;
    case kSoundVoiceBankMsg:
      if (m.value == 0) {
        LoadFirstVoiceBank();
      } else {
        LoadSecondVoiceBank();
      }
      break;
    default:
      break;
  }
}

// SoundListener

void SoundListener::Clear() {
  std::lock_guard lock(mutex_);
  enabled_ = false;
}

void SoundListener::SetView(const plat::Rect* view) {
  int w = 0, h = 0;
  // Read before mutex_ is taken, so the two locks are not held together.
  GetSoundMapSize(&w, &h);
  std::lock_guard lock(mutex_);
  if (!view) {
    enabled_ = false;
    return;
  }
  centreX_ = view->left + (view->right - view->left) / 2;
  centreY_ = view->top + (view->bottom - view->top) / 2;
  // Compute divides by these ranges; a map 200 wide gives 0, which it handles separately.
  rangeX_ = w - 200;
  rangeY_ = h - 200;
  enabled_ = true;
}

// Within 100 across and 300 down of the centre, a sound is centred and full. With ranges of 2000,
// dx = 600 gives pan 500 / 2000 * 10000 = 2500, and dy = 500 gives volume -1000. The pan takes off
// 2500 / 40 = 62 more, making -1062, and the other side's tenth makes it -1168.
SoundRecord SoundListener::Compute(int x, int y, bool otherSide) const {
  std::lock_guard lock(mutex_);
  SoundRecord out;
  if (!enabled_ || x == -1 || y == -1) return out;
  const int dx = x - centreX_;
  if (std::abs(dx) > 100) {
    const double pan = rangeX_ != 0 ? (std::abs(dx) - 100) / static_cast<double>(rangeX_) * 10000.0 : 10000.0;
    out.pan = static_cast<int32_t>(std::clamp(std::trunc(pan), -10000.0, 10000.0));
    if (dx < 0) out.pan = -out.pan;
  }
  const int dy = std::abs(y - centreY_);
  if (dy > 300) {
    const double v = rangeY_ != 0 ? (dy - 300) / static_cast<double>(rangeY_) * -10000.0 : -10000.0;
    out.volume = static_cast<int32_t>(std::clamp(std::trunc(v), -10000.0, 10000.0));
  }
  out.volume -= std::abs(out.pan) / 40;
  if (otherSide) out.volume += out.volume / 10;
  // The floor keeps far sounds at -1800 or louder.
  out.volume = std::max(out.volume, -1800);
  return out;
}

void SetSoundMapSize(int right, int bottom) {
  std::lock_guard lock(g_mapMutex);
  g_mapRight = right;
  g_mapBottom = bottom;
}

void GetSoundMapSize(int* right, int* bottom) {
  std::lock_guard lock(g_mapMutex);
  *right = g_mapRight;
  *bottom = g_mapBottom;
}

bool IsOwnSideOnlyVoice(int voice) {
  return voice >= 0 && voice < static_cast<int>(kOwnSideOnly.size()) && kOwnSideOnly[static_cast<size_t>(voice)];
}

SoundThread* GetSoundThread() { return g_thread.get(); }
SoundListener* GetSoundListener() { return g_listener.get(); }
void SetSoundThreadServicesForTest(SoundThreadServices services) { g_testServices = std::move(services); }

// The program's entry points.

void CreateSoundThread() {
  // The services are copied now, so setting others later does not reach a running thread.
  if (!g_thread) g_thread = std::make_unique<SoundThread>(g_testServices);
}

// Blocks until the thread has shut the sound down and ended.
void DestroySoundThread() { g_thread.reset(); }

// Does not ask for kSoundReady, as a resume has to get through while paused.
void PostSoundMessage(int message) {
  if (g_thread) g_thread->Post(message);
}

void CreateSoundListener() {
  if (!g_listener) g_listener = std::make_unique<SoundListener>();
}

void DestroySoundListener() { g_listener.reset(); }

// The result is ignored because a probe returns false even when it worked.
void PrepareSoundDevice() { InitSound(true); }

// Posting wrappers.

void PlaySoundAt(int sound, int x, int y) {
  if (!Ready()) return;
  // Worked out when posting, so the view at this moment counts, not the one when the sound starts.
  const SoundRecord record = g_listener ? g_listener->Compute(x, y, false) : SoundRecord{};
  PostRequest(kSoundEffectMsg, sound, -1, 0, record);
}

void PlaySoundEffect(int sound, int musicBank) {
  if (Ready()) PostRequest(kSoundEffectMsg, sound, -1, musicBank, Unplaced());
}

void PlayVoice(int sound, int side) {
  if (Ready()) PostRequest(kSoundVoiceMsg, sound, side, 0, Unplaced());
}

void PlayBattleVoiceAt(int sound, int side, int x, int y) {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  if (!game || !game->battleStarted) return;
  const bool ownSide = side == game->playerSide;
  const bool flagged = IsOwnSideOnlyVoice(sound);
  // Done before the Ready check, so a host without sound still sends. Flagged voice 31 from the
  // host's own side is heard but not sent; from the other side it is sent but not heard here.
  // Unflagged voice 16 is both sent and played.
  if (net_IsHost() && !(ownSide && flagged)) net_HostSendSoundAt(sound, side, x, y);
  if (!Ready() || (!ownSide && flagged)) return;
  // Worked out as a placed voice would be; voices play centred.
  SoundRecord record = g_listener ? g_listener->Compute(x, y, !ownSide) : SoundRecord{};
  // Makes the voice at least 400 quieter than full: 0 becomes -400, -1000 becomes -1400, and -1600
  // becomes -2000, which the floor raises to -1800.
  record.volume = record.volume > -400 ? -400 : record.volume - 400;
  record.volume = std::max(record.volume, -1800);
  PostRequest(kSoundVoiceMsg, sound, side, 0, record);
}

void PlayBattleVoice(int sound, int side) { PlayBattleVoiceAt(sound, side, -1, -1); }

void RestartMusic() {
  if (!Ready()) return;
  g_thread->Post(kSoundStopAllMsg);
  PostRequest(kSoundMusicMsg, 0, -1, 0, Unplaced(), 1);
}

void StopMusicTrack(int track) {
  // Needs only the thread, not a ready device, so music can also be called off while paused.
  if (g_thread) PostRequest(kSoundMusicMsg, track, -1, 0, Unplaced(), 0);
}

void ResumeSound() { PostSoundMessage(kSoundResumeMsg); }
void PauseSound() { PostSoundMessage(kSoundPauseMsg); }

void TickAmbientSound() {
  if (!Ready()) return;
  if (net_IsClient()) {
    const uint32_t now = ClockMs();
    // A network client posts at most once a second. The unsigned difference stays right when the
    // clock wraps.
    if (now - g_lastAmbientPost < 1000) return;
    g_lastAmbientPost = now;
  }
  g_thread->Post(kSoundAmbientMsg);
}

}  // namespace hf4
