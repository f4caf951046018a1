/*
 * Stands in for card-reader, firmware-command, input and package procedures with fakes that write
 * each call into one shared World log and answer from queues held in it. FlowTest::SetUp binds
 * every fake both as a global and as a provided tool procedure, and saves the earlier bindings,
 * which TearDown restores in reverse order. SetUp also swaps in a wait function that records
 * durations instead of sleeping, and resets the run state to point at the fake package. printf
 * stays real but is wrapped so that each print is logged; calls() later filters those entries out.
 * raised runs a step as a procedure call and returns what it raised, or false.
 */
#include "tool/flow_fixture.h"
#include "core/procedure.h"

namespace rf::test {
namespace {

std::string args_text(const Call& c) {
    std::string out;
    // Each argument is preceded by a space, so "name" + args_text gives entries such as
    // "cmd-checkAddr 1 2".
    for (Value v : c.args()) {
        out += ' ';
        out += compact_text(v);
    }
    return out;
}

std::string name_of(const Call& c) {
    // Uses the name of the procedure being called, so one fake can log under each name it is bound
    // to.
    return string_utf8(symbol_name(procedure_name(c.self)));
}

// Records the call and answers void.
Value fake_record(Call& c) {
    world().log.push_back(name_of(c) + args_text(c));
    return Void;
}

Value fake_list_readers(Call& c) {
    World& w = world();
    w.log.push_back(name_of(c));
    if (w.listings.empty()) return Nil;
    Value l = w.listings.front();
    // The last listing is never popped, so every later call keeps answering it.
    if (w.listings.size() > 1) w.listings.pop_front();
    return l;
}

Value fake_connect(Call& c) {
    World& w = world();
    w.log.push_back(name_of(c) + args_text(c));
    // The first connect_failures calls raise; each one lowers the count, so a count of 2 fails
    // twice and then answers 2.
    if (w.connect_failures > 0) {
        --w.connect_failures;
        raise_error("tarvo-SCardConnect :: 8010000b", {});
    }
    return Value::fixnum(2);
}

Value fake_version(Call& c) {
    world().log.push_back(name_of(c));
    return str("1.05");
}

Value fake_area(Call& c) {
    World& w = world();
    w.log.push_back(name_of(c));
    if (w.areas.empty()) return Value::fixnum(0);
    Value a = w.areas.front();
    w.areas.pop_front();
    return a;
}

Value fake_send_block(Call& c) {
    World& w = world();
    w.log.push_back(name_of(c) + args_text(c));
    // The count goes up on every call, including the one that raises; with failing_block at 2, the
    // third block sent fails with 6A 80.
    if (w.blocks_sent++ == w.failing_block)
        raise_error("tarvo-SCardControl", {str("cmd-sendUpdateCode"), ints({0x6a, 0x80})});
    return ints({0x90, 0});
}

Value fake_line(Call& c) {
    World& w = world();
    w.log.push_back(name_of(c));
    // Answers end of file once the queued lines are used up.
    if (w.input.empty()) return Eof;
    Value line = w.input.front();
    w.input.pop_front();
    return line;
}

Value fake_meta_name(Call& c) {
    world().log.push_back(name_of(c));
    return str("fw.meta");
}

Value fake_package(Call& c) {
    World& w = world();
    std::string key = string_utf8(symbol_name(c.arg(1)));
    w.log.push_back("package " + key);
    auto it = w.package.find(key);
    // A key that was never answered, or was answered with no values, raises "no such key" with the
    // key symbol.
    if (it == w.package.end() || it->second.empty()) raise_error("no such key", {c.arg(1)});
    Value v = it->second.front();
    // As with the reader listings, the last answer for a key repeats.
    if (it->second.size() > 1) it->second.pop_front();
    return v;
}

Value package_procedure() {
    // Built once, so every call gets the same procedure, which SetUp stores as the run state's
    // package.
    static Value package = make_host("package", fake_package, 1, 1);
    return package;
}

Value fake_file_to_object(Call& c) {
    world().log.push_back(name_of(c) + args_text(c));
    return package_procedure();
}

// printf as the flow calls it, recorded in the log before it is written.
Value recording_printf(Call& c) {
    world().log.push_back("print " + compact_text(c.arg(1)));
    // The free value is the real printf that SetUp closes over; the call goes on to it with the
    // same arguments, so the output is still written.
    return tail_call(c.free(0), c.args());
}

void record_wait(double seconds) {
    world().waits.push_back(seconds);
}

Value host(std::string_view name, PrimFn fn, int min = 0, int max = kAnyArgs) {
    return make_host(name, fn, min, max);
}

} // namespace

World& world() {
    static World w;
    return w;
}

void FlowTest::SetUp() {
    // Each test starts from a default World, with empty queues and an empty log.
    w = World{};
    for (const char* name :
         {"tarvo-changeRegedit", "tarvo-SCardEstablishContext", "tarvo-SCardReleaseContext",
          "tarvo-SCardDisconnect", "SCardConnect-withsafe", "cmd-checkUIDBeforeJumpBOOT-sendFT",
          "cmd-checkUIDBeforeJumpBOOT-sendCheck", "cmd-checkAddr", "cmd-endUpdate"})
        bind(name, host(name, fake_record));
    bind("tarvo-SCardListReaders", host("tarvo-SCardListReaders", fake_list_readers));
    bind("tarvo-SCardConnect", host("tarvo-SCardConnect", fake_connect));
    bind("cmd-getFirmwareVersion", host("cmd-getFirmwareVersion", fake_version));
    bind("cmd-getFirmwareRunningAreaCode", host("cmd-getFirmwareRunningAreaCode", fake_area));
    bind("cmd-sendUpdateCode", host("cmd-sendUpdateCode", fake_send_block, 1, 1));
    bind("getLine", host("getLine", fake_line, 0, 0));
    bind("getInput", host("getInput", fake_line, 0, 0));
    bind("getMetaFileInCurrentDir", host("getMetaFileInCurrentDir", fake_meta_name));
    bind("file->object", host("file->object", fake_file_to_object, 1, 1));
    // Built only once across tests: a closure-entry label with one free value, whose code is
    // recording_printf.
    static Value printf_code =
        add_label(make_host("printf-recorder", fake_record, 0, kAnyArgs),
                  LabelSpec{recording_printf, 1, 1, LabelKind::ClosureEntry, 1});
    // The real printf is read before printf is re-bound, so the closure wraps the original and not
    // an earlier wrapper.
    Value real_printf = provided_tool_procedure("printf");
    bind("printf", make_closure(printf_code, {real_printf}));
    WaitFunction previous = set_wait_function(record_wait);
    // Only the first previous wait function is kept until TearDown, so a second SetUp cannot save
    // the recorder as the original.
    if (!wait_saved_) saved_wait_ = previous;
    wait_saved_ = true;
    run_state() = RunState{};
    run_state().package = package_procedure();
    run_state().selected_reader = str("");
}

void FlowTest::TearDown() {
    // Restoring in reverse order means that when a name was bound twice, the binding saved first,
    // the original, is the one left in place.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        define_global(it->name, it->global);
        provide_tool_procedure(it->name, it->provided);
    }
    saved_.clear();
    if (wait_saved_) set_wait_function(saved_wait_);
    wait_saved_ = false;
    run_state() = RunState{};
}

