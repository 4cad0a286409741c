/*
 * Drives AudioOutput with the events a sound server would send and checks which streams it asks to
 * move, what it answers to a choice and what the page is told. A fake server keeps each requested
 * move until the test answers it, so a test can look at the state in between. Events come in a
 * fixed order: connecting(), then the listing of sinks and streams, then connected(), after which
 * waiting questions and choices are dealt with. The last test goes through FacilityHost instead,
 * to cover argument and origin checks.
 */
#include "shell/audio_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fake_application.h"
#include "shell/facilities.h"

namespace orvane::shell {
namespace {

// The sound server as the logic uses it: every move is recorded and waits for the test
// to answer it, as the real server answers later.
class FakeSoundServer final : public SoundServer {
 public:
  struct Move {
    std::uint32_t stream;
    std::string sink;
    std::function<void(bool)> done;
  };
  std::vector<Move> moves;

  void move_stream(std::uint32_t stream, const std::string& sink, std::function<void(bool)> done) override {
    moves.push_back({stream, sink, std::move(done)});
  }
  // Leaves out the callbacks, because std::function values cannot be compared with each other. The
  // moves stay pending, so asking does not use them up.
  std::vector<std::pair<std::uint32_t, std::string>> asked() const {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (const auto& m : moves) out.emplace_back(m.stream, m.sink);
    return out;
  }
  void answer_all(bool moved) {
    // The list is emptied before any callback runs. A callback that asks for another move then
    // adds to the fresh list, not to the one being walked, and that move waits for the next
    // answer.
    for (auto pending = std::exchange(moves, {}); auto& m : pending) m.done(moved);
  }
};

// The mark this run's web processes put on their streams, and another run's.
const std::string kWebProcess = "run-4100";
const std::string kOtherProgram = "run-5200";
using Moves = std::vector<std::pair<std::uint32_t, std::string>>;

class AudioOutputTest : public ::testing::Test {
 protected:
  // Stops in the middle of the listing: connected() is left to each test, so that some can act
  // before it. Sink indexes 0, 1 and 2 stand for A, B and C in the streams the tests report.
  void SetUp() override {
    output.on_change([this] { ++changes; });
    output.connecting();
    output.default_sink_changed("A");
    output.sink_changed({0, "A", "Built-in Audio"});
    output.sink_changed({1, "B", "Interface B"});
    output.sink_changed({2, "C", "Headphones C"});
  }

  // Makes a choice, accepts all moves it caused and returns its one answer, "" for success or the
  // error text. The move list is empty afterwards, so a test that wants to see the moves calls
  // output.choose() itself.
  std::string choose(const std::string& id) {
    std::vector<std::string> answers;
    output.choose(id, [&](std::string error) { answers.push_back(std::move(error)); });
    server.answer_all(true);
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? "no answer" : answers.front();
  }
  void appears(std::uint32_t index, std::uint32_t sink, const std::string& tag = kWebProcess,
               const std::string& role = "webaudio") {
    output.stream_changed({index, sink, tag, role});
  }

