#include "platform/thread_scratch.h"

#include <vector>

namespace tolven::platform {
namespace {

struct Kept {
  void* slot;
  void (*release)(void*);
};

// A pointer, so that nothing of the list is left to the runtime's end of the thread.
thread_local std::vector<Kept>* kept_objects = nullptr;

}  // namespace

void KeepUntilThreadEnds(void* slot, void (*release)(void* slot)) {
  if (kept_objects == nullptr) kept_objects = new std::vector<Kept>();
  kept_objects->push_back({slot, release});
}

void EndThreadScratch() {
  std::vector<Kept>* const kept = kept_objects;
  if (kept == nullptr) return;
  kept_objects = nullptr;
  for (auto it = kept->rbegin(); it != kept->rend(); ++it) it->release(it->slot);
  delete kept;
}

}  // namespace tolven::platform
