// Tells the front end when something under the open vault's notes folder
// changed behind its back, passing over the application's own editor writes.
#pragma once

#include <filesystem>

#include "platform/platform.hpp"
#include "session/app_state.hpp"
#include "session/self_writes.hpp"

namespace vaskel::watcher {

// True when the open vault is `root` (compared component by component) and
// this watcher is the newest one started for it.
bool is_active(const AppState& state, const std::filesystem::path& root);

// Starts the watcher thread for the vault and returns at once. Starting a
// watcher for the vault already open retires the earlier one, so one outside
// change is never announced twice.
// The thread keeps the state, the self-write record (may be null) and the
// events it is given; they must outlive it (see stop_all).
void spawn(const AppState& state, const SelfWrites* self_writes, platform::Events& events,
           const std::filesystem::path& root);

// Retires every watcher and waits until their threads are gone, so none
// outlives the state and shell it was given (they live on the caller's stack).
void stop_all();

// How many watcher threads are running (tests).
int running();

}  // namespace vaskel::watcher
