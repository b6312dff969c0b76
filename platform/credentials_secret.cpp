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
//
// libsecret is opened at the first use of the store, not linked: linked, the loader
// would map and relocate it and what it brings (GIO, GObject, libmount, libblkid,
// SELinux's library) before main, for every start, while the store is first asked
// after the window is up. Its headers give the types only; the functions, its own and
// GLib's, are looked up by name in it and the libraries it brought.
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/credentials.h"
#include "platform/error.h"
#include "platform/shared_library_posix.h"

namespace platform {
namespace {

constexpr std::chrono::milliseconds DEFAULT_CALL_TIMEOUT{5000};
const char* const STORE_NAME = "системное хранилище паролей (Secret Service)";

// The library's runtime name, the SONAME of the libsecret the build found
// (libsecret-1.so.0), never the development link libsecret-1.so, which a user's machine
// does not have.
#ifndef ORVINTA_SECRET_SONAME
#error "the build names libsecret's runtime name (platform/CMakeLists.txt)"
#endif

// The functions used, looked up by name: libsecret's, and GLib's, GObject's and GIO's
// from the libraries libsecret brought with it.
struct Secret {
    decltype(&secret_service_get_sync) service_get_sync;
    decltype(&secret_service_search_sync) service_search_sync;
    decltype(&secret_collection_for_alias_sync) collection_for_alias_sync;
    decltype(&secret_collection_get_locked) collection_get_locked;
    decltype(&secret_item_get_locked) item_get_locked;
    decltype(&secret_item_get_secret) item_get_secret;
    decltype(&secret_item_create_sync) item_create_sync;
    decltype(&secret_item_delete_sync) item_delete_sync;
    decltype(&secret_value_new) value_new;
    decltype(&secret_value_get) value_get;
    decltype(&secret_value_unref) value_unref;
    decltype(&g_object_unref) object_unref;
    decltype(&g_error_free) error_free;
    decltype(&g_cancellable_new) cancellable_new;
    decltype(&g_cancellable_cancel) cancellable_cancel;
    decltype(&g_hash_table_new) hash_table_new;
    decltype(&g_hash_table_insert) hash_table_insert;
    decltype(&g_hash_table_unref) hash_table_unref;
    decltype(&g_str_hash) str_hash;
    decltype(&g_str_equal) str_equal;
    decltype(&g_list_free_full) list_free_full;
    decltype(&g_dbus_proxy_get_object_path) dbus_proxy_get_object_path;
};

struct Loaded {
    Secret secret{};
    bool ok = false;
    std::string error;  // why it could not be loaded
};

Loaded load_secret() {
    Loaded loaded;
    void* library = shared_library::open(ORVINTA_SECRET_SONAME, loaded.error);
    if (library == nullptr) {
        return loaded;
    }
    Secret& f = loaded.secret;
    std::string& e = loaded.error;
    const bool found =
        shared_library::look_up(library, "secret_service_get_sync", f.service_get_sync, e) &&
        shared_library::look_up(library, "secret_service_search_sync", f.service_search_sync, e) &&
        shared_library::look_up(library, "secret_collection_for_alias_sync",
                                f.collection_for_alias_sync, e) &&
        shared_library::look_up(library, "secret_collection_get_locked", f.collection_get_locked,
                                e) &&
        shared_library::look_up(library, "secret_item_get_locked", f.item_get_locked, e) &&
        shared_library::look_up(library, "secret_item_get_secret", f.item_get_secret, e) &&
        shared_library::look_up(library, "secret_item_create_sync", f.item_create_sync, e) &&
        shared_library::look_up(library, "secret_item_delete_sync", f.item_delete_sync, e) &&
        shared_library::look_up(library, "secret_value_new", f.value_new, e) &&
        shared_library::look_up(library, "secret_value_get", f.value_get, e) &&
        shared_library::look_up(library, "secret_value_unref", f.value_unref, e) &&
        shared_library::look_up(library, "g_object_unref", f.object_unref, e) &&
        shared_library::look_up(library, "g_error_free", f.error_free, e) &&
        shared_library::look_up(library, "g_cancellable_new", f.cancellable_new, e) &&
        shared_library::look_up(library, "g_cancellable_cancel", f.cancellable_cancel, e) &&
        shared_library::look_up(library, "g_hash_table_new", f.hash_table_new, e) &&
        shared_library::look_up(library, "g_hash_table_insert", f.hash_table_insert, e) &&
        shared_library::look_up(library, "g_hash_table_unref", f.hash_table_unref, e) &&
        shared_library::look_up(library, "g_str_hash", f.str_hash, e) &&
        shared_library::look_up(library, "g_str_equal", f.str_equal, e) &&
        shared_library::look_up(library, "g_list_free_full", f.list_free_full, e) &&
        shared_library::look_up(library, "g_dbus_proxy_get_object_path",
                                f.dbus_proxy_get_object_path, e);
    if (!found) {
        dlclose(library);
        return loaded;
    }
    // Kept open for the program's life: GLib's types, once registered, stay.
    loaded.ok = true;
    return loaded;
}

// Loaded once, by the first use of the store, whichever thread makes it.
const Loaded& secret_library() {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load_secret(); });
    return loaded;
}

