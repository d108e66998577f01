#include "api/CommandTable.h"

#include "api/HandleCommands.h"
#include "api/ManagementCommands.h"

// Rows in the order of the command reference; a command joins the table once it is built.
const SCommandEntry g_CommandTable[] = {
    {"init", &InitCommand},
    {"uninit", &UninitCommand},
    {"isconnect", &IsConnectCommand},
    {"loginserver", &LoginServerCommand},
    {"logoutserver", &LogoutServerCommand},
    {"closehandle", &CloseHandleCommand},
    {"getresult", &GetResultCommand},
    {nullptr, nullptr},
};

const SCommandEntry *FindCommand(const std::string &name) {
    for (const SCommandEntry *row = g_CommandTable; row->pszName; ++row)
        if (name == row->pszName) return row;
    return nullptr;
}
