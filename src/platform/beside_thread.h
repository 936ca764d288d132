// BesideThread: a thread that starts on another processor than the thread that starts it.
//
// A new thread may run wherever its creator may, and the scheduler often starts it on the
// creator's own processor; when both then stay busy, the two take turns there while other
// processors are idle (seen on the output's writing thread). A BesideThread is started on any other
// processor the program may use, and may then run anywhere, as usual.
#pragma once

#include <functional>
#include <memory>

namespace tolven::platform {

class BesideThread {
 public:
  BesideThread();
  ~BesideThread();  // joins a started thread
  BesideThread(const BesideThread&) = delete;
  BesideThread& operator=(const BesideThread&) = delete;
  BesideThread(BesideThread&& other) noexcept;
  BesideThread& operator=(BesideThread&& other) noexcept;  // joins this one's thread first

  enum class Where {
    beside_caller,  // on another processor than the caller's (see above)
    anywhere,       // wherever the scheduler puts it: for several threads it spreads by itself
  };

  // Starts body on the new thread (once). Throws std::system_error when the system cannot start
  // a thread, as std::thread does.
  void Start(std::function<void()> body, Where where = Where::beside_caller);
  bool started() const;
  // Waits for body to return (nothing when the thread was never started or is joined).
  void Join();

  // The processor Start ran on, and the one the thread began on (before body); -1 where the
  // system does not say. They differ whenever the program may use more than one processor.
  int started_from() const;
  int started_on() const;  // valid once body has begun

  struct State;  // the system's own thread and what it runs

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tolven::platform
