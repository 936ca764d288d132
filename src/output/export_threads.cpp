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

}  // namespace

int MostRowWorkers() { return static_cast<int>(std::clamp(platform::UsableProcessors(), 3u, 5u)); }

int RowWorkers(double points) {
  return std::clamp(static_cast<int>(std::ceil(points / kPointsPerRowWorker)), 1, MostRowWorkers());
}

int SimplifyThreads() { return static_cast<int>(std::max(1u, platform::UsableProcessors())); }

int MeshDecodeThreads(std::size_t meshes) {
  return static_cast<int>(std::clamp<std::size_t>(
      meshes, 1, std::min(kMostDecodeThreads, std::max(1u, platform::UsableProcessors()))));
}

std::size_t SurveyThreads(std::size_t tiles) {
  return std::clamp<std::size_t>((tiles + kTilesPerSurveyThread - 1) / kTilesPerSurveyThread, 1,
                                 std::min(kMostSurveyThreads, platform::UsableProcessors()));
}

}  // namespace tolven
