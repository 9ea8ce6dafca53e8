// The keyboard and the pause: key reads go to the platform's PC key buffer (an extended key
// gives 0 and leaves its scan code waiting), and a pause shows the screen and waits.
#include "console/console_state.h"

bool IsFormExitKey(int code) { return code == KeyExit || code == KeyEsc || code == KeyF10 || code == KeyCtrlEnd; }

int WaitKey() { return platform::WaitKey(); }

int PollKey() { return platform::PollKey(); }

bool KeyWaiting() { return platform::KeyWaiting(); }

void Delay(int ms) {
  if (platform::HasTerminal()) platform::Term().Sleep(ms);
}

void ShowScreenNow() {
  if (platform::HasTerminal()) platform::Term().Flush();
}
