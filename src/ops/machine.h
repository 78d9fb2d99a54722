// The one narrow interface every operation reaches the machine through:
// the text console, the file services and the VGA card. Tests pass an
// in-memory console, a scratch folder and a recording display.
#pragma once

namespace qp {

class TextConsole;
class Files;
class Vga;

struct Machine {
  TextConsole& console;
  Files& files;
  Vga& vga;
};

}  // namespace qp
