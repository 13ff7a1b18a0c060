// The step buttons over a folder of 30-minute 8-channel 10 kHz recordings:
// the step to the next recording (listing the folder, loading, showing it
// with its stored settings) against loading that recording alone, each in a
// process of its own with the page cache warm; then the redraw of the main
// window after a step, painted into an offscreen image of the panel's size.
//
//   step_bench [--minutes M] [--dir DIR] [--repeat R] [--keep]
//
// Targets: step <= 1.2 x load alone; redraw after a step <= 16 ms.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/scripted_runtime.h"
#include "app/startup.h"
#include "display/display.h"
#include "app/main_window.h"
#include "session/panel_commands.h"
#include "files/abf_file.h"
#include "settings/settings.h"
#include "tools/synth_abf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;
  int result = 0;
};

void StartModules() {
  rt::InstallScripted();  // a popup would abort: none is expected
  InitModules();
}

// setup, then the timed fn, in a child process.
template <typename Setup, typename Fn>
Measure InChild(Setup setup, Fn fn) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Measure m;
    setup();
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    m.result = fn();
    m.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    m.cpuSeconds = CpuSeconds() - c0;
    ssize_t w = write(fds[1], &m, sizeof m);
    _exit(w == sizeof m ? 0 : 1);
  }
  close(fds[1]);
  Measure m;
  ssize_t r = read(fds[0], &m, sizeof m);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (r != sizeof m || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "child failed\n");
    std::exit(2);
  }
  return m;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 30;
  int repeat = 3;
  bool keep = false;
  fs::path dir = fs::temp_directory_path() / "tarv-step-bench";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--minutes" && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: step_bench [--minutes M] [--dir DIR] [--repeat R] [--keep]\n");
      return 2;
    }
  }
  fs::create_directories(dir);
  const std::string first = (dir / "rec1.abf").string();
  const std::string second = (dir / "rec2.abf").string();
  for (const auto& [path, seed] : {std::pair{first, 1}, std::pair{second, 2}}) {
    if (fs::exists(path)) continue;
    synth::PatternConfig cfg;
    cfg.channels = 8;
    cfg.duration_s = minutes * 60;
    cfg.seed = static_cast<uint64_t>(seed);
    std::printf("writing %s (%.0f min, 8 channels, 10 kHz)\n", path.c_str(), minutes);
    if (!synth::WriteSyntheticAbf(path, cfg)) return 1;
  }
  fs::current_path(dir);  // the settings file of the program directory

  // Warm the page cache for both files.
  InChild([] {}, [&] {
    StartModules();
    SetFileName(first);
    LoadABFFile(GetMainPanel());
    SetFileName(second);
    return LoadABFFile(GetMainPanel());
  });

  std::vector<double> load, step, loadCpu, stepCpu;
  for (int r = 0; r < repeat; ++r) {
    Measure l = InChild(StartModules, [&] {
      SetFileName(second);
      return LoadABFFile(GetMainPanel());
    });
    Measure s = InChild(
        [&] {
          StartModules();
          OpenRecordingFromCommandLine(first);
        },
        [] { return autonextCB(); });
    if (l.result != 1 || s.result != 1) {
      std::fprintf(stderr, "a load failed\n");
      return 1;
    }
    load.push_back(l.seconds);
    step.push_back(s.seconds);
    loadCpu.push_back(l.cpuSeconds);
    stepCpu.push_back(s.cpuSeconds);
  }
  std::printf("load of the next recording alone  %8.3f s  (cpu %.3f s)\n", Median(load),
              Median(loadCpu));
  std::printf("step button to it                 %8.3f s  (cpu %.3f s)\n", Median(step),
              Median(stepCpu));
  std::printf("step / load                       %8.2f    (cpu %.2f; target <= 1.2)\n",
              Median(step) / Median(load), Median(stepCpu) / Median(loadCpu));
  // Best of the runs: the least disturbed by other work on the machine.
  const double bestLoad = *std::min_element(load.begin(), load.end());
  const double bestStep = *std::min_element(step.begin(), step.end());
  std::printf("best: load %.3f s, step %.3f s, step / load %.2f\n", bestLoad, bestStep,
              bestStep / bestLoad);

  // The redraw after a step: the main window painting its panel, with every
  // graph's new traces, into an image of the panel's size.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  StartModules();
  {
    gui::MainWindow window;
    DisplayNormal();
    window.Refresh();
    QWidget* panel = window.findChild<QWidget*>("panel");
    if (!panel || OpenRecordingFromCommandLine(first) != 1) return 1;
    QImage image(panel->size(), QImage::Format_RGB32);
    std::vector<double> paint, paintCpu;
    for (int r = 0; r < 2 * repeat; ++r) {
      if ((r % 2 == 0 ? autonextCB() : autoprevCB()) != 1) return 1;
      const double c0 = ThreadCpuSeconds();
      const auto t0 = Clock::now();
      window.Refresh();
      QPainter p(&image);
      panel->render(&p);
      p.end();
      paint.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
      paintCpu.push_back(ThreadCpuSeconds() - c0);
    }
    // The machine may be shared: the thread's own CPU time shows the cost
    // without the waits for a core.
    std::printf("redraw after a step (8 graphs)    %8.2f ms (best %.2f, cpu %.2f; target <= 16)\n",
                Median(paint) * 1000, *std::min_element(paint.begin(), paint.end()) * 1000,
                Median(paintCpu) * 1000);
  }
  if (!keep) {
    fs::current_path(dir.parent_path());
    fs::remove_all(dir);
  }
  return 0;
}
