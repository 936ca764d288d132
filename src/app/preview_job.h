// PreviewJob: the preview picture of what the main dialog has loaded, made on a thread of its
// own so that the window showing it stays responsive, and stopped when that window closes.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "convert/export.h"

namespace tolven {

class PreviewJob {
 public:
  // Starts making the picture of request's grid (convert::MakePreviewPicture). Thread: the
  // window's.
  explicit PreviewJob(convert::ExportRequest request);
  // Stops the picture if it is still being made, and waits for its thread.
  ~PreviewJob();
  PreviewJob(const PreviewJob&) = delete;
  PreviewJob& operator=(const PreviewJob&) = delete;

  // Asks the picture to stop at its next row. Thread: any.
  void Stop() { stop_.store(true, std::memory_order_relaxed); }
  bool stop_requested() const { return stop_.load(std::memory_order_relaxed); }
  // True once the thread has ended (the outcome and picture can then be read). Thread: any.
  bool done() const { return done_.load(std::memory_order_acquire); }
  // Waits until done(). Thread: the window's.
  void Wait();
  // How far it got: the grid's rows read, of its rows (0 until the grid is open). Thread: any.
  long long rows_read() const { return target_->rows_read.load(std::memory_order_relaxed); }
  long long rows_total() const { return target_->rows_total.load(std::memory_order_relaxed); }

  // Once done(): how it ended, and the picture when it ended kDone. Thread: the window's.
  const convert::ExportOutcome& outcome() const { return outcome_; }
  const preview::PreviewImage& image() const { return target_->image; }

 private:
  std::unique_ptr<convert::PreviewTarget> target_;
  convert::ExportOutcome outcome_;  // written by the thread before done_
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// What the preview window says of job (cp932, lines joined by '\n'): how far it has got while it
// runs; once done, the picture's size and the grid's facts (rows x columns, spacing, height
// range, datum, share of no data and sea), or why there is no picture.
std::string PreviewText(const PreviewJob& job);
// The preview window's title (cp932).
std::string PreviewTitle();

}  // namespace tolven
