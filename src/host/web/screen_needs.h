// What the program's screen asks of a person, for a page whose keys are buttons on a touch
// screen: which keys it reads there, whether a name is typed, whether any key will do. Worked
// out from what the machine shows and how the program waits for its keyboard.
#pragma once

namespace pc {
class Machine;
}

namespace host::web {

enum class ScreenNeeds {
    menus,   // the main screen and its menus: the menu bar's keys, F1, arrows, Enter, Esc
    game,    // a game in mode 13h: left, right, Space, r, Esc
    name,    // a file name is typed (the text cursor shows): the system keyboard, Enter, Esc
    yes_no,  // a yes/no question: y or n
    help,    // the help viewer: the paging keys, up and down, Esc
    any_key, // a message or a screen that any key ends (Game Over, View, "Press any key")
};

ScreenNeeds screen_needs(const pc::Machine& machine);

// Its name as the page knows it: "menus", "game", "name", "yes-no", "help", "any-key".
const char* screen_needs_name(ScreenNeeds needs);

} // namespace host::web