// The functions, or an error saying the store cannot be had on this machine. Asked
// before anything else, the session bus included: without the library there is no store
// whatever the session.
const Secret& lib() {
    const Loaded& loaded = secret_library();
    if (!loaded.ok) {
        throw Error(std::string(STORE_NAME) +
                    " недоступно: не удалось загрузить библиотеку libsecret (" + loaded.error +
                    ")");
    }
    return loaded.secret;
}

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
            lib().object_unref(p);
        }
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
};

struct GErrorHolder {
    GError* e = nullptr;
    ~GErrorHolder() {
        if (e) {
            lib().error_free(e);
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
        : cancellable_(lib().cancellable_new()), limit_(limit) {
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, limit_, [this] { return done_; })) {
                expired_ = true;
                lib().cancellable_cancel(cancellable_);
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
        lib().object_unref(cancellable_);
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
    GHashTable* attrs = lib().hash_table_new(lib().str_hash, lib().str_equal);
    lib().hash_table_insert(attrs, const_cast<char*>("service"),
                            const_cast<char*>(service.c_str()));
    lib().hash_table_insert(attrs, const_cast<char*>("user"), const_cast<char*>(user.c_str()));
    return attrs;
}

struct Attributes {
    GHashTable* table;
    Attributes(const std::string& service, const std::string& user)
        : table(attributes_for(service, user)) {}
    ~Attributes() { lib().hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// The service proxy with an open session (needed to move secrets).
SecretService* connect(Deadline& deadline) {
    require_session_bus();
    GErrorHolder err;
    SecretService* service =
        lib().service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &err.e);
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
    GList* items = lib().service_search_sync(service, lookup_schema(), attrs.table,
                                             static_cast<SecretSearchFlags>(flags),
                                             deadline.cancellable(), &err.e);
    if (!items && err.e) {
        deadline.fail("поиск записи", err.e);
    }
    return items;
}

void free_items(GList* items) {
    lib().list_free_full(items, lib().object_unref);
}

// The collection new entries go to (the "login" keyring as a rule); nullptr when the
// service has none.
SecretCollection* default_collection(SecretService* service, Deadline& deadline) {
    GErrorHolder err;
    SecretCollection* collection = lib().collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), &err.e);
    if (!collection && err.e) {
        deadline.fail("открытие связки ключей по умолчанию", err.e);
    }
    return collection;
}

// An item's D-Bus object path. An item is a D-Bus proxy (its struct starts with one),
// which G_DBUS_PROXY would check through GIO's type system; the cast is the same.
const char* object_path(SecretItem* item) {
    return lib().dbus_proxy_get_object_path(reinterpret_cast<GDBusProxy*>(item));
}

bool same_text(const char* a, const char* b) {
    return a != nullptr && b != nullptr ? std::strcmp(a, b) == 0 : a == b;
}

bool default_collection_locked(SecretService* service, Deadline& deadline) {
    GRef<SecretCollection> collection(default_collection(service, deadline));
    return collection.p && lib().collection_get_locked(collection.p);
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
                lib().item_get_locked(item) ? nullptr : lib().item_get_secret(item);
            if (!value) {
                unreadable = true;  // locked: its secret was not handed out
                continue;
            }
            gsize length = 0;
            const gchar* bytes = lib().value_get(value, &length);
            result = std::string(bytes ? bytes : "", bytes ? length : 0);
            lib().value_unref(value);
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
        if (lib().collection_get_locked(collection.p)) {
            throw Error(std::string(STORE_NAME) + ": связка ключей по умолчанию заблокирована");
        }
        GErrorHolder err;
        Attributes attrs(service, user);
        SecretValue* value =
            lib().value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        const std::string label = service + ": " + user;
        SecretItem* item =
            lib().item_create_sync(collection.p, schema(), attrs.table, label.c_str(), value,
                                   SECRET_ITEM_CREATE_REPLACE, deadline.cancellable(), &err.e);
        lib().value_unref(value);
        if (!item) {
            deadline.fail("сохранение пароля", err.e);
        }
        GRef<SecretItem> stored(item);
        // Replacing covers only items of the program's own schema. One stored under the
        // same service and user by another tool would still be there and might be read
        // instead: the entry is one, so those go.
        GList* others = search(svc.p, attrs, deadline, false);
        const char* stored_path = object_path(stored.p);
        for (GList* l = others; l; l = l->next) {
            auto* other = static_cast<SecretItem*>(l->data);
            if (same_text(object_path(other), stored_path) || lib().item_get_locked(other)) {
                continue;
            }
            GErrorHolder gone;
            if (!lib().item_delete_sync(other, deadline.cancellable(), &gone.e)) {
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
                if (lib().item_get_locked(item)) {
                    continue;  // deleting it could prompt for the keyring's password
                }
                GErrorHolder err;
                lib().item_delete_sync(item, deadline.cancellable(), &err.e);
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
