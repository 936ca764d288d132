// Scratch objects of a thread (buffers a worker reuses from one row to the next), kept from one
// call to the next on that thread.
//
// A thread_local object with a destructor is not safe in the Windows build: as a thread ends,
// MinGW's runtime may free the storage of its thread_local variables before it runs their
// destructors, which then free memory already freed. ThreadScratch keeps only a pointer in
// thread-local storage (nothing to destroy there); the object is destroyed by EndThreadScratch,
// which a BesideThread runs as its body returns. The main thread's go with the process.
#pragma once

namespace tolven::platform {

// Has release(slot) run by the calling thread's EndThreadScratch, the last registered first.
void KeepUntilThreadEnds(void* slot, void (*release)(void* slot));

// Releases every scratch object of the calling thread; later calls make them anew.
void EndThreadScratch();

// The object that slot, a thread_local pointer of the caller's, points to: made on the thread's
// first call.
//   thread_local std::vector<float>* normals_slot = nullptr;
//   std::vector<float>& normals = platform::ThreadScratch(normals_slot);
template <typename T>
T& ThreadScratch(T*& slot) {
  if (slot == nullptr) {
    slot = new T();
    KeepUntilThreadEnds(&slot, [](void* kept) {
      T*& object = *static_cast<T**>(kept);
      delete object;
      object = nullptr;
    });
  }
  return *slot;
}

}  // namespace tolven::platform
