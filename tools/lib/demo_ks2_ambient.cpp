/*
 * Synthesizes the ambient loops and the radio voices from sine waves and a fixed noise sequence,
 * and packs them with the text files that refer to them. Loop feeds Ks2AmbientFiles, where
 * loop.def names the samples; Speech feeds the voice bank in Ks2DialogueFiles. The parts are tied
 * together only by strings: sample names, voice names and RADIO_n keys must agree between the
 * functions.
 */
#include "tools/lib/demo_ks2_ambient.h"

#include <cmath>
#include <cstdint>

#include "shooter/system/sysmgr.h"
#include "tools/lib/pwf_writer.h"
#include "tools/lib/wave_writer.h"

namespace demo {
namespace {

// One second of a loop at 11025 Hz, 8-bit: whole cycles of its tones (so the
// loop joins without a click), with noise mixed in for fire and wind.
std::vector<uint8_t> Loop(std::initializer_list<double> tones, double noise, double wobble) {
  // As many samples as one second holds, so a tone of a whole number of hertz ends just where it
  // began; a tone of 30.5 Hz would jump at the join.
  constexpr int kRate = 11025;
  std::vector<uint8_t> bytes;
  // The fixed seed makes the bytes the same on every run.
  uint32_t state = 0x2468ace;
  for (int i = 0; i < kRate; ++i) {
    const double t = double(i) / kRate;
    double v = 0;
    for (double hz : tones) v += std::sin(2 * M_PI * hz * t) / double(tones.size());
    state = state * 1664525u + 1013904223u;
    // The upper 16 bits, taken as signed, give noise from -1 to just under 1. The two weights add
    // up to 1, so the mix stays within -1 and 1.
    v = v * (1 - noise) + noise * (double(int32_t(state) >> 16) / 32768.0);
    // The gain swings between 1 - wobble and 1, eight times a second: rotor's 0.8 dips to 0.2, and
    // the crickets' 1.0 falls silent between chirps.
    v *= 1 - wobble + wobble * std::fabs(std::sin(2 * M_PI * 4 * t));
    // 8-bit wave samples are unsigned with silence at 128; a swing of 90 keeps them within 38 to
    // 218, so the cast can't wrap.
    bytes.push_back(static_cast<uint8_t>(128 + std::lround(v * 90)));
  }
  return WaveFile(1, kRate, 8, bytes);
}

// A spoken line stand-in: a voiced buzz whose pitch wanders, in syllables.
std::vector<int16_t> Speech(double base, double seconds) {
  constexpr int kRate = 22050;
  std::vector<int16_t> s;
  const int n = static_cast<int>(seconds * kRate);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    // The phase is summed step by step because the pitch changes: sin(2 * pi * f * t) with a
    // moving f would jump. A base of 140 wanders between 119 and 161 Hz.
    phase += 2 * M_PI * base * (1 + 0.15 * std::sin(2 * M_PI * 3 * t)) / kRate;
    // Five syllables a second, each fading in from and out to zero. Lengths that are multiples of
    // 0.2 seconds, as the three voices have, therefore end in silence without a click.
    const double syllable = std::fabs(std::sin(2 * M_PI * 2.5 * t));
    // 1.75 is the sum of the three amplitudes, so v stays within -1 and 1 and the 22000 below fits
    // 16 bits.
    const double v = (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)) / 1.75;
    s.push_back(static_cast<int16_t>(v * syllable * 22000));
  }
  return s;
}

}  // namespace

// The second word of a definition is a sample's name without ".wav", and Ks2AmbientFiles must
// supply that file. Two definitions share rotor, so eight lines need seven samples.
std::vector<std::string> Ks2LoopDefLines() {
  // name, sample file, volume scale, volume cap, range, two extra bytes, flags.
  return {
      "version 2",
      "FIRE1 fire 230 255 60 0 0",
      "gazelle rotor 255 240 300 1 0 UseRPM UseDoppler",
      "blackhawk rotor 255 255 400 2 0 userpm",
      "DIESEL diesel 230 230 150 0 0 USERPM",
      "Train train 255 255 500 0 0 UseDoppler",
      "antloop1 birds 255 200 120 0 0",
      "nightloop1 crickets 240 200 100 0 0",
      "ROCKET1 rocket 255 255 150 0 0 UseDoppler",
  };
}

std::vector<PffFile> Ks2AmbientFiles() {
  const std::vector<std::string> lines = Ks2LoopDefLines();
  return {
      {"loop.def", ScrambleDef(DefText(lines), ks2::kDefinitionFileKey), false},
      {"fire.wav", Loop({30, 55}, 0.7, 0.3), false},
      {"rotor.wav", Loop({22, 44, 88}, 0.2, 0.8), false},
      {"diesel.wav", Loop({35, 70}, 0.1, 0.2), false},
      {"train.wav", Loop({60, 120}, 0.3, 0.5), false},
      {"birds.wav", Loop({2000, 2600}, 0.05, 0.9), false},
      {"crickets.wav", Loop({4400}, 0.1, 1.0), false},
      {"rocket.wav", Loop({90, 180, 360}, 0.6, 0.7), false},
  };
}

// Each line gives a voice, which must be in the bank of Ks2DialogueFiles, then a key of
// Ks2DemoSubtitles, then the pause. dlg002 reuses the voice radio_hq under a subtitle of its own.
DlgFile Ks2DemoDialogue() {
  DlgFile file;
  file.idDefCount = 2;
  file.dialogues = {
      {"dlg001", {{"radio_hq", "RADIO_0", 10}, {"radio_squad", "RADIO_1", 25}, {"radio_hq2", "RADIO_2", 5}}},
      {"dlg002", {{"radio_hq", "RADIO_3", 10}}},
  };
  return file;
}

StringSection Ks2DemoSubtitles() {
  return {"Radio",
          {{"RADIO_0", "HQ: Bridgehead team, this is HQ. Radio check, over."},
           {"RADIO_1", "Squad: HQ, we read you. Moving on the bridge."},
           {"RADIO_2", "HQ: Copy. Watch the mast, out."},
           {"RADIO_3", "HQ: Bridgehead team, report when the bridge is clear."}}};
}

std::vector<PffFile> Ks2DialogueFiles() {
  std::vector<uint8_t> dbf;
  std::string error;
  BuildDlg(Ks2DemoDialogue(), &dbf, &error);
  PwfBank bank;
  // The rate given to WaveFile16 has to match the one Speech generates at, or pitch and length
  // would shift.
  bank.sounds = {
      {"radio_hq", WaveFile16(1, 22050, Speech(140, 1.2))},
      {"radio_squad", WaveFile16(1, 22050, Speech(190, 1.0))},
      {"radio_hq2", WaveFile16(1, 22050, Speech(130, 0.8))},
  };
  std::vector<uint8_t> pwf;
  BuildPwf(bank, &pwf, &error);
  const StringSection subtitles = Ks2DemoSubtitles();
  return {{"D01M01.dbf", std::move(dbf), false},
          {"D01M01.pwf", std::move(pwf), false},
          {"D01M01.bin", BuildStringTable({&subtitles, 1}), false}};
}

}  // namespace demo
