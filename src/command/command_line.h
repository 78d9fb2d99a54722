// `quakepal SUBCOMMAND [ARGUMENT]...`: the menu's operations for scripts.
// Only `quakepal` with no argument at all is the menu.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "command/command_context.h"

namespace qp {

// The exit status of a usage error (an unknown subcommand or option, too
// few or too many operands): one that no DOS error number uses, so a
// script can tell a mistake in its own call from a failure on a file.
inline constexpr int kUsageStatus = 99;

// Runs the command line `args` (argv without the program name) and returns
// the exit status: 0, the DOS error number of a failure (its line written
// to host.err), or kUsageStatus.
int RunCommandLine(std::span<const std::string> args, CommandHost& host);

// Whether the subcommand `args` calls works on pictures (megabytes of
// pixels) rather than palettes and streams (a few MiB at most).
bool WorksOnPictures(std::span<const std::string> args);

// The one line that reports `failure`, from what it carries alone:
// "quakepal: FILE: what went wrong (error N)", the failure's own words or
// else the usual ones for its number; "quakepal: what went wrong" for one
// told without a number.
std::string FailureLine(const Failure& failure);
// What a DOS error number means, in plain words.
std::string_view ErrorWords(int code);

}  // namespace qp
