/*
 * Plays a window system in memory, with windows, a z-order and a queue of work for each simulated
 * thread. A real thread takes on a simulated one by calling DispatchNext, which handles one item
 * per call. SendMessage queues a message and blocks until the receiver has answered, while
 * PostMessage queues and returns. mutex_ guards the shared state but is released while window
 * procedures and timer actions run, so these may call back into the desktop. Whoever queues work
 * raises the receiver's generation under the lock and notifies wake; answers to senders are
 * announced through replies_.
 */
#include "support/shade/simulated_desktop.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

namespace tolven::testing {

namespace {

// The simulated thread the calling std::thread is running, set by DispatchNext: a send from a
// thread to its own window is handled at once, as the real window system does.
thread_local const SimulatedDesktop* current_desktop = nullptr;
thread_local SimulatedDesktop::ThreadId current_thread = 0;

// Spins for up to about 50 microseconds until ready() holds; false when it did not.
template <typename Ready>
bool SpinBriefly(Ready ready) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  for (unsigned i = 1;; ++i) {
    if (ready()) return true;
    // The clock is read only every 64 rounds, so most rounds cost no more than ready(); the limit
    // may be overrun slightly.
    if (i % 64 == 0) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      std::this_thread::yield();
    }
  }
}

}  // namespace

SimulatedDesktop::SimulatedDesktop() = default;

SimulatedDesktop::~SimulatedDesktop() {
  std::lock_guard lock(mutex_);
  for (auto& [id, state] : threads_) {
    state->ended = true;
    for (auto& pending : state->sent) pending->done = true;
    ++state->generation;
    state->wake.notify_all();
  }
  replies_.notify_all();
}

SimulatedDesktop::ThreadId SimulatedDesktop::CreateThread() {
  std::lock_guard lock(mutex_);
  const ThreadId id = next_thread_++;
  threads_.emplace(id, std::make_unique<ThreadState>());
  return id;
}

// The caller holds mutex_. EndThread marks a state as ended but leaves it in the map, so
// DispatchNext can keep its pointer while unlocked.
SimulatedDesktop::ThreadState* SimulatedDesktop::StateOf(ThreadId thread) {
  const auto found = threads_.find(thread);
  return found == threads_.end() ? nullptr : found->second.get();
}

// Blocks until one item has been handled, then returns true; false means the thread is unknown or
// has ended. Sent messages go before posted ones and both before timers, so a due timer waits
// while messages keep coming.
bool SimulatedDesktop::DispatchNext(ThreadId thread) {
  current_desktop = this;
  current_thread = thread;
  std::unique_lock lock(mutex_);
  ThreadState* state = StateOf(thread);
  if (state == nullptr) return false;
  for (;;) {
    if (state->ended) return false;
    if (!state->sent.empty()) {
      std::shared_ptr<PendingSend> pending = std::move(state->sent.front());
      state->sent.pop_front();
      // Handle takes mutex_ itself, and the procedure may send or post in turn, so the lock cannot
      // be held here.
      lock.unlock();
      const std::intptr_t result = Handle(pending->message);
      lock.lock();
      if (!pending->done) {  // EndThread may have answered it meanwhile
        pending->result = result;
        // Set after result, with release order, because the sender watches done outside the lock
        // and reads result once it is true.
        pending->done.store(true, std::memory_order_release);
      }
      replies_.notify_all();
      return true;
    }
    if (!state->posted.empty()) {
      SimMessage message = std::move(state->posted.front());
      state->posted.pop_front();
      lock.unlock();
      Handle(message);
      return true;
    }
    std::optional<std::chrono::steady_clock::time_point> next_due;
    if (!state->timers.empty()) {
      auto earliest = std::min_element(state->timers.begin(), state->timers.end(),
                                       [](const Timer& a, const Timer& b) {
                                         // Timers due at the same instant run in the order they
                                         // were set.
                                         return a.due != b.due ? a.due < b.due : a.order < b.order;
                                       });
      if (earliest->due <= std::chrono::steady_clock::now()) {
        std::function<void()> action = std::move(earliest->action);
        // Erased before it runs, so that it fires once and the action can set new timers without
        // disturbing this iterator.
        state->timers.erase(earliest);
        lock.unlock();
        action();
        return true;
      }
      next_due = earliest->due;
    }
    // Nothing to do yet: spin a moment for the next message, then sleep until it comes (or the
    // next timer is due).
    const std::uint64_t seen = state->generation.load();
    // seen was read under the lock, so work queued from here on makes the generation differ. The
    // waits below test that before sleeping, and no wake-up is lost in the gap.
    lock.unlock();
    SpinBriefly([&] { return state->generation.load(std::memory_order_acquire) != seen; });
    lock.lock();
    const auto changed = [&] { return state->generation.load() != seen; };
    if (next_due) {
      // On a timeout the loop goes round again and finds the timer due.
      state->wake.wait_until(lock, *next_due, changed);
    } else {
      state->wake.wait(lock, changed);
    }
  }
}

