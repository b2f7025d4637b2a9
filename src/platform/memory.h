#pragma once
// How the host's heap holds on to memory it no longer uses.
namespace marrowlark::platform {

// Caps the number of separate heaps (arenas) the allocator keeps for the host's threads. Call it
// first in main, before any thread starts.
void limit_heap_arenas();

// Hands the heap's free pages back to the system, in every arena: after start-up, most of what the
// host allocated is free again but stays resident.
void return_free_heap_memory();

}  // namespace marrowlark::platform
