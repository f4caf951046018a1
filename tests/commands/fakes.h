// Stand-ins for the card-access and byte-list procedures that the commands call by name,
// so the tests see every frame sent and choose every answer read.
#pragma once

#include "core/call.h"
#include "core/objects.h"
#include "helpers/test_values.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace rf::test {

// One call the fake `SCardControl` received.
struct SentFrame {
    std::vector<int> head;
    std::vector<int> data;
    std::vector<Value> keywords; // the arguments after head and data, as given
    Value tag;                   // the tag in force (the default when none was given)
};

struct FakeCard {
    std::vector<SentFrame> sent;
    Value answer; // what the next control call returns (a list)
};
FakeCard& fake_card();

// The fake `SCardControl`: joins head and data, refuses a byte outside 0..255 or an
// improper list with the native-conversion failure as the native layer does (nothing is
// sent then), records the frame, and checks the answer's status word against `expect:`.
Value fake_SCardControl();
Value fake_apdu_result();
Value fake_list_ref();
Value fake_make_xor_fromlist();
Value fake_build_dword_inlst();

} // namespace rf::test
