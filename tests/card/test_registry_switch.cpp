/*
 * Tests the registry switch that writes EscapeCommandEnable for each reader interface it finds. It
 * covers device-path parsing with extract_strbuf, key-path building with escape_switch_key_path,
 * and the change_regedit loop over a RegistrySwitchPlatform table. The fake table keeps all its
 * state in a FakePlatform reached through the table's ctx pointer, and it logs each key open,
 * create, set and close in order. The Windows part checks the real table: a registry write under
 * HKEY_LOCAL_MACHINE, the two-step SetupAPI detail query through a swappable hook, and a full run
 * under Wine only. On other builds the procedure does nothing and returns Void.
 */
#include "card/registry_switch.h"

#include "core/call.h"
#include "core/failures.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <setupapi.h>

#include <cstring>
#endif

namespace rf {
namespace {

// ---- the device path fields ----

struct FieldsCase {
    // One device path and the two fields expected from it; an empty text means the field is
    // absent.
    const char* path;
    const char* pid;
    const char* sub;
};

TEST(ExtractStrbuf, FieldsAreTheNonEmptyTextsBetweenHashes) {
    const std::vector<FieldsCase> cases = {
        {"\\\\?\\usb#vid_0000&pid_0000#5&1a2b3c&0&1#{50dd5230-ba8a-11d1-bf5d-0000f805f530}",
         "vid_0000&pid_0000", "5&1a2b3c&0&1"},
        {"pre#A##B#tail", "A", "B"}, // two "#" in a row count as one
        {"pre##A###B##", "A", "B"},
        {"#A#B#", "A", "B"},
        {"pre#A#", "A", ""},     // one field only
        {"pre#A#tail", "A", ""}, // the text after the last "#" is no field
        {"pre#A", "", ""},
        {"no hash at all", "", ""},
        {"", "", ""},
        {"pre#A#B#C#D#E#", "A", "B"}, // at most three fields are collected
    };
    for (const FieldsCase& tc : cases) {
        // Outputs start as old, so the cases show that a missing field is cleared to empty rather
        // than left as it was.
        std::string pid = "old", sub = "old";
        EXPECT_EQ(extract_strbuf(tc.path, pid, sub), 0);
        EXPECT_EQ(pid, tc.pid) << tc.path;
        EXPECT_EQ(sub, tc.sub) << tc.path;
    }
}

// A later, shorter field replaces the whole output: 12 keeps nothing of the tail 345678 from the
// earlier 12345678.
TEST(ExtractStrbuf, OutputsHoldNothingOfAnEarlierLongerField) {
    std::string pid, sub;
    extract_strbuf("p#vid_1111&pid_2222#12345678#x", pid, sub);
    ASSERT_EQ(sub, "12345678");
    extract_strbuf("p#vid_3&pid_4#12#x", pid, sub);
    EXPECT_EQ(pid, "vid_3&pid_4");
    EXPECT_EQ(sub, "12");
}

// Only major version 5 gets the short path; each other tested version, 0 included, appends
// WUDFUsbccidDriver.
TEST(EscapeSwitchKeyPath, FormatDependsOnTheMajorVersion) {
    const std::string base = "SYSTEM\\CurrentControlSet\\Enum\\USB\\A\\B\\Device Parameters";
    EXPECT_EQ(escape_switch_key_path(5, "A", "B"), base);
    for (unsigned long major : {0ul, 4ul, 6ul, 10ul})
        EXPECT_EQ(escape_switch_key_path(major, "A", "B"), base + "\\WUDFUsbccidDriver") << major;
}

// ---- the loop against a fake platform ----

struct FakeDevice {
    // enum_ok and detail_ok make the enumeration or the path query fail for this one device.
    std::string path;
    bool enum_ok = true;
    bool detail_ok = true;
};

// Fake behind the table; its key sets and value map are indexed by the full key path.
struct FakePlatform {
    unsigned long major = 10;
    bool has_set = true;
    bool enum_always_fails = false;
    std::vector<FakeDevice> devices;
    std::set<std::string> existing_keys;
    std::set<std::string> create_refused;
    std::set<std::string> write_denied;
    std::map<std::string, uint32_t> values; // key path -> EscapeCommandEnable
    std::vector<std::string> log;
    unsigned long enum_calls = 0;
    bool set_closed = false;
    // Index of the last device enumerated; device_path reads the path of this device.
    size_t current = 0;
    // A deque keeps earlier elements in place on push_back, so the key handles given out as
    // pointers stay valid while more keys are opened.
    std::deque<std::string> handles;

