// The Setup menus: the printer type and the label stock, each choice taking
// effect at once (printer_select writes the settings file and redraws the
// printer line).
#pragma once

// The main menu's "Setup" action: the " Setup Menu " (centred at row 6) with
// "Select Printer Type", "Select Label Type" and "Return". Returns when
// "Return" is chosen. The three menus are built when opened and freed when
// left, so each opens with the bar on its first item; a menu that cannot be
// built does nothing and returns to the menu above. Call it with main_menu
// hidden, then show main_menu again.
void setup();
