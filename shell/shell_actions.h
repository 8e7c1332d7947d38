// The menu actions that live in the feature folders, as the main loop calls
// them (catalogue closed before and after each). An action whose task is not
// part of this build says so on the message line.
#pragma once

void action_catalogue();        // "Catalog a Diskette"
void action_browse(int mode);   // "Thumb thru Zelnor", browse mode 1-4
void action_report(int item);   // a Reports Menu item (ReportItem)
void action_labels(int item);   // a Print Label Menu item (LabelItem)
void action_utility(int item);  // "Create New Index file" / "Rebuild Data file"
void action_setup();            // "Setup"
void action_dos_shell();        // "Dos Shell"
