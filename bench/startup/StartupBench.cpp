// The program's start until its login form shows the build stamp in its caption, beside two peers of
// the same tree: a bare window that opens the program's ODBC connection and reads one row of the same
// database before it sets its caption on activation (bench_startup_connected), the honest peer, and the
// bare window alone (bench_startup_window). All are started the same way on the same display and
// watched through the X server; the time runs from the start of the process to the caption. Needs a desktop
// with a window manager and the local database server (it makes its own database); interleave the two for the
// same conditions:
//   tools/desktop taskset -c 2-7 build/bench/startup/bench_startup
//   --benchmark_enable_random_interleaving=true
// The pair ...ToMain times the same two programs only until their main would begin (loading and static
// initialisers), with their page faults and processor time; it needs neither a display nor the database:
//   build/bench/startup/bench_startup --benchmark_filter=ToMain --benchmark_enable_random_interleaving=true
// KIV_STARTUP_BASELINE=PATH adds another build of the program (an earlier revision's kiv-erp), timed in
// the same run on a database of its own, for a before-and-after comparison; PATH:PATH... adds several
// (each change measured alone), named BM_BaselineToStampedLogin/1, /2... in the order given. Each is
// also timed to its main (BM_BaselineToMain/1, /2...), so a change of the link is compared the same way.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchShell.h"
#include "bench/BenchSize.h"
#include "tests/SourceDir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTimeout = std::chrono::seconds(90);

std::string Db(const std::string& script) { return std::string(KivSourceDir()) + "/db/" + script; }

// The server as the program's command line names the scripts' one, its port when not the program's.
std::string Server() {
  const std::string port = KivServerPort();
  return port == "5432" ? "localhost" : "localhost:" + port;
}

std::string DemoPassword(const std::string& account) {
  std::ifstream in(Db("demo-passwords"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, password;
    if (words >> name >> password && name == account) return password;
  }
  throw std::runtime_error("no password for " + account);
}

// The build tree: this benchmark is build/bench/startup/bench_startup.
std::filesystem::path BuildDir() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().parent_path();
}

// Waits for a top-level window whose caption (_NET_WM_NAME) matches: every window made at the root is
// watched for changes of its name from the moment it appears, so no caption set early is missed.
class TCaptionWatch {
 public:
  TCaptionWatch() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) {
      xcb_disconnect(connection_);
      throw std::runtime_error("no X display: run it under tools/desktop");
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    netWmName_ = Atom("_NET_WM_NAME");
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }
  ~TCaptionWatch() { xcb_disconnect(connection_); }
  TCaptionWatch(const TCaptionWatch&) = delete;
  TCaptionWatch& operator=(const TCaptionWatch&) = delete;

  // Forgets the events of earlier windows.
  void Drain() {
    xcb_flush(connection_);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  }

  // True once the caption shows; false when the process ended or the time ran out first.
  bool Wait(const std::regex& caption, pid_t process) {
    const Clock::time_point deadline = Clock::now() + kTimeout;
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const bool shown = Handle(*event, caption);
        std::free(event);
        if (shown) return true;
      }
      if (xcb_connection_has_error(connection_)) throw std::runtime_error("the X connection broke");
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid != 0)
        return false;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
      poll(&descriptor, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
  }

 private:
  xcb_atom_t Atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr),
        &std::free);
    if (!reply) throw std::runtime_error(std::string("no atom ") + name);
    return reply->atom;
  }

  bool NameMatches(xcb_window_t window, const std::regex& caption) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, netWmName_, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr),
        &std::free);
    if (!reply) return false;  // the window is gone
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::regex_match(
        std::string(text, static_cast<size_t>(xcb_get_property_value_length(reply.get()))), caption);
  }

  bool Handle(const xcb_generic_event_t& event, const std::regex& caption) {
    switch (event.response_type & 0x7f) {
      case XCB_CREATE_NOTIFY: {
        const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
        if (created.parent != root_) return false;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, created.window, XCB_CW_EVENT_MASK, &mask);
        // A name set before the watch began is read now; later ones arrive as property events.
        return NameMatches(created.window, caption);
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto& changed = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        return changed.atom == netWmName_ && NameMatches(changed.window, caption);
      }
      default:
        return false;
    }
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  xcb_atom_t netWmName_ = 0;
};

void Stop(pid_t process) {
  kill(process, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(process, nullptr, WNOHANG) == process) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(process, SIGKILL);
  waitpid(process, nullptr, 0);
}

