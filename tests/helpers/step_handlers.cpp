/*
 * Gives nodes their own stepper vector and checks the first call recorded by a recording step
 * handler.
 */
#include "helpers/step_handlers.h"

#include "core/objects.h"
#include "helpers/host_procedures.h"
#include "helpers/test_values.h"

#include <gtest/gtest.h>

namespace rf::test {

Value with_step(Value node, size_t k, Value handler) {
    Value s = make_vector(8, False);
    vector_ref(s, k) = handler;
    // The stepper has eight words, so k must be below 8, and it goes into word 4 of the node.
    vector_ref(node, 4) = s;
    return node;
}

void expect_step_handler_call(Value node, Value frame, Value& continuation) {
    auto args = elements(recorded()[0]);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], False);
    EXPECT_EQ(args[1], node);
    EXPECT_EQ(args[2], frame);
    continuation = args[3];
}

} // namespace rf::test