    RegistrySwitchPlatform table();
};

FakePlatform& fake(void* ctx) {
    return *static_cast<FakePlatform*>(ctx);
}

// The entries are capture-free lambdas, so they convert to plain function pointers; each one gets
// ctx back and finds the FakePlatform through it.
RegistrySwitchPlatform FakePlatform::table() {
    RegistrySwitchPlatform t{};
    t.ctx = this;
    t.os_major_version = [](void* c) { return fake(c).major; };
    // The set handle is the ctx pointer itself, and close_reader_interfaces checks that it gets
    // this pointer back.
    t.open_reader_interfaces = [](void* c) -> void* { return fake(c).has_set ? c : nullptr; };
    t.close_reader_interfaces = [](void* c, void* set) {
        EXPECT_EQ(set, c);
        fake(c).set_closed = true;
    };
    t.enum_interface = [](void* c, void*, unsigned long index) {
        FakePlatform& f = fake(c);
        ++f.enum_calls;
        // Failed lets the loop go on to the next index, while NoMoreItems ends it.
        if (f.enum_always_fails) return InterfaceStatus::Failed;
        if (index >= f.devices.size()) return InterfaceStatus::NoMoreItems;
        f.current = index;
        return f.devices[index].enum_ok ? InterfaceStatus::Found : InterfaceStatus::Failed;
    };
    t.device_path = [](void* c, void*, std::string& path) {
        FakePlatform& f = fake(c);
        if (!f.devices[f.current].detail_ok) return false;
        path = f.devices[f.current].path;
        return true;
    };
    t.open_key = [](void* c, const std::string& key_path, void** key) -> long {
        FakePlatform& f = fake(c);
        f.log.push_back("open " + key_path);
        if (!f.existing_keys.count(key_path)) return 2; // not found
        f.handles.push_back(key_path);
        *key = &f.handles.back();
        return 0;
    };
    // Create marks the path as existing unless it is refused, in which case it returns 5 and hands
    // out no handle.
    t.create_key = [](void* c, const std::string& key_path, void** key) -> long {
        FakePlatform& f = fake(c);
        f.log.push_back("create " + key_path);
        if (f.create_refused.count(key_path)) return 5;
        f.existing_keys.insert(key_path);
        f.handles.push_back(key_path);
        *key = &f.handles.back();
        return 0;
    };
    t.set_dword = [](void* c, void* key, const char* name, uint32_t value) -> long {
        FakePlatform& f = fake(c);
        // The key handle points at the path string stored in handles, so the path is read back
        // from it.
        const std::string& key_path = *static_cast<std::string*>(key);
        EXPECT_STREQ(name, "EscapeCommandEnable");
        f.log.push_back("set " + key_path);
        if (f.write_denied.count(key_path)) return kErrorAccessDenied;
        f.values[key_path] = value;
        return 0;
    };
    t.close_key = [](void* c, void* key) {
        fake(c).log.push_back("close " + *static_cast<std::string*>(key));
    };
    return t;
}

// Builds a device path whose second and third hash-separated fields are pid and sub, followed by
// an interface class text.
std::string reader_path(const std::string& pid, const std::string& sub) {
    return "\\\\?\\usb#" + pid + "#" + sub + "#{50dd5230-ba8a-11d1-bf5d-0000f805f530}";
}

// Expected key path for a reader, on major version 10 unless told otherwise.
std::string key_of(const std::string& pid, const std::string& sub, unsigned long major = 10) {
    return escape_switch_key_path(major, pid, sub);
}

TEST(RegistrySwitchLoop, EveryReaderGetsTheValueInItsOwnNewKey) {
    FakePlatform f;
    f.devices = {{reader_path("vid_1&pid_1", "12345678")},
                 {reader_path("vid_2&pid_2", "12")},
                 {reader_path("vid_3&pid_3", "7&abc&0&2")}};
    EXPECT_EQ(change_regedit(f.table()), 0);
    std::map<std::string, uint32_t> want = {{key_of("vid_1&pid_1", "12345678"), 1},
                                            {key_of("vid_2&pid_2", "12"), 1},
                                            {key_of("vid_3&pid_3", "7&abc&0&2"), 1}};
    EXPECT_EQ(f.values, want);
    // A missing key is opened, then created, written and closed.
    const std::string k = key_of("vid_2&pid_2", "12");
    // Log entries 4 to 7 belong to the second reader, because the first reader's missing key also
    // took open, create, set and close.
    std::vector<std::string> second(f.log.begin() + 4, f.log.begin() + 8);
    EXPECT_EQ(second,
              (std::vector<std::string>{"open " + k, "create " + k, "set " + k, "close " + k}));
    EXPECT_TRUE(f.set_closed);
}

// A reader with a long sub field is followed by one with a short one, so leftovers from the first
// key path would show in the second.
TEST(RegistrySwitchLoop, KeyPathsOfTwoReadersShareNothing) {
    FakePlatform f;
    f.devices = {{reader_path("vid_1&pid_1", "12345678")}, {reader_path("vid_2&pid_2", "12")}};
    change_regedit(f.table());
    ASSERT_EQ(f.values.size(), 2u);
    for (const auto& [key, value] : f.values) {
        bool first = key.find("\\vid_1&pid_1\\12345678\\") != std::string::npos;
        bool second = key.find("\\vid_2&pid_2\\12\\Device Parameters") != std::string::npos;
        EXPECT_NE(first, second) << key;
        if (second) {
            EXPECT_EQ(key.find("345678"), std::string::npos) << key;
            EXPECT_EQ(key.find("vid_1"), std::string::npos) << key;
        }
    }
}

TEST(RegistrySwitchLoop, MajorVersionFiveUsesTheShortKeyPath) {
    FakePlatform f;
    f.major = 5;
    f.devices = {{reader_path("A", "B")}};
    EXPECT_EQ(change_regedit(f.table()), 0);
    EXPECT_EQ(f.values.count("SYSTEM\\CurrentControlSet\\Enum\\USB\\A\\B\\Device Parameters"), 1u);
}

TEST(RegistrySwitchLoop, AnExistingKeyIsOpenedNotCreated) {
    FakePlatform f;
    f.devices = {{reader_path("A", "B")}};
    f.existing_keys = {key_of("A", "B")};
    EXPECT_EQ(change_regedit(f.table()), 0);
    EXPECT_EQ(f.log,
              (std::vector<std::string>{"open " + key_of("A", "B"), "set " + key_of("A", "B"),
                                        "close " + key_of("A", "B")}));
}

TEST(RegistrySwitchLoop, InterfacesWhoseQueriesFailAreSkipped) {
    FakePlatform f;
    f.devices = {{reader_path("A", "1")},
                 {reader_path("B", "2"), false, true}, // enumeration fails
                 {reader_path("C", "3"), true, false}, // detail query fails
                 {reader_path("D", "4")}};
    EXPECT_EQ(change_regedit(f.table()), 0);
    std::map<std::string, uint32_t> want = {{key_of("A", "1"), 1}, {key_of("D", "4"), 1}};
    EXPECT_EQ(f.values, want);
}

// Access denied on B ends the run with 1. A keeps its value, C is never opened, and both B's key
// and the interface set are still closed.
TEST(RegistrySwitchLoop, AccessDeniedStopsWithOneAndLeavesTheRestUntouched) {
    FakePlatform f;
    f.devices = {{reader_path("A", "1")}, {reader_path("B", "2")}, {reader_path("C", "3")}};
    f.write_denied = {key_of("B", "2")};
    EXPECT_EQ(change_regedit(f.table()), 1);
    EXPECT_EQ(f.values, (std::map<std::string, uint32_t>{{key_of("A", "1"), 1}}));
    for (const std::string& entry : f.log)
        EXPECT_EQ(entry.find("\\C\\3\\"), std::string::npos) << entry;
    EXPECT_EQ(f.log.back(), "close " + key_of("B", "2")); // the refused key is still closed
    EXPECT_TRUE(f.set_closed);
}

// Without an interface set the loop returns 1 before it enumerates or touches any key.
TEST(RegistrySwitchLoop, NoInterfaceSetGivesOneAndWritesNothing) {
    FakePlatform f;
    f.has_set = false;
    EXPECT_EQ(change_regedit(f.table()), 1);
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.enum_calls, 0u);
}

// An empty device list ends at the first NoMoreItems with 0, and the set is still closed.
TEST(RegistrySwitchLoop, NoReaderGivesZeroAndWritesNothing) {
    FakePlatform f;
    EXPECT_EQ(change_regedit(f.table()), 0);
    EXPECT_TRUE(f.log.empty());
    EXPECT_TRUE(f.set_closed);
}

// When A's key can be neither opened nor created, nothing is written or closed for it, and B is
// still handled.
TEST(RegistrySwitchLoop, AKeyThatCanBeNeitherOpenedNorCreatedIsSkipped) {
    FakePlatform f;
    f.devices = {{reader_path("A", "1")}, {reader_path("B", "2")}};
    f.create_refused = {key_of("A", "1")};
    EXPECT_EQ(change_regedit(f.table()), 0);
    EXPECT_EQ(f.values, (std::map<std::string, uint32_t>{{key_of("B", "2"), 1}}));
    for (const std::string& entry : f.log)
        EXPECT_NE(entry, "close " + key_of("A", "1"));
}

// Skipped paths: one without a hash, one with a single field, one with a 65-character pid, and one
// with a 600-character tail behind valid fields. Only B gets its value.
TEST(RegistrySwitchLoop, DevicePathsWithoutBothFieldsOrTooLongAreSkipped) {
    FakePlatform f;
    f.devices = {{"no hash"},
                 {"\\\\?\\usb#only-one#"},
                 {"\\\\?\\usb#" + std::string(65, 'p') + "#1#x"},
                 {"\\\\?\\usb#A#1#" + std::string(600, 'x')},
                 {reader_path("B", "2")}};
    EXPECT_EQ(change_regedit(f.table()), 0);
    EXPECT_EQ(f.values, (std::map<std::string, uint32_t>{{key_of("B", "2"), 1}}));
}

// Enumeration that never succeeds still ends, after kMaxFailedEnumerations calls, with 0 and no
// key touched.
TEST(RegistrySwitchLoop, AnEnumerationThatAlwaysFailsEnds) {
    FakePlatform f;
    f.enum_always_fails = true;
    EXPECT_EQ(change_regedit(f.table()), 0);
    EXPECT_EQ(f.enum_calls, kMaxFailedEnumerations);
    EXPECT_TRUE(f.log.empty());
}

// ---- the procedure ----

TEST(TarvoChangeRegedit, TakesNoArguments) {
    Value raised;
    // Calling with one argument must raise the wrong-argument-count failure.
    EXPECT_FALSE(catch_raised([] { call_global("tarvo-changeRegedit", {Nil}); }, raised));
    EXPECT_TRUE(is_failure(raised, FailureKind::WrongNumberOfArguments));
}

#ifndef _WIN32
// Without the Windows registry the switch does nothing: changeRegedit returns 0 and the procedure
// returns Void.
TEST(TarvoChangeRegedit, WithoutARegistryDoesNothingAndReturnsVoid) {
    EXPECT_EQ(changeRegedit(), 0);
    EXPECT_EQ(call_global("tarvo-changeRegedit", {}), Void);
}
#else

// Wine's ntdll exports wine_get_version, which tells a Wine run apart from a run on Windows
// itself.
bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(RealRegistry, MajorVersionComesFromTheSystem) {
    const RegistrySwitchPlatform& p = windows_registry_switch_platform();
    EXPECT_GE(p.os_major_version(p.ctx), 5ul);
}

TEST(RealRegistry, AMissingKeyIsCreatedAndTheValueWrittenAsADword) {
    // The process id makes the root key unique to this run, and the key must be absent beforehand
    // so the test proves that it gets created.
    const std::string root =
        "SOFTWARE\\readerflash-unit-test-" + std::to_string(GetCurrentProcessId());
    const std::string mid = root + "\\vid_0000&pid_0000";
    const std::string key_path = mid + "\\Device Parameters";
    HKEY probe;
    ASSERT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &probe),
              ERROR_SUCCESS)
        << "test key exists already";

    EXPECT_EQ(write_escape_command_enable(windows_registry_switch_platform(), key_path), 0);

    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "EscapeCommandEnable", nullptr, &type,
                               reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(value, 1u);

    // Writing again opens the existing key and writes the same value.
    EXPECT_EQ(write_escape_command_enable(windows_registry_switch_platform(), key_path), 0);

    // Keys are deleted child first, because RegDeleteKeyA does not delete a key that still has
    // subkeys.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_path.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, mid.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, root.c_str()), ERROR_SUCCESS);
}

