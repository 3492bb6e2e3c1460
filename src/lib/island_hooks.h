#pragma once
// The island-window operations that start-up, the tray and a second launch
// need, over the window area's layout and foreground rules.
namespace venno {

// Lays the island out again on its monitor ("Recolocar la isla").
void island_layout();

// The user's own hide and show (tray toggle, second launch).
bool island_user_hidden();
void island_toggle_by_user();
void island_show_by_user();

}  // namespace venno
