/*
 * Keeps the navigation stack of screens and dialogs as a list model for QML. Each push, replace,
 * reset, pop or clear first changes the rows and emits stackChanged. It then calls initState on
 * any new screen, and only after that disposes the removed screens and completes their
 * Completions. A coroutine waiting on a Completion therefore resumes against the stack as it now
 * stands. Routes map names to factories, and pages and dialogs can be awaited through the
 * Completion they receive.
 */
#include "app/navigator.h"

#include <QDebug>
#include <QQmlEngine>

namespace orv {

Navigator::Navigator(QObject* parent) : QAbstractListModel(parent) {}

// Entries still on the stack are disposed and their waiters resumed with nullopt, so no coroutine
// awaiting one of them is left hanging.
Navigator::~Navigator() {
  for (auto& e : entries_) {
    if (e.screen) e.screen->dispose();
    if (e.completion) e.completion->complete(std::nullopt);
  }
}

void Navigator::registerRoute(const QString& name, Factory factory) {
  routes_.insert(name, std::move(factory));
}

// An unknown route yields nullptr, and push, replace and resetTo then leave the stack as it was.
std::shared_ptr<ScreenState> Navigator::make(const QString& route) {
  auto it = routes_.find(route);
  if (it == routes_.end()) {
    qWarning().noquote() << "Unknown route" << route;
    return nullptr;
  }
  return (*it)();
}

void Navigator::insertRow(int row, Entry entry) {
  // The objects are owned by the entries' shared pointers, so QML is told not to take ownership
  // before the row becomes visible to it.
  QObject* obj = entry.screen ? static_cast<QObject*>(entry.screen.get()) : entry.dialog.get();
  QQmlEngine::setObjectOwnership(obj, QQmlEngine::CppOwnership);
  beginInsertRows({}, row, row);
  entries_.insert(entries_.begin() + row, std::move(entry));
  endInsertRows();
}

Navigator::Entry Navigator::takeRow(int row) {
  beginRemoveRows({}, row, row);
  // The entry is moved out before erase, so the caller holds the last shared pointers and decides
  // when to dispose of the screen.
  Entry e = std::move(entries_[row]);
  entries_.erase(entries_.begin() + row);
  endRemoveRows();
  return e;
}

// Every appended entry gets a fresh Completion, which replaces any it came with. The screen's
// initState runs only after its row exists and stackChanged has fired.
std::shared_ptr<Completion> Navigator::append(Entry entry) {
  entry.completion = std::make_shared<Completion>();
  auto completion = entry.completion;
  auto screen = entry.screen;
  insertRow(depth(), std::move(entry));
  emit stackChanged();
  if (screen) screen->initState();
  return completion;
}

std::shared_ptr<Completion> Navigator::push(const QString& route) {
  auto screen = make(route);
  if (!screen) return std::make_shared<Completion>();
  return push(std::move(screen));
}

std::shared_ptr<Completion> Navigator::push(std::shared_ptr<ScreenState> page) {
  return append(Entry{std::move(page), nullptr, nullptr});
}

void Navigator::replace(const QString& route) {
  auto screen = make(route);
  if (!screen) return;
  std::vector<Entry> removed;
  // Only the top entry is swapped out, screen or dialog alike; on an empty stack replace just
  // inserts.
  if (!entries_.empty()) removed.push_back(takeRow(depth() - 1));
  Entry entry{screen, nullptr, std::make_shared<Completion>()};
  insertRow(depth(), std::move(entry));
  emit stackChanged();
  screen->initState();
  finish(std::move(removed), std::nullopt);
}

void Navigator::resetTo(const QString& route) {
  auto screen = make(route);
  if (!screen) return;
  std::vector<Entry> removed;
  while (!entries_.empty()) removed.push_back(takeRow(depth() - 1));
  insertRow(0, Entry{screen, nullptr, std::make_shared<Completion>()});
  emit stackChanged();
  screen->initState();
  finish(std::move(removed), std::nullopt);
}

// The result goes only to the removed entry's completion. A lone dialog can still be popped, which
// leaves the stack empty.
void Navigator::pop(std::optional<bool> result) {
  if (entries_.empty()) return;
  // The last screen is never popped: the window would be left empty.
  if (depth() == 1 && entries_.back().screen) return;
  std::vector<Entry> removed;
  removed.push_back(takeRow(depth() - 1));
  emit stackChanged();
  finish(std::move(removed), result);
}

void Navigator::clear() {
  std::vector<Entry> removed;
  while (!entries_.empty()) removed.push_back(takeRow(depth() - 1));
  emit stackChanged();
  finish(std::move(removed), std::nullopt);
}

void Navigator::back() {
  // A dialog on top blocks back, and the bottom screen is never removed by it.
  if (depth() > 1 && entries_.back().screen) pop();
}

void Navigator::answerDialog(bool answer) {
  if (topDialog()) pop(answer);
}

void Navigator::dismissDialog() {
  if (topDialog()) pop(std::nullopt);
}

// All removed screens are disposed before any waiter resumes, so resumed code never finds a
// removed screen that has not been disposed yet.
void Navigator::finish(std::vector<Entry> removed, std::optional<bool> result) {
  for (auto& e : removed) {
    if (e.screen) e.screen->dispose();
  }
  for (auto& e : removed) {
    if (e.completion) e.completion->complete(result);
  }
}

QCoro::Task<std::optional<bool>> Navigator::showDialog(std::shared_ptr<DialogRequest> dialog) {
  auto completion = append(Entry{nullptr, std::move(dialog), nullptr});
  co_return co_await Completion::wait(completion);
}

QCoro::Task<std::optional<bool>> Navigator::pushAndWait(std::shared_ptr<ScreenState> page) {
  auto completion = push(std::move(page));
  co_return co_await Completion::wait(completion);
}

// The scan skips dialogs down to the highest screen. With no screen at all it falls back to 0,
// where screenAt may still find a dialog and return nullptr.
int Navigator::topScreenIndex() const {
  for (int i = depth() - 1; i >= 0; --i)
    if (entries_[i].screen) return i;
  return 0;
}

ScreenState* Navigator::topScreen() const {
  return entries_.empty() ? nullptr : screenAt(topScreenIndex());
}

DialogRequest* Navigator::topDialog() const {
  return entries_.empty() ? nullptr : entries_.back().dialog.get();
}

ScreenState* Navigator::screenAt(int index) const {
  return index >= 0 && index < depth() ? entries_[index].screen.get() : nullptr;
}

DialogRequest* Navigator::dialogAt(int index) const {
  return index >= 0 && index < depth() ? entries_[index].dialog.get() : nullptr;
}

QStringList Navigator::describe() const {
  QStringList out;
  for (const auto& e : entries_)
    out << (e.screen ? e.screen->name() : QStringLiteral("dialog:") + e.dialog->title);
  return out;
}

int Navigator::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : depth();
}

QVariant Navigator::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= depth()) return {};
  const Entry& e = entries_[index.row()];
  switch (role) {
    case KindRole:
      return e.screen ? QStringLiteral("screen") : QStringLiteral("dialog");
    case ViewRole:
      // Every dialog is drawn by the same QML file, which reads its text from the dialog role.
      return e.screen ? e.screen->viewSource() : QStringLiteral("qrc:/qml/components/ConfirmDialog.qml");
    case ScreenRole:
      return QVariant::fromValue<QObject*>(e.screen.get());
    case DialogRole:
      return QVariant::fromValue<QObject*>(e.dialog.get());
    case BelowRole:
      // Every row but the bottom one has something beneath it.
      return index.row() > 0;
    default:
      return {};
  }
}

QHash<int, QByteArray> Navigator::roleNames() const {
  return {{KindRole, "kind"},
          {ViewRole, "view"},
          {ScreenRole, "screen"},
          {DialogRole, "dialog"},
          {BelowRole, "hasBelow"}};
}

}  // namespace orv
