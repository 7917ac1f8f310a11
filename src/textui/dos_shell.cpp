// File > Dosshell: the command interpreter on a cleared screen, until the user types EXIT.
#include "pc/services.h"
#include "textui/menus.h"
#include "textui/text_screen.h"

namespace qbm {

namespace {

// The path is fixed; the COMSPEC setting of the environment is not consulted.
constexpr char command_interpreter_path[] = "c:\\Command.com";
constexpr std::string_view shell_message = "Type EXIT to return to Quaverbustermax...";

// Where the program's own command line lies in its program segment prefix. The program takes no
// arguments, so it is empty; the child is given the same empty line (length 0, then CR). It is
// written out again because the same bytes serve as the default disk transfer area.
constexpr uint16_t psp_command_tail = 0x80;

} // namespace

void dos_shell() {
    hide_mouse();
    pc::bios::set_cursor(24, 0);
    clear_rows(24, 0x07);
    write_string_at(shell_message, 24, 0, 0x07);

    const pc::FarPtr tail{psp_command_tail, pc::dos::psp_segment()};
    const std::span<uint8_t> tail_bytes = pc::memory_at(tail, 2);
    if (tail_bytes.size() == 2) {
        tail_bytes[0] = 0;
        tail_bytes[1] = 0x0D;
    }
    pc::dos::ExecParameterBlock block;
    block.environment_segment = 0; // a copy of the program's environment
    block.command_tail = tail;
    block.first_fcb = pc::FarPtr{0xFFFF, 0xFFFF};
    block.second_fcb = pc::FarPtr{0xFFFF, 0xFFFF};
    // DOS's program execution does not keep the caller's stack registers; here the machine gives
    // them back as any call returns, so there is nothing to save around it. The outcome is not
    // examined: a command interpreter that cannot run simply brings us back at once.
    pc::dos::execute(command_interpreter_path, block);

    // The interpreter leaves the cursor where its last line ended, which would be on the status
    // line of the main screen the File menu is about to put back.
    park_cursor();
    show_mouse();
}

} // namespace qbm
