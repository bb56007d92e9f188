// A print read and routed as the app and the command-line tool both do it: the message's role and
// copies, the caller's overrides, the settings' printers, profiles, hold times and problems.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pipeline/print_plan.h"
#include "receipt/order_parser.h"

namespace printchannel {
namespace {

using ::testing::HasSubstr;

// A kitchen ticket asking for three copies of order 2317; plainReceipt has no printer part, so
// role and copies fall back to their defaults.
const std::string kitchenTicket =
    R"({"printer":{"role":"kitchen","copies":3},"receiptData":{"header":{"orderNoValue":"2317"},)"
    R"("items":[{"name":"Plov","quantity":"1"}],"footer":{}}})";
const std::string plainReceipt =
    R"({"receiptData":{"header":{"orderNoValue":"12"},"footer":{}}})";

Settings settingsOf(const std::vector<SettingsValue>& values) {
    return settingsFromValues("test.conf", values);
}

// The role comes from the message unless the caller gives one; the kitchen profile set to "58mm"
// gives 384 dots, the others 576; a role with no printer in the settings still plans, with no
// printer.
TEST(PrintPlan, RoutesByTheMessagesRoleUnlessTheCallerNamesOne) {
    const Settings settings = settingsOf({{"printers", "kitchen", "network:10.0.0.5"},
                                          {"printers", "receipt", "spooler:Front"},
                                          {"profiles", "kitchen", "58mm"}});
    const struct {
        const char* name;
        std::string message;
        PlanOverrides overrides;
        std::string role;
        std::optional<std::string> printer;
        int copies;
        int paperDots;
    } cases[] = {
        {"message's role", kitchenTicket, {}, "kitchen", "network:10.0.0.5", 3, 384},
        {"no role", plainReceipt, {}, "receipt", "spooler:Front", 1, 576},
        {"caller's role", plainReceipt, {.role = "kitchen"}, "kitchen", "network:10.0.0.5", 1, 384},
        {"caller's printer",
         kitchenTicket,
         {.printer = PrinterReference{PrinterReference::Kind::spooler, "Bar"}},
         "kitchen",
         "spooler:Bar",
         3,
         384},
        {"role without printer", plainReceipt, {.role = "bar"}, "bar", std::nullopt, 1, 576},
    };
    for (const auto& c : cases) {
        const PrintPlan plan = planPrint(c.message, settings, c.overrides);
        EXPECT_EQ(plan.role, c.role) << c.name;
        // Compares printers by their text, and nullopt when the plan has none.
        EXPECT_EQ(plan.printer ? std::optional(plan.printer->text()) : std::nullopt, c.printer)
            << c.name;
        EXPECT_EQ(plan.copies, c.copies) << c.name;
        EXPECT_EQ(plan.profile->paperDots(), c.paperDots) << c.name;
    }
    // The plan's order is the header's orderNoValue.
    EXPECT_EQ(planPrint(kitchenTicket, settings).order, "2317");
}

// "fax:1" is a printer the settings cannot use for kitchen: only plans for the kitchen role throw,
// naming printers/kitchen, while receipt plans still route.
TEST(PrintPlan, ASettingsProblemStopsOnlyThePrintsItTouches) {
    const Settings settings =
        settingsOf({{"printers", "kitchen", "fax:1"}, {"printers", "receipt", "spooler:Front"}});
    EXPECT_THAT([&] { planPrint(kitchenTicket, settings); },
                ::testing::ThrowsMessage<PrintRouteError>(HasSubstr("printers/kitchen")));
    EXPECT_EQ(planPrint(plainReceipt, settings).printer->text(), "spooler:Front");
    // A printer named by the caller replaces the broken one.
    const PrintPlan named = planPrint(
        kitchenTicket, settings, {.printer = PrinterReference{PrinterReference::Kind::spooler, "K"}});
    EXPECT_EQ(named.printer->text(), "spooler:K");

    const Settings unreadable = unreadableSettings("test.conf", "it is a folder");
    // Settings that could not be read stop every plan, even one whose role has no entry.
    EXPECT_THROW(planPrint(plainReceipt, unreadable), PrintRouteError);
}

// A message the parser refuses, here with copies 11, fails with the parser's own OrderParseError
// rather than a routing error.
TEST(PrintPlan, AMessageThatCannotBeReadFailsAsTheParserSays) {
    EXPECT_THROW(planPrint(R"({"printer":{"copies":11}})", Settings{}),
                 OrderParseError);
    // Nothing to print is told apart, for the callers that refuse it.
    EXPECT_FALSE(planPrint("{}", Settings{}).hasContent());
    EXPECT_TRUE(planPrint(plainReceipt, Settings{}).hasContent());
}

// composePlan joins copies of buildReceipt's bytes back to back: three copies are exactly three
// times one receipt, each one whole.
TEST(PrintPlan, EveryCopyIsTheWholeReceipt) {
    const PrintPlan plan = planPrint(kitchenTicket, Settings{});
    const ReceiptBytes one = buildReceipt(plan.message.customer, plan.message.order, *plan.profile);
    const ReceiptBytes all = composePlan(plan);
    ASSERT_EQ(all.size(), one.size() * 3);
    for (std::size_t copy = 0; copy < 3; ++copy)
        EXPECT_TRUE(std::equal(one.begin(), one.end(), all.begin() + copy * one.size())) << copy;
}

// Hold times are read in seconds; 0 is a setting kept as given, not taken for a missing one, and a
// role with no entry gets 600 seconds.
TEST(HoldTime, IsTheRolesSettingElseTenMinutes) {
    const Settings settings = settingsOf({{"hold", "kitchen", "30"}, {"hold", "bar", "0"}});
    EXPECT_EQ(holdTimeFor(settings, "kitchen"), std::chrono::seconds(30));
    EXPECT_EQ(holdTimeFor(settings, "bar"), std::chrono::seconds(0));
    EXPECT_EQ(holdTimeFor(settings, "receipt"), std::chrono::seconds(600));

    // A value that is not a number and a negative one are each a problem for their own role only,
    // naming hold/kitchen or hold/bar; a role with no entry has none.
    const Settings wrong = settingsOf({{"hold", "kitchen", "ten"}, {"hold", "bar", "-5"}});
    EXPECT_THAT(wrong.problemFor("kitchen").value_or(""), HasSubstr("hold/kitchen"));
    EXPECT_THAT(wrong.problemFor("bar").value_or(""), HasSubstr("hold/bar"));
    EXPECT_EQ(wrong.problemFor("receipt"), std::nullopt);
}

}  // namespace
}  // namespace printchannel
