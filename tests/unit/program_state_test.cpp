// The program's data area: every test starts with a fresh one on its thread, as a program start
// gives; and two programs on two threads share nothing.
#include <gtest/gtest.h>

#include "frame/program_state.h"

namespace {

// Each test's thread gets a data area with every record at its program-start value before the
// test starts, as the program's entry does before anything else.
class FreshProgramState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { qbm::reset_program_state(); }
};

const bool fresh_program_state_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramState);
    return true;
}();

} // namespace
