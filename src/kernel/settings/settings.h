#pragma once
// The settings document: one JSON value owned by the front end, kept in
// "settings.json" and in memory. The core reads it through the typed view.
#include <filesystem>
#include <functional>
#include <span>

#include "kernel/json.h"
#include "kernel/settings/native.h"
#include "kernel/command.h"

namespace venno {

inline constexpr std::string_view kSettingsNotObject = "La configuración debe ser un objeto";

// Setup step: creates dir (errors ignored) and reads dir/"settings.json". A
// missing, unreadable, non-UTF-8 or invalid-JSON file gives an empty object;
// any valid JSON becomes the document as it is. A file that exists but cannot
// be read is first kept aside as "settings.json.corrupt". The program calls
// this once; a later call starts over from the file (tests).
void settings_load(const std::filesystem::path& dir);

// A copy of the stored document, or null before settings_load.
json settings_document();

// The typed view, read afresh from the stored document on every call.
Native native_settings();

// Runs after every successful write of the document, in registration order
// (island layout, foreground rules, media wake), on the main loop. Changes
// that are written together run the listeners once.
void add_settings_listener(std::function<void()> fn);

// Replaces the document: refuses a non-object at once; otherwise the new
// document is what every reader sees from now on, "settings.json" is written
// atomically (indented, keys sorted) on the ordered writer, and `done` runs
// there once the file is durable. On a write failure `done` gets the system's
// error text and readers see the last document written (or loaded) again.
void settings_set(const json& value, std::function<void(const Result<void>&)> done);

// The same, waiting for the answer: for tests and threads other than the
// main loop, which must not wait on a disk.
Result<void> settings_set(const json& value);

// The text written to "settings.json": two-space indent, keys sorted.
std::string settings_file_text(const json& value);

// settings_get, settings_set.
std::span<const CommandEntry> settings_commands();

}  // namespace venno
