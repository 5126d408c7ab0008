// The updater from its start to its end, over a recording dialog: the states of the
// dialog, the copy pass, and every line of upvesk.log.
#include "updater/upg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <vector>

#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "tests/support/faulty_files.h"
#include "tests/support/tempdir.h"
#include "updater/manifest.h"

namespace px::upd {
namespace {

// A dialog that records its state and, when shown, presses the buttons of a script in
// turn (a press of a disabled button is recorded and skipped).
class RecordingApp final : public gui::Application {
 public:
  struct State {
    std::string caption;
    std::map<int, std::string> text;
    std::map<int, bool> enabled;
    std::map<int, gui::HyperLabel> labels;
    gui::FontSpec ft1Font;
    uint32_t unit = 0, pos = 0, low = 0, high = 0;
  };
  std::vector<std::string> script;
  State state;
  std::vector<std::string> ft1Texts;  // every text FT1 showed, in order
  std::vector<std::string> skipped;   // presses of disabled buttons
  int events = 0;
  bool shown = false, quitRequested = false;
  std::string logAtShow;  // upvesk.log when the dialog became visible
  std::string logPath;
  std::function<void()> onEvents;
  gui::ClickHandler click;  // the dialog's handler, for clicks that bypass the buttons' state
  // Clicks waiting in the queue: taken after the click being handled, as the platform
  // takes them, and acting on the button only when it is enabled by then.
  std::vector<std::string> queued;
  int discards = 0;

  std::unique_ptr<gui::Dialog> createDialog(std::string_view name, gui::ClickHandler h) override;
  void processEvents() override {
    ++events;
    if (onEvents) onEvents();
  }
  void quit() override { quitRequested = true; }
};

class RecordingDialog final : public gui::Dialog {
 public:
  RecordingDialog(RecordingApp& app, gui::ClickHandler h) : app_(app), click_(std::move(h)) {}
  bool bindControl(int id, gui::ControlKind, const gui::HyperLabel& l) override {
    app_.state.labels[id] = l;
    app_.state.text[id] = l.caption;
    app_.state.enabled[id] = true;
    return true;
  }
  void setLabel(const gui::HyperLabel&) override {}
  void setCaption(std::string_view c) override { app_.state.caption = c; }
  void setControlText(int id, std::string_view t) override {
    app_.state.text[id] = t;
    if (id == kFT1) app_.ft1Texts.emplace_back(t);
  }
  void setControlFont(int id, const gui::FontSpec& f, bool) override {
    if (id == kFT1) app_.state.ft1Font = f;
  }
  void enableControl(int id, bool on) override { app_.state.enabled[id] = on; }
  void progressSetUnit(int, uint32_t u) override { app_.state.unit = u; }
  void progressSetPosition(int, uint32_t p) override { app_.state.pos = p; }
  void progressSetRange(int, uint32_t lo, uint32_t hi) override {
    app_.state.low = lo;
    app_.state.high = hi;
  }
  void progressAdvance(int, uint32_t steps) override {
    app_.state.pos = std::min(app_.state.high, app_.state.pos + steps * app_.state.unit);
  }
  void discardPendingInput() override {
    ++app_.discards;
    app_.queued.clear();
  }
  void show(int) override {
    app_.shown = true;
    auto in = rt::fileSystem().open(app_.logPath, rt::OpenOptions::readOnly());
    if (in) {
      std::string all(static_cast<size_t>(std::max<int64_t>(in->size(), 0)), '\0');
      in->read(all.data(), all.size());
      app_.logAtShow = all;
    }
    for (const auto& caption : app_.script) {
      if (app_.quitRequested) break;
      int id = caption == "SI" ? kSI : kNO;
      if (!app_.state.enabled[id]) {
        app_.skipped.push_back(caption);
        continue;
      }
      click_(app_.state.labels[id].name);
      for (; !app_.queued.empty() && !app_.quitRequested; app_.queued.erase(app_.queued.begin())) {
        int q = app_.queued.front() == "SI" ? kSI : kNO;
        if (app_.state.enabled[q]) click_(app_.state.labels[q].name);
      }
    }
  }

 private:
  RecordingApp& app_;
  gui::ClickHandler click_;
};

std::unique_ptr<gui::Dialog> RecordingApp::createDialog(std::string_view name,
                                                        gui::ClickHandler h) {
  EXPECT_EQ(rt::upper(name), "UPG");
  click = h;
  return std::make_unique<RecordingDialog>(*this, std::move(h));
}

// The log's lines without their date and time prefix; every line must have the prefix
// and end in CR LF.
std::vector<std::string> logTexts(const std::string& log) {
  std::vector<std::string> out;
  static const std::regex prefix(R"(^\[\d\d/\d\d/\d{4}-\d\d:\d\d:\d\d\] - )");
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, prefix)) << line;
    out.push_back(m.empty() ? line : line.substr(m.length(0)));
    start = end + 2;
  }
  return out;
}

