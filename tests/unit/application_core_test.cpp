// The application's life as every backend lives it, on a toolkit of the test's own: a loop that
// runs the main thread's queue when woken, and windows that record what is done to them. What the
// real toolkits add (their windows, their wake-ups) is tested with them; here the rules that are
// the same everywhere: when run() ends, what runs after, and what it waits for.
#include "platform/application_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_platform.h"
#include "platform/main_thread_call.h"
#include "shell/config.h"

namespace qv::platform {
namespace {

// Its loop drains the queue whenever woken, until told to quit; its windows are the unit tests'
// fakes, closed by the test through close_window().
class TestToolkit final : public ToolkitDelegate {
 public:
  void attach(ApplicationCore& core) override { core_ = &core; }
  IpcTransport ipc_transport() const override { return IpcTransport::kWebView; }
  void run_loop() override {
    std::unique_lock lock(mutex_);
    quit_ = false;
    for (;;) {
      changed_.wait(lock, [this] { return woken_ || quit_; });
      if (quit_) return;
      woken_ = false;
      lock.unlock();
      core_->drain_main_thread();
      lock.lock();
    }
  }
  void quit_loop() override {
    std::lock_guard lock(mutex_);
    quit_ = true;
    changed_.notify_all();
  }
  bool wake_loop() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
    return true;
  }
  void stop_waking() override {}
  Result<std::unique_ptr<Window>> create_window(WindowDescription window,
                                                WebViewDescription web_view) override {
    return std::unique_ptr<Window>(
        std::make_unique<testing::FakeWindow>(std::move(window), std::move(web_view)));
  }
  void close_engine_windows() override { closed_on.push_back(std::this_thread::get_id()); }
  void release_window_resources() override {}
  std::unique_ptr<UrlOpener> make_url_opener() override { return nullptr; }
  Result<std::unique_ptr<Notifier>> make_notifier(const AppConfig&) override {
    return std::unique_ptr<Notifier>();
  }
  std::unique_ptr<MessageDialogs> make_message_dialogs(Threads&) override { return nullptr; }
  // The user closes the window: it has gone, as the toolkit reports it.
  void close_window(ApplicationCore& app, std::string_view label) {
    if (Window* window = app.find_window(label)) core_->window_destroyed(*window);
  }
  bool quit_asked() {
    std::lock_guard lock(mutex_);
    return quit_;
  }

  std::vector<std::thread::id> closed_on;  // the threads every clean-up ran on

