#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/completion.h"
#include "app/screen_state.h"

namespace orv {

// A confirmation dialog on the navigation stack. The view reads its texts and look and
// answers through Navigator.
class DialogRequest : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString text MEMBER text CONSTANT)
  Q_PROPERTY(QString cancelText MEMBER cancelText CONSTANT)
  Q_PROPERTY(QString confirmText MEMBER confirmText CONSTANT)
  // How the two buttons look: "disconnect" (filled Cancel, primary-coloured text Yes),
  // "logout" (plain Cancel, filled Logout) or "plain" (two text buttons).
  Q_PROPERTY(QString look MEMBER look CONSTANT)

 public:
  QString title;
  QString text;
  QString cancelText = QStringLiteral("Cancel");
  QString confirmText = QStringLiteral("Yes");
  QString look = QStringLiteral("plain");
};

// Owns the stack of screens and dialogs. The five operations are push, replace, resetTo,
// pop and back; the QML side only renders the stack (the top screen and the dialogs above it).
class Navigator : public QAbstractListModel {
  Q_OBJECT
  // Index of the topmost screen: it and the dialogs above it are visible.
  Q_PROPERTY(int topScreenIndex READ topScreenIndex NOTIFY stackChanged)
  Q_PROPERTY(int depth READ depth NOTIFY stackChanged)

 public:
  using Factory = std::function<std::shared_ptr<ScreenState>()>;
  enum Roles { KindRole = Qt::UserRole + 1, ViewRole, ScreenRole, DialogRole, BelowRole };

  explicit Navigator(QObject* parent = nullptr);
  ~Navigator() override;

  void registerRoute(const QString& name, Factory factory);
  bool hasRoute(const QString& name) const { return routes_.contains(name); }

  // The operations. push returns the entry's completion: awaiting it yields the pop result.
  std::shared_ptr<Completion> push(const QString& route);
  std::shared_ptr<Completion> push(std::shared_ptr<ScreenState> page);
  void replace(const QString& route);
  void resetTo(const QString& route);
  void pop(std::optional<bool> result = std::nullopt);
  // The back control: pops the top screen when another entry lies below it.
  Q_INVOKABLE void back();

  // Shows a modal dialog and waits for its answer: true, false, or nullopt when dismissed
  // or removed from the stack.
  QCoro::Task<std::optional<bool>> showDialog(std::shared_ptr<DialogRequest> dialog);
  // Push a page and wait until it leaves the stack.
  QCoro::Task<std::optional<bool>> pushAndWait(std::shared_ptr<ScreenState> page);

  // Removes every entry (end of the run): screens are disposed, dialogs get no answer.
  void clear();

  // The view's answers for the top dialog.
  Q_INVOKABLE void answerDialog(bool answer);
  Q_INVOKABLE void dismissDialog();

  int depth() const { return static_cast<int>(entries_.size()); }
  int topScreenIndex() const;
  ScreenState* topScreen() const;
  DialogRequest* topDialog() const;
  ScreenState* screenAt(int index) const;
  DialogRequest* dialogAt(int index) const;
  // One name per entry, bottom first: the screen's name or "dialog:<title>".
  QStringList describe() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void stackChanged();

 private:
  struct Entry {
    std::shared_ptr<ScreenState> screen;
    std::shared_ptr<DialogRequest> dialog;
    std::shared_ptr<Completion> completion;
  };
  std::shared_ptr<ScreenState> make(const QString& route);
  std::shared_ptr<Completion> append(Entry entry);
  // Ends entries that left the stack: disposes screens and completes results, after the stack
  // itself is consistent, because a completion may resume a coroutine that navigates again.
  void finish(std::vector<Entry> removed, std::optional<bool> result);
  void insertRow(int row, Entry entry);
  Entry takeRow(int row);

  QHash<QString, Factory> routes_;
  std::vector<Entry> entries_;
};

}  // namespace orv
