// The run-time layer on Qt: popups answered by the keys and buttons a user
// would press, file selection results, deferred calls and the wait cursor.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime_qt.h"
#include "tests/support/fixture.h"

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

// Acts on the next modal dialog as soon as it is up; Came() tells whether one
// came at all (a popup that never showed must fail the test, not hang it).
class ModalAnswer {
 public:
  // Polls every 10 ms for the active modal widget, so the answer acts from inside the event loop
  // that runs while the popup call blocks. At the first one it stops, records that a popup came
  // and its title, then runs the action. After 500 empty ticks (about 5 s) it stops polling, so a
  // popup that never shows leaves Came() false instead of blocking the test.
  explicit ModalAnswer(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        // Stopped before acting, so a dialog opened later, or by the action itself, is not
        // answered a second time by the same object.
        timer_.stop();
        came_ = true;
        title_ = w->windowTitle().toStdString();
        act_(w);
      } else if (++ticks_ > 500) {
        timer_.stop();
      }
    });
    timer_.start();
  }
  bool Came() const { return came_; }
  const std::string& Title() const { return title_; }

 private:
  std::function<void(QWidget*)> act_;
  QTimer timer_;
  bool came_ = false;
  int ticks_ = 0;
  std::string title_;
};

// The action sends one press and release of the key to the dialog, as a user's keystroke.
std::function<void(QWidget*)> Press(Qt::Key key) {
  return [key](QWidget* w) { QTest::keyClick(w, key); };
}

// Buttons are numbered from 1 in list order. Enter and escape name the buttons those keys choose,
// and expected is the number the popup returns. For example, with {"Keep", "Drop"}, enter 2 and
// escape 1, Enter gives 2 and Escape gives 1.
struct GenericCase {
  std::vector<std::string> buttons;
  int enter;
  int escape;
  Qt::Key key;
  int expected;
};

TEST(QtRuntimePopups, GenericMessagePopupAnswersEnterAndEscapeWithTheirButtons) {
  const std::vector<GenericCase> cases = {
      {{"Yes", "No", "Cancel"}, 1, 3, Qt::Key_Return, 1},
      {{"Yes", "No", "Cancel"}, 1, 3, Qt::Key_Escape, 3},
      {{"Keep", "Drop"}, 2, 1, Qt::Key_Enter, 2},
      {{"Keep", "Drop"}, 2, 1, Qt::Key_Escape, 1},
      {{"OK"}, 1, 1, Qt::Key_Return, 1},
  };
  rt::QtRuntime runtime;
  for (const GenericCase& c : cases) {
    SCOPED_TRACE(c.buttons.front() + " key " + std::to_string(c.key));
    // Made before the blocking call so its timer is already running when the popup opens. Each
    // case gets its own answer, destroyed at the end of the iteration.
    ModalAnswer answer(Press(c.key));
    int got = runtime.GenericMessagePopup("Analysis Error", "Cycle 3 is suspicious.\nKeep it?",
                                          c.buttons, c.enter, c.escape);
    EXPECT_TRUE(answer.Came());
    EXPECT_EQ(answer.Title(), "Analysis Error");
    EXPECT_EQ(got, c.expected);
  }
}

TEST(QtRuntimePopups, GenericMessagePopupGivesTheNumberOfTheClickedButton) {
  rt::QtRuntime runtime;
  // Clicks by label rather than by key, so the result 2 shows the returned number is the clicked
  // button's place in the list, whatever the Enter and Escape defaults are.
  ModalAnswer answer([](QWidget* w) {
    for (QAbstractButton* b : static_cast<QMessageBox*>(w)->buttons())
      if (b->text() == "Second") b->click();
  });
  EXPECT_EQ(runtime.GenericMessagePopup("T", "text", {"First", "Second", "Third"}, 1, 3), 2);
  EXPECT_TRUE(answer.Came());
}

