// What the real program has loaded by its first frame, and after it.
//
// The program is started on the demo sandbox (a dozen servers, checks on, the shared
// password saved) with ORVINTA_STOP_AFTER_FIRST_PAINT=1: right after its first paint it
// stops itself, and this test reads which libraries the process has mapped. None of the
// HTTP library and what it brings (TLS, Kerberos, LDAP) may be there: those are loaded
// by the first request, never for the window. Nor the credential store's libsecret and
// what it brings (GIO, GObject, libmount ...): the store is first asked for the saved
// password right after the first paint. Continued, the program reads that password and
// checks every server ("Проверить"): libsecret and libcurl must then appear. Nothing
// here is timed: a new dependency in the start-up path shows however slow the machine
// is.
//
// The image readers and the fallback fonts are checked the other way round too, in this
// test's own process with Qt's GUI module: each is absent until it is needed and
// present once it is (an image file read, a text with a glyph the usual fonts lack laid
// out), so the names looked for in the program are the ones Qt really maps.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "sandbox.h"

#ifndef ORVINTA_PROGRAM
#error "ORVINTA_PROGRAM must name the program"
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The file names of the shared objects `pid` has mapped.
std::set<std::string> mapped_libraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> names;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
            names.insert(fs::path(line.substr(slash)).filename().string());
        }
    }
    return names;
}

// The font files `pid` has mapped, by file name.
std::set<std::string> mapped_fonts(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> names;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) {
            continue;
        }
        const fs::path file(line.substr(slash));
        const std::string extension = file.extension().string();
        if (extension == ".ttf" || extension == ".otf" || extension == ".ttc") {
            names.insert(file.filename().string());
        }
    }
    return names;
}

// The fallback fonts a glyph missing from the window's own fonts would load: the colour
// emoji, the Chinese, Japanese and Korean ones. The first frame draws none of them.
const std::vector<std::string> FALLBACK_FONTS = {"NotoColorEmoji", "DroidSansFallback",
                                                 "NotoSansCJK", "NotoSerifCJK"};

// Image readers: the window draws its icons and arrows itself and shows no image.
const std::vector<std::string> IMAGE_LIBRARIES = {"libqgif", "libqico",  "libqjpeg", "libjpeg",
                                                  "libqsvg", "libqwebp", "libqtiff"};

// The libraries of `names` whose name starts with one of `prefixes`.
std::vector<std::string> matching(const std::set<std::string>& names,
                                  const std::vector<std::string>& prefixes) {
    std::vector<std::string> found;
    for (const auto& name : names) {
        for (const auto& prefix : prefixes) {
            if (name.rfind(prefix, 0) == 0) {
                found.push_back(name);
            }
        }
    }
    return found;
}

std::string joined(const std::vector<std::string>& names) {
    std::ostringstream out;
    for (const auto& name : names) {
        out << name << ' ';
    }
    return out.str();
}

// Loaded by the first request only: libcurl, TLS (OpenSSL, GnuTLS), Kerberos (GSSAPI),
// LDAP.
const std::vector<std::string> NETWORK_LIBRARIES = {"libcurl",     "libssl",    "libcrypto",
                                                    "libgnutls",   "libgssapi", "libkrb5",
                                                    "libk5crypto", "libldap",   "liblber"};

// Loaded by the first use of the credential store only: libsecret and the libraries that
// come with it alone. GLib itself is not here: Qt maps it for its event loop anyway.
const std::vector<std::string> CREDENTIAL_STORE_LIBRARIES = {
    "libsecret", "libgio-2.0", "libgobject-2.0", "libgmodule-2.0",
    "libmount",  "libblkid",   "libselinux"};

// The demo's settings with the shared password saved, so that the window asks the store
// for it right after its first paint. Written before the program's first start, they are
// the ones the demo keeps.
void save_password_in_demo_settings(const fs::path& data) {
    const fs::path settings = data / "orvinta-demo" / "orvinta" / "settings.json";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << "{\n  \"login\": \"demo\",\n  \"save_password\": true\n}\n";
}

