// The menu actions of the feature folders, called from the main loop.
#include "shell/shell_actions.h"

#include <cstdio>

#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_menus.h"

// ---- Public functions -----------------------------------------------------------------

void action_catalogue()
{
    not_available("Catalog a Diskette");
}

void action_browse(int /*mode*/)
{
    not_available("Thumb thru Zelnor");
}

void action_report(int /*item*/)
{
    not_available("Index Reports");
}

void action_labels(int /*item*/)
{
    not_available("Label Utilities");
}

void action_utility(int item)
{
    not_available(item == DBU_INDEX ? "Create New Index file" : "Rebuild Data file");
}

void action_setup()
{
    not_available("Setup");
}

void action_dos_shell()
{
    not_available("Dos Shell");
}
