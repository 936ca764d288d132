// SimulatedDesktop: an in-memory window system for the Shade link's tests, with windows owned by
// simulated GUI threads.
//
// Top-level windows stand in a Z order (new ones on top unless asked otherwise) and have a title,
// a visibility and child controls found by id. A window belongs either to a simulated thread,
// whose messages wait in that thread's queue until the thread dispatches them, or to no thread,
// in which case a send is handled at once on the caller's thread. As on the real window system, a
// send to another thread's window blocks until that thread has handled it (sent messages go
// before posted ones), a post only queues the message, and the text of a WM_SETTEXT is copied for
// the receiving thread. Messages to a window that does not exist reach nothing. Every member may
// be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shade/desktop.h"

namespace tolven::testing {

// A message as a window procedure receives it.
struct SimMessage {
  WindowHandle window = kNoWindow;
  unsigned message = 0;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
  std::string text;   // WM_SETTEXT: the text carried to the receiving thread
  bool sent = false;  // false: posted
};

using WindowProcedure = std::function<std::intptr_t(const SimMessage&)>;

// One message that came in through the Desktop interface, as the message log keeps it.
struct LoggedMessage {
  enum class Delivery { kSent, kPosted };
  Delivery delivery = Delivery::kSent;
  WindowHandle window = kNoWindow;
  unsigned message = 0;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
  std::string text;      // WM_SETTEXT only
  bool reached = false;  // the window existed when the message was given
};

class SimulatedDesktop : public Desktop {
 public:
  using ThreadId = int;  // 0: no thread; such windows handle sends at once on the sender's thread

  enum class Placement { kTop, kBottom };

  struct NewWindow {
    std::string title;
    bool visible = true;
    ThreadId thread = 0;
    WindowProcedure procedure;  // may be empty: WM_SETTEXT and BM_SETCHECK are stored regardless
    Placement placement = Placement::kTop;
  };

  SimulatedDesktop();
  ~SimulatedDesktop() override;
  SimulatedDesktop(const SimulatedDesktop&) = delete;
  SimulatedDesktop& operator=(const SimulatedDesktop&) = delete;

  // --- Simulated threads ---------------------------------------------------------------------

  // A new thread id. The caller runs the thread itself, calling DispatchNext in a loop.
  ThreadId CreateThread();
  // Called on the simulated thread: waits for the next sent message, posted message or due timer
  // and handles it. Returns false once the thread has been ended.
  bool DispatchNext(ThreadId thread);
  // Runs action on the thread after delay (in order of due time, then of setting).
  void SetTimer(ThreadId thread, std::chrono::milliseconds delay, std::function<void()> action);
  // Ends the thread: destroys its windows, answers its waiting sends with 0, drops its posts and
  // timers. Its DispatchNext returns false from then on.
  void EndThread(ThreadId thread);

  // --- Windows -------------------------------------------------------------------------------

  WindowHandle CreateTopLevelWindow(NewWindow settings);
  // A control of dialog with the id; it belongs to the dialog's thread.
  WindowHandle CreateControl(WindowHandle dialog, int control_id, WindowProcedure procedure = {});
  // Destroys the window and its controls; queued messages for them are dropped.
  void DestroyWindow(WindowHandle window);
  void ShowWindow(WindowHandle window, bool visible);
  void SetWindowTitle(WindowHandle window, std::string title);
  bool IsWindow(WindowHandle window);
  // The last BM_SETCHECK state of a control, -1 when it never got one.
  int CheckState(WindowHandle window);

  // --- Message log ---------------------------------------------------------------------------

  // Keeps every send and post that comes in through the Desktop interface (off by default: a
  // full transfer gives hundreds of thousands).
  void set_logging(bool on);
  std::vector<LoggedMessage> log();

  // --- Desktop -------------------------------------------------------------------------------

  WindowHandle TopWindow() override;
  WindowHandle NextWindow(WindowHandle window) override;
  std::string WindowText(WindowHandle window) override;
  WindowHandle FindWindowByTitle(std::string_view title) override;
  bool IsWindowVisible(WindowHandle window) override;
  WindowHandle DialogItem(WindowHandle dialog, int control_id) override;
  std::intptr_t SendMessage(WindowHandle window, unsigned message, std::uintptr_t wparam,
                            std::intptr_t lparam) override;
  bool PostMessage(WindowHandle window, unsigned message, std::uintptr_t wparam,
                   std::intptr_t lparam) override;

 private:
  struct Window {
    WindowHandle parent = kNoWindow;  // the dialog of a control; kNoWindow for top-level windows
    int control_id = 0;
    std::string text;  // title or control text
    bool visible = true;
    int check = -1;
    ThreadId thread = 0;
    std::shared_ptr<const WindowProcedure> procedure;  // shared: handing it out costs no copy
  };
  struct PendingSend {
    SimMessage message;
    std::intptr_t result = 0;       // written before done, with the lock held
    std::atomic<bool> done{false};  // also read without the lock while the sender spins
  };
  struct Timer {
    std::chrono::steady_clock::time_point due;
    std::uint64_t order = 0;
    std::function<void()> action;
  };
  struct ThreadState {
    std::deque<std::shared_ptr<PendingSend>> sent;
    std::deque<SimMessage> posted;
    std::vector<Timer> timers;
    bool ended = false;
    // Counts every change of the queues (and the end), so a waiting thread can spin on it for a
    // moment before it sleeps: a transfer is hundreds of thousands of sends, and a sleep and a
    // wake-up on each side of each one would make the tests slow.
    std::atomic<std::uint64_t> generation{0};
    std::condition_variable wake;
  };

  // Each takes the lock itself.
  std::intptr_t Handle(const SimMessage& message);
  SimMessage MakeMessage(WindowHandle window, unsigned message, std::uintptr_t wparam,
                         std::intptr_t lparam, bool sent) const;
  // With the lock held.
  void DestroyLocked(WindowHandle window);
  void Log(LoggedMessage::Delivery delivery, const SimMessage& message, bool reached);
  ThreadState* StateOf(ThreadId thread);

  std::mutex mutex_;
  std::condition_variable replies_;  // a PendingSend became done
  std::map<WindowHandle, Window> windows_;
  std::vector<WindowHandle> z_order_;  // top-level windows, top first
  std::map<ThreadId, std::unique_ptr<ThreadState>> threads_;
  WindowHandle next_handle_ = 0x100;
  ThreadId next_thread_ = 1;
  std::uint64_t next_timer_ = 0;
  bool logging_ = false;
  std::vector<LoggedMessage> log_;
};

}  // namespace tolven::testing
