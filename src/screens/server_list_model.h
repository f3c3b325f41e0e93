#pragma once

// The rows of one dashboard tab: country headings, server cards and dividers, in the order the
// billing server sent them. Rows point into records the dashboard owns; each rebuild resets
// the model, so no row outlives the records it points at.

#include <QAbstractListModel>
#include <optional>
#include <vector>

#include "core/json.h"

namespace orv {

// Which button a card carries, decided from the connected server when the card is built.
enum class CardVariant { Free, Connected, Switch };

class ServerListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Roles {
    KindRole = Qt::UserRole + 1,  // "heading", "card" or "divider"
    HeadingRole,                  // the country name as sent, on headings
    TitleRole,                    // Name, or "Unnamed Server"
    SubtitleRole,                 // IP, or ""
    FlagUrlRole,                  // the flag address; empty when there is none worth loading
    VariantRole,                  // "free", "connected" or "switch"
    ButtonTextRole,               // "Connect" or "Disconnect"
  };

  struct Row {
    enum class Kind { Heading, Card, Divider };
    Kind kind = Kind::Card;
    QString heading;
    const Json* server = nullptr;
  };

  using QAbstractListModel::QAbstractListModel;

  // Replaces every row. connected is the connected server at build time (none: every card is
  // Free); it is copied, since the dashboard may clear its own while these cards stay shown.
  void reset(std::vector<Row> rows, std::optional<Json> connected);

  int count() const { return static_cast<int>(rows_.size()); }
  const Row& row(int index) const { return rows_[index]; }
  CardVariant variantAt(int index) const;

  // The card's button: emits buttonPressed with the card's record and variant.
  Q_INVOKABLE void press(int index);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // What a card shows, from the record alone.
  static QString titleOf(const Json& server);
  static QString subtitleOf(const Json& server);
  static QString flagUrlOf(const Json& server);
  // Connected when both IP values are equal as JSON (two records without IP count as equal).
  static CardVariant variantOf(const Json& server, const std::optional<Json>& connected);

 signals:
  void countChanged();
  void buttonPressed(const orv::Json& server, orv::CardVariant variant);

 private:
  std::vector<Row> rows_;
  std::optional<Json> connected_;
};

}  // namespace orv
