// The exit codes of marltool, the same for every subcommand, so that a script can tell a
// sound answer from a "no" and both from a command it got wrong.
#pragma once

constexpr int kExitOk = 0;     // success; the group is sound
constexpr int kExitNo = 1;     // the answer is "no": problems found, nothing matched, refused
constexpr int kExitUsage = 2;  // bad usage, or a file that cannot be read