  FakeSoundServer server;
  // Constructed from server, so it must stay declared after it: members are built in declaration
  // order and destroyed in reverse.
  AudioOutput output{server, kWebProcess};
  int changes = 0;
};

TEST_F(AudioOutputTest, OnlyTheWebAudioStreamsOfThePagesOwnProcessAreMoved) {
  output.connected();
  struct Case {
    const char* what;
    std::string tag;
    std::string role;
    bool moved;
  } cases[] = {
      {"the page's cues", kWebProcess, "webaudio", true},
      {"the library preview of the page", kWebProcess, "music", false},
      {"another program's web audio", kOtherProgram, "webaudio", false},
      {"a stream without the mark", "", "webaudio", false},
      {"another program playing music", kOtherProgram, "music", false},
  };
  // The cases become streams 10 to 14, all on sink A, and only stream 10 has both the right mark
  // and the right role.
  std::uint32_t index = 10;
  Moves expected;
  for (const auto& c : cases) {
    appears(index, 0, c.tag, c.role);
    if (c.moved) expected.emplace_back(index, "B");
    ++index;
  }
  output.choose("B", [](std::string) {});
  EXPECT_EQ(server.asked(), expected);
}

TEST_F(AudioOutputTest, AChoiceHoldsForEveryStreamThePageOpensLater) {
  output.connected();
  ASSERT_EQ(choose("B"), "");
  EXPECT_TRUE(server.moves.empty()) << "nothing plays yet";

  appears(20, 0);                            // a rebuilt audio context opens a new stream
  appears(21, 0, kOtherProgram);             // a second program starts playing
  appears(22, 1);                            // already where it should be
  appears(23, 0, kWebProcess, "music");      // the preview
  EXPECT_EQ(server.asked(), (Moves{{20, "B"}}));
  server.answer_all(true);

  // A mixer moves the page's stream away later: it stays where it was put.
  output.stream_changed({20, 2, kWebProcess, "webaudio"});
  // Stream 20 was last reported on C although B is chosen. A known stream that changes place is
  // not a new one, so no move follows.
  EXPECT_TRUE(server.moves.empty());

  // The helper has answered and cleared whatever this choice moved, so the list below holds stream
  // 24 alone.
  ASSERT_EQ(choose("C"), "");
  appears(24, 0);
  EXPECT_EQ(server.asked(), (Moves{{24, "C"}}));
}

TEST_F(AudioOutputTest, TheDefaultBringsBackOnlyWhatAChoiceSentAway) {
  output.connected();
  appears(30, 2);  // put on C by the system (a stream rule, an environment setting)
  appears(31, 0);
  EXPECT_TRUE(server.moves.empty()) << "without a choice nothing is moved";

  std::vector<std::string> answers;
  output.choose("", [&](std::string error) { answers.push_back(error); });
  // With nothing to move there is nothing to wait for, so the answer comes before choose()
  // returns.
  EXPECT_EQ(answers, std::vector<std::string>{""});
  EXPECT_TRUE(server.moves.empty()) << "the default leaves alone what no choice moved";

  output.choose("B", [](std::string) {});
  EXPECT_EQ(server.asked(), (Moves{{30, "B"}, {31, "B"}}));
  server.answer_all(true);
  // Reports both streams on sink 1, as a server would after carrying out the moves.
  output.stream_changed({30, 1, kWebProcess, "webaudio"});
  output.stream_changed({31, 1, kWebProcess, "webaudio"});

  output.choose("", [](std::string) {});
  // Both go to the current default A, even stream 30, which began on C: the place a stream had
  // before the choice is not restored.
  EXPECT_EQ(server.asked(), (Moves{{30, "A"}, {31, "A"}}));
  server.answer_all(true);

  // Following the default again: a new stream plays where the system puts it.
  appears(32, 2);
  EXPECT_TRUE(server.moves.empty());
}

TEST_F(AudioOutputTest, AnswersOnceEveryMoveIsAnsweredAndSaysWhenOneWasRefused) {
  output.connected();
  appears(40, 0);
  appears(41, 0);
  std::vector<std::string> answers;
  output.choose("B", [&](std::string error) { answers.push_back(error); });
  ASSERT_EQ(server.moves.size(), 2u);
  server.moves[0].done(true);
  EXPECT_TRUE(answers.empty());
  // One refusal among two moves is enough to make the single answer an error, yet the choice
  // itself stands.
  server.moves[1].done(false);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].rfind("move_failed: ", 0), 0u) << answers[0];
  EXPECT_EQ(output.chosen(), "B");
}

TEST_F(AudioOutputTest, RefusesADeviceItDoesNotHaveAndAnyChoiceWithoutAServer) {
  output.connected();
  ASSERT_EQ(choose("B"), "");
  // An unknown id is refused without disturbing the earlier choice.
  const std::string unknown = choose("Z");
  EXPECT_EQ(unknown.rfind("not_found: ", 0), 0u) << unknown;
  EXPECT_EQ(output.chosen(), "B");

  output.unavailable();
  // B was accepted a moment ago; without a server the same id gets a different error from an
  // unknown one.
  const std::string offline = choose("B");
  EXPECT_EQ(offline.rfind("unavailable: ", 0), 0u) << offline;
  EXPECT_TRUE(server.moves.empty());
}

