// The credential store on Linux and other freedesktop systems: the Secret Service
// (gnome-keyring, KWallet, KeePassXC ...) through libsecret.
//
// Each entry is an item with the attributes `service` and `user`, so that
//   secret-tool lookup service orvinta user default
// finds what the program stored. The secret is the UTF-8 text, content type
// text/plain. An entry is addressed by those two attributes and nothing else: items
// another tool stored with them (secret-tool, to seed a machine) are found as well,
// whatever schema they carry; the program's own are written with its schema.
//
// Nothing here may wait on a prompt nobody can see: the program never asks the
// service to unlock anything (a locked keyring is reported as such), and every call
// is bounded by a deadline after which it is cancelled.
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/credentials.h"
#include "platform/error.h"

namespace platform {
namespace {

constexpr std::chrono::milliseconds DEFAULT_CALL_TIMEOUT{5000};
const char* const STORE_NAME = "системное хранилище паролей (Secret Service)";

SecretSchema make_schema(SecretSchemaFlags flags) {
    SecretSchema v{};
    v.name = "org.orvinta.Credential";
    v.flags = flags;
    v.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    v.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    v.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return v;
}

// The schema new items are stored with.
const SecretSchema* schema() {
    static const SecretSchema s = make_schema(SECRET_SCHEMA_NONE);
    return &s;
}

// The same attributes for searches, without matching the schema's name, so an item
// stored by another tool under the same service and user is found too.
const SecretSchema* lookup_schema() {
    static const SecretSchema s = make_schema(SECRET_SCHEMA_DONT_MATCH_NAME);
    return &s;
}

// Owns one GLib object reference.
template <typename T>
struct GRef {
    T* p = nullptr;
    GRef() = default;
    explicit GRef(T* q) : p(q) {}
    ~GRef() {
        if (p) {
            g_object_unref(p);
        }
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
};

struct GErrorHolder {
    GError* e = nullptr;
    ~GErrorHolder() {
        if (e) {
            g_error_free(e);
        }
    }
    GErrorHolder() = default;
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;
};

// Cancels a GCancellable when a call takes longer than its limit, so that a
// service that hangs (or waits for someone to type a password) cannot freeze us.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit)
        : cancellable_(g_cancellable_new()), limit_(limit) {
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, limit_, [this] { return done_; })) {
                expired_ = true;
                g_cancellable_cancel(cancellable_);
            }
        });
    }
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        watchdog_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

    // The text for a failed call: a timeout is named as such rather than as "Operation
    // was cancelled".
    [[noreturn]] void fail(const std::string& doing, const GError* error) {
        bool expired = false;
        {
            std::lock_guard lock(mutex_);
            expired = expired_;
        }
        if (expired) {
            throw Error(std::string(STORE_NAME) + " не ответило за " +
                        std::to_string(limit_.count()) + " мс: " + doing);
        }
        throw Error(std::string(STORE_NAME) + ": " + doing + " — ошибка: " +
                    (error && error->message ? error->message : "неизвестная ошибка"));
    }

private:
    GCancellable* cancellable_;
    std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watchdog_;
};

// Without a session bus GLib would try to autolaunch one through X11, which can
// hang or pop up nothing useful; such a system simply has no store for us.
void require_session_bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        return;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime &&
        std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec)) {
        return;
    }
    throw Error(std::string(STORE_NAME) +
                " недоступно: нет сеанса D-Bus (переменная DBUS_SESSION_BUS_ADDRESS не задана)");
}

GHashTable* attributes_for(const std::string& service, const std::string& user) {
    GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attrs, const_cast<char*>("user"), const_cast<char*>(user.c_str()));
    return attrs;
}

struct Attributes {
    GHashTable* table;
    Attributes(const std::string& service, const std::string& user)
        : table(attributes_for(service, user)) {}
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// The service proxy with an open session (needed to move secrets).
SecretService* connect(Deadline& deadline) {
    require_session_bus();
    GErrorHolder err;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &err.e);
    if (!service) {
        deadline.fail("подключение", err.e);
    }
    return service;
}

// Every item with these attributes, across the service's collections.
GList* search(SecretService* service, const Attributes& attrs, Deadline& deadline,
              bool load_secrets) {
    GErrorHolder err;
    int flags = SECRET_SEARCH_ALL;
    if (load_secrets) {
        flags |= SECRET_SEARCH_LOAD_SECRETS;
    }
    GList* items = secret_service_search_sync(service, lookup_schema(), attrs.table,
                                              static_cast<SecretSearchFlags>(flags),
                                              deadline.cancellable(), &err.e);
    if (!items && err.e) {
        deadline.fail("поиск записи", err.e);
    }
    return items;
}

