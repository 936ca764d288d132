// Interrupts on POSIX: SIGINT, SIGTERM and SIGHUP set the flag.
#include <csignal>
#include <initializer_list>

#include "platform/file_system.h"
#include "platform/interrupts.h"

namespace tolven::platform {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
// The signals that came already, a bit each: a second one of a kind ends the program.
volatile std::sig_atomic_t g_seen = 0;

extern "C" void OnInterrupt(int signal_number) {
  const int bit = 1 << signal_number;
  g_interrupted = 1;
  if ((g_seen & bit) == 0) {
    g_seen = g_seen | bit;
    return;
  }
  // The program ends as the signal ends it, once the new file of an output is gone (with the
  // blocks reserved for it). The signal is blocked while this runs: it takes effect as the
  // handler returns.
  RemoveArmedFiles();
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

}  // namespace

void RouteInterruptsToFlag() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocking call returns, and its caller sees the flag
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal_number, &action, nullptr);
  // A closed pipe and a file size limit are write errors, reported like a full disk.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool InterruptRequested() { return g_interrupted != 0; }

}  // namespace tolven::platform
