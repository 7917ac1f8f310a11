// The X input method, opened after the window's first frame instead of before it.
//
// SDL opens the X input method while its video starts, and in a UTF-8 locale libX11 then reads
// and parses the locale's whole Compose file (half a megabyte: about 10 ms here), all before the
// window can show anything. So the video is started with the input method modifiers naming an
// input method server that does not exist: SDL then opens none (and no input context, so that
// the window's keys have one input method only), and once the first frame is shown the window
// gets an input method of its own, as the user's environment has it. Its input context filters
// the window's keys (SDL filters every event through the contexts on the window), so dead keys
// and Compose sequences work as before; the character such a sequence makes comes back as a key
// event of its own, which SDL hands over as a system event, and `text_of` reads it from there.
//
// Where SDL's video is not X11, or the program is built without Xlib, all of it does nothing.
#pragma once

#include <SDL.h> // SDL_SysWMmsg stays incomplete here: SDL_syswm.h brings Xlib's macros

#include <memory>
#include <string>

namespace host {

// While one lives (for SDL_Init), XMODIFIERS names an input method server that does not exist;
// afterwards it is as it was. It does so only where SDL will start X11, where the locale would
// give a compose table, and where SDL itself would not set the modifiers (IBus and Fcitx users,
// whose keys SDL takes through D-Bus, keep SDL's input method as it opens it).
class HeldBackInputMethod {
public:
    HeldBackInputMethod();
    ~HeldBackInputMethod();
    HeldBackInputMethod(const HeldBackInputMethod&) = delete;
    HeldBackInputMethod& operator=(const HeldBackInputMethod&) = delete;
    // Whether the input method was held back, so that `InputMethod::open` must open one.
    bool held_back() const { return held_back_; }

private:
    bool held_back_ = false;
    bool had_modifiers_ = false;
    std::string modifiers_;
};

class InputMethod {
public:
    // `own_method`: the video was started with the input method held back (HeldBackInputMethod), so
    // the window opens one of its own; otherwise SDL's serves, and this only watches the keys.
    explicit InputMethod(bool own_method);
    ~InputMethod();
    InputMethod(const InputMethod&) = delete;
    InputMethod& operator=(const InputMethod&) = delete;

    // On X11: turns SDL's system events on, for `is_key_press` and `text_of`, and opens the
    // window's own input method in the user's locale where it is to have one. False where SDL's
    // video is not X11.
    bool open(SDL_Window* window);
    bool opened() const { return handles_ != nullptr; }
    // The window gained or lost the keyboard.
    void focus(bool in);
    // The UTF-8 text a system event carries from the input method (a finished dead key or
    // Compose sequence); empty for any other event.
    std::string text_of(const SDL_SysWMmsg* message);
    // Whether a system event is a key press the input method let through (SDL hands over no
    // system event for the key presses it filters out into a sequence).
    bool is_key_press(const SDL_SysWMmsg* message) const;

private:
    bool own_method_;
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

} // namespace host