void SimulatedDesktop::SetTimer(ThreadId thread, std::chrono::milliseconds delay,
                                std::function<void()> action) {
  std::lock_guard lock(mutex_);
  ThreadState* state = StateOf(thread);
  if (state == nullptr || state->ended) return;
  state->timers.push_back(
      Timer{std::chrono::steady_clock::now() + delay, next_timer_++, std::move(action)});
  // A thread already asleep until a later timer must wake to work out its next due time: one
  // waiting 500 ms would otherwise sleep past a new timer of 10 ms.
  ++state->generation;
  state->wake.notify_all();
}

// Releases senders still queued on this thread with the answer 0, drops its posts and timers, and
// destroys its windows. DispatchNext returns false from then on.
void SimulatedDesktop::EndThread(ThreadId thread) {
  std::lock_guard lock(mutex_);
  ThreadState* state = StateOf(thread);
  if (state == nullptr) return;
  state->ended = true;
  for (auto& pending : state->sent) pending->done = true;  // result stays 0
  state->sent.clear();
  state->posted.clear();
  state->timers.clear();
  std::vector<WindowHandle> owned;
  for (const auto& [handle, window] : windows_) {
    // Only top-level windows are gathered, since DestroyLocked takes their controls along.
    // Gathering first keeps the loop from walking windows_ while entries are erased.
    if (window.thread == thread && window.parent == kNoWindow) owned.push_back(handle);
  }
  for (WindowHandle handle : owned) DestroyLocked(handle);
  ++state->generation;
  state->wake.notify_all();
  replies_.notify_all();
}

WindowHandle SimulatedDesktop::CreateTopLevelWindow(NewWindow settings) {
  std::lock_guard lock(mutex_);
  const WindowHandle handle = next_handle_++;
  Window window;
  window.text = std::move(settings.title);
  window.visible = settings.visible;
  window.thread = settings.thread;
  if (settings.procedure) {
    // Held by shared pointer so that Handle can keep the procedure alive through a call even if
    // the window is destroyed meanwhile.
    window.procedure = std::make_shared<const WindowProcedure>(std::move(settings.procedure));
  }
  windows_.emplace(handle, std::move(window));
  if (settings.placement == Placement::kTop) {
    // The front of z_order_ is the topmost window: adding 6 at the top of {5} gives {6, 5},
    // otherwise {5, 6}.
    z_order_.insert(z_order_.begin(), handle);
  } else {
    z_order_.push_back(handle);
  }
  return handle;
}

WindowHandle SimulatedDesktop::CreateControl(WindowHandle dialog, int control_id,
                                             WindowProcedure procedure) {
  std::lock_guard lock(mutex_);
  const auto parent = windows_.find(dialog);
  if (parent == windows_.end()) return kNoWindow;
  const WindowHandle handle = next_handle_++;
  Window window;
  window.parent = dialog;
  window.control_id = control_id;
  // A control belongs to its dialog's thread, which therefore handles its messages too. It is not
  // entered in z_order_, so the top-level walk and the title search do not meet it.
  window.thread = parent->second.thread;
  if (procedure) window.procedure = std::make_shared<const WindowProcedure>(std::move(procedure));
  windows_.emplace(handle, std::move(window));
  return handle;
}