struct TProgram {
  std::vector<std::string> arguments;
  std::regex caption;
  // The data source file it reads, when not the run's own.
  std::string odbcIni;
};

// Starts the program and waits for its caption; the seconds that took, or a negative number when it
// ended or never showed the caption.
double StartToCaption(TCaptionWatch& watch, const TProgram& program) {
  std::vector<char*> argv;
  for (const std::string& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e)
    if (program.odbcIni.empty() || std::strncmp(*e, "ODBCINI=", 8) != 0) environment.emplace_back(*e);
  if (!program.odbcIni.empty()) environment.push_back("ODBCINI=" + program.odbcIni);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  watch.Drain();
  pid_t process = 0;
  const Clock::time_point start = Clock::now();
  const int failed = posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + program.arguments[0]);
  const bool shown = watch.Wait(program.caption, process);
  const Clock::time_point end = Clock::now();
  Stop(process);
  return shown ? std::chrono::duration<double>(end - start).count() : -1;
}

std::vector<std::string> BaselinePrograms() {
  std::vector<std::string> paths;
  const char* list = std::getenv("KIV_STARTUP_BASELINE");
  std::istringstream in(list ? list : "");
  for (std::string path; std::getline(in, path, ':');)
    if (!path.empty()) paths.push_back(path);
  return paths;
}

// The run's database, data source and home folder, and one untimed start of each program, so that both
// are timed with warm caches and the database already carries the build stamp.
struct TStartup {
  ScratchDatabase scratch{"bench_startup"};
  std::string database = scratch.Name();
  TCaptionWatch watch;
  TProgram program{{(BuildDir() / "erp/kiv-erp").string(), Server(), database},
                   std::regex(R"(^Авторизация \(build: [0-9]+\.[0-9]+\)$)"),
                   {}};
  TProgram peer{{(BuildDir() / "bench/startup/window/bench_startup_window").string()},
                std::regex(R"(^Окно \(активно\)$)"),
                {}};
  TProgram connected{{(BuildDir() / "bench/startup/window/bench_startup_connected").string()},
                     std::regex(R"(^Окно \([0-9]+\)$)"),
                     {}};
  // Each its own database: builds carry different stamps, and the older is turned away by the newer's.
  std::vector<TProgram> baselines;

  TStartup() {
    const std::string& home = BenchScratch();
    const std::string ini = home + "/odbc.ini";
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) setenv(name, home.c_str(), 1);
    for (const char* name : {"KIV_ODBC_INI", "ODBCINI"}) setenv(name, ini.c_str(), 1);
    RunShellCommand(Db("define-odbc-source") + " --database " + database);
    std::ofstream(ini, std::ios::app) << "Username=econom\nPassword=" << DemoPassword("econom") << "\n";
    for (const std::string& path : BaselinePrograms()) {
      const std::string number = std::to_string(baselines.size() + 1);
      const std::string name = database + "_baseline" + number;
      const std::string odbcIni = home + "/baseline" + number + ".ini";
      baselines.push_back(TProgram{{path, Server(), name}, program.caption, odbcIni});
      RunShellCommand(Db("test-database") + " " + name);
      RunShellCommand("KIV_ODBC_INI=" + odbcIni + " " + Db("define-odbc-source") + " --database " + name);
      std::ofstream(odbcIni, std::ios::app) << "Username=econom\nPassword=" << DemoPassword("econom") << "\n";
    }
    for (const TProgram* p : {&program, &peer, &connected})
      if (StartToCaption(watch, *p) < 0)
        throw std::runtime_error(p->arguments[0] + " did not show its caption");
    for (const TProgram& p : baselines)
      if (StartToCaption(watch, p) < 0)
        throw std::runtime_error(p.arguments[0] + " did not show its caption");
  }
  ~TStartup() {
    try {
      for (const TProgram& p : baselines) RunShellCommand(Db("drop-database") + " " + p.arguments[2]);
    } catch (const std::exception&) {  // a database left behind is the only loss
    }
  }
};

TStartup& Startup() {
  static TStartup startup;
  return startup;
}

// Starts of a program: once on a smoke run.
int Repeats(int full) { return BenchSize(full, 1); }

// The program timed: the run's build, its peer, or the earlier build of that number.
enum class TTimed : size_t { Program = 1000, Peer, Connected };

