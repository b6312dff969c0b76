#pragma once
// An in-memory credential store behind the system store's interface, for tests.
// `set_failure` makes every read and write throw that text, to exercise the paths
// that answer a failing store.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credentials.h"

namespace test_support {

class MemoryCredentialStore : public platform::CredentialStore {
public:
    std::optional<std::string> read(const std::string& service, const std::string& user) override;
    void write(const std::string& service, const std::string& user,
               const std::string& secret) override;
    void remove(const std::string& service, const std::string& user) noexcept override;

    void set_failure(std::optional<std::string> fail_with);
    std::map<std::pair<std::string, std::string>, std::string> entries() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
    std::optional<std::string> fail_with_;
};

}  // namespace test_support
