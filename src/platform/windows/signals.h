// The one table of the ways a Windows process ends that the program does
// not see coming, for both front ends: the console's control events (a
// closed window, a log-off, and Ctrl-C or Ctrl-Break where nothing takes
// them as keys), a crash, abort(). What a front end needs done on the way
// out is registered while it applies: the menu's console put back, the
// command line's unfinished results removed. Then the process ends as the
// system would have ended it.
#pragma once

#include <string>

namespace qp {

// While the menu's console is open: `interrupt` takes Ctrl-C and
// Ctrl-Break as the keyboard's Ctrl-Break (the process goes on), and
// `put_back` gives the console back on every way out. Both run on the
// handler's thread or the crashing one. Null functions end the
// registration.
void SetConsoleOnEnd(void (*interrupt)(), void (*put_back)());

// While a result is unfinished: `path` is removed on the way out. The
// answer is handed back to ForgetOnEnd once the file is placed or removed.
int RemoveOnEnd(const std::wstring& path);
void ForgetOnEnd(int token);

}  // namespace qp
