// Real-window checks of a whole program: a virtual X display (Xvfb) of its
// own with a window manager (openbox), the program started on it, driven
// with xdotool and photographed with ImageMagick's import.
//
// Every run starts its own server, which takes a free display number itself
// (-displayfd), so such checks may run side by side (ctest -j). Without the
// tools a check fails when the environment holds HFKS_REAL_WINDOW_TESTS=1
// (the test command sets it), and is skipped with a message otherwise.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/process.h"

namespace plat::testing {

// What the checks need that is not on the path ("" when nothing).
inline std::string MissingRealWindowTools() {
  std::string missing;
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "import", "identify"}) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) missing += std::string(missing.empty() ? "" : ", ") + tool;
  }
  return missing;
}

inline bool RealWindowChecksRequired() {
  const char* value = std::getenv("HFKS_REAL_WINDOW_TESTS");
  return value != nullptr && std::string(value) == "1";
}

// Starts a real-window test: fails or skips (see above) when a tool is missing.
#define HFKS_NEED_REAL_WINDOW_TOOLS()                                                                     \
  do {                                                                                                    \
    const std::string missingTools = ::plat::testing::MissingRealWindowTools();                          \
    if (!missingTools.empty()) {                                                                          \
      if (::plat::testing::RealWindowChecksRequired())                                                    \
        FAIL() << "real-window check: not installed: " << missingTools << " (scripts/install brings them)"; \
      GTEST_SKIP() << "real-window check skipped: not installed: " << missingTools                        \
                   << " (the test command, scripts/test, requires them)";                                 \
    }                                                                                                     \
  } while (false)

// The desktop around a session: the server, its display in DISPLAY, the
// window manager once it has claimed the screen, then the session, then
// both stopped. Exit 90 when the server never came up.
inline constexpr const char* kVirtualDesktop = R"SH(cd "$1" || exit 91
shift
rm -f display.txt
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -r $XVFB_OPTIONS 3>display.txt >xvfb.log 2>&1 &
server=$!
tries=0
until [ -s display.txt ]; do
  tries=$((tries + 1))
  if [ $tries -gt 300 ] || ! kill -0 $server 2>/dev/null; then
    echo "the virtual display did not start" >&2; cat xvfb.log >&2; kill $server 2>/dev/null; exit 90
  fi
  sleep 0.1
done
DISPLAY=:$(head -n 1 display.txt)
export DISPLAY
# The window manager keeps its cache and reads its configuration under a
# home of the desktop's own, never the user's.
mkdir -p wm-home
HOME="$PWD/wm-home" XDG_CONFIG_HOME="$PWD/wm-home/.config" XDG_CACHE_HOME="$PWD/wm-home/.cache" \
  openbox >openbox.log 2>&1 &
manager=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  tries=$((tries + 1))
  [ $tries -gt 300 ] && { echo "the window manager did not start" >&2; break; }
  sleep 0.1
done
sh ./session.sh "$@"
result=$?
kill $manager $server 2>/dev/null
wait $manager $server 2>/dev/null
exit $result
)SH";

// Steps a session script may use (it is run by sh with these defined):
//   window NAME            the id of the first visible window so named, once
//                          it shows (a minute at most; empty if never)
//   until_drawn FILE [N]   screenshots FILE until the screen shows more
//                          than N colours, 8 unless given (a minute at most)
//   shot FILE              a screenshot of the whole screen
//   press KEY              holds KEY down for 0.3 s: a program that reads
//                          the keys' state once a frame sees it even when
//                          a loaded machine makes its frames long (the
//                          display has no key repeat, so a press stretched
//                          by the load still types one character)
//   close_through_manager  Alt+F4 to the focused window: the window
//                          manager asks it to close
//   until_changed OLD NEW  shoots NEW until it differs from the shot OLD
//                          (two minutes at most)
//   wait_exit PID FILE     writes PID's exit code to FILE once it ends
//                          (a minute at most; 124 when it did not)
inline constexpr const char* kSessionSteps = R"SH(window() {
  # A search gives up with nothing when a window it walks past goes away
  # meanwhile (the desktop makes and drops windows of its own while a
  # program starts), so search again until the window is found.
  tries=0
  while [ $tries -lt 300 ]; do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$found" ] && { echo "$found"; return; }
    tries=$((tries + 1)); sleep 0.2
  done
}
shot() { import -window root "PNG24:$1"; }
until_drawn() {
  tries=0
  until shot "$1" && [ "$(identify -format %k "$1")" -gt "${2:-8}" ]; do
    tries=$((tries + 1)); [ $tries -gt 300 ] && break; sleep 0.2
  done
}
until_changed() {
  tries=0
  until shot "$2" && ! compare -metric AE "$1" "$2" null: > /dev/null 2>&1; do
    tries=$((tries + 1)); [ $tries -gt 240 ] && break; sleep 0.5
  done
}
press() { xdotool keydown "$1"; sleep 0.3; xdotool keyup "$1"; }
close_through_manager() { xdotool key --clearmodifiers alt+F4; }
wait_exit() {
  tries=0
  while kill -0 "$1" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ]; then kill -9 "$1"; wait "$1" 2>/dev/null; echo 124 > "$2"; return; fi
    sleep 0.1
  done
  wait "$1"
  echo $? > "$2"
}
)SH";

struct DesktopRun {
  std::optional<int> exitCode;  // the session's
  std::string log;              // what the desktop and the session wrote
};

// Runs `session` (sh, with kSessionSteps defined) in `folder` on a desktop
// of its own; `arguments` go to the session as $1... `xvfbOptions` are
// passed to the server (e.g. "-fp built-ins": only the server's built-in
// core fonts).
inline DesktopRun RunOnVirtualDesktop(const std::string& folder, const std::string& session,
                                      const std::vector<std::string>& arguments,
                                      const std::string& xvfbOptions = "") {
  std::ofstream(folder + "/desktop.sh") << kVirtualDesktop;
  std::ofstream(folder + "/session.sh") << kSessionSteps << session;
  std::vector<std::string> args = {"-c", "XVFB_OPTIONS=\"$0\" exec sh \"$@\" 2>&1", xvfbOptions,
                                   folder + "/desktop.sh", folder};
  args.insert(args.end(), arguments.begin(), arguments.end());
  DesktopRun run;
  ChildProcess child;
  if (!child.Start("sh", args, folder + "/desktop.txt")) {
    run.log = child.errorText();
    return run;
  }
  run.exitCode = child.Wait();
  std::ifstream in(folder + "/desktop.txt");
  std::stringstream all;
  all << in.rdbuf();
  run.log = all.str();
  return run;
}

}  // namespace plat::testing
