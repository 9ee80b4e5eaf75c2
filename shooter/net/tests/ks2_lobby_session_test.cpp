// The lobby's road into a game, whole programs over real sockets on
// 127.0.0.1: tools/ks2net hosts a game of the lobby service; KS2 on the
// headless back end opens the lobby from the main menu, clicks the join link
// of its start page, and the Pre Menu joins the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "platform/core/process.h"
#include "platform/core/tests/temp_folder.h"
#include "shooter/menus/skyrook.h"
#include "shooter/net/tests/peer_process.h"
#include "tools/lib/demo_ks2.h"

namespace ks2_lobby_session_checks {

namespace fs = std::filesystem;

const std::string kTool = std::string(HFKS_BINARY_DIR) + "/tools/ks2net";
const std::string kProgram = std::string(HFKS_BINARY_DIR) + "/shooter/KS2";

std::string Coded(const std::string& plain) {
  std::string out;
  for (size_t i = 0; i < plain.size(); ++i) out += static_cast<char>(plain[i] - '0' + ks2::kLobbyJoinKey[i]);
  return out;
}

std::string Steps() {
  auto click = [](int at, int x, int y) {
    const std::string where = std::to_string(x) + " " + std::to_string(y) + "\n";
    return std::to_string(at) + " mouse-move " + where + std::to_string(at) + " mouse-down left " + where +
           std::to_string(at + 50) + " mouse-up left " + where;
  };
  auto key = [](int at, int vk) {
    return std::to_string(at) + " key-down " + std::to_string(vk) + "\n" + std::to_string(at) + " char " +
           std::to_string(vk) + "\n" + std::to_string(at + 20) + " key-up " + std::to_string(vk) + "\n";
  };
  // A profile named "A", the main menu's Skyrook button, then the start
  // page's join link over the top left of the pane.
  return click(4000, 160, 116) + key(4300, 'A') + key(4600, 13) + key(5200, 27) + click(6500, 290, 178) +
         click(9000, 30, 30);
}

TEST(Ks2LobbySession, TheLobbysJoinLinkJoinsALobbyHost) {
  plat::testing::TempFolder tmp;
  const fs::path root(tmp.path());
  const uint16_t port = ks2::testing::FreeLoopbackPort();
  std::list<plat::ChildProcess> processes;
  auto install = [&](const std::string& name) {
    fs::create_directories(root / name);
    EXPECT_TRUE(demo::CopyKs2DataSet((root / name).string()));
    const fs::path home = root / name / "Program";
    std::ofstream(home / "ks2.cfg") << "video_type = 0\r\nmp_gameport = " << port << "\r\n";
    return home;
  };
  const fs::path hostHome = install("host"), playerHome = install("player");
  // The start page is one big join link; its page joins this machine's
  // lobby game at the test's port.
  std::ofstream(playerHome / "startup.htm")
      << "<html><head><title>Lobby</title><style>body { margin: 0 } h1 { margin: 0; font-size: 80px }</style>"
         "</head><body><h1><a href=\"lobbyjoin.htm\">JOIN JOIN</a></h1></body></html>";
  std::ofstream(playerHome / "lobbyjoin.htm")
      << "<html><head><title>Joining NK=" << Coded("127.0.0.1:" + std::to_string(port)) << "&CK=" << Coded("7")
      << "</title></head><body>Joining</body></html>";

  const std::string hostOut = (root / "host.txt").string(), ks2Out = (root / "ks2.txt").string();
  plat::ChildProcess& host = processes.emplace_back();
  const std::vector<std::string> hostArgs = {"host",          "--mission", "D08M01.BMS",    "--address",
                                             "127.0.0.1",     "--mp_service", "4",          "--lobby_server",
                                             "127.0.0.1",     "--home",     hostHome.string()};
  ASSERT_TRUE(host.Start(kTool, hostArgs, hostOut));
  ASSERT_TRUE(ks2::testing::WaitForOutput(hostOut, "mission D08M01.BMS started", host))
      << ks2::testing::ReadOutput(hostOut);
  const fs::path script = root / "ks2-script.txt";
  std::ofstream(script) << "real-time\nframes " << (root / "ks2.png").string() << "\n" << Steps();
  plat::ChildProcess& ks2 = processes.emplace_back();
  const std::vector<std::string> ks2Args = {"-c",
                                            "cd \"$1\" && exec env HFKS_BACKEND=headless HFKS_SCRIPT=\"$2\" \"$3\" 2>&1",
                                            "sh", playerHome.string(), script.string(), kProgram};
  ASSERT_TRUE(ks2.Start("sh", ks2Args, ks2Out));
  EXPECT_TRUE(ks2::testing::WaitForOutput(hostOut, "slot 1 in game", host))
      << ks2::testing::ReadOutput(hostOut) << "\n--- KS2:\n" << ks2::testing::ReadOutput(ks2Out);
  EXPECT_NE(ks2::testing::ReadOutput(hostOut).find("name \"A\""), std::string::npos);
  for (plat::ChildProcess& p : processes)
    if (p.pid() > 0 && !p.Poll()) p.Kill(), p.Wait();
}

}  // namespace ks2_lobby_session_checks
