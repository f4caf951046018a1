// The switch's platform calls on Windows: RtlGetVersion, SetupAPI and the registry.
#ifdef _WIN32

#include "card/registry_switch.h"

#include <windows.h>

#include <setupapi.h>

#include <cstring>
#include <vector>

namespace rf {
namespace {

// The device interface class of smart-card readers.
const GUID kReaderInterfaceClass = {
    0x50DD5230, 0xBA8A, 0x11D1, {0xBF, 0x5D, 0x00, 0x00, 0xF8, 0x05, 0xF5, 0x30}};

// The fixed part of a detail record: the size field and one character.
#ifdef _WIN64
constexpr DWORD kDetailFixedSize = 8;
#else
// SetupAPI checks the detail record's cbSize against the structure's own size, which is 5 on
// 32-bit builds, where the record is packed, and 8 on 64-bit ones, where it is padded.
constexpr DWORD kDetailFixedSize = 5;
#endif

// The switch's state on Windows: the interface being read and the detail query in use
// (tests put their own in place).
struct WindowsState {
    // Filled by enum_interface and read by device_path, so a path always belongs to the index
    // enumerated last.
    SP_DEVICE_INTERFACE_DATA current;
    // The detail query device_path calls; set_device_interface_detail swaps it.
    DeviceInterfaceDetailFn interface_detail;
};

// The Windows table hands &windows_state as ctx, so all its calls share that one record.
WindowsState& state(void* ctx) {
    return *static_cast<WindowsState*>(ctx);
}

// RtlGetVersion is looked up in ntdll at run time. A missing module, a missing entry or a failing
// status gives 0, which escape_switch_key_path treats like any version other than 5, so it adds
// the WUDF driver suffix.
unsigned long os_major_version(void*) {
    using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr) return 0;
    FARPROC proc = GetProcAddress(ntdll, "RtlGetVersion");
    if (proc == nullptr) return 0;
    auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(proc));
    RTL_OSVERSIONINFOEXW info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info; // 284
    if (fn(&info) != 0) return 0;
    return info.dwMajorVersion;
}

// Present devices of the reader interface class; an invalid handle becomes null, which
// change_regedit answers with 1 before enumerating anything.
void* open_reader_interfaces(void*) {
    HDEVINFO set = SetupDiGetClassDevsA(&kReaderInterfaceClass, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    return set == INVALID_HANDLE_VALUE ? nullptr : set;
}

void close_reader_interfaces(void*, void* set) {
    SetupDiDestroyDeviceInfoList(static_cast<HDEVINFO>(set));
}

// Clears the record and sets cbSize on every call; ERROR_NO_MORE_ITEMS ends the walk, and any
// other error counts toward change_regedit's limit of successive failures.
InterfaceStatus enum_interface(void* ctx, void* set, unsigned long index) {
    SP_DEVICE_INTERFACE_DATA& iface = state(ctx).current;
    std::memset(&iface, 0, sizeof iface);
    iface.cbSize = sizeof iface; // 28
    if (SetupDiEnumDeviceInterfaces(static_cast<HDEVINFO>(set), nullptr, &kReaderInterfaceClass,
                                    index, &iface))
        return InterfaceStatus::Found;
    return GetLastError() == ERROR_NO_MORE_ITEMS ? InterfaceStatus::NoMoreItems
                                                 : InterfaceStatus::Failed;
}

bool real_interface_detail(void* set, void* iface, void* detail, unsigned long detail_size,
                           unsigned long* required, void* device) {
    return SetupDiGetDeviceInterfaceDetailA(
               static_cast<HDEVINFO>(set), static_cast<SP_DEVICE_INTERFACE_DATA*>(iface),
               static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(detail), detail_size, required,
               static_cast<SP_DEVINFO_DATA*>(device)) != FALSE;
}

WindowsState windows_state = {{}, real_interface_detail};

// Asks twice: once with no buffer to learn the required size, then with a buffer of that size.
bool device_path(void* ctx, void* set, std::string& path) {
    DeviceInterfaceDetailFn interface_detail = state(ctx).interface_detail;
    SP_DEVICE_INTERFACE_DATA& iface = state(ctx).current;
    // Both queries get the device record, with its size field set.
    SP_DEVINFO_DATA device;
    std::memset(&device, 0, sizeof device);
    device.cbSize = sizeof device; // 28
    unsigned long size = 0;
    interface_detail(set, &iface, nullptr, 0, &size, &device);
    // A size no larger than the DWORD size field leaves no room for a single path character; this
    // also covers a failed first query, which leaves size at 0.
    if (size <= sizeof(DWORD)) return false;
    // Rounded up to whole DWORDs so the record's size field is aligned: a required size of 83
    // gives 21 DWORDs, which is 84 bytes.
    std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    // cbSize names the fixed part of the record, not the buffer; the buffer's length goes in the
    // size argument.
    detail->cbSize = kDetailFixedSize;
    if (!interface_detail(set, &iface, detail, size, nullptr, &device)) return false;
    // The path starts after the size field, and strnlen keeps an unterminated path inside the
    // buffer; for example, a size of 60 leaves a room of 56.
    size_t room = size - sizeof(DWORD);
    path.assign(detail->DevicePath, strnlen(detail->DevicePath, room));
    return true;
}

long open_key(void*, const std::string& key_path, void** key) {
    HKEY k = nullptr;
    // Default access; the key slot is written whatever the result, and callers decide by the
    // result alone.
    LONG r = RegOpenKeyA(HKEY_LOCAL_MACHINE, key_path.c_str(), &k);
    *key = k;
    return r;
}

long create_key(void*, const std::string& key_path, void** key) {
    HKEY k = nullptr;
    // Only reached after the open failed; asks for full access to the created or already existing
    // key.
    LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &k, nullptr);
    *key = k;
    return r;
}

long set_dword(void*, void* key, const char* name, uint32_t value) {
    // Copied into a DWORD so the byte pointer covers exactly the four bytes REG_DWORD expects.
    DWORD v = value;
    return RegSetValueExA(static_cast<HKEY>(key), name, 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&v), sizeof v);
}

void close_key(void*, void* key) {
    RegCloseKey(static_cast<HKEY>(key));
}

} // namespace

const RegistrySwitchPlatform& windows_registry_switch_platform() {
    // Built once, on first use; its ctx is windows_state.
    static const RegistrySwitchPlatform platform = {&windows_state,
                                                    os_major_version,
                                                    open_reader_interfaces,
                                                    close_reader_interfaces,
                                                    enum_interface,
                                                    device_path,
                                                    open_key,
                                                    create_key,
                                                    set_dword,
                                                    close_key};
    return platform;
}

DeviceInterfaceDetailFn set_device_interface_detail(DeviceInterfaceDetailFn fn) {
    DeviceInterfaceDetailFn previous = windows_state.interface_detail;
    // Null puts the real query back; the returned query lets a test restore what it replaced.
    windows_state.interface_detail = fn != nullptr ? fn : real_interface_detail;
    return previous;
}

int changeRegedit() {
    return change_regedit(windows_registry_switch_platform());
}

} // namespace rf

#endif
