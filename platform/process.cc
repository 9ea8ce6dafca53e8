// Program exit and signal handling: the terminal is restored on every way out.
#include "platform/process.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "platform/terminal.h"

namespace platform {
namespace {

bool g_trap_exit = false;
std::function<void()> g_shutdown_hook;
volatile std::sig_atomic_t g_pending_signal = 0;
volatile std::sig_atomic_t g_crashing = 0;
bool g_shutting_down = false;

void NoteSignal(int sig) { g_pending_signal = sig; }

// The handler is reset to the default action on entry (SA_RESETHAND), so a second fault
// while the terminal is put back ends the program at once. The terminal gets only its
// async-signal-safe restore; then the signal is raised again for its default action
// (core dump), delivered as soon as the handler returns.
void CrashSignal(int sig) {
  if (!g_crashing) {
    g_crashing = 1;
    if (HasTerminal()) Term().RestoreAfterCrash();
  }
  std::raise(sig);
}

}  // namespace

void ExitProgram(int code) {
  if (HasTerminal()) Term().Restore();
  if (g_trap_exit) throw ProgramExit{code};
  std::exit(code);
}

void TrapExit(bool trap) { g_trap_exit = trap; }
bool ExitTrapped() { return g_trap_exit; }

void InstallSignalHandlers() {
  struct sigaction note = {};
  note.sa_handler = NoteSignal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = 0;  // no SA_RESTART: a blocked key read returns so the signal is seen
  sigaction(SIGHUP, &note, nullptr);
  sigaction(SIGTERM, &note, nullptr);
  sigaction(SIGINT, &note, nullptr);
  sigaction(SIGQUIT, &note, nullptr);  // kill -QUIT, or Ctrl-\ from a shell before start-up
  struct sigaction crash = {};
  crash.sa_handler = CrashSignal;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &crash, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a printer pipe that closes must not end the program
}

void SetShutdownHook(std::function<void()> hook) { g_shutdown_hook = std::move(hook); }

void ServicePendingSignal() {
  if (g_pending_signal == 0) return;
  g_pending_signal = 0;
  // A key wait inside the hook (a box on a terminal that has gone away) must not start the
  // hook again: end at once.
  if (g_shutting_down) ExitProgram(0);
  g_shutting_down = true;
  struct Done {
    ~Done() { g_shutting_down = false; }  // a trapped exit in a test leaves a clean state
  } done;
  if (g_shutdown_hook) g_shutdown_hook();
  ExitProgram(0);
}

void RaisePendingSignal(int sig) { g_pending_signal = sig; }

void InitProcess() {
  g_pending_signal = 0;
  g_shutdown_hook = nullptr;
  g_shutting_down = false;
}

}  // namespace platform