// The caller holds mutex_. Messages still queued for the window are left where they are; Handle
// answers them with 0 when their turn comes.
void SimulatedDesktop::DestroyLocked(WindowHandle window) {
  if (windows_.erase(window) == 0) return;
  std::erase(z_order_, window);
  std::vector<WindowHandle> children;
  for (const auto& [handle, child] : windows_) {
    if (child.parent == window) children.push_back(handle);
  }
  // Children were collected first because each call erases from windows_.
  for (WindowHandle child : children) DestroyLocked(child);
}

void SimulatedDesktop::DestroyWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  DestroyLocked(window);
}

void SimulatedDesktop::ShowWindow(WindowHandle window, bool visible) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  if (found != windows_.end()) found->second.visible = visible;
}

void SimulatedDesktop::SetWindowTitle(WindowHandle window, std::string title) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  if (found != windows_.end()) found->second.text = std::move(title);
}

bool SimulatedDesktop::IsWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  return windows_.contains(window);
}

int SimulatedDesktop::CheckState(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  // -1 marks a missing window; otherwise this is the value the last kBmSetCheck stored, or the
  // initial one.
  return found == windows_.end() ? -1 : found->second.check;
}

void SimulatedDesktop::set_logging(bool on) {
  std::lock_guard lock(mutex_);
  logging_ = on;
}

std::vector<LoggedMessage> SimulatedDesktop::log() {
  std::lock_guard lock(mutex_);
  return log_;
}

void SimulatedDesktop::Log(LoggedMessage::Delivery delivery, const SimMessage& message,
                           bool reached) {
  // The caller holds mutex_. Entries are made before the message is handled, so a send made by a
  // procedure is logged after the message that caused it.
  if (!logging_) return;
  log_.push_back(LoggedMessage{delivery, message.window, message.message, message.wparam,
                               message.lparam, message.text, reached});
}

WindowHandle SimulatedDesktop::TopWindow() {
  std::lock_guard lock(mutex_);
  return z_order_.empty() ? kNoWindow : z_order_.front();
}

WindowHandle SimulatedDesktop::NextWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const auto found = std::find(z_order_.begin(), z_order_.end(), window);
  // A window that is the last one, is a control or has been destroyed ends the walk alike.
  if (found == z_order_.end() || std::next(found) == z_order_.end()) return kNoWindow;
  return *std::next(found);
}

std::string SimulatedDesktop::WindowText(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  return found == windows_.end() ? std::string() : found->second.text;
}

WindowHandle SimulatedDesktop::FindWindowByTitle(std::string_view title) {
  std::lock_guard lock(mutex_);
  for (WindowHandle handle : z_order_) {
    // Titles must match byte for byte, and the topmost match wins, whether visible or not. at()
    // finds each handle because windows enter and leave z_order_ and windows_ under the same lock.
    if (windows_.at(handle).text == title) return handle;
  }
  return kNoWindow;
}

bool SimulatedDesktop::IsWindowVisible(WindowHandle window) {
  std::lock_guard lock(mutex_);
  // A control is visible only while its dialog is.
  for (auto found = windows_.find(window); found != windows_.end();
       found = windows_.find(found->second.parent)) {
    if (!found->second.visible) return false;
    // Reaching a top-level window means every step on the way up was visible; an unknown handle
    // never enters the loop and gives false.
    if (found->second.parent == kNoWindow) return true;
  }
  return false;
}

WindowHandle SimulatedDesktop::DialogItem(WindowHandle dialog, int control_id) {
  std::lock_guard lock(mutex_);
  for (const auto& [handle, window] : windows_) {
    // Top-level windows have kNoWindow as parent, so without the dialog test a search in no window
    // could return one of them.
    if (window.parent == dialog && dialog != kNoWindow && window.control_id == control_id) {
      return handle;
    }
  }
  return kNoWindow;
}

