// The real program run by a shell, as a user's script runs it, on inputs
// made to hurt and on results that keep what the user had: access lists and
// extended attributes, owner and setuid, the other names of a file, the
// kinds of symbolic link, a file-size limit, long names, a read-only file
// system, a folder we may not write, and standard output, devices, pipes.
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
       "quakepal: standard input: more than 4194304 bytes: far more than any palette file (error "
       "13)\n13\n"},
      {"a large PAK through a pipe",
       "(printf PACK; head -c 8 /dev/zero; head -c 20000000 /dev/zero) > p.pak;"
       " $QP convert - out.gpl < p.pak; echo $?",
       "quakepal: standard input: no entry gfx/palette.lmp in the PAK (error 2)\n2\n"},
      {"a name that would retitle the terminal",
       "$QP invert \"$(printf \"\\033]2;ok\\a\")\"; echo $?",
       "quakepal: $'\\033'']2;ok'$'\\a': file not found (error 2)\n2\n"},
  });
}

// Run as root, which may give a file any owner.
TEST(ResultKeeps, AccessListsAttributesOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files other owners";
  RunCases({
      {"an access list, and the group bits that hold its mask",
       "echo old > r.lmp; chmod 640 r.lmp; setfacl -m u:1234:rw r.lmp; getfacl -c r.lmp > a;"
       " $QP invert in.lmp r.lmp; echo $?; getfacl -c r.lmp | cmp - a && stat -c %A r.lmp",
       "0\n-rw-rw----\n", "setfacl"},
      {"a default access list of a folder is no file's",
       "mkdir d; setfacl -d -m u:1234:r d; $QP invert in.lmp d/r.lmp; echo $?;"
       " getfacl -c d/r.lmp | grep -c 1234",
       "0\n1\n", "setfacl"},
      {"extended attributes",
       "echo old > r.lmp; setfattr -n user.origin -v mod r.lmp; $QP add 4 in.lmp r.lmp; echo $?;"
       " getfattr --only-values -n user.origin r.lmp; echo",
       "0\nmod\n", "setfattr"},
      {"owner, group and setuid",
       "echo old > r.lmp; chown 1234:4321 r.lmp; chmod 4750 r.lmp; $QP invert in.lmp r.lmp;"
       " echo $?; stat -c \"%u %g %a\" r.lmp",
       "0\n1234 4321 4750\n"},
      {"every name of a file with several",
       "echo old > r.lmp; ln r.lmp other.lmp; $QP invert in.lmp r.lmp; echo $?;"
       " cmp r.lmp other.lmp && stat -c %h r.lmp && ls",
       "0\n2\nin.lmp\nother.lmp\nr.lmp\n"},
  });
}

TEST(ResultKeeps, SymbolicLinksResolvedAsTheKernelDoes) {
  RunCases({
      {"a link to a file: the file replaced, the link kept",
       "echo old > f.lmp; ln -s f.lmp r.lmp; $QP invert in.lmp r.lmp; echo $?;"
       " readlink r.lmp; stat -c %s f.lmp",
       "0\nf.lmp\n768\n"},
      {"a link into another folder",
       "mkdir d; echo old > d/f.lmp; ln -s d/f.lmp r.lmp; $QP invert in.lmp r.lmp; echo $?;"
       " stat -c %s d/f.lmp; ls -A d",
       "0\n768\nf.lmp\n"},
      {"a dangling link is not written through",
       "ln -s nowhere.lmp r.lmp; $QP invert in.lmp r.lmp; echo $?; ls",
       "quakepal: r.lmp: not writing through a dangling symbolic link (error 2)\n2\nin.lmp\n"
       "r.lmp\n"},
      {"a loop of links is a path not found",
       "ln -s b.lmp a.lmp; ln -s a.lmp b.lmp; $QP invert in.lmp a.lmp; echo $?; ls",
       "quakepal: a.lmp: Too many levels of symbolic links (error 3)\n3\na.lmp\nb.lmp\nin.lmp\n"},
      {"a link to a folder", "mkdir d; ln -s d r; $QP invert in.lmp r; echo $?; ls -A d",
       "quakepal: r: is a folder (error 5)\n5\n"},
  });
}

