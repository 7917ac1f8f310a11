// The mouse driver (int 33h): reset, the pointer's show count, position and buttons, and the
// press counts.
#include "pc/private/machine_impl.h"

namespace pc {

namespace mouse {

ResetResult reset() {
    Machine::Impl& m = current();
    m.service();
    if (!m.config.mouse) return {};
    m.mouse_reset_done = true;
    m.mouse_show_count = -1;
    m.mouse_x = 320;
    m.mouse_y = 100;
    m.press_count.fill(0);
    return ResetResult{0xFFFF, 2};
}

void show() {
    Machine::Impl& m = current();
    m.service();
    if (!m.config.mouse) return;
    // The count stops at 0, where the pointer shows, so extra calls are not saved up; after two
    // hides from 0 (-2) it takes two shows.
    if (m.mouse_show_count < 0) ++m.mouse_show_count;
}

void hide() {
    Machine::Impl& m = current();
    m.service();
    if (!m.config.mouse) return;
    --m.mouse_show_count;
}

State read() {
    Machine::Impl& m = current();
    const bool repeated = m.last_query == LastQuery::mouse;
    m.service(LastQuery::mouse);
    if (!m.config.mouse) return {};
    State s{m.mouse_buttons, m.mouse_x, m.mouse_y};
    const auto same_as_last = [&m](const State& t) {
        return t.buttons == m.last_mouse_read.buttons && t.x == m.last_mouse_read.x &&
               t.y == m.last_mouse_read.y;
    };
    // The third equal answer in a row lets time pass, and the state is then read afresh.
    if (m.polling(repeated, same_as_last(s))) {
        m.idle_step();
        s = State{m.mouse_buttons, m.mouse_x, m.mouse_y};
        // A change restarts the count: the next equal read returns at once, the one after it
        // waits.
        if (!same_as_last(s)) m.same_answers = 1;
    }
    m.last_mouse_read = s;
    // Set again because a tick hook run in the idle step may have called other services.
    m.last_query = LastQuery::mouse;
    return s;
}

Presses button_presses(uint16_t button) {
    Machine::Impl& m = current();
    m.service();
    if (!m.config.mouse || button > 1) return {};
    Presses p{m.press_count[button], m.press_x[button], m.press_y[button]};
    // Reading clears this button's count only; its last press position stays.
    m.press_count[button] = 0;
    return p;
}

} // namespace mouse

} // namespace pc