// A question before data is lost keeps it on Enter and Escape; only a click
// on Yes gives 1.
TEST(QtRuntimePopups, ALossIsOnlyConfirmedByYes) {
  // The free ConfirmReplace reaches its popup through the installed run-time layer, so the Qt
  // layer is put in for this test. The one it replaced is returned here and put back at the end.
  std::unique_ptr<rt::Runtime> previous = rt::Install(std::make_unique<rt::QtRuntime>());
  struct Case {
    std::function<void(QWidget*)> act;
    int expected;
  } cases[] = {
      {Press(Qt::Key_Return), 0},
      {Press(Qt::Key_Escape), 0},
      {[](QWidget* w) {
         for (QAbstractButton* b : static_cast<QMessageBox*>(w)->buttons())
           if (b->text() == "Yes") b->click();
       },
       1},
  };
  // Return and Escape both give 0: neither key confirms the loss. Only the click on "Yes" gives 1.
  for (const Case& c : cases) {
    ModalAnswer answer(c.act);
    EXPECT_EQ(ConfirmReplace("Save Results in Text File", "/d/x.res.txt"), c.expected);
    EXPECT_TRUE(answer.Came());
    EXPECT_EQ(answer.Title(), "Save Results in Text File");
  }
  // Puts back the layer that was installed before, so later tests run on it and not on this one.
  rt::Install(std::move(previous));
}

TEST(QtRuntimePopups, ConfirmIsOneForYesAndZeroForNo) {
  rt::QtRuntime runtime;
  {
    ModalAnswer answer(Press(Qt::Key_Return));
    // Return takes the default answer, which gives 1. In the next block, Escape gives 0.
    EXPECT_EQ(runtime.ConfirmPopup("Notice", "Continue?"), 1);
    EXPECT_TRUE(answer.Came());
  }
  {
    ModalAnswer answer(Press(Qt::Key_Escape));
    EXPECT_EQ(runtime.ConfirmPopup("Notice", "Continue?"), 0);
    EXPECT_TRUE(answer.Came());
  }
  {
    ModalAnswer answer(Press(Qt::Key_Return));
    // There is no result to check: the block only shows that a dialog came and that Enter closes
    // it, so the call returns.
    runtime.MessagePopup("Error", "Cannot open <file>");  // plain text, closed by Enter
    EXPECT_TRUE(answer.Came());
  }
}

TEST(QtRuntimePopups, PromptKeepsAtMostMaxLengthCharactersAndCancelGivesZero) {
  rt::QtRuntime runtime;
  {
    // Seven digits are typed into the field and the dialog is accepted. With a maximum length of 4
    // only the first four are kept, so "2500000" comes back as "2500" and the result is 1.
    ModalAnswer answer([](QWidget* w) {
      QLineEdit* edit = w->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      QTest::keyClicks(edit, "2500000");
      static_cast<QDialog*>(w)->accept();
    });
    std::string text = "old";
    EXPECT_EQ(runtime.PromptPopup("Set Sampling Rate", "Enter the sampling rate", text, 4), 1);
    EXPECT_TRUE(answer.Came());
    EXPECT_EQ(text, "2500");
  }
  {
    // Cancelling with Escape returns 0 and leaves the caller's text as it was.
    ModalAnswer answer(Press(Qt::Key_Escape));
    std::string text = "kept";
    EXPECT_EQ(runtime.PromptPopup("Set Sampling Rate", "Enter the sampling rate", text, 10), 0);
    EXPECT_TRUE(answer.Came());
    EXPECT_EQ(text, "kept");
  }
}

struct FileCase {
  const char* name;
  bool saveButton;
  const char* typed;  // file name typed into the dialog; null: cancel
  int expected;
};

// Which result comes back depends on whether the typed name already exists in the directory.
// exp07.abf is written just below, so it counts as existing, while exp07.res.txt does not exist
// and counts as new.
TEST(QtRuntimeFileSelect, ResultTellsCancelExistingAndNewFiles) {
  testing_support::TempDir dir;
  testing_support::WriteAll(dir.file("exp07.abf"), "x");
  const std::vector<FileCase> cases = {
      {"load existing", false, "exp07.abf", rt::kExistingFileSelected},
      {"save over existing", true, "exp07.abf", rt::kExistingFileSelected},
      {"save new", true, "exp07.res.txt", rt::kNewFileSelected},
      {"cancel", false, nullptr, rt::kNoFileSelected},
  };
  rt::QtRuntime runtime;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    rt::FileSelectRequest request;
    request.directory = dir.str();
    request.defaultName = "*.abf";
    request.title = "Open Data File";
    request.saveButton = c.saveButton;
    ModalAnswer answer([&c](QWidget* w) {
      auto* dlg = static_cast<QFileDialog*>(w);
      if (!c.typed) {
        dlg->reject();
        return;
      }
      // The name is typed into the dialog's file-name field, then the dialog is accepted as if the
      // user had pressed Open or Save.
      QLineEdit* edit = dlg->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(edit, nullptr);
      edit->setText(c.typed);
      static_cast<QDialog*>(dlg)->accept();
    });
    // A sentinel value: after a cancel the path must still hold it. After a selection it must be
    // the directory joined with the typed name.
    std::string path = "unchanged";
    EXPECT_EQ(runtime.FileSelectPopup(request, path), c.expected);
    EXPECT_TRUE(answer.Came());
    EXPECT_EQ(answer.Title(), "Open Data File");
    if (c.typed)
      EXPECT_EQ(std::filesystem::path(path), dir.path() / c.typed);
    else
      EXPECT_EQ(path, "unchanged");
  }
}