void free_items(GList* items) {
    g_list_free_full(items, g_object_unref);
}

// The collection new entries go to (the "login" keyring as a rule); nullptr when the
// service has none.
SecretCollection* default_collection(SecretService* service, Deadline& deadline) {
    GErrorHolder err;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), &err.e);
    if (!collection && err.e) {
        deadline.fail("открытие связки ключей по умолчанию", err.e);
    }
    return collection;
}

bool default_collection_locked(SecretService* service, Deadline& deadline) {
    GRef<SecretCollection> collection(default_collection(service, deadline));
    return collection.p && secret_collection_get_locked(collection.p);
}

class SecretServiceStore : public CredentialStore {
public:
    explicit SecretServiceStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    std::optional<std::string> read(const std::string& service, const std::string& user) override {
        Deadline deadline(timeout_);
        GRef<SecretService> svc(connect(deadline));
        Attributes attrs(service, user);
        GList* items = search(svc.p, attrs, deadline, true);
        std::optional<std::string> result;
        bool unreadable = false;
        for (GList* l = items; l && !result; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            SecretValue* value =
                secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
            if (!value) {
                unreadable = true;  // locked: its secret was not handed out
                continue;
            }
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            result = std::string(bytes ? bytes : "", bytes ? length : 0);
            secret_value_unref(value);
        }
        free_items(items);
        // A locked keyring may hide its items from a search altogether, so "not found"
        // is only trusted when the keyring the program writes to is open.
        if (!result && (unreadable || default_collection_locked(svc.p, deadline))) {
            throw Error(std::string(STORE_NAME) + ": связка ключей с паролями заблокирована");
        }
        return result;
    }

    void write(const std::string& service, const std::string& user,
               const std::string& secret) override {
        Deadline deadline(timeout_);
        GRef<SecretService> svc(connect(deadline));
        GRef<SecretCollection> collection(default_collection(svc.p, deadline));
        if (!collection.p) {
            throw Error(std::string(STORE_NAME) +
                        ": нет связки ключей по умолчанию для хранения паролей");
        }
        // Unlocking would show a password prompt; a locked keyring is reported instead.
        if (secret_collection_get_locked(collection.p)) {
            throw Error(std::string(STORE_NAME) + ": связка ключей по умолчанию заблокирована");
        }
        GErrorHolder err;
        Attributes attrs(service, user);
        SecretValue* value =
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        const std::string label = service + ": " + user;
        SecretItem* item =
            secret_item_create_sync(collection.p, schema(), attrs.table, label.c_str(), value,
                                    SECRET_ITEM_CREATE_REPLACE, deadline.cancellable(), &err.e);
        secret_value_unref(value);
        if (!item) {
            deadline.fail("сохранение пароля", err.e);
        }
        GRef<SecretItem> stored(item);
        // Replacing covers only items of the program's own schema. One stored under the
        // same service and user by another tool would still be there and might be read
        // instead: the entry is one, so those go.
        GList* others = search(svc.p, attrs, deadline, false);
        const char* stored_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(stored.p));
        for (GList* l = others; l; l = l->next) {
            auto* other = static_cast<SecretItem*>(l->data);
            if (g_strcmp0(g_dbus_proxy_get_object_path(G_DBUS_PROXY(other)), stored_path) == 0 ||
                secret_item_get_locked(other)) {
                continue;
            }
            GErrorHolder gone;
            if (!secret_item_delete_sync(other, deadline.cancellable(), &gone.e)) {
                free_items(others);
                deadline.fail("замена пароля", gone.e);
            }
        }
        free_items(others);
    }

    void remove(const std::string& service, const std::string& user) noexcept override {
        try {
            Deadline deadline(timeout_);
            GRef<SecretService> svc(connect(deadline));
            Attributes attrs(service, user);
            GList* items = search(svc.p, attrs, deadline, false);
            for (GList* l = items; l; l = l->next) {
                auto* item = static_cast<SecretItem*>(l->data);
                if (secret_item_get_locked(item)) {
                    continue;  // deleting it could prompt for the keyring's password
                }
                GErrorHolder err;
                secret_item_delete_sync(item, deadline.cancellable(), &err.e);
            }
            free_items(items);
        } catch (...) {
            // A missing entry or an unreachable store: nothing to do either way.
        }
    }

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_system_credential_store() {
    return make_system_credential_store(DEFAULT_CALL_TIMEOUT);
}

std::unique_ptr<CredentialStore> make_system_credential_store(
    std::chrono::milliseconds call_timeout) {
    return std::make_unique<SecretServiceStore>(call_timeout);
}

}  // namespace platform
