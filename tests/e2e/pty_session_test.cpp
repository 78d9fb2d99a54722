// The harness itself, against /bin/sh: if it misread the screen or the pty,
// every end-to-end test built on it would pass or fail for the wrong reason.
#include <signal.h>

#include <gtest/gtest.h>

#include "e2e/harness/pty_session.h"
#include "support/scratch_dir.h"

namespace qp::e2e {
namespace {

// The script travels as a single argument, so only the shell parses it. Escapes with a doubled
// backslash reach the shell's printf, which turns them into control bytes.
PtyOptions Shell(const std::string& script) {
  PtyOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  return options;
}

TEST(PtySession, ShowsTextColoursAndExitStatus) {
  PtySession s(
      Shell("printf 'plain \\033[93myellow\\033[97mwhite\\033[1mbold\\033[0m\\r\\n'; "
            "printf '\\342\\225\\224\\342\\225\\220\\r\\n'; exit 3"));
  const auto status = s.WaitForExit();
  ASSERT_TRUE(status) << s.Screen();
  EXPECT_TRUE(status->Exited(3)) << status->ToString();
  EXPECT_EQ(s.Row(0), "plain yellowwhitebold");
  EXPECT_EQ(s.Row(1), "╔═");
  EXPECT_EQ(s.Cell(1, 0).text, "╔");
  struct Expected {
    int col;
    int fg;
    bool bold;
  };
  // Each column is where a run of text begins: "plain " fills 0 to 5, "yellow" 6 to 11, "white" 12
  // to 16. Codes 93 and 97 are the bright colours 11 and 15, and bold keeps the colour set before
  // it.
  for (const Expected& e : {Expected{0, kDefaultColour, false}, Expected{6, 11, false},
                            Expected{12, 15, false}, Expected{17, 15, true}}) {
    EXPECT_EQ(s.Cell(0, e.col).fg, e.fg) << "column " << e.col;
    EXPECT_EQ(s.Cell(0, e.col).bold, e.bold) << "column " << e.col;
  }
  EXPECT_TRUE(s.PenIsDefault());
  EXPECT_EQ(s.CursorPos(), (CursorPosition{2, 0}));
}

TEST(PtySession, NoticesAPenAndCursorLeftBehind) {
  // The script ends without resetting the colour or showing the cursor again, so both must still
  // be seen after the exit.
  PtySession s(Shell("printf '\\033[31m\\033[?25lx'"));
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_FALSE(s.PenIsDefault());
  EXPECT_FALSE(s.CursorVisible());
}

// The program's cursor query gets the emulator's answer, or none at all.
TEST(PtySession, AnswersTheCursorQueryUnlessToldNot) {
  // Raw mode lets dd read a reply that has no line end. It takes exactly six bytes, the length of
  // ESC [3;1R, and tr drops the ESC so that the rest prints as plain text.
  const std::string ask =
      "stty raw -echo; printf '\\033[6n'; "
      "reply=$(dd bs=1 count=6 2>/dev/null); stty sane; "
      "printf '\\r\\n<%s>' \"$(printf %s \"$reply\" | tr -d '\\033')\"";
  PtyOptions answering = Shell(ask);
  answering.pre_lines = {"one", "two"};
  PtySession s(answering);
  EXPECT_TRUE(s.WaitForText("<[3;1R>"));  // row 3 (1-based) after two lines

  PtyOptions silent = Shell(ask);
  silent.answer_queries = false;
  PtySession quiet(silent);
  // With no answer dd goes on waiting for its six bytes, so the screen stays blank and the shell
  // has no exit status yet.
  EXPECT_TRUE(quiet.WaitForQuiet(Millis(300)));
  EXPECT_EQ(quiet.Row(0), "");
  EXPECT_FALSE(quiet.Status());
}

TEST(PtySession, GivesTheProgramAControllingTerminalOfTheGivenSize) {
  PtyOptions options = Shell("stty size < /dev/tty; tty; sleep 0.1");
  options.columns = 100;
  options.rows = 30;
  PtySession s(options);
  ASSERT_TRUE(s.WaitForExit());
  // stty prints rows before columns, the reverse of the order in which the options are set here.
  EXPECT_EQ(s.Row(0), "30 100");
  EXPECT_NE(s.Row(1).find("/dev/pts/"), std::string::npos) << s.Screen();
}

TEST(PtySession, RunsInTheGivenFolderWithTheGivenEnvironment) {
  ScratchDir dir;
  dir.WriteFile("here", "");
  PtyOptions options = Shell("ls; echo \"$TERM/$LANG/${QP_X-unset}\"");
  options.working_dir = dir.path();
  // A variable given as nullopt expands to nothing, which leaves the two slashes side by side in
  // the expected row.
  options.env = {{"TERM", "vt100"}, {"LANG", std::nullopt}, {"QP_X", "1"}};
  PtySession s(options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Row(0), "here");
  EXPECT_EQ(s.Row(1), "vt100//1");
}

TEST(PtySession, StdinFromAPipeOrNothing) {
  PtyOptions piped = Shell("read line; echo \"got $line\"");
  piped.stdin_kind = StdinKind::kPipe;
  PtySession p(piped);
  p.WriteStdin("abc\n");
  p.CloseStdin();
  EXPECT_TRUE(p.WaitForText("got abc"));

  // read fails at end of file, so a null standard input takes the else branch at once.
  PtyOptions null = Shell("if read line; then echo read; else echo eof; fi");
  null.stdin_kind = StdinKind::kNull;
  PtySession n(null);
  EXPECT_TRUE(n.WaitForText("eof"));
}

TEST(PtySession, KeysReachTheProgramAndSignalsEndIt) {
  // Raw mode passes the three bytes of the arrow key on without an Enter. The long sleep keeps the
  // program alive until the signal, so the status can only come from SIGTERM.
  PtySession s(
      Shell("stty raw -echo; dd bs=1 count=3 2>/dev/null | od -An -tx1; "
            "stty sane; sleep 30"));
  s.SendKeys("\x1b[A");
  EXPECT_TRUE(s.WaitForText("1b 5b 41"));
  s.Kill(SIGTERM);
  const auto status = s.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->KilledBy(SIGTERM)) << status->ToString();
}

TEST(PtySession, SeesTermiosLeftChanged) {
  // A shell that changes nothing is the control case: the comparison must come out empty here for
  // a difference after stty raw to mean anything.
  PtySession kept(Shell("true"));
  ASSERT_TRUE(kept.WaitForExit());
  EXPECT_EQ(TermiosDifference(kept.TermiosBeforeStart(), kept.TermiosAfterExit()), "");

  PtySession raw(Shell("stty raw -echo"));
  ASSERT_TRUE(raw.WaitForExit());
  EXPECT_NE(TermiosDifference(raw.TermiosBeforeStart(), raw.TermiosAfterExit()), "");
}

TEST(PtySession, CountsBytesAndFollowsAResize) {
  // read holds the shell until the Enter, so stty looks at the size only after the resize. Resize
  // takes columns first, hence 40, 10 comes back as "10 40".
  PtySession s(Shell("printf 12345; read x; stty size"));
  ASSERT_TRUE(s.WaitForText("12345"));
  EXPECT_EQ(s.BytesReceived(), 5u);
  s.ResetBytesReceived();
  EXPECT_EQ(s.BytesReceived(), 0u);
  s.Resize(40, 10);
  s.SendKeys("\r");
  EXPECT_TRUE(s.WaitForText("10 40"));
  EXPECT_EQ(s.rows(), 10);
}

TEST(PtySession, RunWithoutTerminalHasNoTty) {
  // Opening /dev/tty fails for a process with no controlling terminal, which selects "none". The
  // subshell's complaint is discarded, so the error output holds just the line echoed on purpose,
  // apart from standard output.
  const DetachedRun run =
      RunWithoutTerminal("", "/bin/sh",
                         {"-c",
                          "cat; if (: </dev/tty) 2>/dev/null; then echo tty; else echo none; fi; "
                          "echo err >&2; exit 4"});
  ASSERT_TRUE(run.status);
  EXPECT_TRUE(run.status->Exited(4)) << run.status->ToString();
  EXPECT_EQ(run.out, "none\n");
  EXPECT_EQ(run.err, "err\n");
}

}  // namespace
}  // namespace qp::e2e
