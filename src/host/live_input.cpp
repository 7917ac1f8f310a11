#include "host/live_input.h"

#include <algorithm>

#include "pc/machine.h"

namespace host {

LiveInput::Step LiveInput::step(pc::Machine& machine, uint64_t now, uint64_t reached, bool waited) {
    // A release held back is input of its own moment.
    for (int b = 0; b < 2; ++b) {
        std::optional<uint64_t>& due = button_holds_[b].release_cycle;
        if (!due || *due > reached) continue;
        if (*due > now) return Step{Step::What::give, *due};
        due.reset();
        queue_.push_back(Input{Input::Kind::release, 0, 0, 0, b});
    }
    if (queue_.empty()) return Step{Step::What::wait};
    // Input that came while the program ran is the machine's at once, at this moment; input that
    // comes while time runs belongs to the moment it came, up to which time runs before the
    // machine takes it at its next call. A moment that had its input already passes new input on
    // to the next one.
    if ((!waited || reached == now) && now != last_feed_cycle_) {
        feed(machine, now);
        return Step{Step::What::give, now};
    }
    if (reached > now) return Step{Step::What::give, reached};
    return Step{Step::What::again}; // not a cycle has passed since this moment's input
}

std::optional<uint64_t> LiveInput::next_release() const {
    std::optional<uint64_t> next;
    for (const ButtonHold& b : button_holds_)
        if (b.release_cycle && (!next || *b.release_cycle < *next)) next = b.release_cycle;
    return next;
}

void LiveInput::feed(pc::Machine& machine, uint64_t now) {
    Watcher none;
    Watcher& watch = watcher_ != nullptr ? *watcher_ : none;
    for (const Input& input : queue_) {
        switch (input.kind) {
        case Input::Kind::hold:
            machine.hold_key(input.word);
            watch.fed_key(machine, now, input.word, true);
            break;
        case Input::Kind::type:
            machine.type_key(input.word);
            watch.fed_key(machine, now, input.word, false);
            break;
        case Input::Kind::release_key:
            machine.release_key();
            watch.fed_key_release();
            break;
        case Input::Kind::mouse:
            if (input.x == fed_x_ && input.y == fed_y_) break;
            fed_x_ = input.x;
            fed_y_ = input.y;
            machine.move_mouse(input.x, input.y);
            watch.fed_mouse(now, input.x, input.y);
            break;
        case Input::Kind::press: {
            ButtonHold& b = button_holds_[input.button];
            if (b.release_cycle) {
                // Pressed again before its late release: that release comes first.
                machine.set_mouse_button(input.button, false);
                watch.fed_button(now, input.button, false);
                b.release_cycle.reset();
            }
            machine.set_mouse_button(input.button, true);
            watch.fed_button(now, input.button, true);
            b.press_cycle = now;
            break;
        }
        case Input::Kind::release: {
            ButtonHold& b = button_holds_[input.button];
            // A click quicker than a tick would go unseen by a program that polls the buttons'
            // state once a tick: the button stays down for a tick at least, as a hand holds it.
            if (now < b.press_cycle + pc::cycles_per_tick) {
                b.release_cycle = b.press_cycle + pc::cycles_per_tick;
                break;
            }
            machine.set_mouse_button(input.button, false);
            watch.fed_button(now, input.button, false);
            b.release_cycle.reset();
            break;
        }
        }
    }
    queue_.clear();
    last_feed_cycle_ = now;
    watch.fed_all(now);
}

} // namespace host
