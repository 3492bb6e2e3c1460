#pragma once
// The few island-window operations that start-up, the tray and a second
// launch need, in their simple form: the window area replaces these bodies
// with its layout and foreground rules.
namespace venno {

// Places the island at the top centre of the primary monitor.
void island_layout();

// Lays the island out and shows it (end of the setup step).
void island_place_and_show();

// The user's own hide and show (tray toggle, second launch).
bool island_user_hidden();
void island_toggle_by_user();
void island_show_by_user();

}  // namespace venno
