// The tarvo-sim program driven by control lines as a script or a user drives it: every bad
// line is answered with an error that names it, and the simulator still ends on "quit".
#include "common/IPv6Loopback.h"
#include "common/ProgramRun.h"

TEST(SimProgram, BadControlLinesAreAnsweredByNameAndQuitStillEnds) {
    // Some numbers lie just past a 32-bit range, as 2147483648 (2 to the 31st) and 4294967296 (2
    // to the 32nd), others far past 64 bits. The text {"module": is 10 characters long, so its
    // JSON error is at column 11, just after its end.
    const struct {
        const char *pszLine;
        const char *pszReason;
    } cases[] = {
        {"split 99999999999999999999999", "not in range"},
        {"split 10,-4", "not in range"},
        {"split 1,x", "not in range"},
        {"garbage -1", "not in range"},
        {"garbage 99999999999", "not in range"},
        {"garbage", "N is required"},
        {"oversize 4294967296", "not in range"},
        {"keeplive 99999999999999999999", "not in range"},
        {"refuse 2147483648", "not in range"},
        {"plan cmanm clientlogin late 99999999999", "not in range"},
        {"plan cmanm clientlogin late -5", "late needs MS"},
        {"plan cmanm clientlogin late", "late needs MS"},
        {"plan cmanm clientlogin sometimes", "not in {"},
        {"online BUS-1", "STATUS is required"},
        {"online BUS-1 99999999999", "not in range"},
        {"user ops", "PASSWORD is required"},
        {"push {\"module\":", "not JSON at line 1, column 11"},
        {"reply cmanm keeplive", "JSON is required"},
        {"reading sideways", "not in {on,off}"},
        {"fleet", "no fleet was loaded"},
        {"close now", "too many arguments"},
        {"garbage 12", "no open connection"},
    };
    std::string input;
    for (const auto &bad : cases) input += std::string(bad.pszLine) + "\n";
    // Quit is followed by one more line, so the run also shows that nothing after quit is
    // answered.
    input += "usr ops pw-mistyped\n# a comment, not answered\n\nquit\nfrobnicate after quit\n";

    const SProgramRun run = RunProgram(TARVO_SIM_PATH, {}, input);
    // Refused lines do not change the exit status: a run ended by quit gives 0.
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto &bad : cases) {
        // The closing bracket keeps similar lines apart: "error [garbage]: " does not match the
        // answer to "garbage -1".
        const std::string answer = std::string("error [") + bad.pszLine + "]: ";
        const size_t at = run.out.find(answer);
        ASSERT_NE(at, std::string::npos) << bad.pszLine << "\n" << run.out;
        // Cut at the end of the line, so that a reason given for another line cannot pass for this
        // one's.
        const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        EXPECT_TRUE(Has(line, bad.pszReason)) << line;
    }
    // The newline in front makes sure that the answer starts a line of its own.
    EXPECT_TRUE(Has(run.out, "\nok [quit]\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "error [usr ...]: unknown line \"usr\" (help lists them)\n"))
        << run.out;  // a mistyped line is named by its word: the rest may be a password
    EXPECT_FALSE(Has(run.out, "comment")) << run.out;
    EXPECT_FALSE(Has(run.out, "after quit")) << run.out;
    EXPECT_FALSE(Has(run.out, "pw-mistyped")) << run.out;
}

TEST(SimProgram, HelpListsTheControlLinesAndAnswersNeverShowAPassword) {
    const SProgramRun help = RunProgram(TARVO_SIM_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *line : {"garbage N", "split [OFFSETS]", "fleet account NAME PASSWORD",
                             "plan MODULE OPERATION MODE [MS|CODE]", "help", "quit"})
        EXPECT_TRUE(Has(help.out, line)) << line << "\n" << help.out;

    const SProgramRun run =
        RunProgram(TARVO_SIM_PATH, {}, "help\nuser ops pw-secret\nkeyuser ops\nquit\n");
    EXPECT_TRUE(Has(run.out, "ok [help]\n  alarm JSON...")) << run.out;
    // The echo of an accepted line shows *** for the password. The keyuser line below has no
    // password to hide and is quoted whole.
    EXPECT_TRUE(Has(run.out, "ok [user ops ***]\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "error [keyuser ops]: PASSWORD is required\n")) << run.out;
    // The error stream is searched together with the output, since a password could show up in
    // either.
    EXPECT_FALSE(Has(run.out + run.err, "pw-secret"));
}

TEST(SimProgram, ListensOnIPv6LoopbackWhenAsked) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << kNoIPv6Loopback;
    const SProgramRun run = RunProgram(TARVO_SIM_PATH, {"--ipv6"}, "quit\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "gateway [::1]:")) << run.out;
    EXPECT_TRUE(Has(run.out, "\nweb [::1]:")) << run.out;
    EXPECT_FALSE(Has(run.out, "127.0.0.1")) << run.out;
}
