#include "bridge/method_table.h"
#include "util/error_json.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

struct Calculator {
  int calls = 0;
  Result<int> Add(int a, int b) {
    ++calls;
    return a + b;
  }
  Result<std::string> Greet(const std::string& name, bool shout) {
    ++calls;
    return shout ? "OLÁ " + name : "olá " + name;
  }
  Status Fail() {
    ++calls;
    return Error{"it failed: because", ErrorKind::kProtocol, 429, "RateLimitExceeded", "because"};
  }
  Status Nothing() {
    ++calls;
    return {};
  }
};

class MethodTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.Bind("Calc.Add", calc, &Calculator::Add, {"a", "b"});
    table.Bind("Calc.Greet", calc, &Calculator::Greet, {"name", "shout"});
    table.Bind("Calc.Fail", calc, &Calculator::Fail, {});
    table.Bind("Calc.Nothing", calc, &Calculator::Nothing, {});
  }
  Calculator calc;
  MethodTable table;
};

TEST_F(MethodTableTest, RunsMethodsAndEncodesResults) {
  auto sum = table.Call("Calc.Add", Json::array({2, 3}));
  EXPECT_EQ(sum.kind, CallOutcome::Kind::kDone);
  EXPECT_EQ(sum.json, "5");

  auto greeting = table.Call("Calc.Greet", Json::array({"Ana", true}));
  EXPECT_EQ(greeting.json, R"("OLÁ Ana")");

  auto nothing = table.Call("Calc.Nothing", Json::array());
  EXPECT_EQ(nothing.kind, CallOutcome::Kind::kDone);
  EXPECT_EQ(nothing.json, "null");
}

TEST_F(MethodTableTest, PassesServiceErrorsThroughUnchanged) {
  auto failed = table.Call("Calc.Fail", Json::array());
  EXPECT_EQ(failed.kind, CallOutcome::Kind::kFailed);
  EXPECT_EQ(DescribeError(failed.error),
            Json::parse(R"({"kind":"protocol","status":429,"name":"RateLimitExceeded","message":"because",)"
                        R"("text":"it failed: because"})"));
}

// What the page receives of an error, whatever bytes its text holds.
TEST(ErrorDescription, NamesTheKindAndReplacesBytesThatAreNotText) {
  const Json local = Json::parse(DescribeErrorText(Error{"open /tmp/a\xff: No such file"}));
  EXPECT_EQ(local, Json::parse(R"({"kind":"local","status":0,"name":"","message":"",)"
                               R"("text":"open /tmp/a\ufffd: No such file"})"));
  EXPECT_EQ(Json::parse(DescribeErrorText(Error{"request failed: timeout", ErrorKind::kTransport}))["kind"], "transport");
}

TEST_F(MethodTableTest, RefusesBadCallsWithoutRunningAnything) {
  struct Case {
    const char* name;
    Json args;
    const char* expected;
  };
  const Case cases[] = {
      {"Calc.Missing", Json::array(), "unknown method: Calc.Missing"},
      {"Calc.Add", Json::array({1}), "Calc.Add takes 2 argument(s), got 1"},
      {"Calc.Add", Json::array({1, 2, 3}), "Calc.Add takes 2 argument(s), got 3"},
      {"Calc.Add", Json::array({1, "2"}), "argument 2 of Calc.Add must be an integer"},
      {"Calc.Add", Json::array({1.5, 2}), "argument 1 of Calc.Add must be an integer"},
      {"Calc.Add", Json::array({1, 4294967296LL}), "argument 2 of Calc.Add must be an integer"},
      {"Calc.Add", Json::array({1, 2147483648ULL}), "argument 2 of Calc.Add must be an integer"},
      {"Calc.Add", Json::array({1, -2147483649LL}), "argument 2 of Calc.Add must be an integer"},
      {"Calc.Add", Json::parse("[1, 18446744073709551615]"), "argument 2 of Calc.Add must be an integer"},
      {"Calc.Greet", Json::array({"Ana", "yes"}), "argument 2 of Calc.Greet must be a boolean"},
      {"Calc.Greet", Json::array({nullptr, true}), "argument 1 of Calc.Greet must be text"},
      {"Calc.Add", Json::object({{"a", 1}}), "arguments of Calc.Add must be a JSON array"},
  };
  for (const auto& each : cases) {
    auto outcome = table.Call(each.name, each.args);
    EXPECT_EQ(outcome.kind, CallOutcome::Kind::kBadCall) << each.args.dump();
    EXPECT_EQ(outcome.error.text, each.expected) << each.args.dump();
  }
  EXPECT_EQ(calc.calls, 0);
}

}  // namespace
}  // namespace lumo
