/*
 * Keeps one running copy per Windows session, user and settings folder, and lets a later start
 * hand its command line to the first. The constructor settles who is first by creating a named
 * mutex; the winner also creates a small shared block, where publish_window later stores its
 * window handle. A later start calls ask_first_to_come_forward, which polls that block and sends
 * WM_COPYDATA to the window it finds. In the receiving copy, is_come_forward_message and
 * come_forward_arguments recognise and unpack that message, and the window has to answer
 * COME_FORWARD_ANSWER for the sender to report success.
 */
#include "platform/single_instance.h"

#include <windows.h>
// sddl.h builds on windows.h
#include <sddl.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/win_text.h"

namespace platform {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the first copy publishes for a later start: its window and its process.
struct Published {
    // Zero until publish_window stores a handle, which the polling side reads as "not ready yet".
    volatile LONG64 window;
    DWORD process_id;
};

// The code is a parameter because the calls that format the text may overwrite the thread's last
// error.
[[noreturn]] void fail(const std::string& what, DWORD code) {
    throw Error(what + ": " + win::system_message(code), static_cast<int>(code));
}

// Owns one kernel handle; copying is deleted because two owners would close it twice. Null means
// empty, so it suits calls that report failure as null, not as INVALID_HANDLE_VALUE.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    void reset(HANDLE handle = nullptr) {
        if (handle_) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

// The same ownership for a mapped view; the pointer from get() dies with it.
class View {
public:
    explicit View(void* view = nullptr) : view_(view) {}
    ~View() { reset(); }
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    Published* get() const { return static_cast<Published*>(view_); }
    void reset(void* view = nullptr) {
        if (view_) {
            UnmapViewOfFile(view_);
        }
        view_ = view;
    }

private:
    void* view_;
};

std::string current_user_sid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        fail("не удалось открыть маркер доступа процесса", GetLastError());
    }
    const Handle token(raw);
    DWORD size = 0;
    // Expected to fail: without a buffer it only reports the size needed.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        fail("не удалось узнать пользователя процесса", GetLastError());
    }
    wchar_t* text = nullptr;
    // The SID lies inside buffer, which therefore has to outlive this call.
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        fail("не удалось узнать пользователя процесса", GetLastError());
    }
    // Copied out first, since LocalFree releases the system's string.
    const std::string sid = win::to_utf8(text);
    LocalFree(text);
    return sid;
}

// The folder's full path, in lower case: the file system ignores case.
std::wstring full_lower_path(const fs::path& folder) {
    // With no buffer the call returns the length including the final null, with one the length
    // without it: for "C:\Cfg" size is 7 and n is 6.
    const DWORD size = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD n = size == 0 ? 0 : GetFullPathNameW(folder.c_str(), size, full.data(), nullptr);
    // n reaches size only if the path grew between the two calls, for instance after a change of
    // current directory.
    if (n == 0 || n >= size) {
        fail("не удалось получить полный путь папки настроек", GetLastError());
    }
    full.resize(n);
    // Stopping at three characters keeps the root "C:\" whole, as "C:" alone means the current
    // folder on that drive.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) {
        full.pop_back();  // "dir\" and "dir" are one folder
    }
    CharLowerBuffW(full.data(), static_cast<DWORD>(full.size()));
    return full;
}

// What marks our WM_COPYDATA among others a window may be sent.
constexpr ULONG_PTR HANDED_ARGUMENTS_TAG = 0x4f524741;  // "ORGA"

// The result points into the message's own data, so it may be used only while that message is
// being handled.
const COPYDATASTRUCT* handed_arguments_data(const MSG* message) {
    if (!message || message->message != WM_COPYDATA || message->lParam == 0) {
        return nullptr;
    }
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(message->lParam);
    return data->dwData == HANDED_ARGUMENTS_TAG ? data : nullptr;
}

// Every process that registers the same text in a session gets the same id; zero means
// registration failed.
UINT come_forward_message_id() {
    static const UINT id = RegisterWindowMessageW(L"Orvinta.ComeForward");
    return id;
}

}  // namespace

// Members are destroyed in reverse order: the mutex goes last, so no new first copy can take the
// place while this one still holds its block.
struct SingleInstance::Handles {
    std::wstring mapping_name;
    Handle mutex;
    Handle mapping;
    View view;
};

SingleInstance::SingleInstance(const fs::path& settings_dir)
    : SingleInstance(settings_dir, current_user_sid()) {}

