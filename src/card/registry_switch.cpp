#include "card/registry_switch.h"

#include "card/card_procedures.h"

#include <vector>

namespace rf {
namespace {

constexpr size_t kMaxDevicePath = 511;
constexpr size_t kMaxField = 64;
constexpr size_t kMaxFields = 3;
constexpr const char* kValueName = "EscapeCommandEnable";

} // namespace

int extract_strbuf(std::string_view in_buf, std::string& out_pid, std::string& out_path) {
    std::vector<std::string> fields;
    size_t first = in_buf.find('#');
    if (first != std::string_view::npos) {
        std::string current;
        for (char ch : in_buf.substr(first + 1)) {
            if (ch == '#') {
                if (!current.empty()) fields.push_back(current);
                current.clear();
                continue;
            }
            if (fields.size() >= kMaxFields) break;
            current += ch;
        }
        // What follows the last "#" is not a field.
    }
    // Each output is written whole, so no field of an earlier device can remain in it.
    out_pid = fields.size() > 0 ? fields[0] : std::string();
    out_path = fields.size() > 1 ? fields[1] : std::string();
    return 0;
}

std::string escape_switch_key_path(unsigned long major_version, std::string_view pid,
                                   std::string_view path) {
    std::string key = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
    key += pid;
    key += '\\';
    key += path;
    key += "\\Device Parameters";
    if (major_version != 5) key += "\\WUDFUsbccidDriver";
    return key;
}

long write_escape_command_enable(const RegistrySwitchPlatform& p, const std::string& key_path) {
    void* key = nullptr;
    if (p.open_key(p.ctx, key_path, &key) != 0 && p.create_key(p.ctx, key_path, &key) != 0)
        return kNoKey;
    long result = p.set_dword(p.ctx, key, kValueName, 1);
    p.close_key(p.ctx, key);
    return result;
}

int change_regedit(const RegistrySwitchPlatform& p) {
    unsigned long major = p.os_major_version(p.ctx);
    void* set = p.open_reader_interfaces(p.ctx);
    if (set == nullptr) return 1;
    int result = 0;
    unsigned long failed_in_a_row = 0;
    for (unsigned long index = 0;; ++index) {
        InterfaceStatus status = p.enum_interface(p.ctx, set, index);
        if (status == InterfaceStatus::NoMoreItems) break;
        if (status == InterfaceStatus::Failed) {
            if (++failed_in_a_row >= kMaxFailedEnumerations) break;
            continue;
        }
        failed_in_a_row = 0;
        std::string device_path;
        if (!p.device_path(p.ctx, set, device_path)) continue;
        if (device_path.size() > kMaxDevicePath) continue;
        std::string pid, path;
        extract_strbuf(device_path, pid, path);
        // A key path needs both fields of this device; anything else would name a key
        // that belongs to no device.
        if (pid.empty() || path.empty() || pid.size() > kMaxField || path.size() > kMaxField)
            continue;
        long written = write_escape_command_enable(p, escape_switch_key_path(major, pid, path));
        if (written == kErrorAccessDenied) {
            result = 1;
            break;
        }
    }
    p.close_reader_interfaces(p.ctx, set);
    return result;
}

#ifndef _WIN32
int changeRegedit() {
    return 0; // no registry: the CCID driver's own configuration enables escape commands
}
#endif

// Sets the switch and drops the outcome: a missing switch shows up later as a refused
// escape command.
Value prim_tarvo_changeRegedit(Call&) {
    changeRegedit();
    return Void;
}

} // namespace rf