TEST_F(AudioOutputTest, ThePageSeesTheServersNamesInItsOrderWithTheDefaultMarked) {
  output.sink_changed({7, "usb-interface", ""});
  // Index 5 arrives after index 7 but is expected before it, so the list follows the server's
  // indexes and not the order of arrival. The byte \xff is not valid UTF-8 and becomes U+FFFD (ef
  // bf bd) in both name and label. Sink 7 has no description, so its name serves as label.
  output.sink_changed({5, "bad\xff", "Caf\xc3\xa9 \xff"});
  output.connected();
  const Json expected = {
      {"available", true},
      {"devices",
       {{{"deviceId", "A"}, {"label", "Built-in Audio"}, {"isDefault", true}},
        {{"deviceId", "B"}, {"label", "Interface B"}, {"isDefault", false}},
        {{"deviceId", "C"}, {"label", "Headphones C"}, {"isDefault", false}},
        {{"deviceId", "bad\xef\xbf\xbd"}, {"label", "Caf\xc3\xa9 \xef\xbf\xbd"}, {"isDefault", false}},
        {{"deviceId", "usb-interface"}, {"label", "usb-interface"}, {"isDefault", false}}}}};
  EXPECT_EQ(output.describe(), expected);
  // The JSON goes to the page as text: it must serialise.
  EXPECT_NO_THROW((void)output.describe().dump());

  output.unavailable();
  EXPECT_EQ(output.describe(), (Json{{"available", false}, {"devices", Json::array()}}));
}

TEST_F(AudioOutputTest, ThePageHearsOnlyOfChangesItCanSee) {
  std::vector<int> answered;
  output.when_settled([&] { answered.push_back(changes); });
  EXPECT_TRUE(answered.empty()) << "a question while connecting waits for the listing";
  EXPECT_EQ(changes, 0);
  output.connected();
  // The callback saw changes at 0 while the count is 1 afterwards: waiting questions are answered
  // before the change is announced.
  EXPECT_EQ(answered, std::vector<int>{0});
  EXPECT_EQ(changes, 1);

  output.sink_changed({1, "B", "Interface B"});  // a volume or state change
  appears(50, 0);
  output.stream_removed(50);
  EXPECT_EQ(changes, 1);

  output.default_sink_changed("B");
  output.sink_removed(2);
  output.sink_changed({3, "D", "D"});
  // One from connecting, then one each for the new default, the removed sink and the added sink.
  EXPECT_EQ(changes, 4);

  output.when_settled([&] { answered.push_back(-1); });
  EXPECT_EQ(answered.back(), -1) << "answered at once once settled";
}

TEST_F(AudioOutputTest, AChoiceMadeWhileConnectingIsAnsweredOnceTheListingIsIn) {
  appears(70, 0);
  std::vector<std::string> answers;
  output.choose("B", [&](std::string error) { answers.push_back(error); });
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(server.moves.empty());
  // Stream 70 was reported during the listing, so the waiting choice moves it now and is answered
  // only after that move.
  output.connected();
  EXPECT_EQ(server.asked(), (Moves{{70, "B"}}));
  server.answer_all(true);
  EXPECT_EQ(answers, std::vector<std::string>{""});
}

TEST_F(AudioOutputTest, AChoiceOutlivesALostConnectionAndAppliesToWhatTheNewOneFinds) {
  output.connected();
  ASSERT_EQ(choose("B"), "");
  output.unavailable();
  EXPECT_EQ(output.describe()["devices"].size(), 0u);

  output.connecting();
  output.default_sink_changed("A");
  output.sink_changed({0, "A", "a"});
  output.sink_changed({1, "B", "b"});
  appears(60, 0);
  output.connected();
  // No second choose() is needed: the remembered B is applied to stream 60 as soon as the new
  // listing is complete.
  EXPECT_EQ(server.asked(), (Moves{{60, "B"}}));
}

