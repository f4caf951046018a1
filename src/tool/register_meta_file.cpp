/*
 * Registers the meta-file procedures through one call to make_meta_file_procedures.
 */
#include "tool/meta_file.h"

namespace rf {

void register_meta_file_procedures() {
    make_meta_file_procedures();
}

} // namespace rf
