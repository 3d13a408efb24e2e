#ifndef XYZLABEL_MEMORY_RESERVE_H
#define XYZLABEL_MEMORY_RESERVE_H

#include <cstddef>

namespace xyzlabel {

// Telling that memory ran out takes memory: std::bad_alloc is allocated as
// every exception is, and the C++ runtime's emergency pool for that case is
// itself allocated when the program starts, so under a tight limit it may
// be missing, and the throw then ends the program with std::terminate. So
// a block is kept back from the start, and the first allocation that fails
// gives it up before std::bad_alloc is thrown: the exception, and the
// report that follows it, find the memory they need.
//
// Takes the block and makes the failing allocation give it up (through
// std::set_new_handler); false when even the block cannot be had, which
// the caller then reports before anything else is done. Once given up, the
// block is not taken again: the run ends at its first lack of memory.
bool keep_memory_reserve();

// The size of the block: room for the exception, a second failure told
// after the first (a message and its exception), and what closing the
// output needs; small enough to come from the heap itself, not a mapping of
// its own, so that giving it up leaves it to the next small allocation.
inline constexpr std::size_t memory_reserve_size = 64 * 1024;

}  // namespace xyzlabel

#endif
