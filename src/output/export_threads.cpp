#include "output/export_threads.h"

#include <algorithm>
#include <cmath>

#include "platform/processors.h"

namespace tolven {
namespace {

constexpr double kPointsPerRowWorker = 10000;
constexpr std::size_t kTilesPerSurveyThread = 4;
constexpr unsigned kMostSurveyThreads = 8;
// Each decoding thread holds a mesh and its reader's buffers (about 2 MB with a 5 m mesh); past
// eight, the writers' compression, which takes every processor too, gains more than decoding.
constexpr unsigned kMostDecodeThreads = 8;

// The share of the processors the export on this thread may take; 0: all of them.
thread_local unsigned share_of_thread = 0;

}  // namespace

unsigned ExportProcessors() {
  const unsigned all = platform::UsableProcessors();
  return share_of_thread == 0 ? all : std::min(share_of_thread, all);
}

ExportShare::ExportShare(unsigned processors) : previous_(share_of_thread) {
  share_of_thread = std::max(1u, processors);
}

ExportShare::~ExportShare() { share_of_thread = previous_; }

int MostRowWorkers() {
  const int most = static_cast<int>(std::clamp(platform::UsableProcessors(), 3u, 5u));
  return share_of_thread == 0 ? most : std::clamp(static_cast<int>(share_of_thread), 1, most);
}

int RowWorkers(double points) {
  return std::clamp(static_cast<int>(std::ceil(points / kPointsPerRowWorker)), 1, MostRowWorkers());
}

int SimplifyThreads() { return static_cast<int>(std::max(1u, ExportProcessors())); }

int MeshDecodeThreads(std::size_t meshes) {
  return static_cast<int>(std::clamp<std::size_t>(
      meshes, 1, std::min(kMostDecodeThreads, std::max(1u, ExportProcessors()))));
}

std::size_t SurveyThreads(std::size_t tiles) {
  return std::clamp<std::size_t>((tiles + kTilesPerSurveyThread - 1) / kTilesPerSurveyThread, 1,
                                 std::min(kMostSurveyThreads, ExportProcessors()));
}

unsigned BatchWorkers(std::size_t outputs) {
  return static_cast<unsigned>(
      std::clamp<std::size_t>(outputs, 1, std::max(1u, platform::UsableProcessors())));
}

}  // namespace tolven
