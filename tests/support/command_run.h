// The command line run in process on a scratch folder of its own, its
// standard output and error kept for the test to read.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command/command_line.h"
#include "support/files_in.h"
#include "support/scratch_dir.h"

namespace qp::test {

struct CommandRun {
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    CommandHost host{*files, out, err, terminal, now};
    return RunCommandLine(args, host);
  }
  // The first line written to standard error.
  std::string ErrorLine() const {
    const std::string text = err.str();
    return text.substr(0, text.find('\n'));
  }

  ScratchDir dir;
  std::unique_ptr<FileSystem> files = test::FileSystemIn(dir.fd());
  TerminalRunner terminal;  // none unless a test gives one
  std::function<std::chrono::steady_clock::time_point()> now;
  std::ostringstream out;
  std::ostringstream err;
};

}  // namespace qp::test