class UpdaterRun : public ::testing::Test {
 protected:
  testing::TempDir main, loc;
  RecordingApp app;

  void SetUp() override { app.logPath = main.file("upvesk.log"); }
  // Runs the updater with this parameter text, pressing the buttons of the script.
  int run(const std::string& params, std::vector<std::string> script = {}) {
    app.script = std::move(script);
    StartContext c{"/opt/main/upvesk " + params, main.path(), gui::ParameterRule::AfterProgramPath};
    return Start(c, app);
  }
  std::string params(const std::string& old, const std::string& lic) {
    return loc.path() + "*" + old + "*" + lic + "*t1*t2";
  }
  std::vector<std::string> log() { return logTexts(main.read("upvesk.log")); }
  bool exists(const std::string& path) { return rt::platformFileSystem().exists(path); }
};

TEST_F(UpdaterRun, OffersTheUpdateAndCopiesTheReleaseOnSI) {
  loc.write("vesk.exe", "old program");
  loc.write("other.dbf", "kept");
  main.write("vesk.exe", "new program");
  main.write("PelMarx.DLL", "new library");
  EXPECT_EQ(run(params("140301", "140722"), {"SI", "SI", "OK"}), 0);

  // The Offer state as the operator first saw it.
  EXPECT_TRUE(app.shown);
  EXPECT_EQ(app.logAtShow, "");
  EXPECT_EQ(app.ft1Texts.front(), text::kQuestion);
  EXPECT_EQ(text::kQuestion.size(), 75u);
  EXPECT_EQ(app.state.ft1Font.points, 14);
  EXPECT_EQ(app.state.ft1Font.face, "Microsoft Sans Serif");
  EXPECT_TRUE(app.state.ft1Font.bold && app.state.ft1Font.italic);

  // The copy: files with the names of the manifest, the older one replaced, the rest kept.
  EXPECT_EQ(loc.read("vesk.exe"), "new program");
  EXPECT_EQ(loc.read("PelMarx.DLL"), "new library");
  EXPECT_EQ(loc.read("other.dbf"), "kept");
  EXPECT_FALSE(exists(loc.file("vesk.exe.upvesk-new")));

  // The texts of the pass, and the events processed twice per file.
  std::vector<std::string> expected = {
      std::string(text::kQuestion), "Aggiornamento programma in esecuzione.\r\rAttendere...",
      "Aggiornamento programma in esecuzione.\rcopia vesk.exe\r\rAttendere...",
      "Aggiornamento programma in esecuzione.\rcopia PelMarx.DLL\r\rAttendere...",
      "Aggiornamento concluso regolarmente.\r\rRiavviare il programma."};
  EXPECT_EQ(app.ft1Texts, expected);
  EXPECT_EQ(app.events, 4);

  // Finished: the caption unchanged, SI stays disabled (the second SI was not taken), the
  // bar full, NO became OK and ended the program.
  EXPECT_EQ(app.state.caption, "AGGIORNAMENTO #140722");
  EXPECT_FALSE(app.state.enabled[kSI]);
  EXPECT_TRUE(app.state.enabled[kNO]);
  EXPECT_EQ(app.state.text[kNO], "OK");
  EXPECT_EQ(app.skipped, std::vector<std::string>{"SI"});
  EXPECT_EQ(app.state.unit, 1u);
  EXPECT_EQ(app.state.low, 1u);
  EXPECT_EQ(app.state.high, 3u);
  EXPECT_EQ(app.state.pos, 3u);
  EXPECT_TRUE(app.quitRequested);
  EXPECT_EQ(log(), std::vector<std::string>{"140722 [t1:t2] - OK"});
}

TEST_F(UpdaterRun, BothButtonsAreDisabledWhileTheFilesAreCopied) {
  main.write("vesk.exe", "new");
  main.write("PelMarx.DLL", "new");
  loc.write("vesk.exe", "old");
  std::vector<std::pair<bool, bool>> seen;
  app.onEvents = [&] { seen.push_back({app.state.enabled[kSI], app.state.enabled[kNO]}); };
  run(params("1", "140722"), {"SI", "OK"});
  ASSERT_EQ(seen.size(), 4u);
  for (auto [si, no] : seen)
    EXPECT_FALSE(si || no);
}

TEST_F(UpdaterRun, AClickOnItsWayDuringThePassStartsNoSecondPass) {
  main.write("vesk.exe", "new");
  main.write("PelMarx.DLL", "new");
  loc.write("vesk.exe", "old");
  bool delivered = false;
  app.onEvents = [&] {
    if (!delivered) {
      delivered = true;
      app.click("UpStart");  // an SI click queued before the button was disabled
    }
  };
  run(params("1", "140722"), {"SI", "OK"});
  EXPECT_TRUE(delivered);
  EXPECT_EQ(app.events, 4);
  EXPECT_EQ(app.state.pos, 3u);
  EXPECT_EQ(log(), std::vector<std::string>{"140722 [t1:t2] - OK"});
}

