#include "SimWebControl.h"

#include <cstdint>

void AddWebControlLines(CSimControl &control, CSimBalanceService &balance, CSimKeyService &keys) {
    CSimBalanceService *table = &balance;
    CSimKeyService *keyService = &keys;
    control.AddJsonLine("balance", "answer balance queries with this table",
                        [table](const Json::Value &json) {
                            table->SetTable(json);
                            return SimOk();
                        });
    control.Add("keyuser", "hand out web keys to this user", [keyService](CLI::App &line) {
        auto name = SimTextArgument(line, "NAME", "");
        auto password = SimTextArgument(line, "PASSWORD", "");
        return [keyService, name, password] {
            keyService->AddUser(*name, *password);
            return SimOk();
        };
    });
    control.AddCodeLine("keyrefuse", "refuse every key request with CODE (0: check the users)",
                        [keyService](int32_t code) { keyService->SetRefusal(code); });
}