TEST(QtRuntimeFileSelect, MultipleFilesAndDirectories) {
  testing_support::TempDir dir;
  testing_support::WriteAll(dir.file("a.spk.txt"), "1");
  testing_support::WriteAll(dir.file("b.spk.txt"), "2");
  rt::QtRuntime runtime;
  rt::FileSelectRequest request;
  request.directory = dir.str();
  request.defaultName = "*.spk.txt";
  request.fileTypes = "*.spk;*.txt";
  request.title = "Select Spike Files (up to 16)";
  {
    ModalAnswer answer([](QWidget* w) {
      auto* dlg = static_cast<QFileDialog*>(w);
      // Several names go into the one field, each in quotes and separated by a space. The count
      // and the order of the returned paths follow that text.
      dlg->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.spk.txt\" \"b.spk.txt\"");
      static_cast<QDialog*>(dlg)->accept();
    });
    std::vector<std::string> paths;
    EXPECT_EQ(runtime.MultiFileSelectPopup(request, paths), 2);
    EXPECT_TRUE(answer.Came());
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(std::filesystem::path(paths[0]).filename(), "a.spk.txt");
    EXPECT_EQ(std::filesystem::path(paths[1]).filename(), "b.spk.txt");
  }
  {
    ModalAnswer answer([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    std::vector<std::string> paths{"kept"};
    EXPECT_EQ(runtime.MultiFileSelectPopup(request, paths), 0);
    EXPECT_EQ(paths, std::vector<std::string>{"kept"});
  }
  {
    std::filesystem::create_directory(dir.path() / "out");
    // The full path of a subdirectory is typed. DirSelectPopup returns 1 and gives back that
    // directory.
    ModalAnswer answer([&dir](QWidget* w) {
      auto* dlg = static_cast<QFileDialog*>(w);
      dlg->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(dir.file("out")));
      static_cast<QDialog*>(dlg)->accept();
    });
    std::string path;
    EXPECT_EQ(runtime.DirSelectPopup(dir.str(), "Select Location to Load Raw Data Files", true, path), 1);
    EXPECT_TRUE(answer.Came());
    EXPECT_EQ(std::filesystem::path(path), dir.path() / "out");
  }
}

// The cases show the rule. A default name starting with "*." comes first, and a plain file name
// adds nothing. The type list is split at ';', a leading "." becomes "*.", and empty or repeated
// entries are dropped. "*" comes last.
TEST(QtRuntimeFileSelect, FiltersComeFromThePatternAndTheTypeList) {
  struct Case {
    std::string defaultName, types;
    std::vector<std::string> filters;
  };
  const std::vector<Case> cases = {
      {"*.abf", "", {"*.abf", "*"}},
      {"*.tap", "*.tap;*.asc;*.txt;", {"*.tap", "*.asc", "*.txt", "*"}},
      {"*.res.txt", ".txt", {"*.res.txt", "*.txt", "*"}},
      {"Kelvoro.ini", "*.ini", {"*.ini", "*"}},
      {"exp07.abf.res.txt", "", {"*"}},
  };
  for (const Case& c : cases) {
    rt::FileSelectRequest r;
    r.defaultName = c.defaultName;
    r.fileTypes = c.types;
    EXPECT_EQ(rt::FileDialogFilters(r), c.filters) << c.defaultName << " / " << c.types;
  }
}

