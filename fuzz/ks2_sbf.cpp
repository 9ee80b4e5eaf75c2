// Music stream files: the input is a stream file, opened with a fixed
// script that plays every segment number in turn, and ticked (the output is
// a silent device, so the queue is emptied by hand).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "platform/core/paths.h"
#include "platform/video/backend.h"
#include "shooter/system/music.h"
#include "shooter/system/sound.h"

namespace {

class SilentDevice final : public ks2::SoundDevice {
 public:
  bool Emulated() const override { return false; }
  bool Play() override { return true; }
};
std::unique_ptr<ks2::SoundDevice> OpenSilent(plat::AudioPull) { return std::make_unique<SilentDevice>(); }

// "play n" for n = 0..12, then over again: a script of our own, written by
// hand in the "SCR0" layout.
std::vector<uint8_t> Script() {
  std::vector<uint8_t> code;
  for (uint8_t n = 0; n < 13; ++n) code.insert(code.end(), {0x3e, n});
  code.insert(code.end(), {0x30, 0, 0, 0, 0});  // jump to the start
  while (code.size() % 4) code.push_back(0);
  const uint32_t entryTable = 72 + static_cast<uint32_t>(code.size());
  std::vector<uint8_t> s(72, 0);
  auto put = [&](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(s.data() + 8, "F", 1);
  put(s, 24, 16);
  put(s, 28, 16);
  put(s, 32, 72);
  put(s, 36, entryTable);
  put(s, 40, 1);
  put(s, 48, entryTable + 4);
  s.insert(s.end(), code.begin(), code.end());
  s.insert(s.end(), {72, 0, 0, 0});
  std::vector<uint8_t> file = {'S', 'C', 'R', '0', 0, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0, 20, 0, 0, 0};
  file.insert(file.end(), s.begin(), s.end());
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(data, size);
  // The cue script lives in a folder of the run's own, not where the run was started.
  static const ks2fuzz::OwnFolder folder("ks2_fuzz_sbf_");
  static const std::string script = (folder.path / "script.bin").string();
  static const bool ready = [] {
    plat::UseBackend(plat::BackendKind::Headless);
    ks2::snd_SetDeviceOpener(OpenSilent);
    ks2::snd_Open(0);
    return plat::WriteFileAtomic(script, Script());
  }();
  if (path.empty() || !ready) return 0;
  if (ks2::music_OpenStream(path.c_str(), script.c_str(), "F")) {
    for (int i = 0; i < 200; ++i) {
      ks2::music_Tick();
      if (ks2::snd_StreamQueueCount() > 8) ks2::snd_StreamReset();
    }
    ks2::music_CloseStream();
  }
  ks2fuzz::RemoveInput(path);
  return 0;
}
