#pragma once
// Running a program, or one step of it, to wherever it ends.
#include <gtest/gtest.h>

#include "screen/headless_display.h"
#include "screen/program_exit.h"

namespace test_support {

// The status the step ended the program with, or -1 when it returned. A
// key script that ran dry is a failure of the test, with the screen it
// stopped at.
template <typename Step>
int run_program(Step&& step) {
    try {
        step();
    } catch (const screen::ProgramExit& end) {
        return end.status;
    } catch (const screen::KeysExhausted& dry) {
        ADD_FAILURE() << dry.what();
    }
    return -1;
}

}  // namespace test_support
