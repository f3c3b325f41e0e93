/*
 * Loads Main.qml into a real window with the Material style and the application context exposed to
 * QML, then gives tests lookup, clicking, typing and screenshots over that window. Lookups walk
 * the item tree from the content item and from every parentless item under the window, keeping
 * items whose whole ancestor chain is visible. click and type send synthetic mouse and key events
 * to the window, so they pass through the same input handling a user's would.
 */
#include "support/ui_harness.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickStyle>
#include <QtTest>

#include "app/qml_setup.h"

namespace orv::test {

void useMaterialStyle() {
  // The static flag makes every call after the first do nothing, so several harnesses in one
  // process set the style once.
  static bool done = false;
  if (!done) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    done = true;
  }
}

UiHarness::UiHarness(AppContext& app) {
  useMaterialStyle();
  exposeToQml(engine_, app, vpnApp_, style_);
  engine_.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
  if (!engine_.rootObjects().isEmpty())
    window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().constFirst());
  if (window_) {
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_)) qWarning("window was not exposed");
  }
}

UiHarness::~UiHarness() = default;

namespace {

bool effectivelyVisible(const QQuickItem* item) {
  // An item counts only if it and each of its ancestors are visible, so every item of a hidden
  // screen is skipped however it is flagged itself.
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (!i->isVisible()) return false;
  return true;
}

void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
  if (!item) return;
  if (item->objectName() == name && effectivelyVisible(item)) out << item;
  for (QQuickItem* child : item->childItems()) collect(child, name, out);
}

}  // namespace

QList<QQuickItem*> UiHarness::findAll(const QString& objectName) const {
  QList<QQuickItem*> out;
  if (!window_) return out;
  collect(window_->contentItem(), objectName, out);
  // Popups (menus) live in the overlay.
  for (QObject* o : window_->findChildren<QObject*>()) {
    // Parentless items other than the content item, such as the overlay that holds popups, are
    // searched as their own trees.
    if (auto* item = qobject_cast<QQuickItem*>(o); item && !item->parentItem() &&
                                                    item != window_->contentItem()) {
      collect(item, objectName, out);
    }
  }
  // Sorting is by pointer value, so the list is ordered by address rather than by tree position;
  // unique then drops items that were reached from two roots.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

QQuickItem* UiHarness::find(const QString& objectName) const {
  const auto all = findAll(objectName);
  return all.isEmpty() ? nullptr : all.constLast();
}

void UiHarness::click(QQuickItem* item) {
  QVERIFY2(item, "no item to click");
  // The item's centre in scene coordinates: a 200×40 item whose top-left sits at scene (10, 50) is
  // clicked at (110, 70).
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void UiHarness::type(QQuickItem* field, const QString& text) {
  click(field);
  field->forceActiveFocus();
  // Key by key, as typed: each event carries its text, so letters outside ASCII arrive too.
  for (QChar ch : text) {
    // Key code 0 with the character as the event text, so the field inserts the text and no key
    // mapping is needed.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QGuiApplication::sendEvent(window_, &press);
    QGuiApplication::sendEvent(window_, &release);
  }
}

QImage UiHarness::grab() const { return window_ ? window_->grabWindow() : QImage(); }

}  // namespace orv::test
