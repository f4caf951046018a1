// Runs every test on a thread with the tool's large stack, after the system is set up.
#include "core/call.h"
#include "tool/tool.h"

#include <gtest/gtest.h>

namespace {

struct Run {
    int result = 1;
};

void run_tests(void* p) {
    rf::init_system();
    rf::bind_tool_procedures();
    static_cast<Run*>(p)->result = RUN_ALL_TESTS();
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    Run run;
    rf::run_with_large_stack(run_tests, &run);
    return run.result;
}
