// The recipes of the guide and README run as written: the Slurm script with
// stand-in sbatch and srun that run its tasks here, and the ssh recipe with a
// stand-in ssh whose "machines" are folders of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tools/synth_abf.h"

#ifndef _WIN32
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

const std::string kSource = TARV_SOURCE_DIR;

int Shell(const std::string& command) {
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The text of every <pre> block of an HTML page, its entities undone.
std::vector<std::string> PreBlocks(const std::string& html) {
  std::vector<std::string> blocks;
  const std::regex pre("<pre[^>]*>([\\s\\S]*?)</pre>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), pre); it != std::sregex_iterator(); ++it) {
    std::string text = (*it)[1];
    for (const auto& [entity, c] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                    {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
      for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, entity.size(), c);
    blocks.push_back(text);
  }
  return blocks;
}

// The block holding all the pieces.
std::string BlockWith(const std::vector<std::string>& blocks, const std::vector<std::string>& pieces) {
  for (const std::string& b : blocks) {
    bool all = true;
    for (const std::string& p : pieces) all = all && b.find(p) != std::string::npos;
    if (all) return b;
  }
  ADD_FAILURE() << "no block with " << pieces[0];
  return "";
}

void Executable(const std::string& path, const std::string& text) {
  WriteAll(path, text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A series folder: recordings started ten minutes apart (named so that their
// names do not sort in that order), one of them broken, the demo settings.
class RecipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.file("series"));
    fs::create_directories(dir_.file("bin"));
    std::string text = ReadAll(kSource + "/tools/demo/Kelvoro.ini.in");
    for (size_t at; (at = text.find("@DATADIR@")) != std::string::npos;)
      text.replace(at, 9, dir_.file("series"));
    WriteAll(Series("Kelvoro.ini"), text);
    const char* names[] = {"rec_b.abf", "rec_a.abf", "rec_c.abf"};
    for (int i = 0; i < 3; ++i) {
      synth::PatternConfig cfg;
      cfg.duration_s = 6.0;
      cfg.seed = 40 + static_cast<unsigned>(i);
      cfg.start_time_s = 36000 + 600 * i;
      ASSERT_TRUE(synth::WriteSyntheticAbf(Series(names[i]), cfg, nullptr));
    }
    // Most of its data gone: it cannot be read.
    synth::PatternConfig cfg;
    cfg.duration_s = 6.0;
    ASSERT_TRUE(synth::WriteSyntheticAbf(Series("rec_broken.abf"), cfg, nullptr));
    fs::resize_file(Series("rec_broken.abf"), 7000);
  }

  std::string Series(const std::string& name) const { return dir_.file("series/" + name); }
  // A shell command in the series folder, the stand-ins and the batch command first in PATH.
  std::string InSeries(const std::string& command) const {
    return "cd '" + dir_.file("series") + "' && PATH='" + dir_.file("bin") + ":" +
           fs::path(TARV_BATCH_EXE).parent_path().string() + "':\"$PATH\" " + command;
  }

  TempDir dir_;
};

// Stand-in sbatch: runs the job at once, here. An array job runs its tasks one
// after the other; a dependent job runs when its dependency allows, as Slurm
// would (afterok: only if every task of that job ended with status 0). A task
// whose output file cannot be made fails without running, as under Slurm.
const char* const kSbatch = R"SH(#!/bin/bash
set -u
log=$SLURM_STANDIN/sbatch.log
array= dependency= output= parsable=0
while [ $# -gt 0 ]; do
  case $1 in
    --array=*) array=${1#--array=} ;;
    --dependency=*) dependency=${1#--dependency=} ;;
    --output=*) output=${1#--output=} ;;
    --parsable) parsable=1 ;;
    --*=*) ;;
    -*) echo "stand-in sbatch: option $1 not understood" >&2; exit 1 ;;
    *) break ;;
  esac
  shift
