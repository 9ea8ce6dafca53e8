// How the program ends. Every way out goes through ExitProgram so that the terminal is put
// back first; under the scripted terminal of the tests the exit becomes a ProgramExit
// exception that the test catches, so a fatal path can be checked without ending the test.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace platform {

struct ProgramExit {
  int code;
};

// Restores the terminal and ends the process with `code` (or, when the exit is trapped as
// the tests arrange, throws ProgramExit after the restore).
[[noreturn]] void ExitProgram(int code);

// When trapped, ExitProgram throws ProgramExit instead of ending the process.
void TrapExit(bool trap);
bool ExitTrapped();

// Signals that end the program (SIGHUP, SIGTERM, SIGINT, SIGQUIT) are noted by their handlers and
// acted on where the program waits for a key, never inside a storage operation: the hook
// set here runs first (the shell flushes the open group), then the terminal is restored
// and the program exits with code 0. Crash signals restore the terminal and re-raise.
void InstallSignalHandlers();
void SetShutdownHook(std::function<void()> hook);
// Called at every key wait; ends the program if a terminating signal has arrived.
void ServicePendingSignal();
// For tests: pretend that signal `sig` has arrived.
void RaisePendingSignal(int sig);
// Forgets a pending signal and the shutdown hook (a test starts from here).
void InitProcess();

}  // namespace platform
