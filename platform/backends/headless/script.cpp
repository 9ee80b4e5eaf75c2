// The text form of a headless script (see headless.h).
#include <charconv>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"

namespace plat::headless {
namespace {

// Turns script text into a Script, one line at a time. ParseScript cuts a line at '#', splits the
// rest on spaces, tabs and carriage returns, and lets the first word decide: a setting is stored
// at once, anything else must be a time in milliseconds. After a time, a frame request becomes a
// snapshot, and other commands go through Steps, whose events all get that time. The first line
// that cannot be read ends the parse, and what was gathered before it is dropped. Entries keep the
// order of the text; times are neither sorted nor compared.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Accepts a word only if all of it is a number from lo to hi, both included; out is left alone on
// failure.
template <class T>
bool Number(std::string_view w, T& out, T lo, T hi) {
  T v{};
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  // For a uint8_t, "300" sets ec because it does not fit, while "12x" parses as 12 but stops
  // before the end of the word.
  if (ec != std::errc() || end != w.data() + w.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

std::optional<MouseButton> Button(std::string_view w) {
  if (w == "left") return MouseButton::Left;
  if (w == "right") return MouseButton::Right;
  if (w == "middle") return MouseButton::Middle;
  return std::nullopt;
}

std::optional<MessageResult> Answer(std::string_view w) {
  // The message in ParseScript lists these words too, so a new entry has to be added in both
  // places.
  static constexpr std::pair<std::string_view, MessageResult> kAnswers[] = {
      {"ok", MessageResult::Ok},       {"cancel", MessageResult::Cancel}, {"yes", MessageResult::Yes},
      {"no", MessageResult::No},       {"abort", MessageResult::Abort},   {"retry", MessageResult::Retry},
      {"ignore", MessageResult::Ignore}};
  for (auto& [name, result] : kAnswers)
    if (w == name) return result;
  return std::nullopt;
}

// Parses the words after the time into events; an empty result means the
// line was not understood.
std::vector<Event> Steps(const std::vector<std::string_view>& w) {
  std::string_view cmd = w[1];
  // Counts the arguments after the command. The subtraction is unsigned and needs at least two
  // words, which ParseScript checks before calling.
  size_t n = w.size() - 2;
  Event e;
  auto simple = [&](EventKind kind) -> std::vector<Event> {
    if (n != 0) return {};
    e.kind = kind;
    return {e};
  };
  if (cmd == "key-down" || cmd == "key-up") {
    e.kind = cmd == "key-down" ? EventKind::KeyDown : EventKind::KeyUp;
    // The count is tested first, so w[2] is read only when it exists.
    if (n < 1 || !Number<uint8_t>(w[2], e.vk, 1, 255)) return {};
    // Flags may come in either order, but "repeat" is refused on a key-up.
    for (size_t i = 3; i < w.size(); ++i) {
      if (w[i] == "ext") e.extended = true;
      else if (w[i] == "repeat" && e.kind == EventKind::KeyDown) e.repeat = true;
      else return {};
    }
    return {e};
  }
  if (cmd == "char") {
    e.kind = EventKind::Char;
    if (n != 1 || !Number<uint8_t>(w[2], e.ch, 1, 255)) return {};
    return {e};
  }
  if (cmd == "text") {
    if (n != 1) return {};
    std::vector<Event> chars;
    e.kind = EventKind::Char;
    // One event per byte: "text Hi" gives 72, then 105, both at the same time. Words never yields
    // an empty word, so the list cannot come back empty and be taken for a failure.
    for (char c : w[2]) {
      e.ch = static_cast<uint8_t>(c);
      chars.push_back(e);
    }
    return chars;
  }
  if (cmd == "mouse-move" || cmd == "wheel") {
    // Serves both as the argument count and as the index of x: "10 wheel -120 5 6" has three
    // arguments with x in w[3], while a mouse-move has two with x in w[2].
    size_t first = cmd == "wheel" ? 3 : 2;
    e.kind = cmd == "wheel" ? EventKind::MouseWheel : EventKind::MouseMove;
    if (n != first || (cmd == "wheel" && !Number(w[2], e.wheel, -1200000, 1200000)) ||
        !Number(w[first], e.x, -100000, 100000) || !Number(w[first + 1], e.y, -100000, 100000))
      return {};
    return {e};
  }
  if (cmd == "mouse-down" || cmd == "mouse-up") {
    e.kind = cmd == "mouse-down" ? EventKind::MouseDown : EventKind::MouseUp;
    // A wrong count leaves b empty, and the test below then stops before touching w[3] or w[4].
    auto b = n == 3 ? Button(w[2]) : std::nullopt;
    if (!b || !Number(w[3], e.x, -100000, 100000) || !Number(w[4], e.y, -100000, 100000)) return {};
    e.button = *b;
    return {e};
  }
  if (cmd == "activate") return simple(EventKind::Activate);
  if (cmd == "deactivate") return simple(EventKind::Deactivate);
  if (cmd == "minimize") return simple(EventKind::Minimize);
  if (cmd == "restore") return simple(EventKind::Restore);
  if (cmd == "paint") return simple(EventKind::Paint);
  if (cmd == "close") return simple(EventKind::CloseRequest);
  return {};
}

}  // namespace

std::optional<Script> ParseScript(std::string_view text, std::string* error) {
  Script script;
  size_t lineNo = 0;
  auto fail = [&](const std::string& why) -> std::optional<Script> {
    if (error != nullptr) *error = "line " + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };
  while (!text.empty()) {
    // Counted before blank lines are skipped, so the number in an error matches the text.
    ++lineNo;
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // Without a newline the rest of the text is the last line, and emptying text ends the loop.
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "answer") {
      auto a = w.size() == 2 ? Answer(w[1]) : std::nullopt;
      if (!a) return fail("answer takes one of ok, cancel, yes, no, abort, retry, ignore");
      script.answers.push_back(*a);
      continue;
    }
    if (w[0] == "frames") {
      if (w.size() != 2) return fail("frames takes one path");
      // The word is only a view into the caller's text, so the path is copied. A later frames line
      // replaces it.
      script.framePath = std::string(w[1]);
      continue;
    }
    if (w[0] == "real-time") {
      if (w.size() != 1) return fail("real-time takes nothing");
      script.realTime = true;
      continue;
    }
    if (w[0] == "no-desktop-box") {
      if (w.size() != 1) return fail("no-desktop-box takes nothing");
      script.noDesktopBox = true;
      continue;
    }
    if (w[0] == "no-audio") {
      if (w.size() != 1) return fail("no-audio takes nothing");
      script.noAudio = true;
      continue;
    }
    if (w[0] == "audio") {
      if (w.size() != 2) return fail("audio takes one path");
      script.audioPath = std::string(w[1]);
      continue;
    }
    uint64_t at = 0;
    // Any first word not matched above lands here, so a misspelt setting is reported as a missing
    // time.
    if (!Number<uint64_t>(w[0], at, 0, UINT64_C(1) << 48)) return fail("expected a time in milliseconds");
    if (w.size() < 2) return fail("expected an event after the time");
    if (w[1] == "frame") {
      if (w.size() != 3) return fail("frame takes one path");
      script.snapshots.push_back({at, std::string(w[2])});
      continue;
    }
    auto events = Steps(w);
    if (events.empty()) return fail("cannot read '" + std::string(w[1]) + "' step");
    for (const Event& e : events) script.steps.push_back({at, e});
  }
  return script;
}

}  // namespace plat::headless