done
script=$1; shift
id=$(cat "$SLURM_STANDIN/next" 2>/dev/null || echo 100)
echo $((id + 1)) > "$SLURM_STANDIN/next"
echo "job $id array=$array dependency=$dependency output=$output args=$*" >> "$log"
if [ -n "$dependency" ]; then
  kind=${dependency%%:*}
  on=${dependency#*:}
  if [ ! -f "$SLURM_STANDIN/ended.$on" ] || { [ "$kind" = afterok ] && [ "$(cat "$SLURM_STANDIN/ended.$on")" != COMPLETED ]; }; then
    echo "job $id: DependencyNeverSatisfied" >> "$log"
    echo "$id"
    exit 0
  fi
fi
first=0 last=0
if [ -n "$array" ]; then
  range=${array%%%*}
  first=${range%-*}
  last=${range#*-}
fi
state=COMPLETED
for task in $(seq "$first" "$last"); do
  file=${output:-slurm-%j.out}
  file=${file//%A/$id}; file=${file//%a/$task}; file=${file//%j/$id}
  if ! : > "$file" 2>/dev/null; then
    echo "job $id task $task: cannot open $file" >> "$log"
    state=FAILED
    continue
  fi
  env_task=()
  [ -n "$array" ] && env_task=(SLURM_ARRAY_JOB_ID=$id SLURM_ARRAY_TASK_ID=$task)
  if ! env SLURM_JOB_ID=$id "${env_task[@]}" bash "$script" "$@" > "$file" 2>&1; then
    state=FAILED
  fi
done
echo "$state" > "$SLURM_STANDIN/ended.$id"
echo "job $id: $state" >> "$log"
[ "$parsable" = 1 ] && echo "$id" || echo "Submitted batch job $id"
)SH";

TEST_F(RecipeTest, SlurmScriptRunsAndJoinsWhateverFailed) {
  Executable(dir_.file("bin/sbatch"), kSbatch);
  Executable(dir_.file("bin/srun"), "#!/bin/bash\nexec \"$@\"\n");
  fs::create_directories(dir_.file("slurm"));
  // The list as people make it, with a blank line at its end.
  WriteAll(Series("recordings.txt"), "rec_b.abf\nrec_broken.abf\nrec_a.abf\nrec_c.abf\n\n");
  ASSERT_EQ(Shell(InSeries("SLURM_STANDIN='" + dir_.file("slurm") + "' '" + kSource +
                           "/tools/slurm-series.sh' recordings.txt > submit.out 2>&1")),
            0)
      << ReadAll(Series("submit.out"));

  const std::string log = ReadAll(dir_.file("slurm/sbatch.log"));
  // One task per recording of the list, the join after all of them, whatever their end.
  EXPECT_NE(log.find("job 100 array=0-3%20 dependency= output=logs/%A_%a.out args=recordings.txt task\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("job 100: FAILED\n"), std::string::npos) << log;
  EXPECT_NE(log.find("job 101 array= dependency=afterany:100 output=logs/join.out args=recordings.txt "
                     "join 100\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("job 101: FAILED\n"), std::string::npos) << log;  // one recording failed
  EXPECT_EQ(log.find("cannot open"), std::string::npos) << log;

  const std::string join = ReadAll(Series("logs/join.out"));
  EXPECT_NE(join.find("failed: rec_broken.abf (exit status 1; see logs/100_1.out)\n"), std::string::npos)
      << join;
  EXPECT_NE(join.find("1 of 4 recordings failed\n"), std::string::npos) << join;
  EXPECT_NE(ReadAll(Series("logs/100_1.out")).find("rec_broken.abf: Error: "), std::string::npos);
  // The three that went through, joined in the order of their starts.
  EXPECT_EQ(ReadAll(Series("results/series.res.txt"))
                .rfind("Datafile: rec_b.abf.0.000-6.000.res.txt\r\nrec_a.abf.0.000-6.000.res.txt\r\n"
                       "rec_c.abf.0.000-6.000.res.txt\r\nStart: 36000\r\n",
                       0),
            0u)
      << join;
  // And the series table of every part, the failed recording in its JSON.
  const std::string table = ReadAll(Series("results/series.csv"));
  for (const char* name : {"\nrec_a.abf,", "\nrec_b.abf,", "\nrec_c.abf,"})
    EXPECT_NE(table.find(name), std::string::npos) << name << join;
  EXPECT_NE(ReadAll(Series("results/series.json")).find("\"recording\": \"rec_broken.abf\""),
            std::string::npos);
  EXPECT_NE(join.find("3 of 4 recordings analysed\n"), std::string::npos) << join;
}

// The join stopped by results files whose channels differ still ends with its
// count and says that it stopped.
TEST_F(RecipeTest, SlurmJoinThatStopsStillSaysWhatItDid) {
  const char* const results =
      "Datafile: %s\nStart: %d\nTime range: X1= 0.000  X2= 6.000\n"
      "Extracted Signals: Signal0=PD Signal1=%s \nReference chan = PD\n"
      "RefStartTime,RefFreq,RefPhaseOff,PhaseOn1,PhaseOff1\n1.000, 1.000,0.200,0.300,0.500\n";
  fs::create_directories(Series("results"));
  fs::create_directories(Series("logs"));
  WriteAll(Series("recordings.txt"), "rec_a.abf\nrec_b.abf\n");
  char text[512];
  std::snprintf(text, sizeof text, results, "rec_a.abf", 36000, "LP");
  WriteAll(Series("results/rec_a.abf.0.000-6.000.res.txt"), text);
  std::snprintf(text, sizeof text, results, "rec_b.abf", 36600, "PY");
  WriteAll(Series("results/rec_b.abf.0.000-6.000.res.txt"), text);
  WriteAll(Series("logs/status.0"), "0\n");
  WriteAll(Series("logs/status.1"), "0\n");
  EXPECT_NE(Shell(InSeries("bash '" + kSource + "/tools/slurm-series.sh' recordings.txt join 7 > join.out 2>&1")),
            0);
  const std::string join = ReadAll(Series("join.out"));
  EXPECT_NE(join.find("the join stopped (exit status 1) at the file named above; results/series.res.txt "
                      "holds the files before it\n0 of 2 recordings failed\n"),
            std::string::npos)
      << join;
  EXPECT_NE(join.find("rec_b.abf.0.000-6.000.res.txt"), std::string::npos) << join;
  EXPECT_EQ(ReadAll(Series("results/series.res.txt")).rfind("Datafile: rec_a.abf.0.000-6.000.res.txt\r\n", 0),
            0u);
}

TEST_F(RecipeTest, SlurmScriptIsShownAsItIsInReadmeAndGuide) {
  const std::string script = ReadAll(kSource + "/tools/slurm-series.sh");
  ASSERT_FALSE(script.empty());
  std::string indented;
  size_t at = 0;
  for (size_t end; (end = script.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = script.substr(at, end - at);
    indented += (line.empty() ? "" : "    ") + line + "\n";
  }
  EXPECT_NE(ReadAll(kSource + "/README.md").find(indented), std::string::npos)
      << "README.md shows another script than tools/slurm-series.sh";
  const std::vector<std::string> blocks = PreBlocks(ReadAll(kSource + "/guide/parallel.html"));
  EXPECT_EQ(BlockWith(blocks, {"#!/bin/bash", "sbatch"}), script)
      << "guide/parallel.html shows another script than tools/slurm-series.sh";
}

// Stand-in ssh: each host is a folder of its own; the command runs there, as
// in that machine's home folder.
const char* const kSsh = R"SH(#!/bin/bash
while [ $# -gt 0 ]; do
  case $1 in
    --) shift; break ;;
    -[bcDEeFIiJLlmOopQRSWw]) shift 2 ;;
    -*) shift ;;
    *) break ;;
  esac
done
host=$1; shift
[ "${1:-}" = -- ] && shift
echo "$host" >> "$SSH_STANDIN/hosts"
mkdir -p "$SSH_STANDIN/$host"
cd "$SSH_STANDIN/$host" || exit 255
export HOME=$SSH_STANDIN/$host
exec /bin/bash -c "$*"
)SH";

TEST_F(RecipeTest, SshRecipeBringsTheFilesBackWhereItsJoinLooks) {
  if (Shell("parallel --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
  if (Shell("rsync --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsync is not installed";
  Executable(dir_.file("bin/ssh"), kSsh);
  fs::create_directories(dir_.file("machines"));
  fs::remove(Series("rec_broken.abf"));
  const std::vector<std::string> blocks = PreBlocks(ReadAll(kSource + "/guide/parallel.html"));
  // The guide's commands as they stand.
  const std::string run = BlockWith(blocks, {"parallel -S", "--return"});
  const std::string join = BlockWith(blocks, {"--concatenate", ".out/"});
  ASSERT_FALSE(run.empty());
  ASSERT_FALSE(join.empty());
  // parallel runs the remote commands in the user's SHELL and keeps its state
  // in HOME; a login always has both, a CI runner may have neither.
  fs::create_directories(dir_.file("home"));
  const std::string env = "SHELL=/bin/bash HOME='" + dir_.file("home") + "' SSH_STANDIN='" + dir_.file("machines") +
                          "' PARALLEL_HOME='" + dir_.file("parallel-home") + "' ";
  ASSERT_EQ(Shell(InSeries(env + "bash -c '" + std::regex_replace(run, std::regex("'"), "'\\''") +
                           "' > run.out 2>&1")),
            0)
      << ReadAll(Series("run.out"));
  // The work was done away from the series folder, and nothing stayed there.
  EXPECT_FALSE(ReadAll(dir_.file("machines/hosts")).empty());
  for (const char* name : {"rec_a", "rec_b", "rec_c"})
    EXPECT_TRUE(fs::exists(Series(std::string(name) + ".out/" + name + ".abf.0.000-6.000.res.txt")))
        << name << "\n" << ReadAll(Series("run.out"));
  ASSERT_EQ(Shell(InSeries("bash -c '" + join + "' > join.out 2>&1")), 0) << ReadAll(Series("join.out"));
  const std::string joined = ReadAll(Series("series07.res.txt"));
  EXPECT_EQ(joined.rfind("Datafile: rec_b.abf.0.000-6.000.res.txt\r\nrec_a.abf.0.000-6.000.res.txt\r\n"
                         "rec_c.abf.0.000-6.000.res.txt\r\nStart: 36000\r\n",
                         0),
            0u)
      << joined.substr(0, 300);
}

}  // namespace
#endif
