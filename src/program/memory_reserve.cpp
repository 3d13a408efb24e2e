#include "program/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace xyzlabel {

namespace {

void* reserve = nullptr;

// The new handler: called by operator new when an allocation fails.
void give_up_reserve()
{
    std::free(reserve);
    reserve = nullptr;
    // A later failure throws at once, with no block left to give up.
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

bool keep_memory_reserve()
{
    if (reserve == nullptr)
        reserve = std::malloc(memory_reserve_size);
    if (reserve == nullptr)
        return false;
    std::set_new_handler(give_up_reserve);
    return true;
}

}  // namespace xyzlabel
