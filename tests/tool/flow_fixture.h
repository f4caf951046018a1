// A scripted world for the update flow: fake card, command, console and package
// procedures bound by name, a record of every call, and the console transcript.
#pragma once

#include "core/call.h"
#include "core/failures.h"
#include "core/list.h"
#include "core/numbers.h"
#include "core/procedure.h"
#include "core/symbols.h"
#include "helpers/failure_checks.h"
#include "helpers/test_values.h"
#include "helpers/value_texts.h"
#include "library/console_input.h"
#include "tool/tool.h"
#include "tool/tool_procedures.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace rf::test {

struct World {
    std::vector<std::string> log;                     // every call, prints included
    std::deque<Value> input;                          // console lines; Eof when used up
    std::deque<Value> listings;                       // reader lists; the last one repeats
    std::map<std::string, std::deque<Value>> package; // key answers; the last one repeats
    std::deque<Value> areas;                          // running area codes; 0 when used up
    int connect_failures = 0;                         // shared connects that raise first
    int failing_block = -1;                           // index of the block the reader refuses
    int blocks_sent = 0;
    std::vector<double> waits;
};

World& world();

// Binds the fakes for the fixture's lifetime and restores every binding afterwards.
class FlowTest : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    // Replaces the procedure of `name` (global binding and the procedure start-up binds).
    void bind(std::string_view name, Value proc);

    // Package answers for a key (each call takes the next; the last repeats).
    void answer(std::string_view key, std::initializer_list<Value> answers);
    void readers(std::initializer_list<std::vector<std::string>> listings);
    void input(std::initializer_list<Value> lines);

    // Captures what `body` writes to standard output.
    std::string transcript(const std::function<void()>& body);
    // The log without the printed texts, and the printed texts alone.
    std::vector<std::string> calls() const;
    // Runs `body` and returns what it raised (false when it returned).
    Value raised(const std::function<void()>& body);

    World& w = world();

  private:
    struct Saved {
        std::string name;
        Value global;
        Value provided;
    };
    std::vector<Saved> saved_;
    WaitFunction saved_wait_ = nullptr;
    bool wait_saved_ = false;
};

// An image of `n` blocks; block i is (i).
Value image(int n);

} // namespace rf::test
