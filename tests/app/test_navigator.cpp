/*
 * Exercises Navigator's screen stack with placeholder screens that log their init and dispose
 * calls into a shared list. Each test can then check which states were built and torn down, and in
 * what order. Routes are registered as factories, so navigating by route builds a new state each
 * time. Dialogs live in the same stack and are awaited from QCoro tasks, and those tasks see their
 * answers only after settle() runs the event loop. init gives every test a new TestApp and an
 * empty log, and cleanup destroys the app.
 */
#include <QtTest>

#include "app/navigator.h"
#include "support/test_app.h"

using namespace orv;
using namespace orv::test;

namespace {

// A screen that records its life.
class ProbeScreen : public ScreenState {
 public:
  // log_ points at the test object's list, which outlives every screen because cleanup resets the
  // app before the next init clears the list.
  ProbeScreen(AppContext& app, QString name, QStringList* log)
      : ScreenState(app), name_(std::move(name)), log_(log) {}
  QString viewSource() const override { return QStringLiteral("qrc:/qml/PlaceholderScreen.qml"); }
  QString name() const override { return name_; }
  void initState() override { *log_ << "init " + name_; }
  // Chains to ScreenState::dispose so the base teardown still runs; the override only adds the log
  // entry.
  void dispose() override {
    *log_ << "dispose " + name_;
    ScreenState::dispose();
  }

 private:
  QString name_;
  QStringList* log_;
};

// Only the title is set, and describe() shows it as "dialog:" followed by the title.
std::shared_ptr<DialogRequest> dialog(const QString& title) {
  auto d = std::make_shared<DialogRequest>();
  d->title = title;
  return d;
}

}  // namespace

class NavigatorTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestApp> app;
  QStringList log;

  // Captures name by value, so each factory keeps its own route string after init's loop moves on.
  void route(const QString& name) {
    app->navigator.registerRoute(name, [this, name] {
      return ScreenState::create<ProbeScreen>(app->ctx, name, &log);
    });
  }
  // Builds a screen that is not registered as a route, for pages pushed as objects; describe()
  // lists it by its name.
  std::shared_ptr<ProbeScreen> page(const QString& name) {
    return ScreenState::create<ProbeScreen>(app->ctx, name, &log);
  }
  Navigator& nav() { return app->navigator; }

 private slots:
  void init() {
    app = std::make_unique<TestApp>();
    log.clear();
    for (const char* r : {"/", "/login", "/dashboard", "/settings"}) route(r);
  }
  void cleanup() { app.reset(); }

  void pushKeepsTheScreenBelowAlive() {
    nav().push("/dashboard");
    auto* dashboard = nav().topScreen();
    nav().push("/settings");
    QCOMPARE(nav().describe(), (QStringList{"/dashboard", "/settings"}));
    QVERIFY(dashboard->mounted());
    nav().back();
    QCOMPARE(nav().topScreen(), dashboard);
    // back disposes only the top screen, and the single init entry for the dashboard shows it was
    // kept rather than rebuilt.
    QCOMPARE(log, (QStringList{"init /dashboard", "init /settings", "dispose /settings"}));
  }

  void replaceTouchesOnlyTheTop() {
    nav().push("/dashboard");
    nav().push(page("ConnectPage"));
    nav().replace("/login");  // sign-out from a connection screen above a dashboard
    QCOMPARE(nav().describe(), (QStringList{"/dashboard", "/login"}));
    QVERIFY(log.contains("dispose ConnectPage"));
    QVERIFY(!log.contains("dispose /dashboard"));
  }

  void everyNavigationCreatesFreshState() {
    nav().push("/dashboard");
    auto* first = nav().topScreen();
    nav().push("/dashboard");
    // Pushing the same route twice gives two distinct states, not a shared instance.
    QVERIFY(nav().topScreen() != first);
  }

  void resetLeavesOneScreenAndAnswersRemovedDialogsWithNothing() {
    nav().push("/dashboard");
    nav().push(page("ConnectPage"));
    nav().push("/settings");
    std::optional<std::optional<bool>> answer;
    // The coroutine starts at once and suspends inside showDialog, so answer stays empty until the
    // dialog is resolved.
    auto task = [](Navigator& n, std::optional<std::optional<bool>>& out) -> QCoro::Task<> {
      out = co_await n.showDialog(dialog("Pending"));
    }(nav(), answer);
    QVERIFY(!answer.has_value());
    nav().resetTo("/dashboard");
    QCOMPARE(nav().describe(), QStringList{"/dashboard"});
    // Dialogs removed by resetTo resolve through the event loop, so the answer only appears after
    // settle.
    settle();
    QVERIFY(answer.has_value());
    // A removed dialog answers with an empty inner optional, the same value a dismissal gives.
    QCOMPARE(*answer, std::optional<bool>());
    // resetTo disposes the old dashboard and builds a new one that stays alive, so each old screen
    // logs exactly one dispose.
    QCOMPARE(log.count("dispose /dashboard"), 1);
    QCOMPARE(log.count("dispose ConnectPage"), 1);
    QCOMPARE(log.count("dispose /settings"), 1);
  }

  void dialogAnswers_data() {
    QTest::addColumn<int>("action");  // 0 confirm, 1 cancel, 2 dismiss
    QTest::addColumn<std::optional<bool>>("expected");
    QTest::newRow("yes") << 0 << std::optional<bool>(true);
    QTest::newRow("cancel") << 1 << std::optional<bool>(false);
    QTest::newRow("dismissed") << 2 << std::optional<bool>();
  }
  void dialogAnswers() {
    QFETCH(int, action);
    QFETCH(std::optional<bool>, expected);
    nav().push("/dashboard");
    std::optional<std::optional<bool>> answer;
    auto task = [](Navigator& n, std::optional<std::optional<bool>>& out) -> QCoro::Task<> {
      out = co_await n.showDialog(dialog("Disconnect VPN"));
    }(nav(), answer);
    QCOMPARE(nav().describe(), (QStringList{"/dashboard", "dialog:Disconnect VPN"}));
    QCOMPARE(nav().topScreenIndex(), 0);  // the dashboard stays visible under the dialog
    if (action == 0) nav().answerDialog(true);
    if (action == 1) nav().answerDialog(false);
    if (action == 2) nav().dismissDialog();
    settle();
    QVERIFY(answer.has_value());
    QCOMPARE(*answer, expected);
    QCOMPARE(nav().describe(), QStringList{"/dashboard"});
  }

  // "Yes" in the switch dialog pushes a new connection screen and leaves the dialog beneath
  // it: going back shows the dialog again.
  void aPageCanBePushedAboveAnOpenDialog() {
    nav().push(page("ConnectPage"));
    auto pending = nav().showDialog(dialog("Switch to Smart Location?"));
    nav().push(page("ConnectPage(smart)"));
    // The stack is ConnectPage, dialog, ConnectPage(smart), so the new page at index 2 is the top
    // screen and no dialog is on top.
    QCOMPARE(nav().topScreenIndex(), 2);
    QVERIFY(!nav().topDialog());
    nav().back();
    QCOMPARE(nav().topDialog()->title, QStringLiteral("Switch to Smart Location?"));
    // With the dialog on top again, the visible screen falls back to the page under it at index 0.
    QCOMPARE(nav().topScreenIndex(), 0);
  }

  void pushAndWaitYieldsWhenThePageLeaves() {
    nav().push("/settings");
    bool returned = false;
    // p is taken by value, so the coroutine frame holds its own reference to the page while it
    // waits.
    auto task = [](Navigator& n, std::shared_ptr<ScreenState> p, bool& out) -> QCoro::Task<> {
      co_await n.pushAndWait(p);
      out = true;
    }(nav(), page("ManageServicesPage"), returned);
    QVERIFY(!returned);
    nav().back();
    settle();
    QVERIFY(returned);
  }

  void backNeverEmptiesTheStack() {
    nav().push("/login");
    nav().back();
    // On a one-screen stack, back and pop both leave that screen in place.
    nav().pop();
    QCOMPARE(nav().describe(), QStringList{"/login"});
  }

  // Start with a recorded tunnel: the sign-in screen replaces itself with a dashboard and
  // pushes the connection screen above it, in one step.
  void signInForwardingToARecordedTunnel() {
    nav().push("/");
    nav().replace("/login");
    nav().replace("/dashboard");
    nav().push(page("ConnectPage"));
    QCOMPARE(nav().describe(), (QStringList{"/dashboard", "ConnectPage"}));
    // The row above the dashboard carries BelowRole and the bottom row does not.
    QVERIFY(nav().data(nav().index(1), Navigator::BelowRole).toBool());
    QVERIFY(!nav().data(nav().index(0), Navigator::BelowRole).toBool());
  }

  void disposedStatesAreReleased() {
    nav().push("/dashboard");
    // QPointer clears itself when the QObject is deleted, so it can watch the release without
    // dangling.
    QPointer<ScreenState> dashboard = nav().topScreen();
    nav().resetTo("/login");
    // The release is only observed after flushDeletes has run.
    flushDeletes();
    QVERIFY(dashboard.isNull());
  }
};

QTEST_GUILESS_MAIN(NavigatorTest)
#include "test_navigator.moc"
