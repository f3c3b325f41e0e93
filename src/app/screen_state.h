#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace orv {

struct AppContext;

// Base of every screen's state object. Navigator owns states through shared pointers; a
// coroutine of a state holds one too (see self()), so the object outlives every resumption.
// dispose() only marks the screen as gone: steps that change the screen check mounted().
class ScreenState : public QObject, public std::enable_shared_from_this<ScreenState> {
  Q_OBJECT
  Q_PROPERTY(bool mounted READ mounted NOTIFY mountedChanged)

 public:
  explicit ScreenState(AppContext& app);
  ~ScreenState() override;

  // The QML view that renders this state, as a qrc: URL.
  virtual QString viewSource() const = 0;
  // A short name for logs and tests: the route name or the page's class.
  virtual QString name() const = 0;

  // Called by the navigator once the screen is on the stack.
  virtual void initState() {}
  // Called by the navigator once when the screen leaves the stack. Overrides call the base.
  virtual void dispose();
  // Called by the view once its first frame is on screen.
  Q_INVOKABLE void firstFrameShown();

  bool mounted() const { return mounted_; }
  AppContext& app() const { return app_; }

  // Creates a state owned by shared pointers, deleted on the event loop when the last one goes.
  template <typename T, typename... Args>
  static std::shared_ptr<T> create(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...),
                              [](T* p) { p->deleteLater(); });
  }

 signals:
  void mountedChanged();

 protected:
  virtual void afterFirstFrame() {}
  template <typename T>
  std::shared_ptr<T> self() {
    return std::static_pointer_cast<T>(shared_from_this());
  }

 private:
  AppContext& app_;
  bool mounted_ = true;
  bool firstFrameSeen_ = false;
};

}  // namespace orv
