#pragma once
// Marks on the way from the process's start to the first painted frame, written to stderr when the
// environment asks for them, to see where a start's time goes:
//
//   BOOTHDESK_START_TRACE=1 build/boothdesk --preview          "start <mark> <ms since main> <ms>",
//                                                              the last the processor time of the
//                                                              marking thread so far
//   BOOTHDESK_START_TRACE=<ns> build/boothdesk --preview       ms since that CLOCK_MONOTONIC time,
//                                                              such as the launcher's own clock
//                                                              just before it started the program
//
// Without the variable a mark costs one test of a flag.
namespace start_trace {

// Writes "start <what> <ms> <thread's processor ms>" when tracing is on. Safe from any thread.
void mark(const char* what);

}  // namespace start_trace
