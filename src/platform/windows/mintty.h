// mintty (Git Bash, MSYS2, Cygwin) runs a program with pipes for its
// standard streams and a console it keeps hidden: what the menu drew there
// nobody would see, and no key would reach it.
#pragma once

#include <windows.h>

#include <string_view>

namespace qp {

// A pipe's name (as the system gives it, "\msys-<hex>-pty<N>-to-master")
// is one of the pipes such a terminal hands its programs.
bool IsMinttyPipeName(std::wstring_view name);

// Standard input or output is such a pipe.
bool StartedInMintty();

// `handle` is such a pipe.
bool IsMinttyPipe(HANDLE handle);

}  // namespace qp
