#include "SimWebControl.h"

#include <cstdint>

void AddWebControlLines(CSimControl &control, CSimBalanceService &balance, CSimKeyService &keys) {
    CSimBalanceService *table = &balance;
    CSimKeyService *keyService = &keys;
    control.Add(
        "balance", "answer balance queries with this table",
        [table](CLI::App &line) {
            auto json = SimJsonArgument(line, "JSON", "the service address table");
            return [table, json] {
                table->SetTable(*json);
                return SimOk();
            };
        },
        true);
    control.Add("keyuser", "hand out web keys to this user", [keyService](CLI::App &line) {
        auto name = SimTextArgument(line, "NAME", "");
        auto password = SimTextArgument(line, "PASSWORD", "");
        return [keyService, name, password] {
            keyService->AddUser(*name, *password);
            return SimOk();
        };
    });
    control.Add("keyrefuse", "refuse every key request with CODE (0: check the users)",
                [keyService](CLI::App &line) {
                    auto code = SimNumberArgument(line, "CODE", INT32_MIN, INT32_MAX, "");
                    return [keyService, code] {
                        keyService->SetRefusal(int32_t(*code));
                        return SimOk();
                    };
                });
}
