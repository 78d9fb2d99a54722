/*
 * Turns an argument list into one run of a subcommand and an exit status. RunCommandLine picks the
 * subcommand, then RunSubcommand has ParseArguments sort the remaining words into options and
 * operands and calls the subcommand's run function with a fresh CommandContext. A mistake in the
 * call travels as a UsageError up to RunCommandLine, while a Failure thrown during the run is
 * caught one level lower and becomes a line on host.err and its number. Help, usage lines and
 * parsing read the same Subcommand records, so what is shown and what is accepted change together.
 */
#include "command/command_line.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "command/palette_files.h"
#include "command/subcommands.h"
#include "runtime/failure.h"
#include "runtime/quoting.h"

#ifndef QP_VERSION
// Printed by --version when the build defines no version of its own.
#define QP_VERSION "0"
#endif

namespace qp {

namespace {

constexpr std::string_view kProgram = "quakepal";

// Everything after the subcommand lines of --help; no line over 79 columns.
constexpr std::string_view kHelpTail =
    "A FILE named - is standard input or standard output, so a command works in\n"
    "a pipe: quakepal invert - - < a.lmp > b.lmp. Names are used exactly as given;\n"
    "only the menu finds its fixed names ignoring case, as DOS did. A file read\n"
    "may be an entry of a Quake PAK, pak0.pak:gfx/palette.lmp; PAKs are only read.\n"
    "\n"
    "OFFSET is an integer from -128 to 127, decimal or $ and hexadecimal digits.\n"
    "FACTOR is a real number: 1.5, .8, 2E-1. A table holds integers 0 to 255.\n"
    "\n"
    "A result is written to a temporary file beside it and renamed into place\n"
    "only when complete: a failure leaves an existing result as it was. A result\n"
    "that is the same file as its input is refused (error 5).\n"
    "\n"
    "Exit status: 0 on success; on a failure the DOS error number the menu would\n"
    "end with (2 file not found, 3 path not found, 5 access denied, 13 not in the\n"
    "format it is read as, 100 the input ends too soon, 101 disk full, 106 invalid\n"
    "number, ...); 99 for a usage error.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n";

// A mistake in the call itself, thrown while arguments are sorted out and caught only in
// RunCommandLine. It is separate from Failure, so the handlers in RunSubcommand do not take it.
class UsageError {
 public:
  UsageError(std::string message, const Subcommand* subcommand)
      : message_(std::move(message)), subcommand_(subcommand) {}
  const std::string& message() const { return message_; }
  const Subcommand* subcommand() const { return subcommand_; }

