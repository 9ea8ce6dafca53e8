// The terminal in use and the PC key buffer in front of it.
#include "platform/terminal.h"

#include <time.h>

#include <cstdlib>
#include <deque>

#include "platform/process.h"

namespace platform {
namespace {

std::unique_ptr<Terminal> g_terminal;

// Codes taken from the backend but not yet read by the program: the scan code of an
// extended key waits here after its 0 has been handed out.
struct KeyBuffer {
  std::deque<int> codes;
  bool insert_toggle = false;
};
KeyBuffer g_keys;

constexpr int kInsScan = 82;

void Take(int code, int scan) {
  if (code == 0) {
    if (scan == kInsScan) g_keys.insert_toggle = !g_keys.insert_toggle;
    g_keys.codes.push_back(0);
    g_keys.codes.push_back(scan & 0xFF);
  } else {
    g_keys.codes.push_back(code & 0xFF);
  }
}

}  // namespace

Terminal& Term() {
  if (!g_terminal) {
    // Reaching here means a program forgot to install its terminal: fail loudly.
    std::abort();
  }
  return *g_terminal;
}

void SetTerminal(std::unique_ptr<Terminal> terminal) { g_terminal = std::move(terminal); }

bool HasTerminal() { return g_terminal != nullptr; }

DateTime HostNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  DateTime now;
  now.year = local.tm_year + 1900;
  now.month = local.tm_mon + 1;
  now.day = local.tm_mday;
  now.hour = local.tm_hour;
  now.minute = local.tm_min;
  now.second = local.tm_sec;
  now.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return now;
}

int WaitKey() {
  while (g_keys.codes.empty()) {
    ServicePendingSignal();
    int scan = 0;
    int code = Term().ReadEvent(&scan);
    if (code < 0) continue;  // interrupted: look at the signals again
    Take(code, scan);
  }
  int code = g_keys.codes.front();
  g_keys.codes.pop_front();
  return code;
}

// A job that only polls (a report, labels) reads nothing but the keyboard's Esc, so a
// terminating signal ends the program here too, as at a key wait: the job does not run on
// to its end first.
int PollKey() {
  ServicePendingSignal();
  if (!KeyWaiting()) return 255;
  int code = g_keys.codes.front();
  g_keys.codes.pop_front();
  return code;
}

bool KeyWaiting() {
  if (g_keys.codes.empty()) {
    int scan = 0;
    int code = Term().PollEvent(&scan);
    if (code >= 0) Take(code, scan);
  }
  return !g_keys.codes.empty();
}

bool InsertToggle() { return g_keys.insert_toggle; }

void ResetKeyboard() { g_keys = KeyBuffer{}; }

}  // namespace platform
