// Start-up registration of the package decoder's procedures.
#pragma once

namespace rf {

void register_evaluator_procedures();     // executors, interpreted procedures, calls
void register_builtin_procedures();       // the built-in procedures package code calls
void register_serialisation_procedures(); // object->u8vector, file->object ...

} // namespace rf