TEST(ResultKeeps, LimitsAndLongNames) {
  RunCases({
      {"a file-size limit: error 101, the old result kept, nothing left",
       "head -c 300000 /dev/zero > big.lmp; echo old > r.lmp; (ulimit -f 100;"
       " $QP invert --stream big.lmp r.lmp; echo $?); cat r.lmp; ls -A",
       "quakepal: r.lmp: disk full (error 101)\n101\nold\nbig.lmp\nin.lmp\nr.lmp\n"},
      {"names of 254 and 255 bytes, new and replaced",
       "for n in 250 251; do f=$(head -c $n /dev/zero | tr \"\\0\" a).lmp;"
       " $QP invert in.lmp $f; echo $?; $QP invert in.lmp $f; echo $?; done; ls -A | wc -l",
       "0\n0\n0\n0\n3\n"},
  });
}

TEST(ResultKeeps, StandardOutputDevicesAndPipes) {
  RunCases({
      {"standard output is written only when complete",
       "printf \"1 2 3\\n4 x 6\\n\" | $QP build - - > out; echo $?; stat -c %s out",
       "quakepal: standard input: line 2: expected a colour: three numbers 0 to 255, after a "
       "label such as \"7:\" or none, found \"x\" (error 13)\n13\n0\n"},
      {"standard output is written only when complete, streaming too",
       "printf \"1 2 3\\n4 x 6\\n\" | $QP build --stream - - > out; echo $?; stat -c %s out",
       "quakepal: standard input: line 2: not a line of the table (error 13)\n13\n0\n"},
      {"/dev/stdout as a pipe", "$QP invert in.lmp /dev/stdout | wc -c", "768\n"},
      {"/dev/fd/3 as a pipe", "$QP invert in.lmp /dev/fd/3 3>&1 | wc -c", "768\n"},
      {"a process substitution", "$QP invert in.lmp >(wc -c > n); wait; sleep 0.2; cat n", "768\n"},
      {"/dev/null", "$QP invert in.lmp /dev/null; echo $?", "0\n"},
  });
}

// A folder we may not write: a writable file in it is written in place, as
// cp writes it; a new one is refused naming the folder.
TEST(ResultKeeps, AFolderThatRefusesNewFiles) {
  if (geteuid() != 0 || !Have("setpriv"))
    GTEST_SKIP() << "needs root and setpriv to be another user";
  RunCases({
      {"as another user",
       "chmod 755 .; mkdir d; echo old > d/w.lmp; chmod 666 d/w.lmp; chmod 644 in.lmp;"
       " as() { setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"; };"
       " as $QP invert in.lmp d/w.lmp; echo $?; stat -c %s d/w.lmp;"
       " as $QP invert in.lmp d/new.lmp; echo $?; ls -A d",
       "0\n768\nquakepal: d/new.lmp: the folder 'd': Permission denied (error 5)\n5\nw.lmp\n"},
  });
}

TEST(ResultKeeps, AReadOnlyFileSystemIsWriteProtected) {
  ScratchDir dir;
  dir.WriteFile("in.lmp", Lump());
  dir.MakeDir("ro");
  const std::string ro = dir.PathOf("ro");
  if (mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a file system here to make it read-only";
  }
  dir.WriteFile("ro/old.lmp", "old");
  const bool read_only = mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  const Shell shell =
      RunScript(dir,
                "$QP invert in.lmp ro/old.lmp; echo $?; $QP invert in.lmp ro/new.lmp; echo $?;"
                " cat ro/old.lmp; ls -A ro");
  umount(ro.c_str());
  if (!read_only) GTEST_SKIP() << "cannot make a file system read-only here";
  // The file's folder as the kernel found it, the new file's as named.
  EXPECT_EQ(shell.out,
            "quakepal: ro/old.lmp: the folder '" + ro +
                "': Read-only file system (error 150)\n150\n"
                "quakepal: ro/new.lmp: the folder 'ro': Read-only file system (error 150)\n150\n"
                "oldold.lmp\n");
}

}  // namespace
}  // namespace qp
