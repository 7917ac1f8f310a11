// A person's input at a window or a page, for the hosts that follow wall time. It is queued as it
// comes and given to the machine all at once, at the first call of the moment it belongs to:
// exactly as a headless replay of the same input at the same cycles gives it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pc {
class Machine;
}

namespace host {

class LiveInput {
public:
    // What the machine was given, for a host that records it.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void fed_key(const pc::Machine& machine, uint64_t cycle, uint16_t word, bool held) {
            (void)machine, (void)cycle, (void)word, (void)held;
        }
        virtual void fed_key_release() {}
        virtual void fed_mouse(uint64_t cycle, uint16_t x, uint16_t y) {
            (void)cycle, (void)x, (void)y;
        }
        virtual void fed_button(uint64_t cycle, int button, bool down) {
            (void)cycle, (void)button, (void)down;
        }
        virtual void fed_all(uint64_t cycle) { (void)cycle; }
    };

    explicit LiveInput(Watcher* watcher = nullptr) : watcher_(watcher) {}

    void hold_key(uint16_t word) { queue_.push_back(Input{Input::Kind::hold, word}); }
    void type_key(uint16_t word) { queue_.push_back(Input{Input::Kind::type, word}); }
    void release_key() { queue_.push_back(Input{Input::Kind::release_key}); }
    void move_mouse(uint16_t x, uint16_t y) {
        queue_.push_back(Input{Input::Kind::mouse, 0, x, y});
    }
    void button(int button, bool down) {
        queue_.push_back(Input{down ? Input::Kind::press : Input::Kind::release, 0, 0, 0, button});
    }
    // Input that no longer counts (what comes after the program's end).
    void drop_queued() { queue_.clear(); }

    // One pass of a host's wait for virtual time, which the wall clock has taken from `now` to
    // `reached` (at most the host's `until`); `waited` says whether the host has slept since its
    // call began. `give` means that the host returns `cycle` to the machine now; `again` that it
    // looks at the clock once more without sleeping; `wait` that it sleeps until its next
    // deadline, which `next_release` bounds.
    struct Step {
        enum class What { give, again, wait } what;
        uint64_t cycle = 0;
    };
    Step step(pc::Machine& machine, uint64_t now, uint64_t reached, bool waited);

    // A mouse button's release held back to keep a quick click down for a tick: its cycle.
    std::optional<uint64_t> next_release() const;
    bool release_pending() const { return next_release().has_value(); }

    // A moment at which the machine took input by itself (a held key's repeat): a moment has
    // input once at most, so new input goes to the next one.
    void mark_fed(uint64_t cycle) { last_feed_cycle_ = cycle; }

private:
    struct Input {
        enum class Kind { hold, type, release_key, mouse, press, release };
        Kind kind;
        uint16_t word = 0;
        uint16_t x = 0, y = 0;
        int button = 0;
    };
    // The mouse buttons as the machine has them: when each went down, and a release held back.
    struct ButtonHold {
        uint64_t press_cycle = 0;
        std::optional<uint64_t> release_cycle;
    };

    void feed(pc::Machine& machine, uint64_t now);

    Watcher* watcher_;
    std::vector<Input> queue_;
    ButtonHold button_holds_[2];
    std::optional<uint64_t> last_feed_cycle_; // the moment of the last input the machine took
    uint16_t fed_x_ = 0xFFFF, fed_y_ = 0xFFFF;
};

} // namespace host