 private:
  std::string message_;
  // Not owned, so the record must outlive the throw. Null when the mistake came before a
  // subcommand was known, which makes ReportUsageError leave out the usage line.
  const Subcommand* subcommand_;
};

// Gives the line with its newline, as both the subcommand help and the usage errors print it
// directly. Empty options or an empty synopsis leave no stray space behind.
std::string UsageLine(const Subcommand& subcommand) {
  std::string line = "Usage: " + std::string(kProgram) + " " + std::string(subcommand.name);
  if (!subcommand.options.empty()) line += " [OPTION]...";
  if (!subcommand.synopsis.empty()) line += " " + std::string(subcommand.synopsis);
  return line + "\n";
}

void WriteHelp(std::ostream& out) {
  out << "Usage: " << kProgram << "                       the menu, in this terminal\n"
      << "  or:  " << kProgram << " SUBCOMMAND [ARGUMENT]...\n"
      << "  or:  " << kProgram << " SUBCOMMAND --help\n"
      << "Edits the 768-byte palette lump of Quake (PALETTE.LMP): the menu's\n"
      << "operations as commands, for scripts.\n\nSubcommands:\n";
  // The list comes from the table, so a new subcommand shows up here without a change to this
  // function.
  for (const Subcommand& subcommand : Subcommands()) {
    out << "  " << subcommand.name << " " << subcommand.synopsis << "\n      " << subcommand.summary
        << "\n";
  }
  out << "\n" << kHelpTail;
}

// An option's help, the formats of this build in place of {formats}.
std::string OptionHelp(const OptionSpec& option) {
  constexpr std::string_view kFormats = "{formats}";
  std::string help(option.help);
  // Replaces the first {formats} only; a help text without it passes through unchanged.
  if (const std::size_t at = help.find(kFormats); at != std::string::npos) {
    help.replace(at, kFormats.size(), FormatNames());
  }
  return help;
}

void WriteSubcommandHelp(std::ostream& out, const Subcommand& subcommand) {
  out << UsageLine(subcommand) << subcommand.summary << "\n";
  if (!subcommand.options.empty()) out << "\n";
  for (const OptionSpec& option : subcommand.options) {
    // A zero short_name means the option has none, and its line starts straight at the two dashes.
    std::string left = option.short_name ? std::string{'-', option.short_name, ',', ' '} : "";
    left += "--" + std::string(option.name);
    if (!option.value_name.empty()) left += "=" + std::string(option.value_name);
    // Pads the left part to 20 characters so the help texts line up: "--json" has 6 and gets 14
    // spaces. A left part of 20 or more still gets one space; without that case the unsigned
    // subtraction would wrap round to a huge count.
    out << "      " << left << std::string(left.size() < 20 ? 20 - left.size() : 1, ' ')
        << OptionHelp(option) << "\n";
  }
  if (!subcommand.notes.empty()) out << "\n" << subcommand.notes;
  out << "\nSee " << kProgram << " --help for file names, numbers and exit statuses.\n";
}

void WriteVersion(std::ostream& out) {
  out << kProgram << " " << QP_VERSION << "\n"
      << "Copyright (C) 2026 the quakepal developers.\n"
      << "\n"
      << "Written by Kalle Kravo and Lisa Pixel for DOS; brought to today's terminals\n"
      << "by the quakepal developers.\n";
}

// The second words of the subcommands named "`first` WORD", space between.
std::string FamilyOf(std::string_view first) {
  std::string words;
  for (const Subcommand& subcommand : Subcommands()) {
    const std::string_view name = subcommand.name;
    // The size test must come first, as it keeps name[first.size()] within the name. The space
    // test keeps a longer word with the same start out of the family. For "wad", the names "wad
    // list" and "wad build" give "list build".
    if (name.size() > first.size() && name.starts_with(first) && name[first.size()] == ' ') {
      if (!words.empty()) words += ' ';
      words += name.substr(first.size() + 1);
    }
  }
  return words;
}

// Matches the whole long name, without its dashes; abbreviations are not accepted. Null when the
// subcommand has no such option, and the pointer otherwise points into the subcommand's own
// records.
const OptionSpec* FindOption(const Subcommand& subcommand, std::string_view name) {
  const auto found = std::find_if(subcommand.options.begin(), subcommand.options.end(),
                                  [&](const OptionSpec& o) { return o.name == name; });
  return found == subcommand.options.end() ? nullptr : &*found;
}

// The option `arg` ("-o") names by its short name; null for any other.
const OptionSpec* FindShortOption(const Subcommand& subcommand, std::string_view arg) {
  // The second dash is excluded so that "--" reaches the end-of-options test in ParseArguments.
  if (arg.size() != 2 || arg[0] != '-' || arg[1] == '-') return nullptr;
  const auto found = std::find_if(subcommand.options.begin(), subcommand.options.end(),
                                  [&](const OptionSpec& o) { return o.short_name == arg[1]; });
  return found == subcommand.options.end() ? nullptr : &*found;
}

// GNU style: options anywhere, "--" ends them. A single dash starts an
// option only as -X of an option that has a short name: "-" is a stream
// and "-10" an offset.
Arguments ParseArguments(const Subcommand& subcommand, std::span<const std::string> args,
                         bool& wants_help) {
  Arguments parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Short options are tried before operands, because the next test takes whatever lacks two
    // dashes as an operand. That is also how "-" and "-10" become operands.
    if (const OptionSpec* short_option =
            options_ended ? nullptr : FindShortOption(subcommand, arg)) {
      if (i + 1 >= args.size()) {
        throw UsageError("option '" + arg + "' needs a value", &subcommand);
      }
      // Stored under the long name, so a subcommand looks up one name for both spellings. The next
      // argument is taken whole, even when it starts with a dash.
      parsed.options.emplace_back(std::string(short_option->name), args[++i]);
      continue;
    }
    if (options_ended || !arg.starts_with("--")) {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Splits at the first equals sign, so a value may hold more of them. For "--fullbrights=32"
    // the sign is at 13, and 11 characters from position 2 give "fullbrights".
    const std::size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    // Parsing goes on after --help, so an unknown option later in the line is still refused.
    if (name == "help" && equals == std::string::npos) {
      wants_help = true;
      continue;
    }
    const OptionSpec* option = FindOption(subcommand, name);
    if (!option) throw UsageError("unrecognized option " + QuotedAlways(arg), &subcommand);
    if (option->value_name.empty()) {
      if (equals != std::string::npos) {
        throw UsageError("option " + QuotedAlways("--" + name) + " takes no value", &subcommand);
      }
      // The empty value only marks the option as present; callers test whether Option() finds it,
      // not what it holds.
      parsed.options.emplace_back(name, "");
    } else if (equals != std::string::npos) {
      parsed.options.emplace_back(name, arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      // Advancing i here uses up the value, which would otherwise be read again as an operand or
      // option.
      parsed.options.emplace_back(name, args[++i]);
    } else {
      throw UsageError("option " + QuotedAlways("--" + name) + " needs a value", &subcommand);
    }
  }
  // Leaves before the counts and required options are checked, so help can be asked for without
  // any operands.
  if (wants_help) return parsed;
  if (parsed.operands.size() < subcommand.min_operands) {
    throw UsageError("missing operand", &subcommand);
  }
  if (parsed.operands.size() > subcommand.max_operands) {
    // With max_operands of 2, index 2 is the third operand, the first one too many. The size test
    // above guarantees that it exists.
    throw UsageError("extra operand " + QuotedAlways(parsed.operands[subcommand.max_operands]),
                     &subcommand);
  }
  for (const OptionSpec& option : subcommand.options) {
    if (option.required && !parsed.Option(option.name)) {
      throw UsageError("missing option " + QuotedAlways("--" + std::string(option.name)),
                       &subcommand);
    }
  }
  return parsed;
}

int ReportUsageError(std::ostream& err, const UsageError& error) {
  err << kProgram << ": " << error.message() << "\n";
  if (error.subcommand()) err << UsageLine(*error.subcommand());
  // A subcommand's name may be two words, and the hint repeats both, so it can be typed as
  // printed.
  const std::string help = error.subcommand()
                               ? std::string(kProgram) + " " + std::string(error.subcommand()->name)
                               : std::string(kProgram);
  err << "Try '" << help << " --help' for more information.\n";
  return kUsageStatus;
}

// A file dropped on the program arrives as its one argument.
bool IsDroppedFile(std::span<const std::string> args, CommandHost& host) {
  // A leading dash rules out options and the standard stream name before the file system is asked.
  if (!host.opens_dropped_files || args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    return false;
  }
  const FileFacts facts = host.files.Facts(args[0], StandardStream::kInput);
  return facts.exists && !facts.folder;
}

int RunSubcommand(const Subcommand& subcommand, std::span<const std::string> args,
                  CommandHost& host) {
  bool wants_help = false;
  const Arguments parsed = ParseArguments(subcommand, args, wants_help);
  if (wants_help) {
    WriteSubcommandHelp(host.out, subcommand);
    return 0;
  }
  // Declared outside the try so that the handlers can still clear its progress display before they
  // write to host.err.
  CommandContext context(host);
  try {
    subcommand.run(context, parsed);
    context.progress().Clear();
    // Not always 0: a subcommand can finish normally and still set a status, as diff does when
    // colours differ.
    return context.status();
  } catch (const Failure& failure) {
    context.progress().Clear();
    // Ctrl-C at the picture ends it as the menu ends on Ctrl-Break.
    if (failure.is_break()) return kBreakStatus;
    host.err << FailureLine(failure) << "\n" << std::flush;
    return failure.code();
  } catch (const std::bad_alloc&) {
    // Every input is bounded, so only a limit on the process gets here; the
    // unwinding has left any old result as it was.
    context.progress().Clear();
    host.err << FailureLine(Failure(kNotEnoughMemory)) << "\n" << std::flush;
    return kNotEnoughMemory;
  }
}

}  // namespace

std::string_view ErrorWords(int code) {
  switch (code) {
    case kNotSupported:
      return "not in this build";
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kNotEnoughMemory:
      return "not enough memory";
    case kInvalidData:
      return "not in the format it is read as";
    case kDiskReadPastEnd:
      return "the file ends too soon";
    case kDiskWriteError:
      return "disk full";
    case kFileNotOpen:
      return "file not open";
    case kInvalidNumber:
      return "invalid number";
    case kWriteProtected:
      return "write-protected";
    case kDriveNotReady:
      return "drive not ready";
    case kReadFault:
      return "read fault";
    case kGeneralFailure:
      return "general failure";
    default:
      // Covers the numbers without words above, so the text is never empty and FailureLine always
      // has something to say.
      return "failed";
  }
}

std::string FailureLine(const Failure& failure) {
  std::string line(kProgram);
  line += ": ";
  if (!failure.numbered()) return line + failure.message();
  if (!failure.subject().empty()) {
    line += failure.subject();
    line += ": ";
  }
  line += failure.message().empty() ? ErrorWords(failure.code()) : failure.message();
  return line + " (error " + std::to_string(failure.code()) + ")";
}

// Looks at the first word only, so the whole wad family counts, and does not check that the
// subcommand exists. The names are listed by hand, so a new subcommand on pictures has to be added
// here.
bool WorksOnPictures(std::span<const std::string> args) {
  if (args.empty()) return false;
  const std::string& name = args.front();
  return name == "remap" || name == "view" || name == "wad" || name == "audit";
}

int RunCommandLine(std::span<const std::string> args, CommandHost& host) {
  try {
    if (args.empty()) throw UsageError("missing subcommand", nullptr);
    const std::string& first = args.front();
    // Further arguments after --help are ignored, whereas --version refuses them.
    if (first == "--help") {
      WriteHelp(host.out);
      return 0;
    }
    if (first == "--version") {
      if (args.size() > 1) throw UsageError("extra operand " + QuotedAlways(args[1]), nullptr);
      WriteVersion(host.out);
      return 0;
    }
    // A family of subcommands ("wad list", "wad build") is named in two
    // words.
    if (args.size() > 1) {
      // Two words are tried before one, and both are then dropped from the arguments. "wad list
      // x.wad" runs "wad list" with x.wad as its only operand.
      if (const Subcommand* pair = FindSubcommand(first + " " + args[1])) {
        return RunSubcommand(*pair, args.subspan(2), host);
      }
    }
    const Subcommand* subcommand = FindSubcommand(first);
    // Asked only after the lookup failed, so a subcommand wins over a file of the same name.
    if (!subcommand && IsDroppedFile(args, host)) {
      host.viewing_dropped_file = true;
      // The arguments are passed whole, since the one word is the file and not a subcommand name.
      // The lookup is dereferenced unchecked, so the table must keep a "view" entry.
      return RunSubcommand(*FindSubcommand("view"), args, host);
    }
    if (!subcommand) {
      const std::string family = FamilyOf(first);
      // The first word of a family is not unknown, only incomplete, so the message offers the
      // second words.
      if (!family.empty()) {
        throw UsageError(QuotedAlways(first) + " needs one of: " + family, nullptr);
      }
      throw UsageError(first.starts_with("-") ? "unrecognized option " + QuotedAlways(first)
                                              : "unknown subcommand " + QuotedAlways(first),
                       nullptr);
    }
    return RunSubcommand(*subcommand, args.subspan(1), host);
  } catch (const UsageError& error) {
    return ReportUsageError(host.err, error);
  }
}

}  // namespace qp