SingleInstance::SingleInstance(const fs::path& settings_dir, const std::string& user)
    : handles_(std::make_unique<Handles>()) {
    // The folder goes in as a hash because a kernel object name may not contain backslashes after
    // its "Local\" prefix.
    const std::wstring base =
        L"Local\\Orvinta-" + win::to_wide(user) + L"-" +
        win::to_wide(settings_folder_hash(win::to_utf8(full_lower_path(settings_dir))));
    // Set before the early return below, since a later start needs it to find the block.
    handles_->mapping_name = base + L"-window";

    // Creation succeeds whether or not the mutex existed, and only the last error tells which, so
    // no stale value may remain.
    SetLastError(ERROR_SUCCESS);
    // The mutex is never locked: its existence marks the place, and the system removes it with its
    // last handle, even after a crash.
    handles_->mutex.reset(CreateMutexW(nullptr, FALSE, (base + L"-instance").c_str()));
    const DWORD created = GetLastError();
    if (!handles_->mutex.get()) {
        fail("не удалось создать объект единственного экземпляра", created);
    }
    if (created == ERROR_ALREADY_EXISTS) {
        // Another copy holds the place. The handle is not kept: a handle of this start
        // would keep the object alive for a moment after the first copy had ended.
        handles_->mutex.reset();
        return;
    }
    // INVALID_HANDLE_VALUE asks for memory backed by the paging file, not by a file on disk.
    handles_->mapping.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                               sizeof(Published), handles_->mapping_name.c_str()));
    if (!handles_->mapping.get()) {
        fail("не удалось создать объект единственного экземпляра", GetLastError());
    }
    handles_->view.reset(
        MapViewOfFile(handles_->mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(Published)));
    if (!handles_->view.get()) {
        fail("не удалось создать объект единственного экземпляра", GetLastError());
    }
    handles_->view.get()->process_id = GetCurrentProcessId();
    // If a later start still has an ended copy's block open, that old block is reused here;
    // clearing it drops the dead window.
    InterlockedExchange64(&handles_->view.get()->window, 0);
    // Reached only with a mapped view, which lets publish_window use the view unchecked.
    first_ = true;
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::ask_first_to_come_forward(std::chrono::milliseconds timeout,
                                               const std::vector<std::string>& arguments) {
    const auto deadline = Clock::now() + timeout;
    std::string payload = encode_handed_arguments(arguments);
    // Only points at payload, which has to stay alive and unchanged until the send returns.
    COPYDATASTRUCT data{};
    data.dwData = HANDED_ARGUMENTS_TAG;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.empty() ? nullptr : payload.data();
    // Clamped at zero: 5 ms past the deadline, -5 would turn into a UINT of 4294967291.
    auto left_ms = [&] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    };
    // The first copy may not have published its window yet (it is just starting): it is
    // looked for again until the time is up.
    while (left_ms() > 0) {
        const Handle mapping(
            OpenFileMappingW(FILE_MAP_READ, FALSE, handles_->mapping_name.c_str()));
        if (mapping.get()) {
            const View view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sizeof(Published)));
            if (view.get()) {
                // A read-only view: an aligned 64-bit read is whole on its own.
                const auto window =
                    reinterpret_cast<HWND>(static_cast<std::intptr_t>(view.get()->window));
                if (window) {
                    // The first copy may then bring its window to the foreground, which
                    // Windows allows only the process the user is working with.
                    AllowSetForegroundWindow(view.get()->process_id);
                    DWORD_PTR result = 0;
                    // The system copies the data into the receiving process.
                    const LRESULT sent = SendMessageTimeoutW(
                        window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                        SMTO_ABORTIFHUNG | SMTO_BLOCK, std::max<UINT>(left_ms(), 1), &result);
                    // Once a window is found there is a single attempt, so a slow first copy is
                    // not handed the same arguments twice. A timeout or any other answer counts as
                    // failure.
                    return sent != 0 && static_cast<std::intptr_t>(result) == COME_FORWARD_ANSWER;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// There is no descriptor to watch here: requests arrive as window messages, which is also why both
// answer_requests overloads ignore their handler.
int SingleInstance::request_descriptor() const {
    return -1;
}

void SingleInstance::answer_requests(const std::function<void()>&) {}

void SingleInstance::answer_requests(const std::function<void(const std::vector<std::string>&)>&) {}

void SingleInstance::publish_window(std::uintptr_t window) {
    // A later start has no view, so writing would go through a null pointer.
    if (first_) {
        InterlockedExchange64(&handles_->view.get()->window, static_cast<LONG64>(window));
    }
}

bool is_come_forward_message(const void* native_message) {
    const auto* message = static_cast<const MSG*>(native_message);
    // The zero check matters: after a failed registration the id would equal WM_NULL.
    return (message && come_forward_message_id() != 0 &&
            message->message == come_forward_message_id()) ||
           handed_arguments_data(message) != nullptr;
}

// nullopt means the message is not a usable request; an empty list means "come forward" without
// arguments.
std::optional<std::vector<std::string>> come_forward_arguments(const void* native_message) {
    const auto* message = static_cast<const MSG*>(native_message);
    if (const COPYDATASTRUCT* data = handed_arguments_data(message)) {
        // Tested before the pointer, because the sender passes a null pointer with an empty
        // payload.
        if (data->cbData == 0) {
            return std::vector<std::string>{};
        }
        if (!data->lpData) {
            return std::nullopt;
        }
        return decode_handed_arguments(
            std::string_view(static_cast<const char*>(data->lpData), data->cbData));
    }
    if (is_come_forward_message(native_message)) {
        return std::vector<std::string>{};
    }
    return std::nullopt;
}

}  // namespace platform