#ifdef __linux__
// The selection popups list a folder without reading its files: reading a
// special file (/proc/kmsg) can wait for ever and hang the dialog. inotify
// reports every open of a file in the folder while the popups list it.
TEST(QtRuntimeFileSelect, ListingAFolderOpensNoFileInIt) {
  testing_support::TempDir dir;
  // No extension: a type can only be told from the bytes.
  testing_support::WriteAll(dir.file("kmsg"), "a file whose bytes tell its type\n");
  // Non-blocking, so the read loop in the lambda below ends once no event is queued instead of
  // waiting for one.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // A watch on the directory reports opens of the files in it, with the file's name in the event.
  // Opens of the directory itself come without a name.
  ASSERT_GE(inotify_add_watch(watch, dir.str().c_str(), IN_OPEN), 0);
  auto opened = [watch] {
    std::vector<std::string> names;
    // Events have different lengths: a fixed header followed by len bytes of name. That is why p
    // advances by both, and why the buffer is aligned for the header.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        // Skips nameless events, which are the listing's own opens of the directory, so only opens
        // of files in it are collected.
        if (e->len > 0) names.emplace_back(e->name);
        p += sizeof(inotify_event) + e->len;
      }
    }
    return names;
  };
  // Acts when the dialog has listed the file with its type.
  auto listedThenCancel = [&dir](QWidget* w) {
    // Column 2 of the dialog's file-system model is the type column. Waiting until it is filled
    // means the file has been listed together with its type before the dialog is cancelled.
    auto* model = w->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const bool listed = QTest::qWaitFor([&] {
      const QModelIndex i = model->index(QString::fromStdString(dir.file("kmsg")), 2);
      return i.isValid() && !model->data(i).toString().isEmpty();
    });
    EXPECT_TRUE(listed);
    static_cast<QDialog*>(w)->reject();
  };
  rt::QtRuntime runtime;
  rt::FileSelectRequest request;
  request.directory = dir.str();
  request.defaultName = "*";
  request.title = "Open Data File";
  {
    ModalAnswer answer(listedThenCancel);
    std::string path;
    EXPECT_EQ(runtime.FileSelectPopup(request, path), rt::kNoFileSelected);
    EXPECT_TRUE(answer.Came());
  }
  {
    ModalAnswer answer(listedThenCancel);
    std::vector<std::string> paths;
    EXPECT_EQ(runtime.MultiFileSelectPopup(request, paths), 0);
    EXPECT_TRUE(answer.Came());
  }
  // Checked only after both popups, so an open of kmsg by either of them would be in the list.
  EXPECT_EQ(opened(), std::vector<std::string>{});
  close(watch);
}
#endif

TEST(QtRuntimeEvents, DeferredCallsRunLaterInOrderAndWaitCursorDoesNotNest) {
  rt::QtRuntime runtime;
  std::vector<int> ran;
  // Nothing runs inside the post call. The call posted from within the first one comes after the
  // earlier-posted second, giving the order 1, 2, 3.
  runtime.PostDeferredCall([&] {
    ran.push_back(1);
    runtime.PostDeferredCall([&] { ran.push_back(3); });
  });
  runtime.PostDeferredCall([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

  // Set twice but cleared once, with no cursor left after that: repeated requests do not stack.
  runtime.SetWaitCursor(true);
  runtime.SetWaitCursor(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  runtime.SetWaitCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  runtime.SetSleepPolicy(1);
  EXPECT_EQ(runtime.SleepPolicy(), 1);
  int h = 0, w = 0;
  runtime.GetScreenSize(h, w);
  EXPECT_GT(h, 0);
  EXPECT_GT(w, 0);
}

TEST(QtRuntimeEvents, StatusGoesToTheSinkAndIsKeptForALateOne) {
  rt::QtRuntime runtime;
  rt::StatusLine s;
  s.text = "Loading exp07.abf";
  s.progressVisible = true;
  s.maximum = 400;
  s.value = 120;
  // Sent before any sink exists. SetStatusSink below passes this kept line to the new sink at
  // once.
  runtime.ShowStatus(s);
  std::vector<std::string> seen;
  runtime.SetStatusSink([&](const rt::StatusLine& st) { seen.push_back(st.text); });
  ASSERT_EQ(seen.size(), 1u);  // the window shows what came before it
  EXPECT_EQ(seen[0], "Loading exp07.abf");
  s.text = "Idle";
  runtime.ShowStatus(s);
  EXPECT_EQ(seen.back(), "Idle");
  // The last status is kept whole. Its maximum of 400 carries over because the second line reused
  // the same value.
  EXPECT_EQ(runtime.LastStatus().maximum, 400);
}

}  // namespace
