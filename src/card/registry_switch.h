// The reader driver's escape-command switch: the registry value "EscapeCommandEnable"
// set to 1 under the device parameters of every present smart-card reader interface.
//
// The enumeration loop runs against a table of platform calls, so it is the same code on
// the real platform and against a fake one. Only Windows has a real table; elsewhere
// `changeRegedit` does nothing and returns 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rf {

// The first and second "#"-separated fields of a device interface path (empty ones are
// skipped; the text after the last "#" is not a field; a missing field is empty).
int extract_strbuf(std::string_view in_buf, std::string& out_pid, std::string& out_path);

// The key path under HKEY_LOCAL_MACHINE for a device's two fields and the OS major version.
std::string escape_switch_key_path(unsigned long major_version, std::string_view pid,
                                   std::string_view path);

enum class InterfaceStatus { Found, NoMoreItems, Failed };

// The platform calls of the switch. `ctx` is handed back to every call.
struct RegistrySwitchPlatform {
    void* ctx;
    unsigned long (*os_major_version)(void* ctx);
    // The set of present reader interfaces, or null when the platform gives none.
    void* (*open_reader_interfaces)(void* ctx);
    void (*close_reader_interfaces)(void* ctx, void* set);
    // Makes interface `index` of the set the current one.
    InterfaceStatus (*enum_interface)(void* ctx, void* set, unsigned long index);
    // The device path of the current interface; false when the query fails.
    bool (*device_path)(void* ctx, void* set, std::string& path);
    // Registry calls under HKEY_LOCAL_MACHINE; results are platform error codes (0: done).
    long (*open_key)(void* ctx, const std::string& key_path, void** key);
    long (*create_key)(void* ctx, const std::string& key_path, void** key);
    long (*set_dword)(void* ctx, void* key, const char* name, uint32_t value);
    void (*close_key)(void* ctx, void* key);
};

constexpr long kErrorAccessDenied = 5;
// What `write_escape_command_enable` returns when neither open nor create gave a key.
constexpr long kNoKey = -1;
// Successive failed enumerations after which the loop stops instead of asking forever.
constexpr unsigned long kMaxFailedEnumerations = 256;

// Opens the key (creating it when the open fails), writes EscapeCommandEnable = 1 and
// closes it: the write's result, or kNoKey.
long write_escape_command_enable(const RegistrySwitchPlatform& platform,
                                 const std::string& key_path);

// The switch over every present reader interface: 0 when all were visited, 1 when there
// is no interface set or a write was refused with access denied.
int change_regedit(const RegistrySwitchPlatform& platform);

// The switch on this machine.
int changeRegedit();

#ifdef _WIN32
const RegistrySwitchPlatform& windows_registry_switch_platform();

// The SetupAPI detail query the Windows table makes (SetupDiGetDeviceInterfaceDetailA's
// parameters, untyped): tests put a fake behind it to check what the table passes.
using DeviceInterfaceDetailFn = bool (*)(void* set, void* iface, void* detail,
                                         unsigned long detail_size, unsigned long* required,
                                         void* device);
// Installs `fn` (the real query when null) and returns the one it replaces.
DeviceInterfaceDetailFn set_device_interface_detail(DeviceInterfaceDetailFn fn);
#endif

} // namespace rf
