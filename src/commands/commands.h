// Start-up registration of the reader update commands.
#pragma once

namespace rf {

void register_command_procedures(); // the cmd- procedures
void register_tea_procedures();     // TEAEncrypt, TEAEncryptAll

} // namespace rf
