// One running copy per user and settings folder on Windows: the first start holds the
// place, a later one is answered through the first copy's window, a killed holder
// leaves nothing behind, and another user's copy is never met.
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/single_instance.h"
#include "win_support.h"

namespace {

using namespace win_test;
using namespace std::chrono_literals;
using platform::SingleInstance;

// A window on a thread of its own that answers the request as the program's window
// does, counting the requests.
class AnsweringWindow {
public:
    // Returns only when the window exists, so handle() is valid from then on. The window is
    // created on the new thread because Windows delivers its messages to the thread that made it.
    AnsweringWindow() {
        thread_ = std::thread([this] { run(); });
        while (!window_) {
            std::this_thread::sleep_for(5ms);
        }
    }
    // A window can be destroyed only by its own thread, so it is asked to close: WM_CLOSE destroys
    // it and posts the quit message, the loop in run() ends, and the join returns.
    ~AnsweringWindow() {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    std::uintptr_t handle() const { return reinterpret_cast<std::uintptr_t>(window_.load()); }
    int answered() const { return answered_; }
    // Gives a copy made under the lock, since the window's thread may be adding to the list at the
    // same moment.
    std::vector<std::vector<std::string>> received() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }

private:
    // A window procedure has no `this`, so the object is fetched from the window's user data. That
    // is null for the messages sent during creation, and they take the default way.
    static LRESULT CALLBACK procedure(HWND window, UINT id, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<AnsweringWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // The platform functions expect a pointer to a MSG, so one is put together from the four
        // parameters.
        MSG message{};
        message.hwnd = window;
        message.message = id;
        message.wParam = w;
        message.lParam = l;
        if (self && platform::is_come_forward_message(&message)) {
            if (auto arguments = platform::come_forward_arguments(&message)) {
                const std::lock_guard lock(self->mutex_);
                self->received_.push_back(std::move(*arguments));
            }
            // The arguments are stored and the request counted before the answer is returned, so a
            // test that has received its answer can check both at once.
            ++self->answered_;
            return platform::COME_FORWARD_ANSWER;
        }
        if (id == WM_CLOSE) {
            DestroyWindow(window);
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(window, id, w, l);
    }

    void run() {
        WNDCLASSW kind{};
        kind.lpfnWndProc = procedure;
        kind.hInstance = GetModuleHandleW(nullptr);
        kind.lpszClassName = L"OrvintaTestWindow";
        // Registering fails for a second window in the same process, but the class from the first
        // time is still there and CreateWindowExW can use it.
        RegisterClassW(&kind);
        // A message-only window: it is never shown and takes no part in broadcasts, so it is
        // reachable by its handle alone.
        HWND window = CreateWindowExW(0, kind.lpszClassName, L"Orvinta", 0, 0, 0, 10, 10,
                                      HWND_MESSAGE, nullptr, kind.hInstance, nullptr);
        // The user data must be set before `window_` is published; otherwise a request could
        // arrive while the procedure still finds no object and would go unanswered.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        window_ = window;
        MSG message;
        // Ends on 0, the quit message, and also on -1, an error, which a plain test for nonzero
        // would turn into an endless loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
    }

    // Written by the window's thread and read by the test's thread, hence atomic; `received_` is
    // guarded by the mutex instead.
    std::atomic<HWND> window_{nullptr};
    std::atomic<int> answered_{0};
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> received_;
    std::thread thread_;
};

TEST(WindowsSingleInstance, TheFirstStartHoldsAndALaterOneIsAnsweredByItsWindow) {
    AppdataSandbox box;
    const fs::path settings = box / "настройки";
    {
        // The inner block sets the lifetime of the first copy: the check after it needs the place
        // to be given up again.
        SingleInstance first(settings);
        ASSERT_TRUE(first.is_first());
        {
            // No window published yet: nothing answers.
            SingleInstance later(settings);
            ASSERT_FALSE(later.is_first());
            // The place is held but there is nobody to ask, so the call has to give up and return
            // false instead of waiting for a window.
            EXPECT_FALSE(later.ask_first_to_come_forward(300ms));
        }
        AnsweringWindow window;
        first.publish_window(window.handle());
        // The same folder however it is written: case, a trailing separator.
        const std::string upper = path_to_utf8(box.path()) + "\\НАСТРОЙКИ\\";
        for (const auto& same : {settings, path_from_utf8(upper)}) {
            SingleInstance later(same);
            EXPECT_FALSE(later.is_first()) << path_to_utf8(same);
            EXPECT_TRUE(later.ask_first_to_come_forward(2s)) << path_to_utf8(same);
        }
        // One for each spelling of the folder; the request made before the window was published is
        // not delivered late.
        EXPECT_EQ(window.answered(), 2);
        // Another settings folder is another program.
        EXPECT_TRUE(SingleInstance(box / "другие настройки").is_first());
    }
    // With the holder destroyed, the same folder can be taken anew in the same process.
    EXPECT_TRUE(SingleInstance(settings).is_first());
}

TEST(WindowsSingleInstance, ALaterStartHandsOverItsArguments) {
    AppdataSandbox box;
    SingleInstance first(box / "настройки");
    ASSERT_TRUE(first.is_first());
    AnsweringWindow window;
    first.publish_window(window.handle());
    // Cases where a hand-over may lose something: no arguments at all, a link with percent signs,
    // an empty argument, a space, a zero byte inside the text, and one argument 4 bytes below the
    // size limit. The explicit length 3 keeps the zero byte, at which a C string would end.
    const std::vector<std::vector<std::string>> sent = {
        {},
        {"--login", "orvinta://server/%D1%80%D1%84"},
        {"", "два слова", std::string("a\0b", 3)},
        {std::string(platform::MAX_HANDED_ARGUMENTS_BYTES - 4, 'x')}};
    for (const auto& arguments : sent) {
        SingleInstance later(box / "настройки");
        EXPECT_TRUE(later.ask_first_to_come_forward(5s, arguments));
    }
    // Each request was answered before the next was sent, so the order and the borders between
    // arguments can be compared exactly.
    EXPECT_EQ(window.received(), sent);
    // A message that is not ours carries nothing.
    MSG other{};
    other.message = WM_COPYDATA;
    COPYDATASTRUCT data{};
    // WM_COPYDATA is open to any program, so the message number alone must not be enough to be
    // recognised.
    data.dwData = 1;
    other.lParam = reinterpret_cast<LPARAM>(&data);
    EXPECT_FALSE(platform::is_come_forward_message(&other));
    EXPECT_EQ(platform::come_forward_arguments(&other), std::nullopt);
}

TEST(WindowsSingleInstance, AnotherUsersCopyIsNeverMet) {
    AppdataSandbox box;
    const fs::path settings = box / "настройки";
    SingleInstance ours(settings);
    ASSERT_TRUE(ours.is_first());
    AnsweringWindow window;
    ours.publish_window(window.handle());
    // Under Wine no second user can be made: another SID stands for one.
    SingleInstance theirs(settings, "S-1-5-21-1111111111-2222222222-3333333333-1001");
    // The settings folder is the same and only the user differs, so the user must be part of what
    // is locked.
    EXPECT_TRUE(theirs.is_first());
    EXPECT_EQ(window.answered(), 0);
    // The other user's copy, still alive here, must not have taken over the place or the published
    // window.
    SingleInstance later(settings);
    EXPECT_FALSE(later.is_first());
    EXPECT_TRUE(later.ask_first_to_come_forward(2s));
    EXPECT_EQ(window.answered(), 1);
}

// The copy killed in the test below: this program again, running only this test.
TEST(WindowsSingleInstance, DISABLED_HoldTheFolderNamedInTheEnvironment) {
    // The DISABLED_ prefix keeps this out of ordinary runs; the next test starts it by name in a
    // second process and passes the folder through the environment.
    const auto folder = platform::get_env("ORVINTA_HOLD_FOLDER");
    ASSERT_TRUE(folder.has_value());
    SingleInstance held(path_from_utf8(*folder));
    // Written after the place has been claimed, so the file tells the waiting test both that the
    // claim is done and, by "1" or "0", how it went.
    platform::write_file_atomic(path_from_utf8(*folder + "-ready"), held.is_first() ? "1" : "0");
    // Long enough to be killed while holding, yet limited, so the process does not stay forever if
    // the test that started it stops early.
    Sleep(60000);
}

TEST(WindowsSingleInstance, ALockLeftByATerminatedCopyIsTakenOver) {
    AppdataSandbox box;
    const fs::path settings = box / "настройки";
    // Must match the name the child builds: the folder's path with "-ready" at its end.
    const fs::path ready = box / "настройки-ready";
    set_env("ORVINTA_HOLD_FOLDER", path_to_utf8(settings));
    std::wstring command_line =
        L"\"" + (platform::executable_dir() / L"test_win_single_instance.exe").wstring() +
        L"\" --gtest_also_run_disabled_tests "
        L"--gtest_filter=WindowsSingleInstance.DISABLED_Hold*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // literal. The null environment lets the child inherit ORVINTA_HOLD_FOLDER, which is emptied
    // only after this call.
    ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &child));
    set_env("ORVINTA_HOLD_FOLDER", "");
    ASSERT_TRUE(eventually([&] { return platform::is_file(ready); }));
    EXPECT_EQ(platform::read_file(ready), "1");
    EXPECT_FALSE(SingleInstance(settings).is_first());

    // The child is ended without its destructors running, so the place can become free only
    // through what the system cleans up after a process.
    TerminateProcess(child.hProcess, 9);
    // TerminateProcess returns before the process is gone; without this wait the next claim could
    // still meet the dying holder.
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    SingleInstance next(settings);
    ASSERT_TRUE(next.is_first());
    AnsweringWindow window;
    next.publish_window(window.handle());
    SingleInstance later(settings);
    // The answer has to come from the window of the new holder, so taking over includes publishing
    // a window again.
    EXPECT_TRUE(later.ask_first_to_come_forward(2s));
}

}  // namespace
