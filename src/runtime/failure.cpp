/*
 * Turns a failure into the number and place that its report prints. The public constructors fold
 * the throwing statement's file name and line into two 16-bit halves. The methods that add an
 * operation or a subject, or drop the number, change a copy and return it, so a caller must use
 * the result. The report's text is built when what() first needs it and kept in the object.
 */
#include "runtime/failure.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace qp {

namespace {

// The program's main units get small fixed numbers so a report reads like
// a DOS "segment:offset"; any other file gets a number from its name.
constexpr KnownUnit kUnits[] = {
    {"main.cpp", 0x0001},     {"program.cpp", 0x0002},        {"panel.cpp", 0x0004},
    {"files.cpp", 0x0010},    {"file_system.cpp", 0x0011},    {"text_console.cpp", 0x0020},
    {"terminal.cpp", 0x0021}, {"lump.cpp", 0x0030},           {"table.cpp", 0x0031},
    {"tokens.cpp", 0x0032},   {"dump_palette.cpp", 0x0040},   {"text_to_palette.cpp", 0x0041},
    {"gamma.cpp", 0x0042},    {"invert_palette.cpp", 0x0043}, {"view_palette.cpp", 0x0050},
    {"vga.cpp", 0x0051},
};

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

std::uint16_t UnitNumber(const char* file_name) {
  const char* base = BaseName(file_name);
  for (const KnownUnit& unit : kUnits) {
    if (std::strcmp(unit.base_name, base) == 0) return unit.number;
  }
  // FNV-1a folded to 16 bits, kept above the fixed numbers.
  std::uint32_t hash = 2166136261u;
  for (const char* p = base; *p; ++p) {
    hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
  }
  // Bit 12 is masked out and then set: a folded hash of 0x0234 gives 0x1234, and no result is
  // below 0x1000.
  return static_cast<std::uint16_t>(0x1000 | ((hash ^ (hash >> 16)) & 0xEFFF));
}

std::span<const KnownUnit> KnownUnits() { return kUnits; }

Location LocationOf(const Where& where) {
  return Location{UnitNumber(where.file_name()), static_cast<std::uint16_t>(where.line())};
}

Failure::Failure(int code, Where where)
    : code_(code), location_(LocationOf(where)), is_break_(code == kBreakStatus) {}

Failure::Failure(int code, std::string message, Where where)
    : code_(code), location_(LocationOf(where)), message_(std::move(message)) {}

Failure Failure::InOperation(int number) const {
  Failure tagged = *this;
  if (!is_break_) {
    tagged.location_.line =
        static_cast<std::uint16_t>(((number & 0xF) << 12) | (location_.line & 0x0FFF));
    // The copy may carry text that what() cached for the old location.
    tagged.what_.clear();
  }
  return tagged;
}

Failure Failure::About(std::string subject) const {
  Failure about = *this;
  if (about.subject_.empty()) about.subject_ = std::move(subject);
  return about;
}

Failure Failure::Unnumbered() const {
  Failure unnumbered = *this;
  unnumbered.numbered_ = false;
  return unnumbered;
}

Failure Failure::Break() {
  Failure failure;
  failure.code_ = kBreakStatus;
  failure.is_break_ = true;
  return failure;
}

const char* Failure::what() const noexcept {
  if (what_.empty()) {
    what_ = is_break_ ? std::string("Ctrl-Break") : RuntimeErrorReport(*this);
  }
  return what_.c_str();
}

// The remainder keeps a code from 0 up to three digits, so the line is 31 characters and fits the
// buffer.
std::string RuntimeErrorReport(const Failure& failure) {
  char text[48];
  // The number is three digits (2 is 002); the location four hex digits twice.
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", failure.code() % 1000,
                failure.location().unit, failure.location().line);
  return text;
}

}  // namespace qp
