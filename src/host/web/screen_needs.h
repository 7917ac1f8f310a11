// What the program's screen asks of a person, for a page whose keys are buttons on a touch
// screen: which keys it reads there, whether a name is typed, whether any key will do. Worked
// out from what the machine shows and how the program waits for its keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Where a tap leads into a name's field from the screen as it stands, so that the page can
// bring up the system keyboard from that very tap, before the program has run (iOS shows it
// only so): the text cells of the open File menu's items that open a name's field (Load, Save,
// Delete) or the command interpreter's line (Dosshell, where the machine has one) when clicked,
// and whether Enter does (such an item is highlighted).
struct NameLeads {
    struct Cells {
        uint16_t row, first_column, last_column;
        friend bool operator==(const Cells&, const Cells&) = default;
    };
    std::vector<Cells> cells;
    bool enter = false;
    friend bool operator==(const NameLeads&, const NameLeads&) = default;
};

NameLeads name_leads(const pc::Machine& machine);

// As the page reads it: {"cells":[[row,first,last],...],"keys":["enter"]}.
std::string name_leads_json(const NameLeads& leads);

} // namespace host::web