TEST_F(AudioOutputTest, TheChosenDeviceTakesItsSoundBackWhenItIsPluggedInAgain) {
  output.connected();
  appears(80, 1);
  appears(81, 0);
  appears(82, 0, kOtherProgram);
  ASSERT_EQ(choose("B"), "");
  // Unplugged: the server moves what played there to its default.
  output.sink_removed(1);
  output.stream_changed({80, 0, kWebProcess, "webaudio"});
  output.stream_changed({81, 0, kWebProcess, "webaudio"});
  EXPECT_EQ(output.chosen(), "B");
  // B is still the choice but has no sink, so the streams are left on the default for now.
  EXPECT_TRUE(server.moves.empty());

  // The device returns with index 9 instead of 1, so it is recognised by its name. Stream 80,
  // which was on B before the choice, is taken back as well as stream 81.
  output.sink_changed({9, "B", "Interface B"});
  EXPECT_EQ(server.asked(), (Moves{{80, "B"}, {81, "B"}}));
  server.answer_all(true);
  output.stream_changed({80, 9, kWebProcess, "webaudio"});
  // Its later state changes move nothing; another device that appears takes nothing.
  output.sink_changed({9, "B", "Interface B"});
  // Stream 81 was last reported on A, yet neither event asks for it again: only the chosen sink's
  // return does that.
  output.sink_changed({10, "D", "D"});
  EXPECT_TRUE(server.moves.empty());
}

TEST_F(AudioOutputTest, ADeviceThatReturnsTakesNothingWhileTheDefaultIsFollowed) {
  output.connected();
  appears(90, 0);
  ASSERT_EQ(choose("B"), "");
  server.answer_all(true);
  ASSERT_EQ(choose(""), "");
  output.sink_removed(1);
  output.sink_changed({11, "B", "Interface B"});
  // B was chosen once, but the later choice of the default cancelled it, so its return leaves
  // stream 90 alone.
  EXPECT_TRUE(server.moves.empty());
}

// The facility as the page calls it: no desktop part is involved.
class NoDesktop final : public DesktopServices {
 public:
  void file_dialog(const FileDialogRequest&, FileDialogDone done) override { done({}, "none"); }
  void message_dialog(const std::string&, const std::string&, const std::string&, Done done) override { done("none"); }
  void open_uri(const std::string&, Done done) override { done("none"); }
  void reveal(const std::string&, Done done) override { done("none"); }
  std::optional<CommandResult> window_command(const std::string&, const std::string&) override { return std::nullopt; }
};

TEST(AudioOutputFacility, AnswersTheListOnceKnownAndChecksTheChosenId) {
  FakeSoundServer server;
  AudioOutput output{server, kWebProcess};
  config::AppContext context = config::build_app_context();
  NoDesktop desktop;
  FacilityHost host(context, AppDirectories{}, config::build_grant_table(), desktop, "/");
  host.serve_audio_output(output);
  // Sends a call as the app's own page unless another origin is given. The responder is shared
  // with the caller, so an answer that comes after handle() has returned can still be read.
  auto call = [&](const std::string& name, Json args, CallOrigin origin = {"main", "orvane://app/index.html"}) {
    auto responder = std::make_shared<testing::RecordingResponder>();
    host.handle(Call{name, std::move(args), responder, {}}, origin);
    return responder;
  };

  auto early = call("audio_output:list", Json::object());
  EXPECT_TRUE(early->answers.empty()) << "still connecting";
  output.connecting();
  output.default_sink_changed("A");
  output.sink_changed({0, "A", "Built-in"});
  output.connected();
  ASSERT_EQ(early->answers.size(), 1u);
  EXPECT_EQ(early->answers[0].value()["devices"][0]["label"], "Built-in");

  const std::string too_long(2000, 'x');
  // Missing, not a string, not valid UTF-8 and too long: each is refused once, with an error that
  // names the argument.
  for (const Json& args : {Json::object(), Json{{"deviceId", 3}}, Json{{"deviceId", "\xff"}}, Json{{"deviceId", too_long}}}) {
    auto answer = call("audio_output:select", args);
    ASSERT_EQ(answer->answers.size(), 1u);
    // The replace handler is needed for the failure message, as a plain dump() throws on the \xff
    // case.
    EXPECT_EQ(answer->answers[0].code().rfind("invalid args `deviceId`", 0), 0u) << args.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  auto chosen = call("audio_output:select", {{"deviceId", "A"}});
  ASSERT_EQ(chosen->answers.size(), 1u);
  EXPECT_TRUE(chosen->answers[0].is_ok());
  // The window label is still main; the foreign page address alone gets the call refused.
  auto foreign = call("audio_output:select", {{"deviceId", ""}}, {"main", "https://example.com/"});
  EXPECT_EQ(foreign->answers[0].code().rfind("forbidden: ", 0), 0u);
}

}  // namespace
}  // namespace orvane::shell
