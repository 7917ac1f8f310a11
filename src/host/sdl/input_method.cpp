#include "host/sdl/input_method.h"

#include <SDL_syswm.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#if QBM_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace host {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The locale a program that asks for the user's gets for its characters (what
// setlocale(LC_CTYPE, "") looks at).
std::string user_character_locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        std::string value = environment(name);
        if (!value.empty()) return value;
    }
    return "C";
}

bool video_will_be_x11() {
    std::string driver = environment("SDL_VIDEODRIVER");
    for (char& c : driver)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (environment("DISPLAY").empty()) return false;
    if (driver == "x11") return true;
    // SDL could choose Wayland where both are there, and Wayland reads its compose table from the
    // locale's environment while its video starts: there the input method is left as SDL opens it.
    return driver.empty() && environment("WAYLAND_DISPLAY").empty();
}

// SDL sets the modifiers itself where it takes the keys through D-Bus (IBus, Fcitx).
bool dbus_input_method(const std::string& modifiers) {
    return modifiers.find("@im=ibus") != std::string::npos ||
           modifiers.find("@im=fcitx") != std::string::npos;
}

} // namespace

HeldBackInputMethod::HeldBackInputMethod() {
#if QBM_HAVE_X11
    const std::string locale = user_character_locale();
    if (locale == "C" || locale == "POSIX" || !video_will_be_x11()) return;
    const char* modifiers = std::getenv("XMODIFIERS");
    had_modifiers_ = modifiers != nullptr;
    if (had_modifiers_) modifiers_ = modifiers;
    if (dbus_input_method(modifiers_)) return;
    setenv("XMODIFIERS", "@im=quaverbustermax-opens-its-own-later", 1);
    held_back_ = true;
#endif
}

HeldBackInputMethod::~HeldBackInputMethod() {
    if (!held_back_) return;
    if (had_modifiers_)
        setenv("XMODIFIERS", modifiers_.c_str(), 1);
    else
        unsetenv("XMODIFIERS");
}

#if QBM_HAVE_X11

struct InputMethod::Handles {
    Display* display = nullptr;
    Window window = 0;
    XIM im = nullptr;
    XIC ic = nullptr;
};

InputMethod::InputMethod(bool own_method) : own_method_(own_method) {}

InputMethod::~InputMethod() {
    if (!handles_) return;
    if (handles_->ic != nullptr) XDestroyIC(handles_->ic);
    if (handles_->im != nullptr) XCloseIM(handles_->im);
}

bool InputMethod::open(SDL_Window* window) {
    if (handles_) return true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* const display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    handles_ = std::make_unique<Handles>();
    handles_->display = display;
    handles_->window = xwindow;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    if (!own_method_) return true;

    // As SDL itself opens one: in the user's locale, with the modifiers of the environment; where
    // IBus or Fcitx take the keys through D-Bus (in SDL), XIM only composes.
    const char* now = std::setlocale(LC_ALL, nullptr);
    const std::string saved_locale = now != nullptr ? now : "C";
    const char* modifiers = XSetLocaleModifiers(nullptr);
    const std::string saved_modifiers = modifiers != nullptr ? modifiers : "";
    const bool dbus_ime = dbus_input_method(environment("XMODIFIERS"));
    std::setlocale(LC_ALL, "");
    XIM im = nullptr;
    if (XSupportsLocale() != False) {
        XSetLocaleModifiers(dbus_ime ? "@im=none" : "");
        im = XOpenIM(display, nullptr, nullptr, nullptr);
    }
    std::setlocale(LC_ALL, saved_locale.c_str());
    XSetLocaleModifiers(saved_modifiers.c_str());
    if (im == nullptr) return true; // keys then type what SDL makes of them without one

    XIC ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                       xwindow, XNFocusWindow, xwindow, nullptr);
    if (ic == nullptr) {
        XCloseIM(im);
        return true;
    }
    // The events the input method must see, on top of those SDL already takes.
    long filter_events = 0;
    XGetICValues(ic, XNFilterEvents, &filter_events, nullptr);
    XWindowAttributes attributes{};
    if (filter_events != 0 && XGetWindowAttributes(display, xwindow, &attributes) != 0)
        XSelectInput(display, xwindow, attributes.your_event_mask | filter_events);
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0) XSetICFocus(ic);
    XFlush(display);

    handles_->im = im;
    handles_->ic = ic;
    return true;
}

void InputMethod::focus(bool in) {
    if (!handles_ || handles_->ic == nullptr) return;
    if (in)
        XSetICFocus(handles_->ic);
    else
        XUnsetICFocus(handles_->ic);
}

bool InputMethod::is_key_press(const SDL_SysWMmsg* message) const {
    if (!handles_ || message == nullptr || message->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& event = message->msg.x11.event;
    return event.type == KeyPress && event.xkey.keycode != 0 &&
           event.xkey.window == handles_->window;
}

std::string InputMethod::text_of(const SDL_SysWMmsg* message) {
    if (!handles_ || handles_->ic == nullptr || message == nullptr ||
        message->subsystem != SDL_SYSWM_X11)
        return {};
    XEvent event = message->msg.x11.event;
    // The input method hands a finished sequence back as a key press of no key.
    if (event.type != KeyPress || event.xkey.keycode != 0 || event.xkey.window != handles_->window)
        return {};
    std::vector<char> text(64);
    KeySym keysym = NoSymbol;
    Status status = 0;
    int length = Xutf8LookupString(handles_->ic, &event.xkey, text.data(),
                                   static_cast<int>(text.size()), &keysym, &status);
    if (status == XBufferOverflow) {
        text.resize(static_cast<std::size_t>(length));
        length = Xutf8LookupString(handles_->ic, &event.xkey, text.data(),
                                   static_cast<int>(text.size()), &keysym, &status);
    }
    if ((status != XLookupChars && status != XLookupBoth) || length <= 0) return {};
    return std::string(text.data(), static_cast<std::size_t>(length));
}

#else

struct InputMethod::Handles {};
InputMethod::InputMethod(bool own_method) : own_method_(own_method) {}
InputMethod::~InputMethod() = default;
bool InputMethod::open(SDL_Window*) { return false; }
void InputMethod::focus(bool) {}
std::string InputMethod::text_of(const SDL_SysWMmsg*) { return {}; }
bool InputMethod::is_key_press(const SDL_SysWMmsg*) const { return false; }

#endif

} // namespace host
