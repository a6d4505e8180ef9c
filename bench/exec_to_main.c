// Times a program from its execve to the first line of its main: the child is given the time just
// before the execve in BOOTHDESK_START_TRACE and prints "start main <ms> …" on stderr as main begins
// (boothdesk's start trace; bench/sdl_frame_peer.c does the same). Prints "<ms to main> <peak
// resident KiB>" for the whole run. Built and run by bench/start_to_main.sh.
//
//   exec_to_main <program> [arguments...]
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: exec_to_main <program> [arguments...]\n");
    return 2;
  }
  int err[2];
  if (pipe(err) != 0) return 2;
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    int null = open("/dev/null", 1);
    if (null >= 0) dup2(null, 1);
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char value[32];
    snprintf(value, sizeof value, "%lld", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    setenv("BOOTHDESK_START_TRACE", value, 1);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  close(err[1]);
  FILE* in = fdopen(err[0], "r");
  char line[512];
  double main_ms = -1;
  while (in && fgets(line, sizeof line, in))
    if (main_ms < 0 && sscanf(line, "start main %lf", &main_ms) != 1) main_ms = -1;
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid || main_ms < 0) {
    fprintf(stderr, "exec_to_main: %s printed no start mark\n", argv[1]);
    return 1;
  }
  printf("%.2f %ld\n", main_ms, usage.ru_maxrss);
  return 0;
}
