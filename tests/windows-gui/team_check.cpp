// The team's list on a Windows file system, run under Wine by team_check.sh: the edits'
// replace of the file, a file another program holds open without sharing (the edit and
// the read refused with their reason, the file untouched), and a UNC path kept exactly
// as typed through the settings; and the named credentials a team's list names, in the
// Credential Manager. Prints one line per check; exit code 0 when all passed.
//
//   team_check.exe <folder>            the checks, in an empty folder
//   team_check.exe hold <file> <flag>  (its own child) holds <file> open without sharing,
//                                      writes <flag> once it does, and ends when <flag> is
//                                      removed (at most 60 s)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/credentials.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "state/named_credentials.h"
#include "state/settings.h"
#include "state/team_list.h"
#include "state/team_list_edit.h"

namespace fs = std::filesystem;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what.c_str());
    } else {
        std::printf("ok: %s\n", what.c_str());
    }
    std::fflush(stdout);
}

state::TeamRow row(const std::string& name, const std::string& addr) {
    state::TeamRow r;
    r.server.name = name;
    r.server.addr = addr;
    r.server.port = "443";
    r.server.protocol = "https";
    return r;
}

int hold(const fs::path& file, const fs::path& flag) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return 3;
    }
    platform::write_file_atomic(flag, "held");
    for (int i = 0; i < 600 && fs::exists(flag); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    CloseHandle(handle);
    return 0;
}

// Starts this program as `hold file flag` and waits until it holds the file.
HANDLE start_holder(const fs::path& file, const fs::path& flag) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" hold \"" + file.wstring() +
                           L"\" \"" + flag.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return nullptr;
    }
    CloseHandle(info.hThread);
    for (int i = 0; i < 300 && !fs::exists(flag); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return info.hProcess;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wstring(argv[1]) == L"hold") {
        return hold(argv[2], argv[3]);
    }
    if (argc != 2) {
        std::fputs("usage: team_check <folder>\n", stderr);
        return 2;
    }
    const fs::path folder = argv[1];
    const fs::path file = folder / L"Список команды.csv";
    state::TeamEditOptions options;
    options.copies_dir = folder / L"backups";
    options.timing.wait_at_most = std::chrono::milliseconds(1000);

    // Every edit puts a new file in the old one's place.
    check(state::create_team_list(file).done(), "an empty list is made");
    for (const auto& [name, addr] : {std::pair{"Кафе «Ромашка»", "romashka.iiko.it"},
                                     std::pair{"Бар", "bar.iiko.it"},
                                     std::pair{"Пекарня", "kolos.iiko.it"}}) {
        const auto added = state::add_team_server(file, row(name, addr), options);
        check(added.done(), std::string("added ") + addr + " " + added.why);
    }
    const auto removed = state::remove_team_server(file, row("Бар", "bar.iiko.it").server, options);
    check(removed.done() && removed.copy && fs::exists(*removed.copy),
          "removed with a copy kept first " + removed.why);
    const state::TeamRead read = state::read_team_list(file);
    check(read.ok() && read.list->rows.size() == 2 &&
              read.list->rows[0].server.name == "Кафе «Ромашка»",
          "the list reads back after the replaces " + read.why);
    check(!fs::exists(state::team_lock_file(file)), "no lock left behind");

    // Held open without sharing by another process: refused with the reason, untouched.
    const std::string before = platform::read_file(file);
    const fs::path flag = folder / L"held.flag";
    HANDLE holder = start_holder(file, flag);
    check(holder != nullptr && fs::exists(flag), "another process holds the file");
    const auto busy = state::add_team_server(file, row("Склад", "sklad.iiko.it"), options);
    check(busy.outcome == state::TeamEditResult::Outcome::FAILED &&
              busy.why == "файл занят другой программой",
          "an edit of a held file is refused: " + busy.why);
    const state::TeamRead held_read = state::read_team_list(file);
    check(!held_read.ok() && held_read.why == "файл занят другой программой",
          "a read of a held file says why: " + held_read.why);
    fs::remove(flag);
    if (holder) {
        WaitForSingleObject(holder, 10'000);
        CloseHandle(holder);
    }
    check(platform::read_file(file) == before, "the held file is as it was");
    check(!fs::exists(state::team_lock_file(file)), "no lock left after the refusal");

    // A UNC path: kept as typed through the settings; a share that is not there says why.
    const std::string unc = "\\\\nas-office\\Общие\\servers.csv";
    state::Settings settings;
    settings.set(state::TEAM_LIST, unc);
    const state::Settings again(settings.map());
    check(again.get(state::TEAM_LIST) == unc, "the UNC path is kept as typed");
    check(platform::path_to_utf8(platform::path_from_utf8(unc)) == unc,
          "the UNC path survives the round trip to a path");
    const auto started = std::chrono::steady_clock::now();
    const state::TeamRead away = state::read_team_list(platform::path_from_utf8(unc));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    check(!away.ok() && !away.why.empty(),
          "a share that is not there gives a reason: " + away.why + " (" +
              std::to_string(seconds) + " s)");

    // A named credential: its password in the Credential Manager under "set:<name>",
    // moved by a rename, gone with a delete; nothing of it in the settings but the name
    // and the login.
    const auto store = platform::make_system_credential_store();
    state::Settings named_settings;
    state::NamedCredentials named(named_settings, *store);
    try {
        named.add("Сеть «Олива»", "admin", "пароль с пробелом и \"кавычкой\"");
        const auto stored = store->read("orvinta", "set:Сеть «Олива»");
        check(stored && std::string(stored->data(), stored->size()) ==
                            "пароль с пробелом и \"кавычкой\"",
              "a named credential's password is in the Credential Manager");
        named.rename("Сеть «Олива»", "Олива");
        check(!store->read("orvinta", "set:Сеть «Олива»") && store->read("orvinta", "set:Олива"),
              "a rename moves the password to the new name");
        check(named_settings.map().dump().find("пароль") == std::string::npos,
              "the settings hold no password");
        named.remove("Олива");
        check(!store->read("orvinta", "set:Олива"), "a delete removes the password");
    } catch (const std::exception& e) {
        check(false, std::string("the named credential in the Credential Manager: ") + e.what());
    }
    return failures == 0 ? 0 : 1;
}
