// The reader menu: lists the readers on a new context, takes a single reader at once,
// otherwise numbers them and reads the operator's choice as a whole line.
#include "core/call.h"
#include "core/failures.h"
#include "tool/tool.h"

#include <string>
#include <utility>
#include <vector>

namespace rf {
namespace {

const char* const kDashes = "---------------------------------------------\n";

Value text(const char* s) {
    return make_string(std::string_view(s));
}

bool same_text(Value a, Value b) {
    if (!is_string(a) || !is_string(b)) return false;
    return std::u32string_view(string_chars(a), string_length(a)) ==
           std::u32string_view(string_chars(b), string_length(b));
}

struct Entry {
    Value number; // decimal text
    Value name;
};

} // namespace

Value select_reader() {
    Value refresh = text("0");
    for (;;) {
        // One pass per listing, always on a new context.
        call_global("tarvo-SCardReleaseContext", {});
        call_global("tarvo-SCardEstablishContext", {});
        Value counter = call_global("make-counter", {Value::fixnum(1)});
        Value readers = call_global("tarvo-SCardListReaders", {});
        std::vector<Entry> entries;
        for (Value l = readers; is_pair(l); l = cdr(l)) {
            Value number = call_global("number->string", {apply(counter, {})});
            entries.push_back({number, car(l)});
        }
        if (entries.size() == 1) return entries.front().name;
        if (entries.empty())
            print_joined({text("No Reader Found, Insert Reader And Refresh!!!\n")});
        print_joined({text(kDashes)});
        print_joined({text("["), refresh, text("] : "), text("Refresh"), text("\n")});
        for (const Entry& e : entries)
            print_joined({text("["), e.number, text("] : "), e.name, text("\n")});
        print_joined({text(kDashes)});
        print_joined({text("Select Reader:")});
        for (;;) {
            Value line = call_global("getInput", {});
            if (line == Eof) {
                // Nobody is left to answer: end the run instead of asking again.
                print_joined({text("\n")});
                raise_error("Select Reader: end of input, no reader chosen", {});
            }
            if (same_text(line, refresh)) break;
            for (const Entry& e : entries)
                if (same_text(line, e.number)) return e.name;
            print_joined({text("Input Error !!!\nSelect Reader:")});
        }
    }
}

} // namespace rf
