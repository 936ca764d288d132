// Interrupts on POSIX: SIGINT, SIGTERM and SIGHUP set the flag.
#include <csignal>
#include <initializer_list>

#include "platform/interrupts.h"

namespace tolven::platform {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

}  // namespace

void RouteInterruptsToFlag() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // the second signal is the default one: the program ends
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal_number, &action, nullptr);
  // A closed pipe and a file size limit are write errors, reported like a full disk.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool InterruptRequested() { return g_interrupted != 0; }

}  // namespace tolven::platform
