// Ordered shutdown and the fatal-error path. Every message box of the program
// passes through ShowMessageBox; fatal errors show one stop box and end in the
// one ShutdownProgram, which runs once and ends the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hf4 {

struct AppWindow;

// Message box flags and answers, as the program's texts and callers use them.
inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbIconHand = 0x10;
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr uint32_t kMbIconWarning = 0x30;
inline constexpr uint32_t kMbSystemModal = 0x1000;
inline constexpr uint32_t kMbTaskModal = 0x2000;
inline constexpr uint32_t kMbSetForeground = 0x10000;
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// The exit code of a run that ended in failure: a fatal error, a resource
// library or text that is missing, a data file that cannot be opened or
// written, a start-up that could not finish. The user's own quit, the
// hand-over to a running instance and the refused install folder end with 0.
inline constexpr int kFailureExitCode = 1;
// Marks the run as failed; its end then gives kFailureExitCode.
void MarkRunFailed();
bool HasRunFailed();

// Never returns the first time (the process ends with exit code 0, or
// kFailureExitCode once the run failed); returns at once on later calls.
void ShutdownProgram();
// Shows the fatal box and shuts down; does nothing once a fatal box was shown.
void FatalError(std::string_view text);
[[noreturn]] void FatalErrorExit(std::string_view text);
// A tool that runs the program's rules without its window (the battle
// harness) ends a fatal error its own way: the hook gets the text instead of
// the box and must not return. Null restores the box and the shutdown.
using FatalExitHook = void (*)(std::string_view text);
void SetFatalExitHook(FatalExitHook hook);
// Non-fatal warning box; returns after it is closed.
void ShowErrorWarning(std::string_view text);
// The box's answer (kIdOk, kIdYes, ...).
int ShowMessageBox(AppWindow* owner, std::string_view text, std::string_view caption, uint32_t flags);

// True while a fatal or warning box (or the error report) is up; the window
// procedure then only validates paints.
bool IsErrorStateSet();
void SetErrorState(bool on);
bool WasFatalErrorShown();
void MarkFatalErrorShown();
bool HasShutdownStarted();

}  // namespace hf4
