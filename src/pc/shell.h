// C:\COMMAND.COM: the virtual PC's own small command interpreter, run by DOS program execution.
#pragma once

namespace pc {

// True when `path` (a DOS path) names C:\COMMAND.COM and the interpreter is installed.
bool names_command_interpreter(const char* path);

// Runs the interpreter on the text screen until the user types EXIT.
void run_command_interpreter();

} // namespace pc
