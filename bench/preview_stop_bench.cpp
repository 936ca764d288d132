// preview_stop_bench: how the windows' preview job behaves on a large input: the progress it
// reports while it reads, and how long a close (PreviewJob::Stop) takes to end it.
//
//   preview_stop_bench STOP_AFTER_SECONDS INPUT...
//
// Starts the picture of INPUT... as the preview window does, prints the rows read every half
// second, asks it to stop after STOP_AFTER_SECONDS (0: lets it finish) and prints how long the
// job then took to end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/preview_job.h"
#include "convert/export.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: preview_stop_bench STOP_AFTER_SECONDS INPUT...\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const double stop_after = std::atof(argv[1]);
  tolven::convert::ExportRequest request;
  for (int i = 2; i < argc; ++i) request.inputs.push_back(argv[i]);
  const auto start = Clock::now();
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  tolven::PreviewJob job(request);
  auto next_report = start;
  while (!job.done()) {
    const auto now = Clock::now();
    if (now >= next_report) {
      std::printf("%6.2f s  rows %lld / %lld\n", seconds(now - start), job.rows_read(),
                  job.rows_total());
      next_report += std::chrono::milliseconds(500);
    }
    if (stop_after > 0 && seconds(now - start) >= stop_after && !job.stop_requested()) {
      const auto asked = Clock::now();
      job.Stop();
      job.Wait();
      std::printf("stopped after %.2f s: the job ended %.1f ms after the stop\n",
                  seconds(asked - start), 1000 * seconds(Clock::now() - asked));
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  job.Wait();
  std::printf("done in %.2f s: %s\n", seconds(Clock::now() - start),
              job.outcome().end == tolven::convert::ExportEnd::kDone
                  ? job.outcome().facts.preview_summary.c_str()
                  : job.outcome().message.c_str());
  return 0;
}
