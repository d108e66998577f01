/*
 * Registers the control lines that change what the services answer or push. For most lines a
 * builder lambda declares the arguments and returns the action that works on the parsed values;
 * the AddJsonLine actions get one JSON value instead. Builder and action share the arguments
 * through pointers, and the services are reached through a captured pointer, so they must outlive
 * the control's use.
 */
#include "SimServiceControl.h"

#include <cstdint>

namespace {

const std::vector<std::string> kPlanModes = {"now", "twice", "none", "late", "error"};

// Fills the plan from the mode and the optional value, and checks that the two fit: "late 500"
// gives SIM_ANSWER_LATE with nDelayMs 500, while "now 5" is refused.
SSimAnswer ReadPlan(const std::string &mode, const CLI::Option &valueOption, int64_t value,
                    SSimAnswerPlan &plan) {
    // The count tells a typed 0 from the default 0 of an absent value, so "error 0" is accepted
    // and "error" alone is not.
    const bool given = valueOption.count() > 0;
    if (mode == "late") {
        if (!given || value < 0 || value > kSimMaxLateMs)
            return SimError("late needs MS from 0 to " + std::to_string(kSimMaxLateMs));
        plan.mode = SIM_ANSWER_LATE;
        plan.nDelayMs = int(value);
    } else if (mode == "error") {
        if (!given) return SimError("error needs a CODE");
        plan.mode = SIM_ANSWER_ERROR;
        plan.nErrorCode = int(value);
    } else if (given) {
        return SimError(mode + " takes no value");
    } else {
        // Whatever is neither now nor twice counts as none here, so a mode added to kPlanModes
        // needs its own branch.
        plan.mode = mode == "now"     ? SIM_ANSWER_NOW
                    : mode == "twice" ? SIM_ANSWER_TWICE
                                      : SIM_ANSWER_NONE;
    }
    return SimOk();
}

}  // namespace

void AddServiceControlLines(CSimControl &control, CSimServices &services) {
    CSimServices *sim = &services;
    control.Add(
        "plan", "how such requests are answered: now, twice, none, late MS, error CODE",
        [sim](CLI::App &line) {
            auto module = SimTextArgument(line, "MODULE", "");
            auto operation = SimTextArgument(line, "OPERATION", "");
            auto mode = SimChoiceArgument(line, "MODE", kPlanModes, "");
            // Shared, because the option writes to it during parsing and the action reads it after
            // this lambda has returned. valueOption is a plain pointer to an option that the line
            // owns, so the action may run only while the line exists.
            auto value = std::make_shared<int64_t>(0);
            // The range keeps the value within 32 bits, so the int conversions in ReadPlan lose
            // nothing.
            CLI::Option *valueOption =
                line.add_option("MS|CODE", *value, "")->check(CLI::Range(INT32_MIN, INT32_MAX));
            return [sim, module, operation, mode, value, valueOption] {
                SSimAnswerPlan plan;
                SSimAnswer answer = ReadPlan(*mode, *valueOption, *value, plan);
                // A refused line leaves the earlier plan in force.
                if (answer.bOk) sim->Responder().SetPlan(*module, *operation, plan);
                return answer;
            };
        });
    control.AddJsonLine("alarm", "hold the alarm record and push it",
                        [sim](const Json::Value &record) {
                            sim->Alarms().AddAlarm(record, true);
                            return SimOk();
                        });
    control.AddJsonLine("heldalarm", "hold the alarm record for the stored-alarm queries only",
                        [sim](const Json::Value &record) {
                            // The flag is the only difference from the alarm line, which passes
                            // true.
                            sim->Alarms().AddAlarm(record, false);
                            return SimOk();
                        });
    control.Add(
        "gps", "the device's position, pushed to GPS subscribers",
        [sim](CLI::App &line) {
            auto devid = SimTextArgument(line, "DEVID", "");
            auto position = SimJsonArgument(line, "JSON", "");
            return [sim, devid, position] {
                sim->Gps().AddPosition(*devid, *position);
                return SimOk();
            };
        },
        true);
    control.Add("online", "the device's online status, pushed to registered users",
                [sim](CLI::App &line) {
                    auto devid = SimTextArgument(line, "DEVID", "");
                    auto status = SimNumberArgument(line, "STATUS", INT32_MIN, INT32_MAX, "");
                    return [sim, devid, status] {
                        sim->Online().SetStatus(*devid, int(*status));
                        return SimOk();
                    };
                });
    control.Add(
        "calendar", "the device's storage calendar",
        [sim](CLI::App &line) {
            auto devid = SimTextArgument(line, "DEVID", "");
            auto days = SimJsonArgument(line, "JSON", "");
            return [sim, devid, days] {
                sim->Storage().SetCalendar(*devid, *days);
                return SimOk();
            };
        },
        true);
    control.AddJsonLine("notice", "push an operator notice", [sim](const Json::Value &notice) {
        sim->PushNotice(notice);
        return SimOk();
    });
}
