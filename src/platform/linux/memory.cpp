#include "platform/memory.h"

#include <malloc.h>

namespace marrowlark::platform {

namespace {
// glibc gives threads their own arena, up to eight per core, and each arena keeps the pages its
// threads freed. The host's threads (GTK's, WebKit's, the runtime's, each pty's reader, each HTTP
// transfer's) mostly wait; two arenas serve them all, where one each kept 2.5 MiB more resident.
constexpr int kHeapArenas = 2;
}  // namespace

void limit_heap_arenas() { mallopt(M_ARENA_MAX, kHeapArenas); }

void return_free_heap_memory() { malloc_trim(0); }

}  // namespace marrowlark::platform
