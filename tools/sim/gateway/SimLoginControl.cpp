/*
 * Registers the control lines that set up the login service: its users, the keep-alive interval it
 * announces, the codes it answers with and whether it answers at all. Each action calls one
 * setter, so a change applies to the requests that come after it.
 */
#include "SimLoginControl.h"

#include <cstdint>

namespace {

// The longest "keeplive" an accepted login announces: a day.
const int kMaxKeepLive = 86400;

}  // namespace

void AddLoginControlLines(CSimControl &control, CSimLoginService &login) {
    // Captured by copy in the actions, so the login service must outlive the control.
    CSimLoginService *sim = &login;
    control.Add("user", "accept this user at the gateway", [sim](CLI::App &line) {
        auto name = SimTextArgument(line, "NAME", "");
        auto password = SimTextArgument(line, "PASSWORD", "");
        return [sim, name, password] {
            sim->AddUser(*name, *password);
            return SimOk();
        };
    });
    control.Add("keeplive", "the \"keeplive\" that accepted logins announce (none: no member)",
                [sim](CLI::App &line) {
                    auto value = std::make_shared<std::string>();
                    // Takes the word "none" or a number of seconds up to a day, which keeps the
                    // conversion below within an int.
                    line.add_option("SECONDS|none", *value, "")
                        ->required()
                        ->check(CLI::IsMember({"none"}) | CLI::Range(0, kMaxKeepLive));
                    return [sim, value] {
                        // "none" becomes -1, which makes the service leave the member out; 0 is
                        // different and is announced as 0.
                        sim->SetKeepLive(*value == "none" ? -1 : std::stoi(*value));
                        return SimOk();
                    };
                });
    control.AddCodeLine("refuse", "refuse full logins with CODE (0: judge the credentials)",
                        [sim](int32_t code) { sim->SetRefusal(code); });
    control.AddCodeLine("relogin", "answer relogins with CODE (600: ask for a full login)",
                        [sim](int32_t code) { sim->SetReloginCode(code); });
    control.AddChoiceLine("logins", "answer logins and keep-alives, or let them go unanswered",
                          {"on", "off"},
                          [sim](const std::string &mode) { sim->SetAnswering(mode == "on"); });
}
