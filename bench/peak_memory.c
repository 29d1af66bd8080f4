/* Runs a program and writes its wall time in nanoseconds and its peak resident memory in KiB
 * to a file:
 *   peak-memory <file> <program> [argument...]
 * A benchmark's own child inherits the benchmark's pages until it executes the program, and
 * the kernel keeps that figure in the child's peak. A child of this small process starts
 * from almost nothing, so its peak is the program's own; its time, fork to exit, is not
 * slowed by copying a large benchmark's page tables either. Exits with the program's status. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long nanoseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int main(int argc, char** argv) {
  if (argc < 3) return 125;
  long long start = nanoseconds();
  pid_t pid = fork();
  if (pid < 0) return 126;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 126;
  long long took = nanoseconds() - start;
  FILE* out = fopen(argv[1], "w");
  if (!out) return 126;
  fprintf(out, "%lld %ld\n", took, usage.ru_maxrss);
  fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
