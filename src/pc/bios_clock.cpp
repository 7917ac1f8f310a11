// The BIOS clock service (int 1Ah): the tick count since midnight that the timer interrupt keeps.
#include "pc/private/machine_impl.h"

namespace pc {

namespace bios {

uint32_t read_tick_count() {
    Machine::Impl& m = current();
    const bool repeated = m.last_query == LastQuery::tick_count;
    m.service(LastQuery::tick_count);
    uint32_t count = m.tick_count;
    // The program is waiting for the count to move.
    if (m.polling(repeated, count == m.last_tick_read)) {
        m.idle_step();
        count = m.tick_count;
        if (count != m.last_tick_read) m.same_answers = 1;
    }
    m.last_tick_read = count;
    m.last_query = LastQuery::tick_count;
    return count;
}

} // namespace bios

} // namespace pc
