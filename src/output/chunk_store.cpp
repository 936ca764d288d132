/*
 * Holds spare chunks in one mutex-guarded stack for the whole process: KeepChunks moves an ended
 * output's chunks in, and TakeKeptChunks hands the last kept out first.
 */
#include "output/chunk_store.h"

#include <mutex>
#include <utility>

namespace tolven {
namespace {

struct Store {
  std::mutex mutex;
  std::vector<Chunk> chunks;
};

// Never destroyed: freeing the chunks at exit is what the store is there to spare.
Store& TheStore() {
  static Store* const store = new Store;
  return *store;
}

}  // namespace

void KeepChunks(std::vector<Chunk>& chunks, std::size_t most) {
  Store& store = TheStore();
  {
    std::lock_guard lock(store.mutex);
    while (!chunks.empty() && store.chunks.size() < most) {
      Chunk& chunk = chunks.back();
      // A chunk without capacity has no storage to reuse, so it takes no place in the store.
      if (chunk.capacity > 0) {
        chunk.size = 0;
        store.chunks.push_back(std::move(chunk));
      }
      chunks.pop_back();
    }
  }
  // Frees what exceeded the limit, after the lock is released.
  chunks.clear();
}

void TakeKeptChunks(std::vector<Chunk>& chunks, std::size_t most) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  while (!store.chunks.empty() && chunks.size() < most) {
    chunks.push_back(std::move(store.chunks.back()));
    store.chunks.pop_back();
  }
}

}  // namespace tolven
