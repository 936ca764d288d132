// The chunks of ended mesh outputs, kept for the process's next one.
//
// Giving a chunk's memory back costs more than writing it did (docs/performance.md), and an
// output ends with a dozen of them spare. Kept here, they
// serve the next output in the same process (the dialog, a test run) without faulting in fresh
// pages, and a command-line run leaves them to the system, which takes the whole process's
// memory back at once when it exits.
#pragma once

#include <cstddef>
#include <vector>

#include "output/output_stream.h"

namespace tolven {

// Keeps the storage of chunks (their bytes no longer matter), up to most chunks kept in all; the
// others are freed. Leaves chunks empty. Any thread.
void KeepChunks(std::vector<Chunk>& chunks, std::size_t most);

// Moves kept chunks into chunks, up to most of them there in all. Any thread.
void TakeKeptChunks(std::vector<Chunk>& chunks, std::size_t most);

}  // namespace tolven
