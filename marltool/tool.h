// marltool, the command-line tool of Marlova: checks, repairs and converts groups without
// a screen, with subcommands in the way of git. RunMarltool reads the command line (the
// arguments after the program name), answers --help, --version and help SUB itself and
// hands everything else to the subcommand named first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "marltool/subcommand.h"

constexpr const char* kMarltoolVersionLine = "marltool Version 1.1";

// The whole run; returns the exit code. At its end io.out is flushed; if a write to it
// failed, "marltool: standard output: <reason>" goes to io.err and the code is 2.
int RunMarltool(const std::vector<std::string>& args, ToolIo& io);
// The text of `marltool --help`.
std::string MarltoolUsageText();

// Starts the modules a subcommand uses, with a storage failure reported on standard error
// (exit code 2) instead of a box; `advice` is printed after such a failure.
void StartToolStorage(const std::string& advice = "");

// For subcommands: "marltool: <text>" on io.err, and kExitUsage.
int UsageError(ToolIo& io, const std::string& text);
// The reason a storage result code gives, for a message: its text, or "I/O error N" for a
// code without one.
std::string IoCodeText(int io_code);
// Takes GROUP and the switches a subcommand allows out of `args`: true with `group` set and
// each allowed switch seen in `seen`, or false after a usage error was written to io.err.
bool ParseGroupArgs(const std::vector<std::string>& args, const std::vector<std::string>& switches,
                    std::string_view subcommand, ToolIo& io, std::string& group, std::vector<std::string>& seen);
