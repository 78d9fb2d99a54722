// The real program run by a shell, as a user's script runs it, on inputs
// made to hurt and on results that keep what the user had.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace qp {
namespace {

struct Shell {
  int status = -1;
  std::string out;  // standard output and error, as one
};

// `script` under bash in `dir`, with $QP the program and in.lmp a lump.
Shell RunScript(const ScratchDir& dir, const std::string& script) {
  const std::string command = "cd '" + dir.path() + "' && QP='" + QP_PROGRAM +
                              "' bash --norc --noprofile -c '" + script + "' 2>&1";
  Shell shell;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return shell;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) shell.out.append(buffer, n);
  const int status = pclose(pipe);
  shell.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return shell;
}

bool Have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Lump() {
  std::string lump;
  for (int i = 0; i < 768; ++i) lump += static_cast<char>(i * 7);
  return lump;
}

struct Case {
  const char* what;
  const char* script;  // in.lmp is there; the script's output is compared
  const char* expected;
  const char* tool = nullptr;  // needed beyond bash and coreutils
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.tool && !Have(c.tool)) {
      ADD_FAILURE() << c.tool << " is missing (make check installs it)";
      continue;
    }
    ScratchDir dir;
    dir.WriteFile("in.lmp", Lump());
    const Shell shell = RunScript(dir, c.script);
    EXPECT_EQ(shell.out, c.expected) << c.script;
  }
}

// Inputs without end or made to cost: each refused at a bound, in words.
TEST(HostileInputs, AreRefusedAtABound) {
  RunCases({
      {"/dev/zero as a palette", "$QP info - < /dev/zero; echo $?",
       "quakepal: standard input: more than 4194304 bytes: far more than any palette file (error "
       "13)\n13\n"},
      {"/dev/zero as the colormap", "$QP info in.lmp - < /dev/zero; echo $?",
       "quakepal: standard input: far more bytes than a colormap has (error 13)\n13\n"},
      {"a large PAK through a pipe",
       "(printf PACK; head -c 8 /dev/zero; head -c 20000000 /dev/zero) > p.pak;"
       " $QP convert - out.gpl < p.pak; echo $?",
       "quakepal: standard input: no entry gfx/palette.lmp in the PAK (error 2)\n2\n"},
      {"a name that would retitle the terminal",
       "$QP invert \"$(printf \"\\033]2;ok\\a\")\"; echo $?",
       "quakepal: $'\\033'']2;ok'$'\\a': file not found (error 2)\n2\n"},
  });
}

}  // namespace
}  // namespace qp
