#include "gnome_shell_settings.h"

#include <algorithm>
#include <vector>

#include <gio/gio.h>

namespace keyglide {

namespace {

constexpr const char* schemaId = "org.gnome.shell";

std::vector<std::string> strings(GSettings* settings, const char* key) {
    std::vector<std::string> list;
    gchar** values = g_settings_get_strv(settings, key);
    for (gchar** at = values; at && *at; ++at) list.emplace_back(*at);
    g_strfreev(values);
    return list;
}

bool setStrings(GSettings* settings, const char* key, const std::vector<std::string>& list) {
    std::vector<const gchar*> values;
    for (const std::string& value : list) values.push_back(value.c_str());
    values.push_back(nullptr);
    return g_settings_set_strv(settings, key, values.data());
}

} // namespace

bool enableInShellSettings(const std::string& uuid) {
    // Looked up first: GSettings aborts the process for a schema that is not installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schemaId, TRUE) : nullptr;
    if (!schema) return false;
    const bool keys = g_settings_schema_has_key(schema, "enabled-extensions") &&
                      g_settings_schema_has_key(schema, "disabled-extensions");
    g_settings_schema_unref(schema);
    if (!keys) return false;

    GSettings* settings = g_settings_new(schemaId);
    bool ok = true;
    std::vector<std::string> enabled = strings(settings, "enabled-extensions");
    if (std::find(enabled.begin(), enabled.end(), uuid) == enabled.end()) {
        enabled.push_back(uuid);
        ok = setStrings(settings, "enabled-extensions", enabled);
    }
    std::vector<std::string> disabled = strings(settings, "disabled-extensions");
    const auto off = std::remove(disabled.begin(), disabled.end(), uuid);
    if (ok && off != disabled.end()) {
        disabled.erase(off, disabled.end());
        ok = setStrings(settings, "disabled-extensions", disabled);
    }
    // Written before the caller tells the user it is done.
    g_settings_sync();
    g_object_unref(settings);
    return ok;
}

} // namespace keyglide
