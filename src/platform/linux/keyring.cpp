#include "platform/keyring.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace platform {
namespace {

const SecretSchema* morvane_schema() {
  static const SecretSchema schema = [] {
    SecretSchema made{};
    made.name = "com.morvane.Secret";
    made.flags = SECRET_SCHEMA_NONE;
    made.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return made;
  }();
  return &schema;
}

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref>;

struct ItemList {
  GList* items = nullptr;
  ItemList() = default;
  ItemList(ItemList&& other) noexcept : items(std::exchange(other.items, nullptr)) {}
  ItemList& operator=(ItemList&&) = delete;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

struct Attributes {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
  Attributes() = default;
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() { g_hash_table_unref(table); }
};

// The service with an open session, or the sentence for a session without one (no bus, or no
// Secret Service on it).
std::expected<Owned<SecretService>, std::string> connect() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) {
    g_clear_error(&error);
    return std::unexpected(std::string(keyring_unavailable));
  }
  return Owned<SecretService>(service);
}

std::string failure(GError* error, std::string_view doing) {
  std::string sentence = "The keyring could not " + std::string(doing) + ": " + (error ? error->message : "unknown error");
  g_clear_error(&error);
  return sentence;
}

// The items of Morvane's schema, all of them or those of one name; locked ones included.
std::expected<ItemList, std::string> search(SecretService* service, std::optional<std::string_view> name) {
  Attributes attributes;
  if (name) g_hash_table_insert(attributes.table, const_cast<char*>("name"), g_strndup(name->data(), name->size()));
  GError* error = nullptr;
  ItemList found;
  found.items = secret_service_search_sync(service, morvane_schema(), attributes.table, SECRET_SEARCH_ALL, nullptr, &error);
  if (error) return std::unexpected(failure(error, "be searched"));
  return found;
}

std::optional<std::string> item_name(SecretItem* item) {
  GHashTable* attributes = secret_item_get_attributes(item);
  std::optional<std::string> name;
  if (auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, "name"))) name = value;
  g_hash_table_unref(attributes);
  return name;
}

bool default_collection_locked(SecretService* service) {
  GError* error = nullptr;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  g_clear_error(&error);
  if (!collection) return false;
  const bool locked = secret_collection_get_locked(collection);
  g_object_unref(collection);
  return locked;
}

}  // namespace

std::expected<KeyringSecrets, std::string> list_keyring_secrets() {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  auto found = search(service->get(), std::nullopt);
  if (!found) return std::unexpected(found.error());
  KeyringSecrets secrets;
  secrets.locked = default_collection_locked(service->get());
  for (GList* node = found->items; node; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    if (auto name = item_name(item)) secrets.names.push_back(std::move(*name));
    secrets.locked = secrets.locked || secret_item_get_locked(item);
  }
  std::ranges::sort(secrets.names);
  secrets.names.erase(std::unique(secrets.names.begin(), secrets.names.end()), secrets.names.end());
  return secrets;
}

std::expected<std::optional<std::string>, std::string> read_keyring_secret(std::string_view name) {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  auto found = search(service->get(), name);
  if (!found) return std::unexpected(found.error());
  if (!found->items) return std::optional<std::string>();
  auto* item = static_cast<SecretItem*>(found->items->data);
  if (secret_item_get_locked(item)) return std::unexpected(std::string(keyring_locked));
  GError* error = nullptr;
  if (!secret_item_load_secret_sync(item, nullptr, &error)) return std::unexpected(failure(error, "be read"));
  SecretValue* value = secret_item_get_secret(item);
  if (!value) return std::unexpected(failure(nullptr, "be read"));
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string text(bytes, length);
  secret_value_unref(value);
  return std::optional<std::string>(std::move(text));
}

std::expected<void, std::string> write_keyring_secret(std::string_view name, std::string_view value) {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  if (default_collection_locked(service->get())) return std::unexpected(std::string(keyring_locked));
  Attributes attributes;
  g_hash_table_insert(attributes.table, const_cast<char*>("name"), g_strndup(name.data(), name.size()));
  const std::string label = "Morvane: " + std::string(name);
  SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
  GError* error = nullptr;
  const bool stored = secret_service_store_sync(service->get(), morvane_schema(), attributes.table,
                                                SECRET_COLLECTION_DEFAULT, label.c_str(), secret, nullptr, &error);
  secret_value_unref(secret);
  if (!stored) return std::unexpected(failure(error, "store the secret"));
  return {};
}

std::expected<bool, std::string> delete_keyring_secret(std::string_view name) {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  auto found = search(service->get(), name);
  if (!found) return std::unexpected(found.error());
  if (!found->items) return false;
  for (GList* node = found->items; node; node = node->next) {
    if (secret_item_get_locked(static_cast<SecretItem*>(node->data))) return std::unexpected(std::string(keyring_locked));
  }
  for (GList* node = found->items; node; node = node->next) {
    GError* error = nullptr;
    if (!secret_item_delete_sync(static_cast<SecretItem*>(node->data), nullptr, &error)) {
      return std::unexpected(failure(error, "delete the secret"));
    }
  }
  return true;
}

}  // namespace platform