// What the Windows table passes to the SetupAPI detail query, call by call.
struct DetailCall {
    bool with_record;          // a detail record was passed
    unsigned long size;        // the record size passed
    bool asks_size;            // a place for the required size was passed
    unsigned long record_size; // the detail record's size field
    unsigned long device_size; // the device record's size field; 0 when none was passed
};

// State of the hooked detail query, kept in a function-local static because the hook is a plain
// function with no context pointer.
struct DetailFake {
    std::vector<DetailCall> calls;
    std::string path = "\\\\?\\usb#vid_0000&pid_0000#5&1a2b3c&0&1#{50dd5230}";
    unsigned long reported_size = 0; // what the size query reports; 0: the path's need
    bool detail_ok = true;
};

DetailFake& detail_fake() {
    static DetailFake f;
    return f;
}

bool fake_interface_detail(void*, void*, void* detail, unsigned long size, unsigned long* required,
                           void* device) {
    DetailFake& f = detail_fake();
    DetailCall c{detail != nullptr, size, required != nullptr, 0, 0};
    if (detail != nullptr)
        c.record_size = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(detail)->cbSize;
    if (device != nullptr) c.device_size = static_cast<SP_DEVINFO_DATA*>(device)->cbSize;
    f.calls.push_back(c);
    // The required size is the size field plus the path with its zero, the same sum the test
    // expects in the second call. The query fails when there is no record, too little room, or
    // detail_ok is false.
    unsigned long need = sizeof(DWORD) + static_cast<unsigned long>(f.path.size()) + 1;
    if (required != nullptr) *required = f.reported_size != 0 ? f.reported_size : need;
    if (detail == nullptr || size < need || !f.detail_ok) return false;
    std::memcpy(static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(detail)->DevicePath, f.path.c_str(),
                f.path.size() + 1);
    return true;
}