// The program, started on a demo sandbox of its own; killed at the end of the test.
class Program {
public:
    explicit Program(const fs::path& folder) {
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all);
        // A small environment of its own: no display, no session bus, no APPDATA (so the
        // demo sandbox under XDG_DATA_HOME is used), no proxy for the loopback.
        std::vector<std::string> env = {
            "HOME=" + (folder / "home").string(),
            "XDG_DATA_HOME=" + (folder / "data").string(),
            "XDG_RUNTIME_DIR=" + (folder / "run").string(),
            "QT_QPA_PLATFORM=offscreen",
            "ORVINTA_STOP_AFTER_FIRST_PAINT=1",
            "ORVINTA_ALLOW_SECOND_INSTANCE=1",
            "no_proxy=*",
            "NO_PROXY=*",
        };
        if (const char* path = std::getenv("PATH")) {
            env.push_back(std::string("PATH=") + path);
        }
        std::vector<char*> envp;
        for (auto& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = ORVINTA_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(rc);
        }
    }
    ~Program() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }

    // Waits until the program has stopped itself after its first paint; false (with a
    // test failure) when it ended instead or did not stop in time.
    bool wait_for_stop(std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            const pid_t got = waitpid(pid_, &status, WUNTRACED | WNOHANG);
            if (got == pid_ && WIFSTOPPED(status)) {
                return true;
            }
            if (got == pid_) {
                ended_ = true;
                ADD_FAILURE() << "the program ended before its first paint (status " << status
                              << ")";
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "the program did not paint its window within " << limit.count() << " s";
        return false;
    }

    bool running() {
        int status = 0;
        if (!ended_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
        }
        return !ended_;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

TEST(StartupLibraries, NoNetworkNorStoreLibraryBeforeTheirFirstUseAndBothAfterIt) {
    test_support::TempDir folder;
    save_password_in_demo_settings(folder.path() / "data");
    Program program(folder.path());
    ASSERT_GT(program.pid(), 0);
    ASSERT_TRUE(program.wait_for_stop(60s));

    const auto at_first_paint = mapped_libraries(program.pid());
    // The window's own libraries are there: the maps were read from the right process.
    EXPECT_FALSE(matching(at_first_paint, {"libQt6Widgets"}).empty())
        << joined({at_first_paint.begin(), at_first_paint.end()});
    EXPECT_EQ(joined(matching(at_first_paint, NETWORK_LIBRARIES)), "")
        << "loaded before any request was sent";
    EXPECT_EQ(joined(matching(at_first_paint, CREDENTIAL_STORE_LIBRARIES)), "")
        << "loaded before the credential store was asked";
    EXPECT_EQ(joined(matching(at_first_paint, IMAGE_LIBRARIES)), "")
        << "an image reader loaded for the first frame";
    EXPECT_EQ(joined(matching(mapped_fonts(program.pid()), FALLBACK_FONTS)), "")
        << "a fallback font loaded for the first frame";

    // Continued, the program reads the saved password (there is no session bus here, so
    // the store answers that it cannot be reached, but it is asked) and checks every
    // server: the store opens libsecret, the first request libcurl.
    ASSERT_EQ(kill(program.pid(), SIGCONT), 0);
    const auto deadline = Clock::now() + 30s;
    std::vector<std::string> curl;
    std::vector<std::string> secret;
    while ((curl.empty() || secret.empty()) && Clock::now() < deadline && program.running()) {
        std::this_thread::sleep_for(50ms);
        const auto now = mapped_libraries(program.pid());
        curl = matching(now, {"libcurl"});
        secret = matching(now, {"libsecret"});
    }
    EXPECT_FALSE(curl.empty()) << "no libcurl mapped after a check of all servers";
    EXPECT_FALSE(secret.empty()) << "no libsecret mapped after the saved password was read";
}

// One GUI application for this process, offscreen, made at the first use.
void ensure_gui_application() {
    static int argc = 1;
    static char name[] = "test_startup_libraries";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(argc, argv);
}

// A 1x1 GIF image, as its bytes.
constexpr unsigned char ONE_PIXEL_GIF[] = {
    'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
    0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

TEST(StartupLibraries, AnImageReaderIsMappedOnceAnImageFileIsRead) {
    ensure_gui_application();
    EXPECT_EQ(joined(matching(mapped_libraries(getpid()), IMAGE_LIBRARIES)), "")
        << "an image reader mapped before any image was read";

    test_support::TempDir folder;
    const fs::path file = folder.path() / "pixel.gif";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(ONE_PIXEL_GIF), sizeof ONE_PIXEL_GIF);
    QImageReader reader(QString::fromStdString(file.string()));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(1, 1));
    EXPECT_FALSE(matching(mapped_libraries(getpid()), {"libqgif"}).empty())
        << "the GIF reader is not among the names looked for";
}

TEST(StartupLibraries, AFallbackFontIsMappedOnceATextThatNeedsItIsLaidOut) {
    ensure_gui_application();
    // The fallback fonts are the system's own: a machine without any has nothing to show.
    bool installed = false;
    for (const char* font : {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                             "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"}) {
        installed = installed || QFile::exists(QString::fromUtf8(font));
    }
    if (!installed) {
        GTEST_SKIP() << "neither Droid Sans Fallback nor Noto Color Emoji is installed";
    }
    // A text of the usual fonts alone maps none of them.
    const auto lay_out = [](const QString& text) {
        QTextLayout layout(text, QFont(QStringLiteral("DejaVu Sans")));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        return layout.boundingRect().width();
    };
    EXPECT_GT(lay_out(QStringLiteral("Добавить сервер")), 0);
    EXPECT_EQ(joined(matching(mapped_fonts(getpid()), FALLBACK_FONTS)), "")
        << "a fallback font mapped for Cyrillic text";

    // The full-width plus and the palette emoji: DejaVu Sans has neither.
    EXPECT_GT(lay_out(QStringLiteral("\uFF0B \U0001F3A8")), 0);
    EXPECT_NE(joined(matching(mapped_fonts(getpid()), FALLBACK_FONTS)), "")
        << "no fallback font among the names looked for";
}

}  // namespace