void Run(benchmark::State& state, TTimed which) {
  TStartup& startup = Startup();
  const TProgram& program = which == TTimed::Program     ? startup.program
                            : which == TTimed::Peer      ? startup.peer
                            : which == TTimed::Connected ? startup.connected
                                                         : startup.baselines.at(static_cast<size_t>(which));
  for (auto _ : state) {
    const double seconds = StartToCaption(startup.watch, program);
    if (seconds < 0) {
      state.SkipWithError("the window's caption did not show");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_ProgramToStampedLogin(benchmark::State& state) { Run(state, TTimed::Program); }
BENCHMARK(BM_ProgramToStampedLogin)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(Repeats(8));

void BM_ConnectedWindow(benchmark::State& state) { Run(state, TTimed::Connected); }
BENCHMARK(BM_ConnectedWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(Repeats(8));

void BM_BareWindow(benchmark::State& state) { Run(state, TTimed::Peer); }
BENCHMARK(BM_BareWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(Repeats(8));

// One start of a program that ends where its main would begin (the preloaded library of
// bench_startup_premain); false when it did not end so.
struct TLoadRun {
  double seconds = 0;
  long faults = 0;
  double processorSeconds = 0;
};

bool StartToMain(const std::string& program, TLoadRun& run) {
  const std::filesystem::path library = BuildDir() / "bench/startup/premain/libbench_startup_premain.so";
  // The loader ignores a missing preload and the program would run on to its window.
  if (!std::filesystem::exists(library)) throw std::runtime_error("no " + library.string());
  const std::string preload = "LD_PRELOAD=" + library.string();
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0) environment.push_back(*entry);
  environment.push_back(const_cast<char*>(preload.c_str()));
  environment.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t process = 0;
  const Clock::time_point start = Clock::now();
  if (posix_spawn(&process, argv[0], nullptr, nullptr, argv, environment.data()) != 0)
    throw std::runtime_error("cannot start " + program);
  // A program that runs on past its main (the preload not taking) must not hang the run: wait for its
  // end at most as long as for a window.
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, process, 0));
  pollfd descriptor{ended, POLLIN, 0};
  const bool done =
      ended < 0 || poll(&descriptor, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count())) == 1;
  if (ended >= 0) close(ended);
  if (!done) kill(process, SIGKILL);
  int status = 0;
  rusage usage{};
  if (wait4(process, &status, 0, &usage) != process || !done) return false;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.faults = usage.ru_minflt + usage.ru_majflt;
  run.processorSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RunToMain(benchmark::State& state, const std::string& path) {
  double faults = 0;
  double processorSeconds = 0;
  for (auto _ : state) {
    TLoadRun run;
    if (!StartToMain(path, run)) {
      state.SkipWithError("the program did not end where its main begins, within 90 s");
      break;
    }
    state.SetIterationTime(run.seconds);
    faults += static_cast<double>(run.faults);
    processorSeconds += run.processorSeconds;
  }
  state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
  state.counters["cpu_ms"] = benchmark::Counter(processorSeconds * 1000, benchmark::Counter::kAvgIterations);
}

void BM_ProgramToMain(benchmark::State& state) { RunToMain(state, (BuildDir() / "erp/kiv-erp").string()); }
BENCHMARK(BM_ProgramToMain)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Repeats(10))
    ->Repetitions(Repeats(8));

void BM_BareWindowToMain(benchmark::State& state) {
  RunToMain(state, (BuildDir() / "bench/startup/window/bench_startup_window").string());
}
BENCHMARK(BM_BareWindowToMain)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Repeats(10))
    ->Repetitions(Repeats(8));

const bool kBaselineRegistered = [] {
  const std::vector<std::string> paths = BaselinePrograms();
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string number = paths.size() > 1 ? "/" + std::to_string(i + 1) : "";
    benchmark::RegisterBenchmark(("BM_BaselineToStampedLogin" + number).c_str(),
                                 [i](benchmark::State& state) { Run(state, static_cast<TTimed>(i)); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(Repeats(8));
    // Loading needs neither the display nor the database: the path is started as it is.
    benchmark::RegisterBenchmark(("BM_BaselineToMain" + number).c_str(),
                                 [path = paths[i]](benchmark::State& state) { RunToMain(state, path); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(Repeats(10))
        ->Repetitions(Repeats(8));
  }
  return true;
}();

}  // namespace
