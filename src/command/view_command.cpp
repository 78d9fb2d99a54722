// Menu 5's picture from the command line: the only subcommand that needs a
// terminal. The lump is read whole first, so a failure on it is reported
// before the terminal is touched.
#include <string>

#include "command/command_context.h"
#include "command/subcommands.h"
#include "ops/machine.h"
#include "ops/operations.h"
#include "palette/file_names.h"
#include "palette/lump.h"
#include "runtime/files.h"
#include "viewer/vga.h"

namespace qp {

namespace {

// What the terminal may take to say what it can draw.
constexpr int kCapsBudgetMs = 500;

}  // namespace

void RunView(CommandContext& context, const Arguments& args) {
  InputFile source = context.OpenInput(args.OperandOr(0, kSourceLump));
  const ColourTable table = ReadColourTable(source);
  source.Close();
  context.progress().Clear();

  std::string why = "none was given";
  const TerminalRunner& run_on_terminal = context.host().run_on_terminal;
  const bool shown = run_on_terminal && run_on_terminal(
                                            [&](Machine& machine) {
                                              machine.vga.PrepareDisplay(kCapsBudgetMs);
                                              ShowStripesUntilKey(machine, table);
                                            },
                                            why);
  if (!shown) context.FailUnnumbered(kNoTerminalStatus, "needs a terminal (" + why + ")");
}

}  // namespace qp
