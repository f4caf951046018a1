/*
 * Host procedures that stand in for the card-access and byte-list procedures the commands call by
 * name. Each accessor builds its procedure once and returns the same value on every later call.
 * The control fake converts head and data, records the frame in the shared FakeCard, and returns
 * the preset answer after checking its status word against `expect:`. The other fakes compute
 * their results directly from their arguments, with no card involved.
 */
#include "commands/fakes.h"

#include "core/failures.h"
#include "core/keywords.h"
#include "core/list.h"
#include "core/procedure.h"
#include "core/symbols.h"

namespace rf::test {

// Single process-wide card: tests set `answer` and read `sent`, and nothing here ever clears it.
FakeCard& fake_card() {
    static FakeCard card;
    return card;
}

namespace {

bool is_byte(Value v) {
    return v.is_fixnum() && v.fixnum_value() >= 0 && v.fixnum_value() <= 255;
}

// The native layer's conversion of a byte list: every element a byte, a proper list.
std::vector<int> convert_bytes(const Call& c, Value l, std::vector<int> into) {
    // Each element must be a fixnum from 0 to 255; any failure is reported against argument 1.
    for (; is_pair(l); l = cdr(l)) {
        if (!is_byte(car(l))) raise_conversion_error(c, 1, "unsigned-int8");
        into.push_back(static_cast<int>(car(l).fixnum_value()));
    }
    // An improper tail, such as (1 . 2), raises after the earlier bytes were converted but before
    // anything is recorded.
    if (!l.is_nil()) raise_conversion_error(c, 1, "Unknown error");
    return into;
}

Value SCardControl(Call& c) {
    // The expected status defaults to 90 00, written as (144 0).
    Value expect = list({Value::fixnum(144), Value::fixnum(0)});
    Value tag = make_string(std::string_view("IN_SCardControl"));
    parse_keyword_args(c, 3, {{"expect", &expect}, {"tag", &tag}});
    std::vector<int> head = convert_bytes(c, c.arg(1), {});
    // The frame starts as a copy of head with the data appended, so a bad data byte raises before
    // the frame is recorded.
    std::vector<int> frame = convert_bytes(c, c.arg(2), head);
    SentFrame sent;
    sent.head = head;
    sent.data.assign(frame.begin() + static_cast<long>(head.size()), frame.end());
    std::span<const Value> keywords = c.args_from(3);
    // The raw arguments from index 3 onward are kept as given, whether or not they were keywords.
    sent.keywords.assign(keywords.begin(), keywords.end());
    sent.tag = tag;
    // The frame is recorded before the status check, so a refused command still appears in `sent`.
    fake_card().sent.push_back(sent);
    Value answer = fake_card().answer;
    std::vector<int> a = ints(answer);
    std::vector<int> want = ints(expect);
    // The status word is the last two bytes, or the whole answer when it is shorter; an answer of
    // (10 144 0) gives (144 0).
    std::vector<int> sw(a.size() >= 2 ? a.end() - 2 : a.begin(), a.end());
    if (sw != want) raise_error("tarvo-SCardControl", {tag, bytes(sw)});
    return answer;
}

Value apdu_result(Call& c) {
    std::vector<int> a = ints(c.arg(1));
    // The last two status bytes are dropped: (1 2 144 0) gives (1 2), and any answer shorter than
    // two bytes gives nil.
    if (a.size() < 2) return Nil;
    return bytes(std::vector<int>(a.begin(), a.end() - 2));
}

// Walks with the first-argument type error of a list that is too short.
Value list_ref(Call& c) {
    Value l = c.arg(1);
    // Index k takes k cdrs; with the list (a b) and k = 2 the walk succeeds, but the final pair
    // check fails.
    for (intptr_t k = c.arg(2).fixnum_value(); k > 0; --k) {
        if (!is_pair(l)) raise_type_error(c, 1, TypeId::Pair);
        l = cdr(l);
    }
    if (!is_pair(l)) raise_type_error(c, 1, TypeId::Pair);
    return car(l);
}

Value make_xor_fromlist(Call& c) {
    intptr_t x = 0;
    // XORs all the elements, so the empty list gives 0; with 03 11 22 33 the result is 03.
    for (Value l = c.arg(1); is_pair(l); l = cdr(l)) {
        if (!car(l).is_fixnum()) raise_type_error(c, 1, TypeId::ExactInteger);
        x ^= car(l).fixnum_value();
    }
    return Value::fixnum(x);
}

Value build_dword_inlst(Call& c) {
    Value endia = intern_symbol("little");
    parse_keyword_args(c, 2, {{"endia", &endia}});
    // Any endianness other than little or big raises with this message and the procedure's name.
    if (endia != intern_symbol("little") && endia != intern_symbol("big"))
        raise_error("build-dword-inlst", {make_string(std::string_view("parameter error!"))});
    if (!c.arg(1).is_fixnum()) raise_type_error(c, 1, TypeId::ExactInteger);
    intptr_t v = c.arg(1).fixnum_value();
    std::vector<int> b;
    for (int k = 0; k < 4; ++k)
        b.push_back(static_cast<int>((v >> (8 * k)) & 255));
    if (endia == intern_symbol("big")) std::reverse(b.begin(), b.end());
    return bytes(b);
}

} // namespace

Value fake_SCardControl() {
    // The function-local static creates the procedure on the first call; it takes 2 arguments or
    // more.
    static Value p = make_host("fake-SCardControl", SCardControl, 2, kAnyArgs);
    return p;
}
Value fake_apdu_result() {
    static Value p = make_host("fake-apdu-result", apdu_result, 1, 1);
    return p;
}
Value fake_list_ref() {
    static Value p = make_host("fake-list-ref", list_ref, 2, 2);
    return p;
}
Value fake_make_xor_fromlist() {
    static Value p = make_host("fake-make-xor-fromlist", make_xor_fromlist, 1, 1);
    return p;
}
Value fake_build_dword_inlst() {
    static Value p = make_host("fake-build-dword-inlst", build_dword_inlst, 1, kAnyArgs);
    return p;
}

} // namespace rf::test
