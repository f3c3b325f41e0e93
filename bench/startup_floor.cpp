// The floor for start-up measurements: a bare Qt Quick Material window of the same size,
// built by the same project with the same compiler and flags.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QQmlApplicationEngine engine;
  engine.loadData(R"(
    import QtQuick
    import QtQuick.Controls
    import QtQuick.Controls.Material
    ApplicationWindow {
      width: 650; height: 1000; visible: true
      Material.theme: Material.Light
      Material.primary: "#673AB7"
      Label { anchors.centerIn: parent; text: "floor" }
    }
  )");
  if (engine.rootObjects().isEmpty()) return 1;
  return QGuiApplication::exec();
}
