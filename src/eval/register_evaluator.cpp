#include "eval/evaluator.h"
#include "eval/package.h"

namespace rf {

void register_evaluator_procedures() {
    // The records first: the executors hold on to their raising procedures.
    eval::register_exception_records();
    eval::register_code_node_procedures();
    eval::register_lambda_executors();
    eval::register_constant_executors();
    eval::register_control_executors();
    eval::register_application_executors();
}

} // namespace rf
