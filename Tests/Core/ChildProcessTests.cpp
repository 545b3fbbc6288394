// The child process of runInChild (Support/ChildProcess.h) ends where its body
// ends, also when the body throws: the parent learns the exception's text from
// the report and a status that is not 0, and the child runs nothing of the test
// after the body. Before, the exception left the child's body into the test
// framework, which went on with the rest of the suite in the child while the
// parent waited for it (under the X tests' lock, for good).
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "Support/ChildProcess.h"

namespace kortest {
namespace {

TEST(ChildProcess, AnExceptionLeavingTheBodyEndsTheChildAndIsReported) {
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* text;
    } cases[] = {
        {"std::exception", [] { throw std::runtime_error("No display for the editor"); },
         "No display for the editor"},
        {"other", [] { throw 42; }, "(not a std::exception)"},
    };
    const pid_t parent = getpid();
    for (const auto& c : cases) {
        const ChildResult child = runInChild([&](ChildReport& report) {
            report["before"] = "reached";
            c.raise();
            report["after"] = "reached";
        });
        // Only a child that came back out of runInChild gets here.
        if (getpid() != parent)
            _exit(7);
        EXPECT_NE(child.status, 0) << c.name;
        EXPECT_EQ(child.describeStatus(), std::string("exception in the child: ") + c.text) << c.name;
        EXPECT_EQ(child.report.count("before"), 1u) << c.name;
        EXPECT_EQ(child.report.count("after"), 0u) << c.name;
    }
}

TEST(ChildProcess, ABodyThatReturnsEndsTheChildWithZeroAndItsReport) {
    const ChildResult child = runInChild([](ChildReport& report) { report["line"] = "one\ntwo"; });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.describeStatus(), "exited with 0");
    EXPECT_EQ(child.report.at("line"), "one\ntwo");
}

} // namespace
} // namespace kortest
