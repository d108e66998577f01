/*
 * Registers the control lines that set the balance table, the web keys and the per-path web plans.
 * The registered callbacks keep plain pointers to the services, so these must outlive the lines in
 * control. A webplan line is parsed first; its action then has ReadWebPlan turn mode and value
 * into a plan, which is stored only when the answer is ok.
 */
#include "SimWebControl.h"

#include <cstdint>
#include <vector>

#include "SimWebPlan.h"

namespace {

// The longest delay of a "webplan ... late MS": an hour.
const int64_t kMaxLateMs = 3600 * 1000;
const std::vector<std::string> kWebPlanModes = {"now", "late", "error", "broken", "chunked",
                                                "none"};

// Fills plan only on success. Only late and error take a value, and both demand one: "now 5" is
// refused.
SSimAnswer ReadWebPlan(const std::string &mode, const CLI::Option &valueOption, int64_t value,
                       SSimWebPlan &plan) {
    // The count tells a given 0 from a missing value, as both leave value at 0: "late 0" is valid,
    // "late" is not.
    const bool given = valueOption.count() > 0;
    if (mode == "late") {
        if (!given || value < 0 || value > kMaxLateMs)
            return SimError("late needs MS from 0 to " + std::to_string(kMaxLateMs));
        plan.mode = SIM_WEB_LATE;
        plan.nDelayMs = int(value);
        return SimOk();
    }
    if (mode == "error") {
        if (!given) return SimError("error needs a CODE");
        plan.mode = SIM_WEB_ERROR;
        plan.nErrorCode = int(value);
        return SimOk();
    }
    if (given) return SimError(mode + " takes no value");
    // A mode added to kWebPlanModes without a branch here would end up as SIM_WEB_NONE and hold
    // its requests.
    plan.mode = mode == "now"      ? SIM_WEB_NOW
                : mode == "broken" ? SIM_WEB_BROKEN
                : mode == "chunked" ? SIM_WEB_CHUNKED
                                    : SIM_WEB_NONE;
    return SimOk();
}

}  // namespace

void AddWebControlLines(CSimControl &control, CSimBalanceService &balance, CSimKeyService &keys,
                        CSimWebServer &server) {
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
    CSimWebServer *web = &server;
    control.Add("webplan",
                "how web requests for PATH are answered: now, late MS, error CODE, broken, "
                "chunked, none",
                [web](CLI::App &line) {
                    auto path = SimTextArgument(line, "PATH", "");
                    auto mode = SimChoiceArgument(line, "MODE", kWebPlanModes, "");
                    // The parser writes into this and the action reads it after this function has
                    // returned, hence the shared ownership.
                    auto value = std::make_shared<int64_t>(0);
                    // The range lets ReadWebPlan narrow the 64-bit value to int without loss,
                    // negative error codes included.
                    CLI::Option *valueOption = line.add_option("MS|CODE", *value, "")
                                                   ->check(CLI::Range(INT32_MIN, INT32_MAX));
                    return [web, path, mode, value, valueOption] {
                        // An empty path is refused too, as its [0] is the null character.
                        if ((*path)[0] != '/') return SimError("PATH starts with /");
                        SSimWebPlan plan;
                        SSimAnswer answer = ReadWebPlan(*mode, *valueOption, *value, plan);
                        if (answer.bOk) web->Plans().Set(*path, plan);
                        return answer;
                    };
                });
}