SimMessage SimulatedDesktop::MakeMessage(WindowHandle window, unsigned message,
                                         std::uintptr_t wparam, std::intptr_t lparam,
                                         bool sent) const {
  SimMessage made{window, message, wparam, lparam, {}, sent};
  if (message == kWmSetText && lparam != 0) {
    // The text is copied now because a posted message may be handled after the caller's buffer is
    // gone. lparam still carries the original pointer, so a procedure should read text instead.
    made.text = reinterpret_cast<const char*>(lparam);
  }
  return made;
}

// Must be called without mutex_, which it takes only to update the window and fetch the procedure.
std::intptr_t SimulatedDesktop::Handle(const SimMessage& message) {
  std::shared_ptr<const WindowProcedure> procedure;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(message.window);
    if (found == windows_.end()) return 0;  // destroyed while the message waited
    Window& window = found->second;
    // Stored before the procedure runs, so a procedure that asks for the window's text already
    // gets the new one.
    if (message.message == kWmSetText) window.text = message.text;
    if (message.message == kBmSetCheck) window.check = static_cast<int>(message.wparam);
    procedure = window.procedure;
  }
  if (procedure) return (*procedure)(message);
  // Without a procedure, setting the text reports success as 1 and other messages give 0.
  return message.message == kWmSetText ? 1 : 0;
}

std::intptr_t SimulatedDesktop::SendMessage(WindowHandle window, unsigned message,
                                            std::uintptr_t wparam, std::intptr_t lparam) {
  const SimMessage made = MakeMessage(window, message, wparam, lparam, true);
  std::unique_lock lock(mutex_);
  const auto found = windows_.find(window);
  const bool reached = found != windows_.end();
  Log(LoggedMessage::Delivery::kSent, made, reached);
  if (!reached) return 0;
  const ThreadId owner = found->second.thread;
  const bool own_thread = current_desktop == this && current_thread == owner;
  ThreadState* state = StateOf(owner);
  // A thread sending to its own window would wait for itself forever if the message were queued,
  // so it is handled on the spot. A window without a thread is handled on the caller's thread for
  // want of a receiver.
  if (owner == 0 || own_thread || state == nullptr) {
    lock.unlock();
    return Handle(made);
  }
  if (state->ended) return 0;
  // Shared between this call and the receiver's queue, as both write or read it across the wait.
  auto pending = std::make_shared<PendingSend>();
  pending->message = made;
  state->sent.push_back(pending);
  ++state->generation;
  state->wake.notify_all();
  lock.unlock();
  // The receiver usually answers within microseconds; spin a moment before sleeping.
  SpinBriefly([&] { return pending->done.load(std::memory_order_acquire); });
  lock.lock();
  // Returns at once when the spin already saw the answer; otherwise it sleeps until the receiver
  // handles the message or is ended.
  replies_.wait(lock, [&] { return pending->done.load(); });
  return pending->result;
}

// True means the message was accepted, not that it was handled: the window may still be destroyed
// while it waits. False means no such window, or one whose thread has ended.
bool SimulatedDesktop::PostMessage(WindowHandle window, unsigned message, std::uintptr_t wparam,
                                   std::intptr_t lparam) {
  const SimMessage made = MakeMessage(window, message, wparam, lparam, false);
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  const bool reached = found != windows_.end();
  Log(LoggedMessage::Delivery::kPosted, made, reached);
  if (!reached) return false;
  ThreadState* state = StateOf(found->second.thread);
  // A window of no thread has no queue that anyone reads: the post is accepted and goes nowhere.
  if (state == nullptr) return true;
  if (state->ended) return false;
  state->posted.push_back(made);
  ++state->generation;
  state->wake.notify_all();
  return true;
}

}  // namespace tolven::testing
