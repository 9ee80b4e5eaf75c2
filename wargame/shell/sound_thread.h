// The sound thread: the one worker thread of the wargame. It owns the sound
// device, the channels and the banks; everything else asks it for sound by
// posting messages (1024-1524) through the wrappers below.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "wargame/shell/sound.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

enum SoundMessage : int {
  kSoundFirst = 1024, kSoundResumeMsg = 1025, kSoundStopMsg = 1026, kSoundPauseMsg = 1027, kSoundOpenMsg = 1028,
  kSoundPlaySoundsMsg = 1034, kSoundPlayMusicMsg = 1035, kSoundMusicMsg = 1036, kSoundBattleBanksMsg = 1037,
  kSoundEffectMsg = 1038, kSoundVoiceMsg = 1039, kSoundLoopMsg = 1040, kSoundMenuBanksMsg = 1041,
  kSoundAmbientMsg = 1042, kSoundStopAllMsg = 1043, kSoundVoiceBankMsg = 1044, kSoundLast = 1524,
};

enum SoundThreadState : int { kSoundReady = 0, kSoundPaused = 1, kSoundNoDevice = 2, kSoundStarting = 3 };

// A request made by the poster and freed by the sound thread.
struct SoundRequest {
  int32_t sound = 0;
  int32_t side = -1;
  int32_t musicBank = 0;
  SoundRecord record;
};

// A worker thread with a queue of its own: (message, request, value).
class ThreadObject {
 public:
  virtual ~ThreadObject();
  ThreadObject(const ThreadObject&) = delete;
  ThreadObject& operator=(const ThreadObject&) = delete;
  // Messages outside 1024-1524 are not taken (the request is freed).
  virtual void Post(int message, std::unique_ptr<SoundRequest> request = nullptr, int64_t value = 0);
  virtual int Run() { return 0; }
  int state() const { return state_.load(); }
  // Returns once every message posted so far was taken and handled (tests).
  void WaitUntilIdle();

 protected:
  ThreadObject() = default;
  struct Message {
    int message = 0;
    std::unique_ptr<SoundRequest> request;
    int64_t value = 0;
  };
  // Starts the thread (its queue exists before this returns).
  void Start();
  void Join();
  // The next message (waits for one); FinishMessage when it was handled.
  Message GetMessage();
  void FinishMessage();
  // Whether a stop or a pause waits in the queue.
  bool StopOrPauseWaiting();
  std::atomic<int> state_{kSoundStarting};

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Message> queue_;
  bool busy_ = false;
  std::thread thread_;
};

// What the sound thread reads of the rest of the program. Members left
// empty use the program's own.
struct SoundThreadServices {
  std::function<int()> currentMode;                  // GetCurrentMode
  std::function<bool()> battleClockRunning;          // IsBattleClockRunning
  std::function<uint32_t()> clockMs;                 // ClockMs
  std::function<int()> rand;                         // the thread's own generator
};

class SoundThread final : public ThreadObject {
 public:
  explicit SoundThread(SoundThreadServices services = {});
  ~SoundThread() override;  // posts the stop and waits for the thread's end
  int Run() override;

  uint32_t lastAmbientTime() const { return lastAmbient_; }
  int32_t ambientDelay() const { return ambientDelay_; }
  bool musicFlag() const { return music_; }

 private:
  void Handle(Message& m);
  void Pause();
  void RestartMusicHere();
  void PlayEffect(const SoundRequest& r, bool looping);
  void PlayVoiceRequest(const SoundRequest& r);
  void AmbientTick();
  int Rand();
  int Mode();
  uint32_t Now();

  SoundThreadServices services_;
  CRandom random_;
  uint32_t lastAmbient_ = 0;
  int32_t ambientDelay_ = 0;
  bool usable_ = false;
  bool music_ = false;
  int alternating_ = 0;
  int threeStep_ = 0;
};

// Follows the battle view: where the listener stands in the battle map.
// The window thread sets it; the values are handed over under a lock.
class SoundListener {
 public:
  void Clear();
  // The shown part of the battle map (null: none, at battle teardown).
  void SetView(const plat::Rect* view);
  SoundRecord Compute(int x, int y, bool otherSide) const;

 private:
  mutable std::mutex mutex_;
  int centreX_ = 0, centreY_ = 0, rangeX_ = 0, rangeY_ = 0;
  bool enabled_ = false;
};

// The battle map picture's size as the sound layer sees it (0 x 0 without
// one); the window thread hands it over.
void SetSoundMapSize(int right, int bottom);
void GetSoundMapSize(int* right, int* bottom);

// Voices that only the speaker's own side hears.
bool IsOwnSideOnlyVoice(int voice);

// The program's sound thread and listener (null when not made).
SoundThread* GetSoundThread();
SoundListener* GetSoundListener();
// Services of the thread CreateSoundThread makes (tests).
void SetSoundThreadServicesForTest(SoundThreadServices services);

}  // namespace hf4
