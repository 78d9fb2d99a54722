/* Runs a command and writes its peak resident memory in KiB to a file:
 *
 *   peak_of FILE PROGRAM [ARGUMENT]...
 *
 * A process's peak counts the memory it had before its exec, so a child
 * started straight from a large process (the benchmark) reports the
 * benchmark's size. This small one in between starts the command from its
 * own few pages instead. Exits with the command's status. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: peak_of FILE PROGRAM [ARGUMENT]...\n");
    return 2;
  }
  const pid_t pid = vfork();
  if (pid < 0) {
    perror("vfork");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) {
    perror("wait4");
    return 2;
  }
  FILE* out = fopen(argv[1], "w");
  if (!out || fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || fclose(out) != 0) {
    perror(argv[1]);
    return 2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
