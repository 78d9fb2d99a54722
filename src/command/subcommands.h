// The subcommands of the command line: one row each in kSubcommands
// (subcommands.cpp), in the order --help lists them. A subcommand is a plain
// function that reaches files only through its CommandContext and reports
// failures as qp::Failure, like the menu's operations.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qp {

class CommandContext;

// A long option of a subcommand: --NAME, or --NAME=VALUE / --NAME VALUE when
// value_name is not empty.
struct OptionSpec {
  std::string_view name;
  std::string_view value_name;  // empty: a flag
  std::string_view help;
  char short_name = 0;    // -X as well as --NAME; 0: none
  bool required = false;  // a call without it is a usage error
};

// What the command line gave a subcommand.
struct Arguments {
  std::vector<std::string> operands;
  std::vector<std::pair<std::string, std::string>> options;  // as given; a flag's value is ""

  // The value of the last --name given; nullopt when it was not given.
  std::optional<std::string> Option(std::string_view name) const;
  // Operand i, or `fallback` when fewer were given.
  std::string OperandOr(std::size_t i, std::string_view fallback) const;
};

using SubcommandRun = void (*)(CommandContext& context, const Arguments& args);

struct Subcommand {
  std::string_view name;      // exactly what scripts call
  std::string_view synopsis;  // its operands, as --help shows them
  std::string_view summary;   // one line of --help
  std::size_t min_operands;
  std::size_t max_operands;
  std::span<const OptionSpec> options;
  SubcommandRun run;
  std::string_view notes = {};  // more of its --help, after the options: whole lines
};

std::span<const Subcommand> Subcommands();
const Subcommand* FindSubcommand(std::string_view name);  // null: no such subcommand

// lump_commands.cpp: the menu's operations 1 to 4 and 6. Each takes its
// operands as the table row allows them (at least min_operands).
void RunDump(CommandContext& context, const Arguments& args);
void RunBuild(CommandContext& context, const Arguments& args);
void RunAdd(CommandContext& context, const Arguments& args);
void RunMultiply(CommandContext& context, const Arguments& args);
void RunInvert(CommandContext& context, const Arguments& args);
// view_command.cpp: the picture of menu 5, or a colormap's.
void RunView(CommandContext& context, const Arguments& args);

// palette_commands.cpp: palette files of every format, PAKs and the colormap.
void RunConvert(CommandContext& context, const Arguments& args);
void RunColormap(CommandContext& context, const Arguments& args);
void RunInfo(CommandContext& context, const Arguments& args);
// diff_command.cpp: two palettes compared colour by colour.
void RunDiff(CommandContext& context, const Arguments& args);

// remap_command.cpp: pictures into the palette.
void RunRemap(CommandContext& context, const Arguments& args);
// wad_commands.cpp: WAD2 files and maps' textures.
void RunWadList(CommandContext& context, const Arguments& args);
void RunWadExtract(CommandContext& context, const Arguments& args);
void RunWadBuild(CommandContext& context, const Arguments& args);
void RunWadAdd(CommandContext& context, const Arguments& args);
void RunWadRepalette(CommandContext& context, const Arguments& args);
// audit_command.cpp: what a build should not ship unnoticed.
void RunAudit(CommandContext& context, const Arguments& args);

}  // namespace qp