TEST_F(UpdaterRun, InputThatCameDuringThePassDoesNotActAfterIt) {
  main.write("vesk.exe", "new");
  main.write("PelMarx.DLL", "new");
  loc.write("vesk.exe", "old");
  // The operator clicks the disabled NO (and SI) while the files are copied.
  app.onEvents = [&] {
    if (app.events == 2) app.queued = {"NO", "SI"};
  };
  run(params("1", "140722"), {"SI"});
  EXPECT_EQ(app.discards, 1);
  EXPECT_FALSE(app.quitRequested);  // the verdict stays on the screen
  EXPECT_EQ(app.state.text[kFT1], text::kDone);
  EXPECT_TRUE(app.state.enabled[kNO]);
  EXPECT_EQ(app.state.text[kNO], "OK");
  EXPECT_EQ(log(), std::vector<std::string>{"140722 [t1:t2] - OK"});
}

TEST_F(UpdaterRun, AProgramDirectoryNamedWithCapitalsIsUsedAsItIsNamed) {
  // Where names depend on case, the lower-cased text names no directory: the files and
  // the log are in the directory as it is named, and the log shows it lower-cased.
  std::filesystem::create_directory(main.file("Main"));
  const std::string dir = main.file("Main") + rt::pathSeparator();
  main.write("Main/vesk.exe", "new program");
  main.write("Main/PelMarx.DLL", "new library");
  loc.write("vesk.exe", "old program");
  app.logPath = dir + "upvesk.log";
  auto start = [&](const std::string& old) {
    app.script = {"SI", "OK"};
    app.quitRequested = false;
    Start({"/opt/Main/upvesk " + params(old, "140722"), dir, gui::ParameterRule::AfterProgramPath},
          app);
  };
  start("140301");
  EXPECT_EQ(loc.read("vesk.exe"), "new program");
  EXPECT_EQ(loc.read("PelMarx.DLL"), "new library");
  start("140722");  // not due
  std::vector<std::string> expected = {"140722 [t1:t2] - OK",
                                       "140722 [t1:t2] stop - Loc: " + loc.path() +
                                           ", Main:" + rt::lower(dir) + ", Lic:140722, Old:140722"};
  EXPECT_EQ(logTexts(main.read("Main/upvesk.log")), expected);
}

TEST_F(UpdaterRun, ATemporaryFileThatCannotBeRemovedIsNamedInTheLog) {
  main.write("vesk.exe", "new program");
  main.write("PelMarx.DLL", "new library");
  loc.write("vesk.exe", "old program");
  // Under the temporary file's name, a directory that holds a file.
  std::filesystem::create_directory(loc.file("vesk.exe.upvesk-new"));
  loc.write("vesk.exe.upvesk-new/inside", "x");
  run(params("140301", "140722"), {"SI", "OK"});
  EXPECT_EQ(loc.read("vesk.exe"), "old program");
  EXPECT_EQ(loc.read("PelMarx.DLL"), "new library");
  std::vector<std::string> lines = log();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(140722 \[t1:t2\] non copiato: vesk\.exe )"
                                                    R"(\(file temporaneo vesk\.exe\.upvesk-new )"
                                                    R"(non rimosso, errore [1-9]\d*\))")))
      << lines[0];
}

TEST_F(UpdaterRun, NoInTheOfferStateEndsWithoutCopyOrLog) {
  main.write("vesk.exe", "new");
  loc.write("vesk.exe", "old");
  run(params("140301", "140722"), {"NO"});
  EXPECT_TRUE(app.quitRequested);
  EXPECT_EQ(loc.read("vesk.exe"), "old");
  EXPECT_FALSE(exists(main.file("upvesk.log")));
}

TEST_F(UpdaterRun, AReleaseWithMissingFilesEndsWithErrors) {
  // Row 1 (release 110610): twenty files, three of them in Main.
  main.write("vesk.exe", "new");
  main.write("rp05.dbf", "new");
  main.write("rp18.dbf", "new");
  loc.write("pelmarx.dll", "only here");
  run(params(" 0", "110610"), {"SI", "OK"});
  std::vector<std::string> expected;
  for (const auto& f : chooseRelease("110610").files)
    if (f != "vesk.exe" && f != "rp05.dbf" && f != "rp18.dbf")
      expected.push_back("110608 [t1:t2] mancante: " + f);
  EXPECT_EQ(log(), expected);
  EXPECT_EQ(loc.read("pelmarx.dll"), "only here");  // missing in Main: left unchanged
  EXPECT_EQ(loc.read("rp05.dbf"), "new");
  EXPECT_EQ(app.state.text[kFT1], text::kDoneWithErrors);
  EXPECT_EQ(app.state.high, 21u);
  EXPECT_EQ(app.state.pos, 21u);
  EXPECT_EQ(app.events, 40);
  EXPECT_EQ(app.state.text[kNO], "OK");
  EXPECT_TRUE(app.quitRequested);
}