 private:
  ApplicationCore* core_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
  bool quit_ = false;
};

// Fetches nothing; tells a waiting task when the application has ended its requests.
class TestHttpClient final : public StoppableHttpClient {
 public:
  Result<HttpResponse> get(const HttpRequest&) override { return fail("no network"); }
  void stop() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  void wait_for_stop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

TestToolkit& toolkit_of(Application& app) {
  return static_cast<TestToolkit&>(static_cast<ApplicationCore&>(app).toolkit());
}

struct Built {
  std::unique_ptr<ApplicationCore> app;
  TestToolkit* toolkit;
};

Built build(SetupHook setup) {
  ApplicationAssembly assembly;
  assembly.set_setup_hook(std::move(setup));
  auto toolkit = std::make_unique<TestToolkit>();
  TestToolkit* kept = toolkit.get();
  SystemParts system{std::make_unique<testing::FakeSystem>(),
                     std::make_unique<testing::NoPrivateFiles>(),
                     std::make_shared<TestHttpClient>()};
  Result<std::unique_ptr<ApplicationCore>> app = ApplicationCore::create(
      std::move(assembly), load_shell_config(std::nullopt), std::move(toolkit), std::move(system));
  EXPECT_TRUE(app) << app.error();
  return {app ? std::move(*app) : nullptr, kept};
}

// Runs an application that cleans up after itself, as before the process ends itself: nothing is
// left to end its loop then, so the test does.
Result<void> run_ended_by_cleanup(Built& built) {
  std::thread ender([&] {
    built.app->main_thread_port()->wait_for_end(std::chrono::hours(1));
    built.toolkit->quit_loop();
  });
  Result<void> ran = built.app->run();
  ender.join();
  return ran;
}

Result<void> open_window(Application& app, std::string label) {
  Result<Window*> window =
      app.windows().create_window({std::move(label), "title", {800, 600}, {}}, {});
  if (!window) return fail(std::move(window.error()));
  return {};
}

// run() ends with the last window, not the first, and its outcome says why it ended: the setup
// hook's failure under the platform's prefix, a failure the toolkit reports while running as it
// is (the first of them), or nothing.
TEST(ApplicationCore, RunEndsWithTheLastWindowOrTheFirstFailure) {
  struct Case {
    const char* name;
    std::function<Result<void>(ApplicationCore&, std::vector<std::string>&)> setup;
    std::optional<std::string> error;  // none: run() succeeds
    std::vector<std::string> seen;
  } cases[] = {
      {"two windows closed in turn",
       [](ApplicationCore& app, std::vector<std::string>& seen) {
         if (auto opened = open_window(app, "a"); !opened) return opened;
         if (auto opened = open_window(app, "b"); !opened) return opened;
         app.main_thread_port()->post([&app] { toolkit_of(app).close_window(app, "a"); });
         app.main_thread_port()->post([&app, &seen] {
           seen.push_back(toolkit_of(app).quit_asked() ? "loop ended" : "loop runs");
           toolkit_of(app).close_window(app, "b");
         });
         return Result<void>{};
       },
       std::nullopt,
       {"loop runs"}},
      {"setup fails",
       [](ApplicationCore&, std::vector<std::string>&) -> Result<void> {
         return fail("no display");
       },
       "failed to set up the application: no display",
       {}},
      {"a window fails while running, twice",
       [](ApplicationCore& app, std::vector<std::string>&) {
         if (auto opened = open_window(app, "main"); !opened) return opened;
         app.main_thread_port()->post([&app] {
           app.fail_running("the engine cannot start");
           app.fail_running("a later failure");
         });
         return Result<void>{};
       },
       "the engine cannot start",
       {}},
  };
  for (Case& c : cases) {
    std::vector<std::string> seen;
    Built built =
        build([&](Application& app) { return c.setup(static_cast<ApplicationCore&>(app), seen); });
    ASSERT_TRUE(built.app);
    const Result<void> ran = built.app->run();
    if (c.error) {
      ASSERT_FALSE(ran) << c.name;
      EXPECT_EQ(ran.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(ran) << c.name << ": " << ran.error();
    }
    EXPECT_EQ(seen, c.seen) << c.name;
    EXPECT_EQ(built.app->find_window("main"), nullptr) << c.name << ": a window outlived run()";
  }
}

// Nothing of the application runs once its end has begun: work queued behind the task that ends
// it, and work handed over after run() has returned, is destroyed unrun, and a wait for it fails.
TEST(ApplicationCore, WorkAfterTheEndIsDroppedUnrun) {
  std::vector<std::string> ran;
  Built built = build([&](Application& app) -> Result<void> {
    if (auto opened = open_window(app, "main"); !opened) return opened;
    app.threads().main_thread_port()->post([&] {
      ran.push_back("ends the application");
      app.exit_cleanup();
    });
    app.threads().main_thread_port()->post([&] { ran.push_back("queued behind"); });
    app.threads().main_thread_port()->post([&] { ran.push_back("queued behind, too"); });
    return {};
  });
  ASSERT_TRUE(built.app);
  ASSERT_TRUE(run_ended_by_cleanup(built));
  EXPECT_EQ(ran, std::vector<std::string>{"ends the application"});

  auto witness = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = witness;
  std::thread late([&, witness = std::move(witness)]() mutable {
    built.app->run_on_main_thread([&ran, witness] { ran.push_back("after run()"); });
    EXPECT_FALSE(built.app->main_thread_port()->post([] {}));
    const Result<int> answer =
        call_on_main_thread<int>(*built.app, []() -> Result<int> { return 1; });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), kEventLoopGone);
    // Nothing to clean up any more: it returns rather than waiting for a loop that has gone.
    built.app->exit_cleanup();
  });
  late.join();
  EXPECT_TRUE(watch.expired()) << "dropped work is still held";
  EXPECT_EQ(ran, std::vector<std::string>{"ends the application"});
}

// A background task is never left running: run() ends its waits (the port's end, its HTTP
// requests) and returns only once the task has returned, the task's own late work dropped.
TEST(ApplicationCore, RunWaitsForItsBackgroundTasks) {
  std::atomic<bool> task_returned{false};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::string> seen;
  Built built = build([&](Application& app) -> Result<void> {
    if (auto opened = open_window(app, "main"); !opened) return opened;
    TestToolkit& toolkit = toolkit_of(app);
    app.threads().spawn([&app, &toolkit, &seen, &task_returned, released] {
      Result<int> answer = call_on_main_thread<int>(*app.threads().main_thread_port(),
                                                    []() -> Result<int> { return 42; });
      app.threads().run_on_main_thread([&, value = answer ? *answer : 0] {
        seen.push_back("answer " + std::to_string(value));
        toolkit.close_window(static_cast<ApplicationCore&>(app), "main");
      });
      const bool ended = app.threads().main_thread_port()->wait_for_end(std::chrono::hours(1));
      std::static_pointer_cast<TestHttpClient>(app.http_client())->wait_for_stop();
      released.wait();
      app.threads().run_on_main_thread([&seen] { seen.push_back("late"); });
      if (ended) task_returned = true;
    });
    return {};
  });
  ASSERT_TRUE(built.app);
  // Let go only once run() has begun to end: it has to wait for the task.
  std::thread releaser([&] {
    built.app->main_thread_port()->wait_for_end(std::chrono::hours(1));
    release.set_value();
  });
  const Result<void> ran = built.app->run();
  releaser.join();
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_TRUE(task_returned) << "run() returned before its task";
  EXPECT_EQ(seen, std::vector<std::string>{"answer 42"});
}

// The clean-up a task calls before it ends the process itself: from a background thread it runs
// on the main thread, and the caller waits for it; afterwards no window is left.
TEST(ApplicationCore, ExitCleanupFromAnotherThreadRunsOnTheMainThread) {
  std::thread::id main_thread;
  std::atomic<bool> cleaned{false};
  Built built = build([&](Application& app) -> Result<void> {
    main_thread = std::this_thread::get_id();
    if (auto opened = open_window(app, "main"); !opened) return opened;
    app.threads().spawn([&app, &cleaned] {
      app.exit_cleanup();
      cleaned = true;
    });
    return {};
  });
  ASSERT_TRUE(built.app);
  ASSERT_TRUE(run_ended_by_cleanup(built));
  EXPECT_TRUE(cleaned);
  ASSERT_FALSE(built.toolkit->closed_on.empty());
  EXPECT_EQ(built.toolkit->closed_on.front(), main_thread)
      << "the clean-up ran on the calling thread";
  EXPECT_EQ(built.app->find_window("main"), nullptr);
}

}  // namespace
}  // namespace qv::platform
