// The simulated desktop is the oracle of the Shade link's tests, so its message rules are checked
// here: sends wait for the owning thread, posts queue behind sends, dead windows reach nothing.
#include "support/shade/simulated_desktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tolven {
namespace {

using testing::SimMessage;
using testing::SimulatedDesktop;

// A simulated GUI thread with one window that records what it handles.
class Owner {
 public:
  explicit Owner(SimulatedDesktop& desktop) : desktop_(desktop), id_(desktop.CreateThread()) {
    SimulatedDesktop::NewWindow settings;
    settings.title = "owner";
    settings.thread = id_;
    settings.procedure = [this](const SimMessage& message) {
      handled_on_.push_back(std::this_thread::get_id());
      seen_.push_back(std::to_string(message.wparam) + (message.sent ? "s" : "p"));
      ++handled_;
      if (hold_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      return static_cast<std::intptr_t>(message.wparam * 2);
    };
    window_ = desktop_.CreateTopLevelWindow(std::move(settings));
  }
  ~Owner() {
    desktop_.EndThread(id_);
    if (thread_.joinable()) thread_.join();
  }
  void Start() {
    thread_ = std::thread([this] {
      thread_id_ = std::this_thread::get_id();
      while (desktop_.DispatchNext(id_)) {
      }
    });
  }
  void Stop() {
    desktop_.EndThread(id_);
    thread_.join();
  }

  SimulatedDesktop& desktop_;
  SimulatedDesktop::ThreadId id_;
  WindowHandle window_ = kNoWindow;
  std::thread thread_;
  std::thread::id thread_id_;
  std::atomic<bool> hold_{false};
  std::atomic<int> handled_{0};
  // Written on the owner's thread; read by the test only after Stop().
  std::vector<std::thread::id> handled_on_;
  std::vector<std::string> seen_;
};

TEST(SimulatedDesktop, SendIsHandledOnTheOwnersThreadAndReturnsItsResult) {
  SimulatedDesktop desktop;
  Owner owner(desktop);
  owner.hold_ = true;  // the handler takes a while; the send must wait for it
  owner.Start();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(desktop.SendMessage(owner.window_, kWmCommand, 21, 0), 42);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  owner.Stop();
  ASSERT_EQ(owner.handled_on_.size(), 1u);
  EXPECT_EQ(owner.handled_on_[0], owner.thread_id_);
}

TEST(SimulatedDesktop, PostsQueueAndSentMessagesGoFirst) {
  SimulatedDesktop desktop;
  Owner owner(desktop);
  // Queued before the thread runs: the posts wait, the send is taken first once it does.
  EXPECT_TRUE(desktop.PostMessage(owner.window_, kWmCommand, 1, 0));
  EXPECT_TRUE(desktop.PostMessage(owner.window_, kWmCommand, 2, 0));
  std::thread sender([&] { desktop.SendMessage(owner.window_, kWmCommand, 3, 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the send be queued
  owner.Start();
  sender.join();
  // The posts are handled after the send returned.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (owner.handled_.load() < 3 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  owner.Stop();
  EXPECT_EQ(owner.seen_, (std::vector<std::string>{"3s", "1p", "2p"}));
}

TEST(SimulatedDesktop, DeadWindowsReachNothingAndEndingAThreadAnswersItsSends) {
  SimulatedDesktop desktop;
  Owner owner(desktop);
  // Nobody dispatches: a send waits until the thread is ended, then gives 0.
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    desktop.EndThread(owner.id_);
  });
  EXPECT_EQ(desktop.SendMessage(owner.window_, kWmCommand, 5, 0), 0);
  ender.join();
  EXPECT_FALSE(desktop.IsWindow(owner.window_));
  EXPECT_EQ(desktop.SendMessage(owner.window_, kWmCommand, 6, 0), 0);
  EXPECT_FALSE(desktop.PostMessage(owner.window_, kWmCommand, 7, 0));
  EXPECT_EQ(desktop.TopWindow(), kNoWindow);
  EXPECT_TRUE(owner.seen_.empty());
}

TEST(SimulatedDesktop, ControlsKeepTextAndCheckStateAndFollowTheirDialog) {
  SimulatedDesktop desktop;
  SimulatedDesktop::NewWindow settings;
  settings.title = "dialog";
  settings.visible = false;
  const WindowHandle dialog = desktop.CreateTopLevelWindow(std::move(settings));
  const WindowHandle edit = desktop.CreateControl(dialog, 1066);
  const WindowHandle check = desktop.CreateControl(dialog, 1198);
  EXPECT_EQ(desktop.DialogItem(dialog, 1066), edit);
  EXPECT_EQ(desktop.DialogItem(dialog, 9999), kNoWindow);
  EXPECT_EQ(desktop.DialogItem(kNoWindow, 1066), kNoWindow);
  const std::string text = "12.500000";
  desktop.SendMessage(edit, kWmSetText, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
  desktop.SendMessage(check, kBmSetCheck, 0, 0);
  EXPECT_EQ(desktop.WindowText(edit), "12.500000");
  EXPECT_EQ(desktop.CheckState(check), 0);
  EXPECT_FALSE(desktop.IsWindowVisible(edit));
  desktop.ShowWindow(dialog, true);
  EXPECT_TRUE(desktop.IsWindowVisible(edit));
  // Controls are not top-level windows.
  EXPECT_EQ(desktop.NextWindow(dialog), kNoWindow);
  EXPECT_EQ(desktop.FindWindowByTitle("12.500000"), kNoWindow);
  desktop.DestroyWindow(dialog);
  EXPECT_FALSE(desktop.IsWindow(edit));
}

}  // namespace
}  // namespace tolven
