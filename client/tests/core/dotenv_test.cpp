/*
 * Checks reading variables from a .env file at two levels. The table tests give text and a made-up
 * environment to parse_dotenv and compare the entries and the number of the malformed line,
 * without touching the process. The DotenvFile tests write real files into a temporary tree,
 * change the working directory and call apply_dotenv, then read the variables back. Those tests
 * share the process environment and working directory, so each names its variables with start_with
 * before it applies a file, and TearDown puts everything back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "core/dotenv.hpp"
#include "core/dotenv_file.hpp"
#include "core/dotenv_parser.hpp"
#include "core/environment.hpp"
#include "support/environment.hpp"

namespace client::core {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<DotenvEntry>;

// The returned function owns its map, so it may outlive the caller's argument. A name that is not
// in the map gives nullopt, which differs from a variable set to the empty string.
EnvLookup lookup_in(std::map<std::string, std::string> env) {
  return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

TEST(DotenvParse, SyntaxTable) {
  using namespace std::string_literals;
  // B is here so that a file line can set the same name: in "B=file\nX=$B" the entry for B still
  // says "file", but X gets "env".
  const std::map<std::string, std::string> env = {
      {"HOME", "/h"}, {"A", "1"}, {"B", "env"}, {"ANY NAME", "any"}};
  // The two texts with a NUL byte carry the s suffix, which keeps the literal's full length; a
  // plain literal turned into a string would end at the NUL, and the case would test something
  // shorter.
  const struct {
    const char* name;
    std::string text;
    Entries entries;
    std::optional<std::size_t> malformed_line = std::nullopt;
  } cases[] = {
      {"plain", "X=1", {{"X", "1"}}},
      {"blanks and trailing white space", " \t X \t=  1 \t\r\v\n", {{"X", "1"}}},
      {"CRLF lines", "X=1\r\nY=2\r\n", {{"X", "1"}, {"Y", "2"}}},
      {"empty and comment lines", "\n# c\n   # indented\n\t\nX=1\n", {{"X", "1"}}},
      {"name characters", "_a.b9=1\nx_Y.z=2", {{"_a.b9", "1"}, {"x_Y.z", "2"}}},
      {"nothing after =", "X=\nY=   ", {{"X", ""}, {"Y", ""}}},
      {"only a comment after =", "X= # c\nY=#c", {{"X", ""}, {"Y", ""}}},
      {"comment after unquoted value", "TOKEN=abc # comment", {{"TOKEN", "abc"}}},
      {"comment inside single quotes", "TOKEN='abc # comment'", {{"TOKEN", "abc # comment"}}},
      {"comment after quoted value", "X='a b'  #c\nY=\"c\"\t# d", {{"X", "a b"}, {"Y", "c"}}},
      {"# inside unquoted text", "X=abc#def", {{"X", "abc#def"}}},
      {"two unquoted words", "TOKEN=abc def", {}, 1},
      {"tab between words", "X=a\tb", {}, 1},
      {"quoted piece after a blank", "X=a 'b'", {}, 1},
      {"export", "export X=1\nexport\t Y=2", {{"X", "1"}, {"Y", "2"}}},
      {"export as a name",
       "export=1\nexport =2\nexportZ=3",
       {{"export", "1"}, {"export", "2"}, {"exportZ", "3"}}},
      {"export without =", "export X", {}, 1},
      {"name without =", "X=1\nY\nZ=3", {{"X", "1"}}, 2},
      {"name then other text", "X Y=1", {}, 1},
      {"name starts with a digit", "1X=1", {}, 1},
      {"name with a dash", "X-Y=1", {}, 1},
      {"no name", "=1", {}, 1},
      {"third line malformed", "X=1\nY=2\nZ 3\nW=4", {{"X", "1"}, {"Y", "2"}}, 3},
      {"no escape in single quotes", R"(X='a\'b)", {{"X", R"(a\b)"}}},
      {"single quotes keep everything",
       R"(X='a\n $HOME ${A} "q"')",
       {{"X", R"(a\n $HOME ${A} "q")"}}},
      {"double quotes keep blanks", "X=\"  a \t b  \"", {{"X", "  a \t b  "}}},
      {"escapes in double quotes",
       R"(X="q\" b\\ d\$ s\' sp\ nl\n")",
       {{"X", "q\" b\\ d$ s' sp nl\n"}}},
      {"escapes unquoted", R"(X=a\ b\$HOME\"\'\\\n)", {{"X", "a b$HOME\"'\\\n"}}},
      {"unknown escape unquoted", R"(X=a\t)", {}, 1},
      {"unknown escape quoted", R"(X="a\x")", {}, 1},
      {"backslash at the end", "X=a\\", {}, 1},
      {"escaped blank at the end is trimmed away", "X=a\\ ", {}, 1},
      {"$NAME from the environment", "X=$HOME/x", {{"X", "/h/x"}}},
      {"${NAME} in double quotes", "X=\"${HOME}x $A\"", {{"X", "/hx 1"}}},
      {"${any name}", "X=${ANY NAME}", {{"X", "any"}}},
      {"$NAME stops at _ and .", "X=$A_b$A.c", {{"X", "1_b1.c"}}},
      {"$ without a name", "X=$\nY=a$-b\nZ=\"$\"", {{"X", "$"}, {"Y", "a$-b"}, {"Z", "$"}}},
      {"unknown names give nothing", "X=a${NOPE}b$NOPE", {{"X", "ab"}}},
      {"empty braces", "X=a${}b", {{"X", "ab"}}},
      {"earlier line", "Y=y\nX=${Y}x$Y", {{"Y", "y"}, {"X", "yxy"}}},
      // Lines apply one by one and never override: the first value is the one set.
      {"first earlier line", "Y=1\nY=2\nX=$Y", {{"Y", "1"}, {"Y", "2"}, {"X", "1"}}},
      {"environment before earlier line", "B=file\nX=$B", {{"B", "file"}, {"X", "env"}}},
      {"not the line itself", "X=$X", {{"X", ""}}},
      {"substituted text is not read again", "Y=$HOME\nX=\"$Y\"", {{"Y", "/h"}, {"X", "/h"}}},
      {"pieces join", "X=a'b c'\"d $A\"e\\ f", {{"X", "ab cd 1e f"}}},
      {"unclosed single quote", "X=1\nY='abc", {{"X", "1"}}, 2},
      {"unclosed double quote", "Y=\"abc", {}, 1},
      {"unclosed quote at a closing escape", R"(Y="abc\")", {}, 1},
      {"unclosed ${", "Y=${HOME", {}, 1},
      {"unclosed ${ in double quotes", "Y=\"${HOME\"", {}, 1},
      {"NUL byte in a value", "X=1\nY=a\0b"s, {{"X", "1"}}, 2},
      {"NUL byte in a comment", "X=1 #\0"s, {{"X", "1"}}},
      {"invalid UTF-8 kept as bytes", "X=\xff\xfe", {{"X", "\xff\xfe"}}},
  };
  for (const auto& c : cases) {
    const DotenvParse got = parse_dotenv(c.text, lookup_in(env));
    EXPECT_EQ(got.entries, c.entries) << c.name;
    EXPECT_EQ(got.malformed_line, c.malformed_line) << c.name;
  }
}

TEST(DotenvParse, SubstitutionsAreBoundedPerFile) {
  const std::string kilobyte(1024, 'x');
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
      out += piece;
    return out;
  };
  const auto env = lookup_in({});

  // 1024 references to a value of 1024 bytes substitute 1,048,576 bytes, exactly the limit, which
  // is still accepted.
  const auto at_limit = parse_dotenv("K=" + kilobyte + "\nX=" + repeat("$K", 1024), env);
  ASSERT_EQ(at_limit.entries.size(), 2u);
  EXPECT_EQ(at_limit.entries[1].value.size(), max_substituted_bytes);
  EXPECT_FALSE(at_limit.malformed_line);

  // The limit counts over the whole file, not per line.
  const auto beyond = parse_dotenv(
      "K=" + kilobyte + "\nX=" + repeat("$K", 1000) + "\nY=" + repeat("${K}", 25), env);
  EXPECT_EQ(beyond.entries.size(), 2u);
  EXPECT_EQ(beyond.malformed_line, 3u);
}

// Each text is about a megabyte of one construct that could make a parser look ahead again from
// every byte. No clock is read: work growing with the square of the length would show as a test
// that hardly ends.
TEST(DotenvParse, HostileTextEndsQuickly) {
  const auto env = lookup_in({{"A", "a"}});
  const std::size_t n = 1 << 20;
  EXPECT_EQ(parse_dotenv("X=" + std::string(n, '$'), env).entries[0].value, std::string(n, '$'));
  EXPECT_EQ(parse_dotenv("X=\"" + std::string(n, '$') + "\"", env).entries[0].value.size(), n);
  // The count of quotes is even, so they pair up into empty pieces that join to an empty value; an
  // odd count would leave the last one unclosed.
  EXPECT_EQ(parse_dotenv("X=" + std::string(n, '\''), env).entries[0].value, "");
  EXPECT_EQ(parse_dotenv("X=" + std::string(n, '{'), env).entries[0].value.size(), n);
  EXPECT_EQ(parse_dotenv("X=" + std::string(n, 'a') + "'", env).malformed_line, 1u);
  EXPECT_EQ(parse_dotenv(std::string(n, '\n') + "X=1", env).entries.size(), 1u);
  std::string dollars_open;
  for (std::size_t i = 0; i < n / 2; ++i)
    dollars_open += "${";
  EXPECT_EQ(parse_dotenv("X=" + dollars_open, env).malformed_line, 1u);
}

// A temporary directory tree; restores the working directory and the variables it names.
class DotenvFile : public ::testing::Test {
 protected:
  void SetUp() override {
    original_cwd = fs::current_path();
    std::random_device random;
    // create_directory gives false when the directory already exists, so the loop draws another
    // number until the directory is this test's own. TearDown deletes the whole tree and must not
    // find another run's files in it.
    do {
      root = fs::temp_directory_path() / ("dotenv_test_" + std::to_string(random()));
    } while (!fs::create_directory(root));
    fs::create_directories(root / "a" / "b");
  }

  void TearDown() override {
    // Leave the tree before deleting it: Windows does not remove a directory that is some
    // process's working directory.
    fs::current_path(original_cwd);
    // Popping one by one fixes the order, which destroying the vector would leave open. It matters
    // when two entries name one variable, as DOTENV_T_Case and DOTENV_T_CASE do on Windows.
    while (!variables.empty())
      variables.pop_back();  // newest first, so each name gets back its value from before
    // With an error code remove_all reports a failure instead of throwing, so a file that cannot
    // be deleted does not fail the test.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Starts `name` as `value` (unset when nothing), to be put back after the test.
  void start_with(const std::string& name, std::optional<std::string> value = std::nullopt) {
    // The guards are held by pointer, so a growing vector moves only pointers and each guard stays
    // where it was built until TearDown.
    variables.push_back(std::make_unique<client::testing::ScopedEnv>(name, value));
  }

  // As the system holds it (on Windows the C runtime's getenv would miss empty values).
  static std::optional<std::string> get(const std::string& name) {
    return client::testing::get_env(name);
  }

  // As the C runtime holds it, for the libraries that read it with getenv (Qt, OpenSSL): on
  // Windows a copy of its own, which the variables must reach too.
  static std::optional<std::string> runtime_value(const std::string& name) {
    // The text is copied at once, because a later change to the environment may invalidate the
    // pointer that getenv returns.
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  // Binary mode keeps "\n" as one byte on Windows too, so size limits and line ends are what the
  // test wrote. The stream closes on return, so the file is complete before anything reads it.
  static void write(const fs::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
  }

  fs::path original_cwd;
  fs::path root;
  std::vector<std::unique_ptr<client::testing::ScopedEnv>> variables;
};

// The search begins in the given directory itself and climbs: from a/b it finds nothing there,
// passes over the directory in a and ends at the root's file. Once a/b has a file of its own, that
// one wins.
TEST_F(DotenvFile, NearestRegularFileUpTheTreeIsFound) {
  write(root / ".env", "X=1");
  fs::create_directory(root / "a" / ".env");  // a directory is no file: passed over
  EXPECT_EQ(find_dotenv(root / "a" / "b"), root / ".env");
  EXPECT_EQ(find_dotenv(root), root / ".env");
  write(root / "a" / "b" / ".env", "X=2");
  EXPECT_EQ(find_dotenv(root / "a" / "b"), root / "a" / "b" / ".env");
}

TEST_F(DotenvFile, ParentFileAppliedWithoutOverridingTheEnvironment) {
  // These names start out unset, since a value inherited from the shell would win over the file
  // and change the results.
  for (const char* name : {"DOTENV_T_NEW", "DOTENV_T_EXPORTED", "DOTENV_T_DUP", "DOTENV_T_REF"})
    start_with(name);
  start_with("DOTENV_T_SET", "env");
  write(root / ".env",
        "DOTENV_T_NEW=file\n"
        "DOTENV_T_SET=file\n"
        "export DOTENV_T_EXPORTED='yes it is'\n"
        "DOTENV_T_DUP=first\n"
        "DOTENV_T_DUP=second\n"
        "DOTENV_T_REF=\"${DOTENV_T_SET}+${DOTENV_T_NEW}\"\n");
  // Two levels below the file, so apply_dotenv has to climb from the working directory to find it.
  fs::current_path(root / "a" / "b");

  apply_dotenv();

  EXPECT_EQ(get("DOTENV_T_NEW"), "file");
  EXPECT_EQ(get("DOTENV_T_SET"), "env");
  EXPECT_EQ(get("DOTENV_T_EXPORTED"), "yes it is");
  EXPECT_EQ(get("DOTENV_T_DUP"), "first");
  EXPECT_EQ(get("DOTENV_T_REF"), "env+file");
}

TEST_F(DotenvFile, SubstitutionsSeeWhatEarlierLinesSet) {
  for (const char* name : {"DOTENV_T_A", "DOTENV_T_B", "DOTENV_T_C", "DOTENV_T_EMPTY"})
    start_with(name);
  write(root / ".env",
        "DOTENV_T_A=1\n"
        "DOTENV_T_A=2\n"
        "DOTENV_T_B=${DOTENV_T_A}\n"
        "DOTENV_T_EMPTY=\n"
        "DOTENV_T_C=\"[${DOTENV_T_EMPTY}]\"\n");
  fs::current_path(root);

  apply_dotenv();

  EXPECT_EQ(get("DOTENV_T_A"), "1");
  EXPECT_EQ(get("DOTENV_T_B"), "1");  // what A is, not what its last line said
  EXPECT_EQ(get("DOTENV_T_EMPTY"), "");
  // Set to nothing is not the same as unset: an unset variable would compare unequal to "" here.
  // The system's view and the C runtime's copy must agree on it.
  EXPECT_EQ(environment_value("DOTENV_T_EMPTY"), "");
  EXPECT_EQ(runtime_value("DOTENV_T_EMPTY"), "");
  EXPECT_EQ(runtime_value("DOTENV_T_B"), "1");
  EXPECT_EQ(get("DOTENV_T_C"), "[]");
}

TEST_F(DotenvFile, TextOutsideAsciiKeepsItsBytes) {
  for (const char* name : {"DOTENV_T_UTF8", "DOTENV_T_UTF8_REF"})
    start_with(name);
  // The value holds UTF-8 sequences of two, three and four bytes. The last needs a surrogate pair
  // in UTF-16, the form in which Windows keeps variables, so a conversion by single units would
  // damage it.
  write(root / ".env",
        "DOTENV_T_UTF8=\"Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x98\x80\"\n"
        "DOTENV_T_UTF8_REF=\"<${DOTENV_T_UTF8}>\"\n");
  fs::current_path(root);

  apply_dotenv();

  EXPECT_EQ(environment_value("DOTENV_T_UTF8"), "Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x98\x80");
  EXPECT_EQ(environment_value("DOTENV_T_UTF8_REF"), "<Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x98\x80>");
}

// Windows compares variable names without case: there two lines naming "Name" and "NAME" name one
// variable, and the first still wins; elsewhere they are two variables.
TEST_F(DotenvFile, NamesAreComparedAsTheSystemComparesThem) {
  for (const char* name : {"DOTENV_T_Case", "DOTENV_T_CASE", "DOTENV_T_CASE_REF"})
    start_with(name);
  // The third line shows which variable the reference reaches: where case is ignored, the second
  // line was not applied and the reference gives "first"; elsewhere it gives "second".
  write(root / ".env",
        "DOTENV_T_Case=first\n"
        "DOTENV_T_CASE=second\n"
        "DOTENV_T_CASE_REF=${DOTENV_T_CASE}\n");
  fs::current_path(root);

  apply_dotenv();

#ifdef _WIN32
  EXPECT_EQ(environment_value("DOTENV_T_CASE"), "first");
  EXPECT_EQ(environment_value("DOTENV_T_case"), "first");
  EXPECT_EQ(environment_value("DOTENV_T_CASE_REF"), "first");
#else
  EXPECT_EQ(environment_value("DOTENV_T_Case"), "first");
  EXPECT_EQ(environment_value("DOTENV_T_CASE"), "second");
  EXPECT_EQ(environment_value("DOTENV_T_CASE_REF"), "second");
#endif
}

TEST_F(DotenvFile, ManyVariablesAreAllSetAndTheEnvironmentStaysUsable) {
  constexpr int count = 5000;
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "DOTENV_T_MANY_" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  for (int i = 0; i < count; ++i)
    start_with("DOTENV_T_MANY_" + std::to_string(i));  // put back however the test ends
  start_with("DOTENV_T_BEFORE", "kept");
  start_with("DOTENV_T_AFTER");
  write(root / ".env", text);
  fs::current_path(root);

  apply_dotenv();

  // Steps of 499 sample eleven variables, from 0 to 4990; the last one, 4999, is checked on its
  // own below.
  for (int i = 0; i < count; i += 499)
    EXPECT_EQ(get("DOTENV_T_MANY_" + std::to_string(i)), "v" + std::to_string(i)) << i;
  EXPECT_EQ(get("DOTENV_T_MANY_" + std::to_string(count - 1)), "v" + std::to_string(count - 1));
  EXPECT_EQ(runtime_value("DOTENV_T_MANY_0"), "v0");
  EXPECT_EQ(runtime_value("DOTENV_T_MANY_" + std::to_string(count - 1)),
            "v" + std::to_string(count - 1));
  EXPECT_EQ(get("DOTENV_T_BEFORE"), "kept");
  // Setting and removing variables must still work after so many were added, and must leave the
  // untouched one alone.
  client::testing::set_env("DOTENV_T_AFTER", "set later");
  EXPECT_EQ(get("DOTENV_T_AFTER"), "set later");
  for (int i = 0; i < count; ++i)
    client::testing::set_env("DOTENV_T_MANY_" + std::to_string(i), std::nullopt);
  EXPECT_EQ(get("DOTENV_T_MANY_0"), std::nullopt);
  EXPECT_EQ(get("DOTENV_T_BEFORE"), "kept");
}

TEST_F(DotenvFile, MalformedThirdLineKeepsTheFirstTwo) {
  for (const char* name : {"DOTENV_T_1", "DOTENV_T_2", "DOTENV_T_3", "DOTENV_T_4"})
    start_with(name);
  write(root / ".env", "DOTENV_T_1=a\nDOTENV_T_2=b\nDOTENV_T_3=c d\nDOTENV_T_4=e\n");
  fs::current_path(root);

  apply_dotenv();

  EXPECT_EQ(get("DOTENV_T_1"), "a");
  EXPECT_EQ(get("DOTENV_T_2"), "b");
  EXPECT_EQ(get("DOTENV_T_3"), std::nullopt);
  EXPECT_EQ(get("DOTENV_T_4"), std::nullopt);
}

TEST_F(DotenvFile, LineCrossingTheSizeLimitEndsTheReading) {
  start_with("DOTENV_T_SMALL");
  start_with("DOTENV_T_HUGE");
  // The value alone is as long as the limit, so with the text before it the second line starts
  // inside the limit and ends outside. It must not be set to a shortened value, while the complete
  // line before it still counts.
  write(root / ".env",
        "DOTENV_T_SMALL=1\nDOTENV_T_HUGE=" + std::string(max_dotenv_file_bytes, 'x') + "\n");
  fs::current_path(root);

  apply_dotenv();

  EXPECT_EQ(get("DOTENV_T_SMALL"), "1");
  EXPECT_EQ(get("DOTENV_T_HUGE"), std::nullopt);
}

}  // namespace
}  // namespace client::core