void FlowTest::bind(std::string_view name, Value proc) {
    // Both the global value and the provided tool procedure are saved, because the fake replaces
    // both.
    saved_.push_back({std::string(name), global_value(name), provided_tool_procedure(name)});
    define_global(name, proc);
    provide_tool_procedure(name, proc);
}

void FlowTest::answer(std::string_view key, std::initializer_list<Value> answers) {
    // Replaces any earlier answers for this key.
    w.package[std::string(key)] = std::deque<Value>(answers);
}

void FlowTest::readers(std::initializer_list<std::vector<std::string>> listings) {
    w.listings.clear();
    for (const auto& l : listings)
        w.listings.push_back(string_list(l));
}

void FlowTest::input(std::initializer_list<Value> lines) {
    w.input = std::deque<Value>(lines);
}

std::string FlowTest::transcript(const std::function<void()>& body) {
    return capture_stdout(body);
}

std::vector<std::string> FlowTest::calls() const {
    std::vector<std::string> out;
    // rfind from position 0 checks for the "print " prefix, so print entries are left out and only
    // the other calls remain.
    for (const std::string& entry : w.log)
        if (entry.rfind("print ", 0) != 0) out.push_back(entry);
    return out;
}

namespace {

// Points at the body only while raised is running it; otherwise it is null.
const std::function<void()>* step_body = nullptr;

// Runs the step as the body of a procedure call, as the flow runs it under the guard.
Value run_step(Call&) {
    (*step_body)();
    return Void;
}

} // namespace

Value FlowTest::raised(const std::function<void()>& body) {
    // One host procedure, built once, runs whichever body step_body points to.
    static Value step = make_host("step", run_step, 0, 0);
    step_body = &body;
    Value r = False;
    bool finished = catch_raised([] { apply(step, {}); }, r);
    step_body = nullptr;
    // catch_raised reports whether the call finished; a finished call gives false, otherwise the
    // raised value is returned.
    return finished ? False : r;
}

Value image(int n) {
    ListBuilder b;
    for (int i = 0; i < n; ++i)
        b.push(ints({i}));
    return b.result();
}

} // namespace rf::test
