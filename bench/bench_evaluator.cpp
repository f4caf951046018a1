// Times the evaluator on node trees: a tail loop and a naive Fibonacci.
//
//   bench_evaluator [ITERATIONS]   (of the tail loop; default ten million)
#include "core/call.h"
#include "core/procedure.h"
#include "fixtures/package_builder.h"
#include "tool/tool.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace rf;
using namespace rf::pb;

Value add(Call& c) {
    return Value::fixnum(c.arg(1).fixnum_value() + c.arg(2).fixnum_value());
}
Value sub(Call& c) {
    return Value::fixnum(c.arg(1).fixnum_value() - c.arg(2).fixnum_value());
}
Value less(Call& c) {
    return Value::boolean(c.arg(1).fixnum_value() < c.arg(2).fixnum_value());
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

intptr_t loop_iterations = 10000000;

void run_bench(void*) {
    init_system();
    Value p_add = cst(make_host("bench-add", add, 2, 2));
    Value p_sub = cst(make_host("bench-sub", sub, 2, 2));
    Value p_less = cst(make_host("bench-less", less, 2, 2));

    // (letrec ((loop (lambda (n) (if (< n 1) n (loop (- n 1)))))) (loop N))
    const intptr_t iterations = loop_iterations;
    Value loop_body = if3(app_sub(p_less, {ref(0, 2), cst(Value::fixnum(1))}), ref(0, 2),
                          app(ref(1, 1), {app_sub(p_sub, {ref(0, 2), cst(Value::fixnum(1))})}));
    Value loop = letrec({lambda(1, loop_body)}, app(ref(0, 1), {cst(Value::fixnum(iterations))}));
    auto t0 = std::chrono::steady_clock::now();
    run(loop);
    double s = seconds_since(t0);
    std::printf("tail loop: %ld iterations in %.3f s, %.0f iterations/s\n",
                static_cast<long>(iterations), s, iterations / s);

    // (letrec ((fib (lambda (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2))))))) (fib 25))
    Value fib_body =
        if3(app_sub(p_less, {ref(0, 2), cst(Value::fixnum(2))}), ref(0, 2),
            app(p_add, {app_sub(ref(1, 1), {app_sub(p_sub, {ref(0, 2), cst(Value::fixnum(1))})}),
                        app_sub(ref(1, 1), {app_sub(p_sub, {ref(0, 2), cst(Value::fixnum(2))})})}));
    Value fib = letrec({lambda(1, fib_body)}, app(ref(0, 1), {cst(Value::fixnum(25))}));
    t0 = std::chrono::steady_clock::now();
    Value r = run(fib);
    s = seconds_since(t0);
    const double calls = 242785; // calls of fib for 25
    std::printf("fib(25) = %ld in %.3f s, %.0f procedure calls/s\n",
                static_cast<long>(r.fixnum_value()), s, calls / s);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) loop_iterations = std::atol(argv[1]);
    run_with_large_stack(run_bench, nullptr);
    return 0;
}