TEST_F(UpdaterRun, PastTheTableTheReleaseHeadsItsOwnLines) {
  loc.write("vesk.exe", "old");
  run(params("140722", "140723"), {"SI", "OK"});
  EXPECT_EQ(log(), std::vector<std::string>{"140723 [t1:t2] mancante: vesk.exe"});
  EXPECT_EQ(app.state.high, 2u);
  EXPECT_EQ(app.state.pos, 2u);
}

TEST_F(UpdaterRun, AFileThatCannotBeCopiedIsLoggedAndKeepsItsContent) {
  main.write("vesk.exe", "new program");
  main.write("PelMarx.DLL", "new library");
  loc.write("vesk.exe", "old program");
  loc.write("PelMarx.DLL", "old library");
  // The replace of vesk.exe fails (as for a target in use); the library is copied.
  struct FailRename final : rt::FileSystem {
    rt::FileSystem& in = rt::platformFileSystem();
    std::string target;
    std::unique_ptr<rt::File> open(const std::string& p, const rt::OpenOptions& o) override {
      return in.open(p, o);
    }
    bool exists(const std::string& p) override { return in.exists(p); }
    bool copy(const std::string& f, const std::string& t) override { return in.copy(f, t); }
    bool rename(const std::string& f, const std::string& t) override {
      return t != target && in.rename(f, t);
    }
    bool remove(const std::string& p) override { return in.remove(p); }
    bool makeDirectory(const std::string& p) override { return in.makeDirectory(p); }
    bool isDirectory(const std::string& p) override { return in.isDirectory(p); }
  } fs;
  fs.target = loc.file("vesk.exe");
  rt::setFileSystem(&fs);
  run(params("140301", "140722"), {"SI", "OK"});
  rt::setFileSystem(nullptr);
  EXPECT_EQ(loc.read("vesk.exe"), "old program");
  EXPECT_EQ(loc.read("PelMarx.DLL"), "new library");
  EXPECT_FALSE(exists(loc.file("vesk.exe.upvesk-new")));
  EXPECT_EQ(log(), std::vector<std::string>{"140722 [t1:t2] non copiato: vesk.exe"});
  EXPECT_EQ(app.state.text[kFT1], text::kDoneWithErrors);
}

TEST_F(UpdaterRun, NotDueShowsTheErrorStateAfterLoggingIt) {
  loc.write("vesk.exe", "old");
  run(params("140722", "0140722"), {"SI", "Abbandona"});
  EXPECT_EQ(logTexts(app.logAtShow),
            std::vector<std::string>{"0140722 [t1:t2] stop - Loc: " + loc.path() + ", Main:" +
                                     rt::lower(main.path()) + ", Lic:0140722, Old:140722"});
  EXPECT_EQ(app.state.caption, "E R R O R E");
  EXPECT_EQ(app.state.text[kFT1], "Parametri non corretti !");
  EXPECT_FALSE(app.state.enabled[kSI]);
  EXPECT_EQ(app.state.text[kNO], "Abbandona");
  EXPECT_EQ(app.skipped, std::vector<std::string>{"SI"});
  EXPECT_TRUE(app.quitRequested);
  EXPECT_EQ(loc.read("vesk.exe"), "old");
}

TEST_F(UpdaterRun, TheOfferCaptionShowsTheReleaseAsPassed) {
  loc.write("vesk.exe", "old");
  run(params("1", " 0140722"), {"NO"});
  EXPECT_EQ(app.state.caption, "AGGIORNAMENTO # 0140722");
}

TEST_F(UpdaterRun, InvalidParametersAreLoggedAndShowNoDialog) {
  struct Case {
    std::string params, line;
  };
  std::string m = rt::lower(main.path());
  const Case cases[] = {
      {"", " [:] parametri - Loc: , Main:" + m + ", Lic:, Old:"},
      {"*1*2*a*b", "2 [a:b] parametri - Loc: , Main:" + m + ", Lic:2, Old:1"},
      {loc.path() + "*1*2*a*b",  // a local directory without files
       "2 [a:b] parametri - Loc: " + loc.path() + ", Main:" + m + ", Lic:2, Old:1"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    run(c.params, {"SI"});
    EXPECT_FALSE(app.shown) << c.params;
    expected.push_back(c.line);
  }
  EXPECT_EQ(log(), expected);
}

}  // namespace
}  // namespace px::upd