// Both detail queries get the device record with its size field 28 (the record's size on
// this 32-bit platform); the second also the detail record, its size field 5.
TEST(WindowsDetailQuery, BothCallsGetTheDeviceRecordWithItsSizeField) {
    const unsigned long device_size = sizeof(SP_DEVINFO_DATA);
    // fixed is the detail record's own fixed size for this pointer width; its size field must
    // carry this value rather than the buffer size.
    const unsigned long fixed = sizeof(void*) == 4 ? 5 : 8;
    if (sizeof(void*) == 4) {
        EXPECT_EQ(device_size, 28ul);
    }
    struct Case {
        const char* what;
        unsigned long reported_size;
        bool detail_ok;
        bool found;
        size_t calls;
    };
    // A reported size of 4 leaves no room for a path beyond the size field, so the table gives up
    // after the size query.
    const Case cases[] = {
        {"found", 0, true, true, 2},
        {"the second query fails", 0, false, false, 2},
        {"the size query gives no size", 4, true, false, 1},
    };
    // The shared table's hook is swapped for the fake and restored after all cases.
    DeviceInterfaceDetailFn previous = set_device_interface_detail(fake_interface_detail);
    const RegistrySwitchPlatform& p = windows_registry_switch_platform();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Resets the static fake so calls from one case are not counted in the next.
        detail_fake() = DetailFake{};
        detail_fake().reported_size = k.reported_size;
        detail_fake().detail_ok = k.detail_ok;
        std::string path;
        EXPECT_EQ(p.device_path(p.ctx, nullptr, path), k.found);
        if (k.found) {
            EXPECT_EQ(path, detail_fake().path);
        }
        const std::vector<DetailCall>& calls = detail_fake().calls;
        ASSERT_EQ(calls.size(), k.calls);
        EXPECT_FALSE(calls[0].with_record);
        EXPECT_EQ(calls[0].size, 0ul);
        EXPECT_TRUE(calls[0].asks_size);
        EXPECT_EQ(calls[0].device_size, device_size);
        if (k.calls < 2) continue;
        unsigned long need =
            sizeof(DWORD) + static_cast<unsigned long>(detail_fake().path.size()) + 1;
        EXPECT_TRUE(calls[1].with_record);
        EXPECT_EQ(calls[1].size, need);
        EXPECT_EQ(calls[1].record_size, fixed);
        EXPECT_EQ(calls[1].device_size, device_size);
    }
    set_device_interface_detail(previous);
}

TEST(RealRegistry, WithNoReaderPresentTheSwitchVisitsNothingAndReturnsZero) {
    // Skips outside Wine so that a run does not change this machine's reader settings.
    if (!running_under_wine()) GTEST_SKIP() << "would change this machine's reader settings";
    EXPECT_EQ(changeRegedit(), 0);
    EXPECT_EQ(call_global("tarvo-changeRegedit", {}), Void);
}
#endif

} // namespace
} // namespace rf
