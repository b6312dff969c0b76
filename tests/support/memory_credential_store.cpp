/*
 * Keeps secrets in a map keyed by the pair of service and user, with a failure switch that the
 * other operations consult first. One mutex guards both the map and the switch, and each method
 * holds it for its whole body, so a change of the switch falls between operations and never inside
 * one.
 */
#include "memory_credential_store.h"

#include "platform/error.h"

namespace test_support {

std::optional<std::string> MemoryCredentialStore::read(const std::string& service,
                                                       const std::string& user) {
    std::lock_guard lock(mutex_);
    if (fail_with_) {
        // Thrown before the lookup, so a failing store is never mistaken for a missing entry,
        // which gives nullopt.
        throw platform::Error(*fail_with_);
    }
    auto it = entries_.find({service, user});
    if (it == entries_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void MemoryCredentialStore::write(const std::string& service, const std::string& user,
                                  const std::string& secret) {
    std::lock_guard lock(mutex_);
    if (fail_with_) {
        throw platform::Error(*fail_with_);
    }
    entries_[{service, user}] = secret;
}

void MemoryCredentialStore::remove(const std::string& service, const std::string& user) noexcept {
    std::lock_guard lock(mutex_);
    if (fail_with_) {
        return;  // a failing store removes nothing; the failure itself is ignored
    }
    entries_.erase({service, user});
}

void MemoryCredentialStore::set_failure(std::optional<std::string> fail_with) {
    std::lock_guard lock(mutex_);
    fail_with_ = std::move(fail_with);
}

std::map<std::pair<std::string, std::string>, std::string> MemoryCredentialStore::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

}  // namespace test_support
