// ExportShare: the outputs of a batch keep to their share of the processors on their own thread,
// and every other thread keeps all of them.
#include "output/export_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/processors.h"

namespace tolven {
namespace {

TEST(ExportThreads, AShareHoldsOnItsThreadAloneAndEndsWithIt) {
  const unsigned all = platform::UsableProcessors();
  const int most_row_workers = MostRowWorkers();
  {
    ExportShare share(1);
    EXPECT_EQ(ExportProcessors(), 1u);
    EXPECT_EQ(SimplifyThreads(), 1);
    EXPECT_EQ(MostRowWorkers(), 1);
    EXPECT_EQ(RowWorkers(1e9), 1);
    EXPECT_EQ(SurveyThreads(1000), 1u);
    // Another thread, a batch's neighbour or the caller's own workers, is not held to it.
    unsigned elsewhere = 0;
    std::thread([&elsewhere] { elsewhere = ExportProcessors(); }).join();
    EXPECT_EQ(elsewhere, all);
    {
      ExportShare wider(all + 100);  // never more than the process may use
      EXPECT_EQ(ExportProcessors(), all);
    }
    EXPECT_EQ(ExportProcessors(), 1u);
  }
  EXPECT_EQ(ExportProcessors(), all);
  EXPECT_EQ(MostRowWorkers(), most_row_workers);
}

TEST(ExportThreads, ABatchTakesOneWorkerAProcessorAtMostOneAnOutput) {
  const unsigned all = platform::UsableProcessors();
  EXPECT_EQ(BatchWorkers(0), 1u);
  EXPECT_EQ(BatchWorkers(1), 1u);
  EXPECT_EQ(BatchWorkers(100000), all);
  EXPECT_EQ(BatchWorkers(2), std::min(2u, all));
}

}  // namespace
}  // namespace tolven
