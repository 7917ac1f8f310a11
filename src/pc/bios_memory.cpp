// The BIOS memory-size service (int 12h): the conventional memory the machine was given.
#include "pc/private/machine_impl.h"

namespace pc {

namespace bios {

uint16_t memory_size_kb() {
    Machine::Impl& m = current();
    m.service();
    return m.config.memory_kb;
}

} // namespace bios

} // namespace pc
